// The program itself: serves on the port it is given and stops cleanly on SIGTERM.
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http_client.h"
#include "support/temp_dir.h"

using namespace websearchtest;

namespace {

int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The programs are built into a sibling folder of the tests.
QString ProgramPath()
{
    const QString bin = qEnvironmentVariable("VESTAREL_BIN_DIR");
    return (bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : bin) + "/quorbis";
}

class QuorbisProgramTest : public testsupport::TempDirTest {};

TEST_F(QuorbisProgramTest, ServesThenStopsCleanlyOnSigterm)
{
    WriteFile("db.ini", "[db.fdb]\nDatabase=db.fdb\n");
    QDir().mkpath(Path() + "data/db");
    const int port = FreeLoopbackPort();
    QProcess quorbis;
    quorbis.start(ProgramPath(),
                  {"--program-folder", Path(), "--listen", "127.0.0.1", "--port", QString::number(port)});
    ASSERT_TRUE(quorbis.waitForStarted());

    Reply reply;
    for (int attempt = 0; attempt < 300 && reply.status == 0; ++attempt) {
        Browser b(port);
        reply = b.Get("/");
        if (reply.status == 0)
            QThread::msleep(20);
    }
    // The search page opens without the database; the folder has none, so a search cannot run
    // and gets the error page.
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.contains("name=\"viewport\""));
    Browser b(port);
    const QString mark = PageMark(b.Get("/").body);
    const Reply search = b.Post("/", ("_pg=" + mark + "&IWEdit1=drill&IWButton1=Find").toStdString());
    EXPECT_EQ(search.status, 500);
    EXPECT_TRUE(search.body.contains("/$/start"));
    EXPECT_EQ(ReadFile("data/db/db.ini").left(8), QByteArray("[db.fdb]"));

    ::kill(pid_t(quorbis.processId()), SIGTERM);
    ASSERT_TRUE(quorbis.waitForFinished(30000));
    EXPECT_EQ(quorbis.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quorbis.exitCode(), 0);
    const QString log = QString::fromUtf8(quorbis.readAllStandardError());
    EXPECT_TRUE(log.contains("listening on 127.0.0.1:" + QString::number(port))) << log.toStdString();
    EXPECT_TRUE(log.contains("stopped")) << log.toStdString();
}

} // namespace
