#pragma once
// How the transfer tool's connection reaches the database of the chosen target folder: before
// each connect it loads the parameters of the folder's connection file and the database
// credential setting. A folder without a usable connection file is reported once, in the
// standard error box, and the connect fails with TConnectionFileMissing, which callers take as
// already reported.
#include "core/db/dberror.h"

class DbConnection;
class QString;

class TConnectionFileMissing : public DbError {
public:
    TConnectionFileMissing();
};

// The before-connect step of the target connection for targetFolder.
void LoadTargetConnectionParams(DbConnection &connection, const QString &targetFolder);
