#include "core/db/connectionfile.h"
#include "core/db/serverdb.h"

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/gbak.h"
#include "core/files/folders.h"
#include "core/files/ownerfiles.h"

#include <QTemporaryDir>
#include <cerrno>
#include <ibase.h>

namespace {

std::unique_ptr<DbConnection> ConnectionTo(const QString &location)
{
    auto c = std::make_unique<DbConnection>(QStringLiteral("server"));
    PointAtDatabase(*c, location);
    return c;
}

void RunServiceGbak(const QStringList &args)
{
    QString output;
    const int rc = RunGbak(FindGbak(gFolders.AppDir), args, QString(), &output);
    if (rc != 0)
        throw DbError(output.isEmpty() ? QStringLiteral("gbak failed") : output);
}

} // namespace

void F_CREATEDB(const QString &server, const QString &serverPath, const QString &fileName)
{
    const QString at = server + QLatin1Char(':') + serverPath;
    // The template's backup is made afresh so that upgrades of the template reach new databases.
    // It goes through this workstation's temporary folder, owner-only, and never lies in the
    // server's folder.
    QTemporaryDir work;
    if (!work.isValid())
        throw DbError(QStringLiteral("No temporary folder for the template's backup: ") + work.errorString());
    const QString templateBackup = work.path() + QStringLiteral("/blank.fbk");
    OwnerOnlyFiles ownerOnly;
    RunServiceGbak({QStringLiteral("-b"), at + QStringLiteral("blank.fdb"), templateBackup});
    // -c (not -r): the server refuses to create over an existing file.
    RunServiceGbak({QStringLiteral("-c"), templateBackup, at + fileName});
}

void DropDatabaseAt(const QString &location)
{
    auto c = ConnectionTo(location);
    c->DropDatabase();
}

void F_DROPDB(const QString &server, const QString &serverPath, const QString &fileName)
{
    DropDatabaseAt(server + QLatin1Char(':') + serverPath + fileName);
}

int F_DBEXISTS(const QString &server, const QString &serverPath, const QString &fileName)
{
    auto c = ConnectionTo(server + QLatin1Char(':') + serverPath + fileName);
    try {
        c->Open();
    } catch (const DbError &e) {
        // Only a file that is not there is missing: a refused permission, a busy or shut-down
        // database or a wrong on-disk version says nothing about whether it exists.
        if ((e.GdsCode() == isc_io_error || e.GdsCode() == isc_io_open_err) && e.OsError() == ENOENT)
            return 0;
        throw;
    }
    c->Close();
    return 1;
}

void CopyDatabaseToServer(const QString &localFile, const QString &workDir, const QString &server,
                          const QString &serverPath, const QString &fileName)
{
    const QString backup = workDir + QStringLiteral("/copy.fbk");
    OwnerOnlyFiles ownerOnly; // the backup holds every row of the database
    RunServiceGbak({QStringLiteral("-b"), localFile, backup});
    // -c (not -r): the server refuses to create over an existing file.
    RunServiceGbak({QStringLiteral("-c"), backup, server + QLatin1Char(':') + serverPath + fileName});
}
