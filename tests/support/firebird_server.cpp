#include "support/firebird_server.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

namespace testsupport {

bool FirebirdServerListening()
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), 3050);
    return s.waitForConnected(2000);
}

ServerFolder::ServerFolder() : path_(QDir(dir_.path()).absolutePath() + QLatin1Char('/'))
{
    QFile(path_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                                QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

} // namespace testsupport
