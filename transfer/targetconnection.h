#pragma once
// How the transfer tool's connection reaches the database of the chosen target folder. A folder
// that holds "Db.fdb" is a database folder: before each connect the parameters of its connection
// file one level above are loaded with the database credential setting. A folder without one
// that holds "datadir.txt" is a program folder of the installation: the connection goes where the
// desktop program started there goes (often a database server), with the credential that folder
// keeps for it, read again at every connect so that a mended "dbauth.ini" counts at once.
// A database folder without a usable connection file is reported once, in the standard error
// box, and the connect fails with TConnectionFileMissing, which callers take as already reported.
#include "core/db/dberror.h"

class DbConnection;
class QString;

class TConnectionFileMissing : public DbError {
public:
    TConnectionFileMissing();
};

// The before-connect step of the target connection for targetFolder.
void LoadTargetConnectionParams(DbConnection &connection, const QString &targetFolder);

// The credential settings file the target connection of targetFolder reads: the program folder
// target's own, else this program's.
QString TargetCredentialsFile(const QString &targetFolder);
