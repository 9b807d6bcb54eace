#pragma once
// The Firebird server of the tests that need one (CI starts it on 127.0.0.1:3050; without it they
// skip), and a folder of the test's where that server, running as its own user, may make files.
#include <QString>
#include <QTemporaryDir>
#include <memory>

class DbConnection;
class QProcess;

namespace testsupport {

bool FirebirdServerListening();

// Points a connection at location ("127.0.0.1:/path/db.fdb") with the installation's database
// credential, as the programs connect.
void PointAt(DbConnection &connection, const QString &location);

// A temporary folder below /tmp that the server's user may write; Path() ends with "/".
class ServerFolder {
public:
    ServerFolder();
    QString Path() const { return path_; }

private:
    QTemporaryDir dir_{QStringLiteral("/tmp/vestarel-server-XXXXXX")};
    QString path_;
};

// A folder of the test's below the server's own data folder, owned by the server's user as an
// administrator sets one up; Path() ends with "/", and is empty when it could not be made (the
// test then skips). Removed afterwards with what the server made in it.
class ServerOwnedFolder {
public:
    ServerOwnedFolder();
    bool Valid() const { return !path_.isEmpty(); }
    QString Path() const { return path_; }

private:
    QTemporaryDir dir_{QStringLiteral("/var/lib/firebird/3.0/data/vestarel-XXXXXX")};
    QString path_;
};

// A Firebird server of the test's own, which the test may stop and start again: Debian's server
// binary run as the current user on a free loopback port, with its configuration, security
// database (SYSDBA with the installation's database credential) and lock folder in a temporary
// folder. Started by the constructor; Valid() is false when it could not start (no server binary:
// the test then skips). Stopped at the end.
class PrivateFirebirdServer {
public:
    PrivateFirebirdServer();
    ~PrivateFirebirdServer();
    PrivateFirebirdServer(const PrivateFirebirdServer &) = delete;
    PrivateFirebirdServer &operator=(const PrivateFirebirdServer &) = delete;

    bool Valid() const { return valid_; }
    // "127.0.0.1/PORT:" + path, as a program's location names a database of this server.
    QString Location(const QString &path) const;
    // A folder for the test's databases; ends with "/".
    QString DataPath() const { return dir_.path() + QStringLiteral("/data/"); }
    // Ends the server (its attachments are lost) and waits until it has gone; true when it has.
    bool Stop();
    // Starts it again on the same port and waits until it listens; true when it does.
    bool Start();
    // Why it could not start or stop, for the test's message.
    QString Error() const { return error_; }

private:
    bool Prepare();

    QTemporaryDir dir_{QStringLiteral("/tmp/vestarel-fbserver-XXXXXX")};
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
    bool valid_ = false;
    QString error_;
};

} // namespace testsupport
