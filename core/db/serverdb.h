#pragma once
// Creating, dropping and finding a database that lies on a Firebird server, by Firebird's own
// remote operations: gbak copies the template (a backup of the server's "blank.fdb", kept in this
// workstation's temporary folder, restored under the new name), a drop is an attach and a drop,
// and a database exists when an attach finds it. They keep the names of the server-side functions that older servers
// needed for this, with the server name as an added first argument.
#include <QString>

// Makes serverPath + fileName on server as a copy of serverPath + "blank.fdb". An existing file
// is never overwritten. Throws DbError.
void F_CREATEDB(const QString &server, const QString &serverPath, const QString &fileName);
// Drops serverPath + fileName on server; refused by the server while anyone is attached. Throws
// DbError.
void F_DROPDB(const QString &server, const QString &serverPath, const QString &fileName);
// 1 when serverPath + fileName opens on server, 0 when the server's system reports no such file.
// Every other failure (server down, credential refused, permission denied, a shut-down or busy
// database, a wrong on-disk version) throws DbError.
int F_DBEXISTS(const QString &server, const QString &serverPath, const QString &fileName);

// Drops the database at location (a local path or host:path) through the engine, which refuses
// while other attachments (of any process) are open. Throws DbError.
void DropDatabaseAt(const QString &location);

// Puts a copy of a local database file (a template's "db.fdb") onto a server as serverPath +
// fileName: the embedded engine reads it into a backup of the caller's temporary folder workDir
// and gbak restores that over the remote protocol (a file copy cannot reach a server). An
// existing file is never overwritten. Throws DbError.
void CopyDatabaseToServer(const QString &localFile, const QString &workDir, const QString &server,
                          const QString &serverPath, const QString &fileName);
