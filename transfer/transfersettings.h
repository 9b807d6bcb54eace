#pragma once
// The files and names the transfer tool relies on: its settings file "pallumet.txt", where a
// target folder keeps its connection file, which of a database's tables may be a target, and the
// older program's "master.dbf" with its tables and their ".lab" files.
#include <QString>
#include <QStringList>

inline constexpr const char *kTransferSettingsFile = "pallumet.txt";
inline constexpr const char *kMasterTable = "master.dbf";
inline constexpr const char *kTargetDbFile = "Db.fdb";
inline constexpr const char *kTargetConnectionName = "db.fdb";

struct TTransferFolders {
    QString Source; // the older program's DATA folder
    QString Target; // the database folder
    // The choices of the last session in those folders, so that a stopped import is started
    // again without choosing and mapping anew.
    QString SourceName;  // the database of "master.dbf" chosen
    QString TargetTable; // the target table chosen
    QStringList Mapping; // the mapping's lines
};

// Line 1 the source folder, line 2 the target folder, then, when written, line 3 the source
// database's name, line 4 the target table and the mapping's lines after them; false when the
// file is missing or has fewer than two lines.
bool ReadTransferSettings(const QString &appDir, TTransferFolders *folders);
// Writes the lines (UTF-8, atomically); false when the file could not be written.
bool WriteTransferSettings(const QString &appDir, const TTransferFolders &folders);

// The connection file of a target folder: "../data/db/db.ini" beside it, else "../data/db.ini";
// "" when neither exists.
QString TargetConnectionFile(const QString &targetFolder);
// The database file of a target folder ("Db.fdb" in any case); "" when there is none.
QString TargetDatabaseFile(const QString &targetFolder);

// The database of a program folder of the installation (one holding "datadir.txt"): the one the
// desktop program started there opens, on a server ("host:/path/db.fdb") or a local file; "" for
// a folder without "datadir.txt".
QString ProgramFolderDatabase(const QString &folder);

// The target the tool starts on: the saved one when its connection file is there (or it is a
// program folder), else appDir when the desktop program started there keeps its database on a
// server, else appDir's "db/" when it holds "Db.fdb"; "" for none.
QString StartTargetFolder(const QString &appDir);
// The folder of the database a target folder reaches ("host:/path/" on a server), as its
// connection goes there; "" for none.
QString TargetDatabaseFolder(const QString &targetFolder);

// The tables a transfer may write: the database's tables less those of the main and history
// data, by the names of the current schema and of the older one.
QStringList TargetTableNames(const QStringList &databaseTables);
// An items staging table ("LIBRARY_NEW", "ITEMS_NEW" or "INVENTORY_NEW", any case).
bool IsLibraryNewTableName(const QString &table);

// The table file a "master.dbf" row names ("items" or "ITEMS.DBF") in the source folder, found
// without regard to case; "" when it is not there.
QString SourceTableFile(const QString &sourceFolder, const QString &fileField);
// The ".lab" file of a table file, found without regard to case; the expected path when missing.
QString LabelFileOf(const QString &tableFile, bool *exists = nullptr);
