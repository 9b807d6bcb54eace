#pragma once
// A new installation starts without databases: the first start makes the template "blank.fdb"
// and the main database "db.fdb" in the database folder, so that nothing else is needed. The
// settings files that come with the program are put into the main settings folder at every start
// when missing, so new databases receive them with the template settings.
#include <QString>
#include <QStringList>

// The settings files that come with the program (its resources ":/settings/").
QStringList ShippedSettingsFiles();

// Copies the shipped settings files the main settings folder (and the template settings folder
// "blank/", when there is one) lacks.
void CopyShippedSettingsFiles();

// Makes the missing database files of the process's folders and copies the shipped settings
// files; false with a message when a database could not be made (the program goes on and its
// first connection reports the problem).
bool EnsureInstallationDatabases(QString *error = nullptr);
