#pragma once
// Moves a test's installation (LibraryTest's folders) onto another database location, as a
// program folder's "datadir.txt" names it: "host:/path/" for a Firebird server.
#include <QString>

#include "core/files/folders.h"
#include "core/files/textfile.h"

namespace testsupport {

// Writes "datadir.txt" of the program folder app (the database location, then the data folder
// data), reads the folders again with the user data below root + "user", and points the backup
// and restore folders at root + "backup/" and root + "restore/".
inline void UseDatabaseLocation(const QString &root, const QString &app, const QString &data, const QString &location)
{
    WriteTextLines(app + "datadir.txt", {location, data});
    FolderStartOptions options;
    options.UserDataRoot = root + "user";
    InitFolders(gFolders, app, options);
    BackupDir = root + "backup/";
    RestoreDir = root + "restore/";
}

} // namespace testsupport
