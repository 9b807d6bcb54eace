#include "websearch/serverfolders.h"

#include <QFileInfo>
#include <mutex>

#include "core/textfile.h"

namespace {

QString WithSlash(QString path)
{
    AddTrailingSlash(path);
    return path;
}

std::mutex g_connectionFilesMutex;

} // namespace

Folders ServerStartFolders(const QString &appDir, const QString &computerName)
{
    Folders f;
    f.AppDir = WithSlash(appDir);
    f.DataDir = f.AppDir + QStringLiteral("data/");
    f.DbDir = f.AppDir + QStringLiteral("data/db/");
    f.ComputerName = computerName;

    const QStringList lines = ReadTextLines(f.AppDir + QStringLiteral("datadir.txt"));
    if (lines.size() > 1 && !lines.at(1).isEmpty()) {
        f.DataDir = WithSlash(lines.at(1));
        f.DbDir = f.DataDir + QStringLiteral("db/");
    }
    f.DbLocation = ServingDatabaseFolder(f.AppDir, lines, computerName);
    return f;
}

Folders CustomerFolders(const QString &appDir, const QString &customer, const QString &computerName)
{
    Folders f;
    f.AppDir = WithSlash(appDir);
    const QString sub = f.AppDir + WithSlash(customer);
    f.DataDir = sub + QStringLiteral("data/");
    f.DbDir = f.DataDir + QStringLiteral("db/");
    f.DbLocation = sub + QStringLiteral("db/");
    f.ComputerName = computerName;
    return f;
}

bool IsAcceptableCustomer(const QString &appDir, const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.size() > 255)
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return QFileInfo(WithSlash(appDir) + name).isDir();
}

void PrepareConnectionFiles(Folders &folders)
{
    std::lock_guard<std::mutex> lock(g_connectionFilesMutex);
    folders.PrepareDbIni(folders.DbDir + QStringLiteral("db.ini"));
    folders.PrepareBlankIni(folders.DbDir + QStringLiteral("blank.ini"), false);
}
