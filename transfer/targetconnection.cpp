#include "transfer/targetconnection.h"

#include <QFileInfo>

#include "core/credentials.h"
#include "core/dbconnection.h"
#include "core/inifile.h"
#include "core/messages.h"
#include "core/names.h"
#include "transfer/transfersettings.h"

namespace {

QString MissingText() { return QStringLiteral("Could not load file : ") + QLatin1String(kTargetConnectionName); }

} // namespace

TConnectionFileMissing::TConnectionFileMissing() : DbError(MissingText()) {}

void LoadTargetConnectionParams(DbConnection &connection, const QString &targetFolder)
{
    const QString name = QLatin1String(kTargetConnectionName);
    if (connection.ConnectionName != name)
        connection.ConnectionName = name;
    connection.ClearParams();
    const QString iniFile = TargetConnectionFile(targetFolder);
    const QFileInfo info(iniFile);
    // While the desktop program backs up or restores that database, its lock marker keeps every
    // connection away: without parameters the connect fails.
    if (!iniFile.isEmpty() && QFileInfo::exists(info.absolutePath() + QLatin1Char('/') + QLatin1String(names::BackupLockFile)))
        return;
    const TIniFile ini(iniFile);
    if (iniFile.isEmpty() || !ini.SectionExists(name)) {
        ShowError(MissingText());
        throw TConnectionFileMissing();
    }
    for (const QString &key : ini.ReadSection(name))
        connection.SetParam(key, ini.ReadString(name, key));
    const DbCredentials credentials = GetDbCredentials();
    connection.SetParam(QStringLiteral("User_Name"), credentials.User);
    connection.SetParam(QStringLiteral("Password"), credentials.Password);
}
