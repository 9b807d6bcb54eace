#include "transfer/targetconnection.h"

#include <QFileInfo>

#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/files/credentials.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "transfer/transfersettings.h"

namespace {

QString MissingText() { return QStringLiteral("Could not load file : ") + QLatin1String(kTargetConnectionName); }

// The credential file of a program folder target; "" for a database folder, whose connection
// takes this program's own credential.
QString ProgramCredentialsFile(const QString &targetFolder)
{
    if (!TargetDatabaseFile(targetFolder).isEmpty() || ProgramFolderDatabase(targetFolder).isEmpty())
        return {};
    QString folder = targetFolder;
    AddTrailingSlash(folder);
    return folder + QLatin1String(kCredentialsFileName);
}

} // namespace

TConnectionFileMissing::TConnectionFileMissing() : DbError(MissingText()) {}

void LoadTargetConnectionParams(DbConnection &connection, const QString &targetFolder)
{
    const QString name = QLatin1String(kTargetConnectionName);
    if (connection.ConnectionName != name)
        connection.ConnectionName = name;
    if (const QString credentials = ProgramCredentialsFile(targetFolder); !credentials.isEmpty()) {
        connection.ClearParams();
        PointAtDatabase(connection, ProgramFolderDatabase(targetFolder), ReadDbCredentials(credentials));
        return;
    }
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

QString TargetCredentialsFile(const QString &targetFolder)
{
    const QString credentials = ProgramCredentialsFile(targetFolder);
    return credentials.isEmpty() ? DbCredentialsFile() : credentials;
}
