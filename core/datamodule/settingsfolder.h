#pragma once
// The settings folder of a program folder's main database as the first start leaves it: the
// folder itself, its connection files "db.ini" and "blank.ini" naming the database folder, and the
// settings files that come with the program. The desktop program makes it so at every start, and
// the web search server the same way for the program folder and for each customer's folder, so
// that a folder that one of them has never seen serves the other at once.
#include <QString>
#include <QStringList>

#include "core/files/folders.h"

// The settings files that come with the program (its resources ":/settings/"): label stock, the
// two barcode label templates and the statistics.
QStringList ShippedSettingsFiles();

// Makes f.DbDir when it is missing, (re)writes its connection files from the program folder's
// template "db.ini" and copies the shipped settings files it lacks, also into the template
// settings folder (f.DataDir + "blank/") when there is one. copyBlankIniToDataDir as in
// Folders::PrepareBlankIni. Safe to call from several threads at once. Failures are silent: the
// first connection reports a missing file.
void PrepareSettingsFolder(Folders &f, bool copyBlankIniToDataDir = true);
