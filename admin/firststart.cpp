#include "admin/firststart.h"

#include <QDir>

#include "core/folders.h"
#include "core/schema.h"

bool EnsureInstallationDatabases(QString *error)
{
    // The database folder of a fresh installation, when it is local.
    if (gFolders.IsEmbedded)
        QDir().mkpath(DbLocation);
    PrepareSettingsFolder(gFolders);
    return EnsureDatabaseFiles(gFolders, error);
}
