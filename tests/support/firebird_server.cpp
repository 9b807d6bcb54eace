#include "support/firebird_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>

#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/db/fbenv.h"
#include "core/files/credentials.h"
#include "support/embedded_db.h"
#include "support/kept_attachments.h"
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

namespace {

QString &TestProgramServerMode()
{
    static QString mode = QStringLiteral("Super");
    return mode;
}

QString &TestProgramServerParent()
{
    static QString folder = QStringLiteral("/tmp");
    return folder;
}

// The test program's server: made on first use, ended before the application object goes.
std::unique_ptr<PrivateFirebirdServer> &TestProgramServer()
{
    static std::unique_ptr<PrivateFirebirdServer> server;
    return server;
}

PrivateFirebirdServer &StartedServer()
{
    auto &server = TestProgramServer();
    if (!server) {
        server = std::make_unique<PrivateFirebirdServer>(PrivateFirebirdServer::RunAs::OtherUser, TestProgramServerMode());
        qAddPostRoutine([] { TestProgramServer().reset(); });
    }
    return *server;
}

} // namespace

bool FirebirdServerListening() { return StartedServer().Valid(); }

QString FirebirdServerError() { return StartedServer().Error(); }

void SetFirebirdServerMode(const QString &mode) { TestProgramServerMode() = mode; }

void SetFirebirdServerParent(const QString &folder) { TestProgramServerParent() = folder; }

QString FirebirdServerParent() { return TestProgramServerParent(); }

int FirebirdServerPort() { return StartedServer().Valid() ? StartedServer().Port() : 0; }

QString ServerName() { return QStringLiteral("127.0.0.1/%1").arg(FirebirdServerPort()); }

QString ServerLocation(const QString &path) { return StartedServer().Location(path); }

void PointAt(DbConnection &connection, const QString &location)
{
    PointAtDatabase(connection, location);
}

void CreateServerDatabase(const QString &location, const QString &script)
{
    const DbCredentials cred = GetDbCredentials();
    DbConnection::CreateDatabase(location, cred.User, cred.Password, false);
    if (script.isEmpty())
        return;
    DbConnection setup;
    PointAt(setup, location);
    setup.ExecuteScript(script);
    setup.Close();
}

bool ConfigureServerDatabase(const QString &path, const QString &settings)
{
    return StartedServer().Valid() && StartedServer().ConfigureDatabase(path, settings);
}

ServerFolder::ServerFolder() : path_(QDir(dir_.path()).absolutePath() + QLatin1Char('/'))
{
    QFile(path_).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
                                QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

ServerOwnedFolder::ServerOwnedFolder()
{
    PrivateFirebirdServer &server = StartedServer();
    if (!server.Valid())
        return;
    dir_ = std::make_unique<QTemporaryDir>(server.DataPath() + QStringLiteral("vestarel-XXXXXX"));
    if (dir_->isValid() && server.HandOver(dir_->path()))
        path_ = dir_->path() + QLatin1Char('/');
}

namespace {

bool Listening(quint16 port)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    return s.waitForConnected(500);
}

// Whether process pid holds the socket that listens on the loopback port: another test program's
// server may have taken the port after it was found free.
bool ListensOn(qint64 pid, quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return true; // nothing to tell by: taken as this server's
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QByteArray inode;
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // sl local_address rem_address st ... inode (the tenth field); 0A is LISTEN.
        if (f.size() > 9 && f[1] == local && f[3] == "0A")
            inode = f[9];
    }
    if (inode.isEmpty())
        return false;
    const QString socket = QStringLiteral("socket:[%1]").arg(QString::fromLatin1(inode));
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : entries)
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd).endsWith(socket))
            return true;
    return false;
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

PrivateFirebirdServer::PrivateFirebirdServer(RunAs runAs, const QString &mode)
{
    valid_ = Prepare(runAs, mode) && StartOnFreePort();
}

PrivateFirebirdServer::~PrivateFirebirdServer() { Stop(); }

