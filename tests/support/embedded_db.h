#pragma once
// Embedded Firebird for tests: the engine configuration of the test run, and databases built
// from DDL text in temporary folders.
#include <QString>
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

// Copies a database file for a test to work on (false when to exists or the copy fails). The copy
// is not synced to the disk, as QFile::copy's is: a test's scratch file never has to outlive a
// crash of the machine, and on a busy disk the sync costs a window test more than the copy.
bool CopyDatabaseFile(const QString &from, const QString &to);

// A connection to a database file (embedded), or to "host:/path" through a Firebird server with
// the installation's credentials; not yet open.
std::unique_ptr<DbConnection> ConnectTo(const QString &path, const QString &name = "db.fdb");

// A test with a temporary folder and helpers to make databases in it.
class EmbeddedDbTest : public TempDirTest {
protected:
    QString MakeDb(const QString &fileName, const QString &ddl) { return CreateDatabaseFromDdl(Path() + fileName, ddl); }
};

} // namespace testsupport
