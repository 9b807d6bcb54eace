/*
 * Works out the program folder from the layout around the programs and prepares it for use. What
 * InstalledShareFolder finds decides both the default folder and where the template is copied
 * from.
 */
#include "core/files/programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QLatin1String kTemplate("db.ini");

} // namespace

QString InstalledShareFolder(const QString &binDir)
{
    // "/opt/app/bin" leads to "/opt/app/share/vestarel".
    const QString share = QDir::cleanPath(QDir(binDir).absoluteFilePath(QStringLiteral("../share/vestarel")));
    return QFileInfo(share).isDir() ? share : QString();
}

QString ResolveProgramFolder(const QString &binDir, const QString &given)
{
    const QString bin = QDir::cleanPath(QFileInfo(binDir).absoluteFilePath());
    const QString share = InstalledShareFolder(bin);
    QString folder = given.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    if (folder.isEmpty() && !share.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vestarel");
        // It will hold the database credential and the databases themselves.
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (folder.isEmpty() || folder == bin)
        return bin;
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + kTemplate;
    // An existing file is never replaced, so connection settings already entered in it stay.
    if (!QFileInfo::exists(target))
        QFile::copy((share.isEmpty() ? bin : share) + QLatin1Char('/') + kTemplate, target);
    return folder;
}