QString PrivateFirebirdServer::Location(const QString &path) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(port_).arg(path);
}

bool PrivateFirebirdServer::HandOver(const QString &path) const
{
    if (serverUid_ < 0)
        return true;
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), uid_t(serverUid_), gid_t(serverGid_)) == 0;
}

bool PrivateFirebirdServer::Prepare(RunAs runAs, const QString &mode)
{
    if (mode != QLatin1String("Super") && mode != QLatin1String("SuperClassic") && mode != QLatin1String("Classic")) {
        error_ = QStringLiteral("no such server mode: ") + mode;
        return false;
    }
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
    mode_ = mode;
    const QByteArray security = (root + QStringLiteral("security3.fdb")).toUtf8();
    port_ = FreePort();
    if (port_ == 0 || !WriteConfiguration() ||
        !WriteFile(conf + QStringLiteral("databases.conf"), databases_ = "security.db = " + security + "\n")) {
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
    // Made once a test program for each credential and copied for its later servers (a process
    // of isql and a new database cost more than the server's start).
    static QTemporaryDir madeDir;
    static QHash<QString, QString> made;
    const QString credential = cred.User + QLatin1Char('\n') + cred.Password;
    const QString copy = made.value(credential);
    if (copy.isEmpty() || !CopyTestFile(copy, QString::fromUtf8(security))) {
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
        const QString kept = madeDir.path() + QStringLiteral("/security%1.fdb").arg(made.size() + 1);
        if (madeDir.isValid() && CopyTestFile(QString::fromUtf8(security), kept))
            made.insert(credential, kept);
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(binary);
    if (runAs == RunAs::OtherUser && ::geteuid() == 0) {
        const passwd *other = ::getpwnam("nobody");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (!other || setpriv.isEmpty()) {
            error_ = QStringLiteral("no user \"nobody\" or no setpriv to run the server as another user");
            return false;
        }
        serverUid_ = int(other->pw_uid);
        serverGid_ = int(other->pw_gid);
        // Everything the server writes, the security database and the embedded engine's lock
        // files included, becomes its user's.
        bool given = HandOver(dir_.path());
        QDirIterator it(dir_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            given = HandOver(it.next()) && given;
        if (!given) {
            error_ = QStringLiteral("could not give the server's folder to its user");
            return false;
        }
        // The parent's death is signalled only when set after the change of user.
        process_->setProgram(setpriv);
        process_->setArguments({QStringLiteral("--reuid=%1").arg(serverUid_), QStringLiteral("--regid=%1").arg(serverGid_),
                                QStringLiteral("--clear-groups"), QStringLiteral("--pdeathsig"), QStringLiteral("TERM"),
                                QStringLiteral("--"), binary});
    }
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->setStandardOutputFile(root + QStringLiteral("server.out"));
    // A test program that crashes takes its server with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    return true;
}

bool PrivateFirebirdServer::WriteConfiguration()
{
    const QString root = dir_.path() + QLatin1Char('/');
    return WriteFile(root + QStringLiteral("conf/firebird.conf"),
                     "RemoteServicePort = " + QByteArray::number(port_) +
                         "\nRemoteBindAddress = 127.0.0.1\nServerMode = " + mode_.toLatin1() +
                         "\nSecurityDatabase = " + (root + QStringLiteral("security3.fdb")).toUtf8() +
                         // A file it cannot open is not tried again through itself as a client.
                         "\nProviders = Remote, Engine12\n");
}

bool PrivateFirebirdServer::ConfigureDatabase(const QString &path, const QString &settings)
{
    // An alias of its own for each entry; the programs still name the database by its path.
    databases_ += "db" + QByteArray::number(databases_.count('{') + 1) + " = " + path.toUtf8() + "\n{\n    " +
                  settings.toUtf8() + "\n}\n";
    const QString file = dir_.path() + QStringLiteral("/conf/databases.conf");
    const QDateTime before = QFileInfo(file).lastModified();
    if (!WriteFile(file, databases_))
        return false;
    // The server reads the file again when its time has changed, to the second: a second write
    // within the same second must not go unseen.
    QFile f(file);
    return QFileInfo(file).lastModified().toSecsSinceEpoch() > before.toSecsSinceEpoch() ||
           (f.open(QIODevice::Append) && f.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
}

bool PrivateFirebirdServer::StartOnFreePort()
{
    for (int tries = 0; tries < 5; ++tries) {
        bool portTaken = false;
        if (Start(portTaken))
            return true;
        if (!portTaken)
            return false;
        Kill();
        port_ = FreePort();
        if (port_ == 0 || !WriteConfiguration()) {
            error_ = QStringLiteral("could not write the server's configuration");
            return false;
        }
    }
    return false;
}

bool PrivateFirebirdServer::Start()
{
    bool portTaken = false;
    return Start(portTaken);
}

bool PrivateFirebirdServer::Start(bool &portTaken)
{
    ReleaseKeptAttachments(); // the server, with a lock folder of its own, opens the test's files
    if (!process_)
        return false;
    if (process_->state() != QProcess::NotRunning)
        return true;
    ClearLockFolder();
    process_->start();
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("the server did not start: ") + process_->errorString();
        return false;
    }
    // Ready once it listens; a server that ends first has failed. A refused connection answers
    // at once, so the port is asked often.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (Listening(port_)) {
            if (ListensOn(process_->processId(), port_))
                return true;
            portTaken = true;
            error_ = QStringLiteral("port %1 is another program's").arg(port_);
            return false;
        }
        // The wait takes in the server's end as well: a server that dies before it listens (at
        // its start, or killed there by a test) is told at once rather than after the deadline.
        if (process_->state() == QProcess::NotRunning || process_->waitForFinished(5))
            break;
    }
    error_ = process_->state() == QProcess::NotRunning
                 ? QStringLiteral("the server ended before it listened on port %1").arg(port_)
                 : QStringLiteral("the server did not listen on port %1").arg(port_);
    return false;
}

// The lock folder is this server's alone and it is not running: what a killed server left there
// (its databases' lock tables, event and monitoring tables, trace files) goes, as a stop of its
// own removes it. The next server does not always make such a table anew: one whose mutex the dead
// server held stopped its start for ever, with or without the programs' mutex library.
void PrivateFirebirdServer::ClearLockFolder()
{
    QDir lock(dir_.path() + QStringLiteral("/lock"));
    for (const QString &name : lock.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name != QLatin1String("fb_init"))
            lock.remove(name);
}

bool PrivateFirebirdServer::Stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return true;
    // The server lets SIGTERM wait while anyone is still attached, for as long as they stay; its
    // databases are safe from a kill, which ends the wait.
    process_->terminate();
    if (!process_->waitForFinished(2000)) {
        // Worth knowing: a test that stops its server while still attached waits out the grace.
        fprintf(stderr, "the private Firebird server on port %d was still in use at its stop: killed after 2 s\n",
                int(port_));
        process_->kill();
        process_->waitForFinished(30000);
    }
    return process_->state() == QProcess::NotRunning;
}

void PrivateFirebirdServer::SetStartEnvironment(const QString &name, const QString &value)
{
    if (!process_)
        return;
    QProcessEnvironment env = process_->processEnvironment();
    if (value.isEmpty())
        env.remove(name);
    else
        env.insert(name, value);
    process_->setProcessEnvironment(env);
}

bool PrivateFirebirdServer::WaitForEnd(int ms)
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return true;
    process_->waitForFinished(ms);
    return process_->state() == QProcess::NotRunning;
}

qint64 PrivateFirebirdServer::Pid() const
{
    return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

bool PrivateFirebirdServer::Kill()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return true;
    process_->kill();
    process_->waitForFinished(30000);
    return process_->state() == QProcess::NotRunning;
}

} // namespace testsupport
