#pragma once
// A new installation starts without databases: the first start makes the template "blank.fdb"
// and the main database "db.fdb" in the database folder, so that nothing else is needed.
#include <QString>

// Makes the missing database files of the process's folders; false with a message when one
// could not be made (the program goes on and its first connection reports the problem).
bool EnsureInstallationDatabases(QString *error = nullptr);
