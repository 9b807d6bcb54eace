#pragma once
// The main window's database tools: the selector, creating, renaming, deleting and emptying
// databases, installing one from a template zip, backing up and restoring the current one and
// its settings folder, and the quiet backup on exit. They ask the user, check and refresh; the
// data module does the work.
#include <QString>
#include <functional>

class TAdminForm;
class TDM;

// Fills the main window's hooks with the actions below and "Synchronize Loans".
void InstallDatabaseActions();

// Switches to the database at index with everything the main window shows of it. A switch that
// fails shows the error and goes back to the database selected before.
void SwitchDatabase(TAdminForm &form, int index);

// Deletes the rows of the data tables and resets their key generators, in one transaction with
// the "DATABASE EMPTIED" log row: a failure or a killed process changes nothing. beforeCommit
// runs just before the commit.
void EmptyDatabaseTables(TDM &dm, const QString &dbName, const std::function<void()> &beforeCommit = {});

// The backup with its questions and checks; quiet (on exit) asks only the login gate and says
// nothing when a folder or gbak is missing.
void BackupDatabase(TAdminForm &form, bool quiet);

// The database (a file name of the list, "db3.fdb") exists with its settings folder: locally
// the file in the database folder and the folder in the data folder, on a server the file as
// the server sees it. A check the server cannot answer (it is down, refuses the attachment, the
// file is shut down or not readable) throws DbError: that says nothing about the file.
bool DatabaseFileExists(const QString &file);

// After a restore of the main database: DBS keeps the databases that exist and gains the listed
// ones it lacks, and the data module's lists and the selector follow it. Every file is checked
// first: when a check fails (DatabaseFileExists throws), nothing changes and the error is shown.
void ReconcileDbs(TAdminForm &form);

// Unpacks a template zip (a "db.fdb" and its settings folder "db") into a new database of the
// database folder: "db" + i + ".fdb" and settings folder "db" + i, i the first number for which
// neither exists nor is listed. On a server the database is restored there. Returns the new file
// name, or "" when the zip holds no database, cannot be read or the server refuses (its words go
// to standard error, and what it or gbak said first to *why).
QString UnzipTemplate(const QString &zipFile, QString *why = nullptr);

// The backup and restore folders in force: BackupDir and RestoreDir, or the program folder's
// "backup/" and "restore/" while they are not set.
QString BackupFolder();
QString RestoreFolder();
