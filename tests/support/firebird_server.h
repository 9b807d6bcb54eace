#pragma once
// The Firebird server of the tests that need one: a private server of the test program's own,
// started on first use and stopped when the program ends, so that no system server is needed;
// and folders of the test's where that server makes its databases.
#include <QString>
#include <QTemporaryDir>
#include <memory>

class DbConnection;
class QProcess;

namespace testsupport {

// Starts the test program's server if it has not started yet; true when it runs. A test that
// needs it fails (ASSERT_TRUE) rather than skips when it cannot start.
bool FirebirdServerListening();
// Why the test program's server could not start.
QString FirebirdServerError();
// The engine's mode for the test program's server ("Super" by default, "SuperClassic",
// "Classic"): a bench that compares them sets it before the server's first use.
void SetFirebirdServerMode(const QString &mode);
// The folder below which the test program's server keeps its files and databases (/tmp by
// default): a bench that puts them on another file system (a memory one, to show what the disk's
// synchronous writes cost) sets it before the server's first use.
void SetFirebirdServerParent(const QString &folder);
QString FirebirdServerParent();
// The port the test program's server listens on (0 when it could not start).
int FirebirdServerPort();
// "127.0.0.1/PORT", the test program's server as a location names it before the ":".
QString ServerName();
// "127.0.0.1/PORT:" + path, a database of the test program's server as a program's location
// names it.
QString ServerLocation(const QString &path);

// Points a connection at location ("127.0.0.1/PORT:/path/db.fdb") with the installation's
// database credential, as the programs connect.
void PointAt(DbConnection &connection, const QString &location);

// Makes the database at location with the installation's database credential and runs the script
// in it (its statements ended by ";"; none when empty).
void CreateServerDatabase(const QString &location, const QString &script = {});

// Settings of one database of the test program's server, as an administrator puts them into the
// server's databases.conf for the database's file ("DefaultDbCachePages = 32768"); the server
// reads them when it next opens the database. True when written.
bool ConfigureServerDatabase(const QString &path, const QString &settings);

// A temporary folder below /tmp where the server may make files; Path() ends with "/".
class ServerFolder {
public:
    ServerFolder();
    QString Path() const { return path_; }

private:
    QTemporaryDir dir_{QStringLiteral("/tmp/vestarel-server-XXXXXX")};
    QString path_;
};

// A folder of the test's below the test program's server's data folder, as an administrator
// sets one up for the server; starts that server. Path() ends with "/", and is empty when the
// server could not start. Removed afterwards with what the server made in it.
class ServerOwnedFolder {
public:
    ServerOwnedFolder();
    bool Valid() const { return !path_.isEmpty(); }
    QString Path() const { return path_; }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

// A Firebird server of the test's own, which the test may stop and start again: Debian's server
// binary run as the current user (or, with RunAs::OtherUser when the tests run as root, as
// "nobody", so that it meets the test's files as a server of its own user does) on a free
// loopback port, with its configuration, security database (SYSDBA with the installation's
// database credential) and lock folder in a temporary folder. Started by the constructor;
// Valid() is false when it could not start (Error() says why). Stopped at the end.
class PrivateFirebirdServer {
public:
    enum class RunAs { CurrentUser, OtherUser };
    explicit PrivateFirebirdServer(RunAs runAs = RunAs::CurrentUser, const QString &mode = QStringLiteral("Super"));
    ~PrivateFirebirdServer();
    PrivateFirebirdServer(const PrivateFirebirdServer &) = delete;
    PrivateFirebirdServer &operator=(const PrivateFirebirdServer &) = delete;

    bool Valid() const { return valid_; }
    // "127.0.0.1/PORT:" + path, as a program's location names a database of this server.
    QString Location(const QString &path) const;
    int Port() const { return port_; }
    // A folder for the test's databases; ends with "/".
    QString DataPath() const { return dir_.path() + QStringLiteral("/data/"); }
    // Ends the server (its attachments are lost; killed after a short grace while any stays) and
    // waits until it has gone; true when it has. The destructor stops it the same way.
    bool Stop();
    // Ends it at once, as a crash or a pulled plug would: its attachments are lost, its databases
    // as safe as after the kill that ends a stop's grace. For a test that takes the server away
    // under open attachments, which a stop would only wait for. True when it has gone.
    bool Kill();
    // Starts it again on the same port and waits until it listens; true when it does.
    bool Start();
    // A variable of the server's environment from its next Start on (an empty value takes it
    // away): a run that makes the server die in a way of its own preloads a library into it.
    void SetStartEnvironment(const QString &name, const QString &value);
    // Waits up to ms for its process to end by itself (a death the test brought about); true
    // when it has ended.
    bool WaitForEnd(int ms);
    // Its process while it runs (0 when it does not), for a signal of the test's own.
    qint64 Pid() const;
    // Why it could not start or stop, for the test's message.
    QString Error() const { return error_; }
    // Gives a folder or file of the test's to the server's user, as an administrator sets up a
    // folder for the server; true when it is the server's.
    bool HandOver(const QString &path) const;
    // Settings of one of its databases in its databases.conf (see ConfigureServerDatabase).
    bool ConfigureDatabase(const QString &path, const QString &settings);

private:
    bool Prepare(RunAs runAs, const QString &mode);
    // Writes firebird.conf for port_; true when written.
    bool WriteConfiguration();
    // Starts it on a free port, taking another one while a port turns out to be some other
    // program's (taken between the look for a free one and the server's bind).
    bool StartOnFreePort();
    // Starts it, and waits until it listens; portTaken when what listens there is not this server.
    bool Start(bool &portTaken);
    // Empties the lock folder before a start.
    void ClearLockFolder();

    QString mode_;

    QTemporaryDir dir_{FirebirdServerParent() + QStringLiteral("/vestarel-fbserver-XXXXXX")};
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
    bool valid_ = false;
    int serverUid_ = -1; // the server's user when it is not the current one
    int serverGid_ = -1;
    QString error_;
    QByteArray databases_; // databases.conf
};

} // namespace testsupport
