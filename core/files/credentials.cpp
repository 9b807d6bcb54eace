/*
 * Supplies the database login, put together from built-in defaults, the settings file and the
 * environment, each overriding the one before. GetDbCredentials does this once and keeps the
 * result until SetCredentialsFolder or ResetDbCredentials drops it.
 */
#include "core/files/credentials.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <optional>

#include "core/files/inifile.h"

namespace {

// Guards gFolder and gCached. It is not recursive, so code holding it must call FileOfFolder, not
// DbCredentialsFile, which locks again.
QMutex gMutex;
QString gFolder;
std::optional<DbCredentials> gCached;

// Mode 0644 gives true and 0600 false; 0640 depends on the owner. A missing file also gives false,
// so callers needing a file must test for one themselves.
bool ReadableByOthers(const QFileInfo &info)
{
    if (!info.isFile())
        return false;
    const QFileDevice::Permissions p = info.permissions();
    if (p & QFileDevice::ReadOther)
        return true;
    // A service's secret as administrators keep it: root's, readable by the service's group only
    // (root:vestarel 0640). Only root could have granted that group, so it is meant.
    return (p & QFileDevice::ReadGroup) && info.ownerId() != 0;
}

// The settings file of the program folder folder ("" for the executable's).
QString FileOfFolder(QString folder)
{
    // Without an application object the folder stays unknown and the path empty; ReadDbCredentials
    // then skips the file.
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder.isEmpty() ? QString() : folder + QLatin1String(kCredentialsFileName);
}

} // namespace

bool IsOwnerOnlySettingsFile(const QString &settingsFile)
{
    const QFileInfo info(settingsFile);
    if (!info.isFile())
        return false;
    if (ReadableByOthers(info)) {
        qWarning("Ignoring %s: it may be read by others than its owner (chmod 600 it, or 640 owned by root and "
                 "the service's group).",
                 qPrintable(settingsFile));
        return false;
    }
    return true;
}

DbCredentials ReadDbCredentials(const QString &settingsFile)
{
    DbCredentials c{QStringLiteral("SYSDBA"), QStringLiteral("quibernot")};
    if (IsOwnerOnlySettingsFile(settingsFile)) {
        TIniFile ini(settingsFile);
        // The value so far is the fallback, so the file may set just one of the two.
        c.User = ini.ReadString(QStringLiteral("Database"), QStringLiteral("User"), c.User);
        c.Password = ini.ReadString(QStringLiteral("Database"), QStringLiteral("Password"), c.Password);
    }
    // Each variable overrides on its own, and an empty one counts as unset.
    if (!qEnvironmentVariableIsEmpty("ISC_USER"))
        c.User = qEnvironmentVariable("ISC_USER");
    if (!qEnvironmentVariableIsEmpty("ISC_PASSWORD"))
        c.Password = qEnvironmentVariable("ISC_PASSWORD");
    return c;
}

void SetCredentialsFolder(const QString &appDir)
{
    QMutexLocker lock(&gMutex);
    gFolder = appDir;
    // The kept login came from the previous folder.
    gCached.reset();
}

void ResetDbCredentials()
{
    QMutexLocker lock(&gMutex);
    gCached.reset();
}

DbCredentials GetDbCredentials()
{
    QMutexLocker lock(&gMutex);
    // The lock is held while reading, so threads arriving together cause one read.
    if (!gCached) {
        const QString file = FileOfFolder(gFolder);
        gCached = ReadDbCredentials(file);
    }
    return *gCached;
}

QString IgnoredCredentialsFile(const QString &settingsFile)
{
    // A missing file gives an empty result, like an accepted one; only a file refused for its
    // permissions is named.
    return !settingsFile.isEmpty() && ReadableByOthers(QFileInfo(settingsFile)) ? settingsFile : QString();
}

QString DbCredentialsFile()
{
    QMutexLocker lock(&gMutex);
    return FileOfFolder(gFolder);
}
