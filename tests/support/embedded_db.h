#pragma once
// Embedded Firebird for tests: the engine configuration of the test run, and databases built
// from DDL text in temporary folders.
#include <QString>
#include <functional>
#include <memory>

#include "core/db/dbconnection.h"
#include "support/temp_dir.h"

namespace testsupport {

// Points the embedded engine at a SuperClassic configuration folder below the temp folder, and
// names its lock folder (TestLockFolder) for the processes the tests start.
void PrepareEmbeddedEngine();

// The lock folder of this test process's engine and of the processes it starts that inherit it:
// FIREBIRD_LOCK when the tests were started with one, else the engine's own default.
QString TestLockFolder();

// Before a test starts a program on databaseFolder (vestarel, quorbis, pallumet, ovintrop) while
// this process has one of its databases open, or opens one meanwhile: the folder's lock folder
// becomes a link to this process's, so that the program, which takes its database folder's lock
// folder, keeps the locks of the file in the one lock table with this process. Two lock tables
// on one file would lose each other's commits. False when the folder has a lock folder of its own.
bool ShareTestLockFolder(const QString &databaseFolder);

// Creates an embedded database file from DDL text ("SET TERM" understood); returns its path.
QString CreateDatabaseFromDdl(const QString &path, const QString &ddl);

// The folder of the files the test runs of this user make once and share (VESTAREL_TEST_DB_CACHE,
// else the user's own below the temp folder).
QString TestCacheFolder();
// This build of the running test program ("<program>-<hash of its path, size and time>"): a file
// that the program's own code made is kept under it, and made again once the program is rebuilt.
QString ProgramBuildKey();
// A file of the cache folder named name, made by make (given a scratch path) when missing. The
// file appears under its name only when complete, so that parallel runs never read half of it;
// making it again for a newer build removes the files of the program's older builds
// (name starting "<program>-<hash of its path>-").
QString CachedFile(const QString &name, const std::function<void(const QString &scratch)> &make);

// Copies a file for a test to work on, such as a database (false when to exists or the copy
// fails). The copy is not synced to the disk, as QFile::copy's is: a test's scratch file never has
// to outlive a crash of the machine, and on a busy disk the sync costs more than the copy.
bool CopyTestFile(const QString &from, const QString &to);

// A connection to a database file (embedded), or to "host:/path" through a Firebird server with
// the installation's credentials; not yet open.
std::unique_ptr<DbConnection> ConnectTo(const QString &path, const QString &name = "db.fdb");

// A test with a temporary folder and helpers to make databases in it.
class EmbeddedDbTest : public TempDirTest {
protected:
    QString MakeDb(const QString &fileName, const QString &ddl) { return CreateDatabaseFromDdl(Path() + fileName, ddl); }
};

} // namespace testsupport
