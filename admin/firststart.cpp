#include "admin/firststart.h"

#include <QDir>

#include "core/folders.h"
#include "core/schema.h"

bool EnsureInstallationDatabases(QString *error)
{
    // The folders of a fresh installation: the database folder (when it is local) and the
    // settings folder, whose connection files could not be written before it existed.
    if (gFolders.IsEmbedded)
        QDir().mkpath(DbLocation);
    if (!QDir(DbDir).exists() && QDir().mkpath(DbDir)) {
        gFolders.PrepareDbIni(DbDir + QStringLiteral("db.ini"));
        gFolders.PrepareBlankIni(DbDir + QStringLiteral("blank.ini"));
    }
    return EnsureDatabaseFiles(gFolders, error);
}
