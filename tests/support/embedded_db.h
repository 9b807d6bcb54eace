#pragma once
// Embedded Firebird for tests: the engine configuration of the test run, and databases built
// from DDL text in temporary folders.
#include <QString>
#include <memory>

#include "core/db/dbconnection.h"
#include "support/temp_dir.h"

namespace testsupport {

// Points the embedded engine at a SuperClassic configuration folder below the temp folder.
void PrepareEmbeddedEngine();

// Creates an embedded database file from DDL text ("SET TERM" understood); returns its path.
QString CreateDatabaseFromDdl(const QString &path, const QString &ddl);

// A connection to a database file (embedded), or to "host:/path" through a Firebird server with
// the installation's credentials; not yet open.
std::unique_ptr<DbConnection> ConnectTo(const QString &path, const QString &name = "db.fdb");

// A test with a temporary folder and helpers to make databases in it.
class EmbeddedDbTest : public TempDirTest {
protected:
    QString MakeDb(const QString &fileName, const QString &ddl) { return CreateDatabaseFromDdl(Path() + fileName, ddl); }
};

} // namespace testsupport
