#include "transfer/targetconnection.h"

#include <QFileInfo>

#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/values/messages.h"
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
    const QString iniFile = TargetConnectionFile(targetFolder);
    const QFileInfo info(iniFile);
    const ConnectionFileState state = iniFile.isEmpty()
                                          ? ConnectionFileState::Missing
                                          : LoadConnectionFile(connection, info.absolutePath() + QLatin1Char('/'), info.fileName());
    if (state == ConnectionFileState::Loaded)
        return;
    // While the desktop program backs up or restores that database, its lock marker keeps every
    // connection away: without parameters the connect fails.
    connection.ClearParams();
    if (state == ConnectionFileState::Missing) {
        ShowError(MissingText());
        throw TConnectionFileMissing();
    }
}
