// The program itself: serves on the port it is given, stops cleanly on SIGTERM, refuses counts it
// cannot use, and runs with the options of the service unit it ships with.
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "http_client.h"
#include "support/library_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

using namespace websearchtest;

namespace {

class QuorbisProgramTest : public testsupport::TempDirTest {
protected:
    // Starts the program on a free port with the options and this folder as its program folder;
    // the first answer to a page request (status 0: none came). A port found free can be taken by
    // another process before the program binds it (the machine's outgoing connections draw from
    // the same ports): the program then says it cannot listen and ends, and starts on another.
    Reply Start(QProcess &quorbis, const QStringList &options, int *port)
    {
        WriteFile("db.ini", "[db.fdb]\nDatabase=db.fdb\n");
        QDir().mkpath(Path() + "data/db");
        Reply reply;
        for (int attempt = 0; attempt < 5; ++attempt) {
            *port = FreeLoopbackPort();
            quorbis.start(QuorbisPath(), options + QStringList{"--program-folder", Path(), "--port", QString::number(*port)});
            if (!quorbis.waitForStarted())
                return {};
            testsupport::UntilReadyOrEnded(quorbis, [&] {
                Browser b(*port);
                reply = b.Get("/");
                return reply.status != 0;
            });
            if (reply.status != 0 || quorbis.state() != QProcess::NotRunning)
                return reply;
            const QString log = QString::fromUtf8(quorbis.readAllStandardError());
            if (!log.contains("cannot listen on")) {
                ADD_FAILURE() << "quorbis ended before it answered: " << log.toStdString();
                return reply;
            }
        }
        return reply;
    }
};

TEST_F(QuorbisProgramTest, ServesThenStopsCleanlyOnSigterm)
{
    int port = 0;
    QProcess quorbis;
    const Reply reply = Start(quorbis, {"--listen", "127.0.0.1"}, &port);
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

// A count it cannot use stops the program before it serves, with the usage on standard error;
// usable ones serve.
TEST_F(QuorbisProgramTest, CountOptionsTakeOnlyNumbersTheyCanUse)
{
    const QList<QStringList> refused = {{"--searches-at-once", "0"}, {"--searches-at-once", "two"},
                                        {"--searches-at-once"}, {"--page-buffers", "-5"}};
    for (const QStringList &options : refused) {
        QProcess quorbis;
        quorbis.start(QuorbisPath(), options + QStringList{"--program-folder", Path()});
        ASSERT_TRUE(quorbis.waitForFinished(30000)) << options.join(' ').toStdString();
        EXPECT_EQ(quorbis.exitCode(), 2) << options.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(quorbis.readAllStandardError()).contains("--searches-at-once N"))
            << options.join(' ').toStdString();
    }
    int port = 0;
    QProcess quorbis;
    EXPECT_EQ(Start(quorbis, {"--searches-at-once", "2", "--page-buffers", "0"}, &port).status, 200);
    ::kill(pid_t(quorbis.processId()), SIGTERM);
    EXPECT_TRUE(quorbis.waitForFinished(30000));
}

// The help is what the manual page is made of: a synopsis help2man reads ("Usage:", "or:"), and
// every option, each one with its default; every option the program takes is in it.
TEST_F(QuorbisProgramTest, HelpNamesEveryOptionWithItsDefault)
{
    QProcess quorbis;
    quorbis.start(QuorbisPath(), {"--help"});
    ASSERT_TRUE(quorbis.waitForFinished(30000));
    ASSERT_EQ(quorbis.exitCode(), 0);
    const QString help = QString::fromUtf8(quorbis.readAllStandardOutput());
    EXPECT_TRUE(help.startsWith("Usage: quorbis [OPTION]...\n  or:  quorbis --help | --version\n"))
        << help.toStdString();
    const qsizetype options = help.indexOf("\nOptions:\n");
    ASSERT_GE(options, 0) << help.toStdString();
    // Each option's text runs from its line to the next option or the end of the list.
    QMap<QString, QString> texts;
    QString current;
    for (const QString &line : help.mid(options + 10).split('\n')) {
        if (line.isEmpty())
            break;
        const QRegularExpressionMatch m = QRegularExpression("^  (?:-[a-z], )?(--[a-z-]+)").match(line);
        if (m.hasMatch())
            current = m.captured(1);
        texts[current] += line + ' ';
    }
    const QStringList taken = {"--program-folder",
                               "--listen",
                               "--port",
                               "--new-sessions-per-minute",
                               "--lock-address-after",
                               "--release-idle-after",
                               "--max-sessions",
                               "--max-connections-per-address",
                               "--max-connections",
                               "--trusted-proxy",
                               "--page-buffers",
                               "--searches-at-once",
                               "--no-search-memory",
                               "--help",
                               "--version"};
    EXPECT_EQ(QStringList(texts.keys()).size(), taken.size()) << QStringList(texts.keys()).join(' ').toStdString();
    for (const QString &option : taken) {
        ASSERT_TRUE(texts.contains(option)) << option.toStdString();
        if (option != "--help" && option != "--version") {
            EXPECT_TRUE(texts[option].contains("(default")) << texts[option].toStdString();
        }
    }
    // Without --listen it serves every address: the help says so.
    EXPECT_TRUE(texts["--listen"].contains("default 0.0.0.0, every IPv4 address")) << texts["--listen"].toStdString();
}

TEST_F(QuorbisProgramTest, ShippedUnitListensOnLoopbackOnlyAndTrustsNoProxy)
{
    QFile unit(testsupport::SourceDir() + "/websearch/zEZ_Eraver.service");
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    QStringList execStart;
    for (const QByteArray &line : unit.readAll().split('\n'))
        if (line.startsWith("ExecStart="))
            execStart = QString::fromUtf8(line.mid(10)).split(' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(execStart.isEmpty());
    const QStringList options = execStart.mid(1);
    const qsizetype listen = options.indexOf("--listen");
    ASSERT_GE(listen, 0) << execStart.join(' ').toStdString();
    EXPECT_EQ(options.value(listen + 1), "127.0.0.1");
    EXPECT_FALSE(options.contains("--trusted-proxy")) << execStart.join(' ').toStdString();

    // The program takes the unit's options as they stand.
    int port = 0;
    QProcess quorbis;
    EXPECT_EQ(Start(quorbis, options, &port).status, 200);
    ::kill(pid_t(quorbis.processId()), SIGTERM);
    ASSERT_TRUE(quorbis.waitForFinished(30000));
    EXPECT_EQ(quorbis.exitCode(), 0);
    EXPECT_TRUE(quorbis.readAllStandardError().contains("listening on 127.0.0.1:" + QByteArray::number(port)));
}

} // namespace
