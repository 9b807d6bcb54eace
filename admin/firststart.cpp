#include "admin/firststart.h"

#include <QDir>
#include <QFileInfo>

#include "core/databasefiles.h"
#include "core/folders.h"
#include "core/schema.h"

QStringList ShippedSettingsFiles()
{
    // Label stock (sheet geometry), the two barcode label templates and the statistics.
    return {QStringLiteral("av_na.ini"),   QStringLiteral("av_eu.ini"),   QStringLiteral("av_sp.ini"),
            QStringLiteral("bcode_i.lab"), QStringLiteral("bcode_p.lab"), QStringLiteral("stat.ini")};
}

void CopyShippedSettingsFiles()
{
    const QStringList files = ShippedSettingsFiles();
    CopyShippedSettings(files, DataDir + QStringLiteral("db/"));
    const QString blank = DataDir + QStringLiteral("blank/");
    if (QFileInfo(blank).isDir())
        CopyShippedSettings(files, blank);
}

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
    CopyShippedSettingsFiles();
    return EnsureDatabaseFiles(gFolders, error);
}
