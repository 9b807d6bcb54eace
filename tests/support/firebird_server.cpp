#include "support/firebird_server.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include <pwd.h>
#include <unistd.h>

namespace testsupport {

bool FirebirdServerListening()
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), 3050);
    return s.waitForConnected(2000);
}

void PointAt(DbConnection &connection, const QString &location)
{
    PointAtDatabase(connection, location);
}

ServerFolder::ServerFolder() : path_(QDir(dir_.path()).absolutePath() + QLatin1Char('/'))
{
    QFile(path_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                                QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

ServerOwnedFolder::ServerOwnedFolder()
{
    const passwd *server = ::getpwnam("firebird");
    if (!dir_.isValid() || !server)
        return;
    const QByteArray path = QFile::encodeName(dir_.path());
    if (::chown(path.constData(), server->pw_uid, server->pw_gid) != 0)
        return;
    QFile(dir_.path()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ExeGroup);
    path_ = dir_.path() + QLatin1Char('/');
}

} // namespace testsupport
