#include "support/firebird_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/db/fbenv.h"
#include "core/files/credentials.h"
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

namespace {

bool Listening(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(500);
}

quint16 FreePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool WriteFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

PrivateFirebirdServer::PrivateFirebirdServer()
{
    valid_ = Prepare() && Start();
}

PrivateFirebirdServer::~PrivateFirebirdServer() { Stop(); }

QString PrivateFirebirdServer::Location(const QString &path) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(path);
}

bool PrivateFirebirdServer::Prepare()
{
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("firebird"), {QStringLiteral("/usr/sbin")});
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    const QString system = fbenv::SystemFirebirdDir();
    if (!dir_.isValid() || binary.isEmpty() || isql.isEmpty() || system.isEmpty()) {
        error_ = QStringLiteral("no Firebird server binary, isql-fb or Firebird folder");
        return false;
    }
    const QString root = dir_.path() + QLatin1Char('/');
    const QString conf = root + QStringLiteral("conf/");
    for (const char *sub : {"conf/intl", "lock", "tmp", "data"})
        QDir().mkpath(root + QLatin1String(sub));
    for (const char *name : {"plugins", "firebird.msg", "plugins.conf"})
        QFile::link(system + QLatin1Char('/') + QLatin1String(name), conf + QLatin1String(name));
    // The character set module is refused when it resolves outside the configuration folder.
    for (const char *name : {"libfbintl.so", "fbintl.conf"})
        QFile::copy(system + QStringLiteral("/intl/") + QLatin1String(name), conf + QStringLiteral("intl/") + QLatin1String(name));
    port_ = FreePort();
    const QByteArray security = (root + QStringLiteral("security3.fdb")).toUtf8();
    if (port_ == 0 ||
        !WriteFile(conf + QStringLiteral("firebird.conf"),
                   "RemoteServicePort = " + QByteArray::number(port_) +
                       "\nRemoteBindAddress = 127.0.0.1\nServerMode = Super\nSecurityDatabase = " + security + "\n") ||
        !WriteFile(conf + QStringLiteral("databases.conf"), "security.db = " + security + "\n")) {
        error_ = QStringLiteral("could not write the server's configuration");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), conf);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), root + QStringLiteral("tmp"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    // The security database is made with the embedded engine under that configuration; the
    // password goes through standard input only.
    const DbCredentials cred = GetDbCredentials();
    QString password = cred.Password;
    password.replace(QLatin1Char('\''), QStringLiteral("''"));
    QProcess make;
    make.setProcessEnvironment(env);
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(isql, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), cred.User});
    make.write("CREATE DATABASE '" + security + "';\nCREATE USER " + cred.User.toUtf8() + " PASSWORD '" +
               password.toUtf8() + "';\nCOMMIT;\nQUIT;\n");
    make.closeWriteChannel();
    if (!make.waitForFinished(60000) || make.exitCode() != 0) {
        error_ = QStringLiteral("could not make the security database: ") + QString::fromLocal8Bit(make.readAll());
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(binary);
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(root + QStringLiteral("server.out"));
    return true;
}

bool PrivateFirebirdServer::Start()
{
    if (!process_)
        return false;
    if (process_->state() != QProcess::NotRunning)
        return true;
    process_->start();
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("the server did not start: ") + process_->errorString();
        return false;
    }
    // Ready once it listens; a server that ends first has failed.
    for (int i = 0; i < 600; ++i) {
        if (Listening(port_))
            return true;
        if (process_->state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("the server did not listen on port %1").arg(port_);
    return false;
}

bool PrivateFirebirdServer::Stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return true;
    process_->terminate();
    if (!process_->waitForFinished(30000)) {
        process_->kill();
        process_->waitForFinished(10000);
    }
    return process_->state() == QProcess::NotRunning;
}

} // namespace testsupport
