#pragma once
// The files around a database of the installation: copying settings and view templates into a
// new database's settings folder, and the names that backups and the copies kept before a
// restore get. Kept apart from the data module so that the rules can be tried without a database.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

class DbConnection;

// Copies every file of fromDir into toDir, never over an existing file; folders are skipped.
void CopyFolderFiles(const QString &fromDir, const QString &toDir);
// Copies fromDir + "style.css" and every subfolder's files into toDir, never overwriting.
void CopyViewTemplates(const QString &fromDir, const QString &toDir);
// The template settings folder: DataDir + "blank/" when it exists, else the main settings folder.
QString TemplateSettingsDir(const QString &dataDir);
// Copies the files of the template settings folder of dataDir into toDir (no overwrite; the
// backup lock file is never copied).
void CopyTemplateSettings(const QString &dataDir, const QString &toDir);

// The settings files that come with the program lie in its resources under ":/settings/".
QString ShippedSettingsPath(const QString &name);
// Copies each named shipped file into toDir when toDir lacks it (a file the user has changed is
// kept); the copies are writable by their owner. Names the program does not ship are skipped.
void CopyShippedSettings(const QStringList &names, const QString &toDir);

// Names of one backup in backupDir: base_YYYYMMDD.fdb/.zip, or baseYYYYMMDD_i for i = 2..99 when
// that backup exists (the first i whose ".fdb" is free, else 99).
struct BackupNames {
    QString Backup;
    QString Zip;
};
BackupNames MakeBackupNames(const QString &backupDir, const QString &base, const QDate &today);

// Name of the copy of base kept in folder before a restore: base_i + ext for the first free i of
// 1..998, else base_1000 + ext (ext with its dot: ".fdb", ".zip").
QString MakeCopyName(const QString &folder, const QString &base, const QString &ext);

// Writes saved (an OPTIONS row of another database, in column order) into the OPTIONS row of the
// database of connection, column by position, appending the row when the table is empty.
void WriteOptionsByPosition(DbConnection &connection, const QVariantList &saved);
