#include "admin/model/firststart.h"

#include <QDir>

#include "core/files/folders.h"
#include "core/datamodule/schema.h"

bool EnsureInstallationDatabases(QString *error)
{
    // The database folder of a fresh installation, when it is local.
    if (gFolders.IsEmbedded)
        QDir().mkpath(DbLocation);
    PrepareSettingsFolder(gFolders);
    return EnsureDatabaseFiles(gFolders, error);
}
