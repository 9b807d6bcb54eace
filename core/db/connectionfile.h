#pragma once
// The connection files of the databases ("db.ini", "blank.ini", one per further database in the
// settings folder) as the connections of every program read them just before they open: the
// section named after the database file ("[db.fdb]") holds the Firebird parameters, among them
// "Database"; the user and password come from the credential setting, never from the file.
#include <QString>
#include <QtGlobal>

class DbConnection;
struct DbCredentials;

enum class ConnectionFileState {
    Loaded,  // the parameters were replaced by the file's
    Locked,  // a backup or restore holds "backup.$$$" in the settings folder: nothing loaded
    Missing, // no such file, or no section of the database file: nothing loaded
};

// Loads the section "<base name of iniName>.fdb" of settingsDir + iniName into the connection, in
// place of its earlier parameters, then the credentials, and names the connection after the
// database file. The file is read again only when it has changed since it was last read (its
// size, times or inode; the process keeps what it read of each file). When the answer is Locked or Missing the connection keeps what it had: whether
// it should stay on its database or be kept away is the caller's choice.
ConnectionFileState LoadConnectionFile(DbConnection &connection, const QString &settingsDir, const QString &iniName);

// How old a connection file must be before what was read of it is kept (2 s unless set; a test
// sets 0 to see a kept file followed when it changes).
void SetConnectionFileSettleMs(qint64 ms);

// Points the connection at a database location ("host:path" or a local file) with the
// installation's credential: the connections that are not the data module's own (checks, workers,
// the tools) open that way.
void PointAtDatabase(DbConnection &connection, const QString &location);
// The same with a credential read elsewhere (another program folder's settings file).
void PointAtDatabase(DbConnection &connection, const QString &location, const DbCredentials &credentials);

// Changes when the file is rewritten, another one is named or the backup lock comes or goes; as a
// connection's ParamsKey it makes the next query reconnect with the parameters then in force.
QString ConnectionFileKey(const QString &settingsDir, const QString &iniName);
