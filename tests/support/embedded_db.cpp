#include "support/embedded_db.h"

#include <QDir>
#include <QFile>

#include "core/fbenv.h"

namespace testsupport {

void PrepareEmbeddedEngine()
{
    fbenv::PrepareEmbeddedEngine(QDir::tempPath() + "/vestarel-test-firebird");
}

QString CreateDatabaseFromDdl(const QString &path, const QString &ddl)
{
    QFile::remove(path);
    DbConnection::CreateDatabase(path, "SYSDBA", QString(), false);
    if (!ddl.trimmed().isEmpty()) {
        auto conn = ConnectTo(path);
        conn->ExecuteScript(ddl);
        conn->Close();
    }
    return path;
}

std::unique_ptr<DbConnection> ConnectTo(const QString &path, const QString &name)
{
    auto conn = std::make_unique<DbConnection>(name);
    conn->SetParam("Database", path);
    conn->SetParam("User_Name", "SYSDBA");
    return conn;
}

} // namespace testsupport
