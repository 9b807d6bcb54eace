#include "core/datamodule/settingsfolder.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

#include "core/datamodule/databasefiles.h"
#include "core/values/names.h"
#include "core/files/ownerfiles.h"

QStringList ShippedSettingsFiles()
{
    return {QStringLiteral("av_na.ini"),   QStringLiteral("av_eu.ini"),   QStringLiteral("av_sp.ini"),
            QStringLiteral("bcode_i.lab"), QStringLiteral("bcode_p.lab"), QStringLiteral("stat.ini")};
}

void PrepareSettingsFolder(Folders &f, bool copyBlankIniToDataDir)
{
    // The web search server prepares folders for sessions that start side by side, maybe for one
    // customer: one writer at a time keeps each connection file whole.
    static std::mutex writing;
    std::lock_guard<std::mutex> lock(writing);
    MakeFolder(f.DbDir);
    f.PrepareDbIni(f.DbDir + QString::fromLatin1(names::MainDbIni));
    f.PrepareBlankIni(f.DbDir + QString::fromLatin1(names::BlankDbIni), copyBlankIniToDataDir);
    const QStringList files = ShippedSettingsFiles();
    CopyShippedSettings(files, f.DbDir);
    const QString blank = f.DataDir + QStringLiteral("blank/");
    if (QFileInfo(blank).isDir())
        CopyShippedSettings(files, blank);
}
