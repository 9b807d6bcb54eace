#pragma once
// The Firebird server of the tests that need one (CI starts it on 127.0.0.1:3050; without it they
// skip), and a folder of the test's where that server, running as its own user, may make files.
#include <QString>
#include <QTemporaryDir>

class DbConnection;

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

} // namespace testsupport
