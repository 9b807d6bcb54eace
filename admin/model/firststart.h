#pragma once
// A new installation starts without databases: the first start makes the template "blank.fdb"
// and the main database "db.fdb" in the database folder, so that nothing else is needed. The
// main settings folder is prepared at every start (core/datamodule/settingsfolder.h), so new databases
// receive the shipped settings files with the template settings.
#include <QString>

#include "core/datamodule/settingsfolder.h"

// Prepares the main settings folder and makes the missing database files of the process's
// folders; false with a message when a database could not be made (the program goes on and its
// first connection reports the problem).
bool EnsureInstallationDatabases(QString *error = nullptr);
