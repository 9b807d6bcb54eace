// A local path is opened by the embedded engine alone: a file that is missing or no database
// reaches no server on this machine, while a location that names a server still goes to it. The
// opening runs in a child process whose engine configuration is the one the programs write, with
// the test's own listener on the port it names for servers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "core/db/dberror.h"
#include "core/db/fbenv.h"
#include "support/child_write.h"
#include "support/embedded_db.h"

namespace {

// args: the configuration folder to make, and the port it names for servers. Reports 1 when the
// engine refused the database, 2 when it opened.
VESTAREL_CHILD_WRITE(OpenThroughProgramsEngineConfiguration)
{
    qunsetenv("FIREBIRD"); // the test program's own configuration: this child makes the programs'
    const QString folder = ctx.args.value(0);
    if (!fbenv::PrepareEmbeddedEngine(folder))
        throw DbError("the engine configuration could not be made in " + folder);
    QFile conf(folder + "/firebird.conf");
    if (!conf.open(QIODevice::Append) || conf.write("RemoteServicePort = " + ctx.args.value(1).toUtf8() + "\n") <= 0)
        throw DbError("the port could not be named in " + conf.fileName());
    conf.close();
    auto connection = testsupport::ConnectTo(ctx.database);
    try {
        connection->Open();
    } catch (const DbError &) {
        ctx.Report(1);
        return;
    }
    ctx.Report(2);
}

// Loopback listeners on one port that count who connects and hang up on them at once.
class CountingListener {
public:
    CountingListener()
    {
        if (!v4_.listen(QHostAddress::LocalHost, 0))
            return;
        port_ = v4_.serverPort();
        v6_.listen(QHostAddress::LocalHostIPv6, port_); // "localhost" may be tried as ::1 first
        for (QTcpServer *server : {&v4_, &v6_})
            QObject::connect(server, &QTcpServer::newConnection, [this, server] {
                while (QTcpSocket *s = server->nextPendingConnection()) {
                    ++connections_;
                    s->abort();
                    s->deleteLater();
                }
            });
    }
    quint16 Port() const { return port_; }
    int Connections() const { return connections_; }

private:
    QTcpServer v4_, v6_;
    quint16 port_ = 0;
    int connections_ = 0;
};

class LocalPathTest : public testsupport::EmbeddedDbTest {};

TEST_F(LocalPathTest, AFileThatCannotBeOpenedReachesNoServerButANamedServerIsReached)
{
    QFile garbage(Path() + "garbage.fdb");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(16384, 'x'));
    garbage.close();

    const struct {
        const char *what;
        QString location; // with "PORT" for the listener's port
        int connections;
    } cases[] = {
        {"a missing file", Path() + "missing.fdb", 0},
        {"a file that is no database", Path() + "garbage.fdb", 0},
        {"a database on a server at 127.0.0.1", "127.0.0.1/PORT:" + Path() + "remote.fdb", 1},
    };
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CountingListener listener;
        ASSERT_NE(listener.Port(), 0);
        const QString port = QString::number(listener.Port());
        testsupport::ChildWrite child("OpenThroughProgramsEngineConfiguration", QString(c.location).replace("PORT", port),
                                      {Path() + "firebird" + QString::number(++round), port});
        child.Start();
        // The listener answers while the child opens.
        QElapsedTimer waited;
        waited.start();
        while (child.Running() && !child.WaitForProgress(1, 20) && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(child.WaitForEnd(60000)) << child.Errors().toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(child.Progress(), 1); // refused
        EXPECT_EQ(std::min(listener.Connections(), 1), c.connections);
    }
}

} // namespace
