// On an embedded library held open by the web search server, the desktop program and a desk
// lending and returning one copy again and again, a tool started by the README's recipe (isql-fb
// with the programs' mutex library preloaded, on their configuration and lock folder) dies inside
// one of the engine's process-shared mutexes: after every death a writer attached all along on the
// tool's row commits within the bound, the desk goes on, the server still answers a search and
// the desktop program still runs. And a FIREBIRD the shell holds (the recipe's folder exported
// there, or the server's own /etc/firebird/3.0, whose mode opens a file for one process) leaves
// the servers on the program folder's engine configuration, beside a tool by the recipe.
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <memory>
#include <vector>

#include "circulation/model/loanwriter.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/files/textfile.h"
#include "http_client.h"
#include "quorbis_process.h"
#include "support/bench_database.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "support/recipe_tool.h"
#include "support/library_fixture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

using namespace websearchtest;

namespace {

using testsupport::ChildWrite;
using testsupport::ConnectTo;
using testsupport::WaitForFile;

constexpr int kTitles = 20; // "Caliper 01" .. "Caliper 20", one copy each; copy 1 is the desk's

// The desk's check-out of copy 1 to borrower 1, and its return, as the desk's window writes them.
LoanWriteOutcome LendCopyOne(DbConnection &conn)
{
    const QDate today = QDate::currentDate();
    CheckOutBatch out;
    LoanCopy copy;
    copy.copyId = "1";
    copy.expectedLoaned = "N";
    copy.loanColumns = {{"ITEM_ID", 1}, {"ITEM_IDNO", 1}, {"BOR_IDNO", 1}, {"LOANDATE", today}, {"DUEDATE", today.addDays(14)}};
    out.copies << copy;
    return WriteCheckOut(conn, out);
}

ReturnOutcome ReturnCopyOne(DbConnection &conn)
{
    ReturnBatch back;
    LoanReturn loan;
    loan.loanId = conn.QueryValue("SELECT ID FROM LOAN WHERE ITEM_ID = 1 AND RETURNDATE IS NULL").toString();
    back.loans << loan;
    back.date = QDate::currentDate();
    back.time = "10:00";
    return WriteReturn(conn, back);
}

// The desk: copy 1 lent and returned again and again until the file args[0] exists, reporting
// every loan and return, and left in. The tool's writes of the copy's row may keep a step busy
// (the desk then says so, and the step is made again); any other refusal or failure ends it with
// the desk's words.
VESTAREL_CHILD_WRITE(LendAndReturnOneCopy)
{
    auto conn = ConnectTo(ctx.database);
    qint64 done = 0;
    while (!QFileInfo::exists(ctx.args.value(0)) || done % 2 == 1) {
        if (done % 2 == 0) {
            const LoanWriteOutcome lent = LendCopyOne(*conn);
            if (lent.Result == LoanWriteResult::Busy)
                continue;
            if (lent.Result != LoanWriteResult::Written)
                throw DbError("check-out: " + lent.Message() + " " + lent.Error);
        } else {
            const ReturnOutcome returned = ReturnCopyOne(*conn);
            if (returned.Result == ReturnResult::Busy)
                continue;
            if (returned.Result != ReturnResult::Returned)
                throw DbError("check-in: " + returned.Message() + " " + returned.Error);
        }
        ctx.Report(++done);
    }
}

// A program attached all along that changes the tool's row (copy 1's notes) once the file args[0]
// exists. The desk's writes of the same row in the meantime are passing conflicts: the change is
// made again, as the desk's own writer does.
VESTAREL_CHILD_WRITE(ChangeTheToolsRowOnceTold)
{
    auto conn = ConnectTo(ctx.database);
    conn->QueryValue("SELECT COUNT(*) FROM ITEMS");
    ctx.Report(1);
    if (!WaitForFile(ctx.args.value(0)))
        throw DbError("the test never said to go on");
    constexpr long isc_deadlock = 335544336, isc_lock_conflict = 335544345, isc_update_conflict = 335544451;
    for (int attempt = 1;; ++attempt) {
        try {
            TransactionScope tx(*conn);
            conn->Execute("UPDATE ITEMS SET COPY_NOTES = 'next writer' WHERE ID = 1");
            tx.Commit();
            break;
        } catch (const DbError &e) {
            const long code = e.GdsCode();
            if (attempt >= 50 || (code != isc_deadlock && code != isc_lock_conflict && code != isc_update_conflict))
                throw;
        }
    }
    ctx.Report(2);
}

class RecipeDeathTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app_ = Path();
        // Every process of the test shares the one lock table of the folder: the programs take the
        // folder's lock folder, which leads to this process's.
        ASSERT_TRUE(QDir().mkpath(app_ + "db"));
        ASSERT_TRUE(testsupport::ShareTestLockFolder(app_ + "db/"));
        QDir().mkpath(app_ + "data/db");
        ASSERT_TRUE(testsupport::CopyTestFile(testsupport::BinDir() + "/db.ini", app_ + "db.ini"));
        for (const char *file : {"db/blank.fdb", "db/db.fdb"})
            ASSERT_TRUE(testsupport::CopyTestFile(testsupport::SchemaTemplateFile(), app_ + file));
        auto db = ConnectTo(app_ + "db/db.fdb");
        for (int i = 1; i <= kTitles; ++i) {
            db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)",
                        {i, QString("Caliper %1").arg(i, 2, 10, QLatin1Char('0'))});
            db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, ?, ?, 'N')", {i, i, QString("C%1").arg(i)});
        }
        db->Execute("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, 'Anna Smith', 'B001')");
        db->Execute("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES ('Main', 'db.fdb')");
        db->Close();
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_DATA_HOME", Path() + "user");
    }

    void TearDown() override
    {
        for (QProcess *program : {&desktop_, &quorbis_}) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished();
            }
        }
        TempDirTest::TearDown();
    }

    // The web search server on a free loopback port, answering its first page; a port found free
    // and taken meanwhile by another process makes it end, and it starts on another.
    bool StartQuorbis()
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreeLoopbackPort();
            testsupport::StartOffscreen(quorbis_, QuorbisPath(), app_,
                                        {"--program-folder", app_, "--listen", "127.0.0.1", "--port", QString::number(port_)}, env_);
            if (!quorbis_.waitForStarted())
                return false;
            if (testsupport::UntilReadyOrEnded(quorbis_, [&] { return Browser(port_).Get("/").status != 0; }) &&
                quorbis_.state() != QProcess::NotRunning)
                return true;
            if (!quorbis_.readAllStandardError().contains("cannot listen on"))
                return false;
        }
        return false;
    }

    // The titles the server lists for a search of "Caliper" (empty when it did not answer with the
    // list), and the status of the page that lists them; of the server on port when one is given.
    QStringList Search(int port = 0, int *status = nullptr)
    {
        Tab tab(port ? port : port_);
        const int answered = tab.Search("Caliper").status;
        if (status)
            *status = answered;
        QStringList titles = tab.Titles();
        titles.sort();
        return titles;
    }

    QString app_;
    QProcessEnvironment env_;
    QProcess desktop_, quorbis_;
    int port_ = 0;
};

TEST_F(RecipeDeathTest, AToolThatDiesInsideASharedMutexLeavesEveryProgramAndTheNextWriterGoing)
{
    if (testsupport::RecipeTool().isEmpty())
        GTEST_SKIP() << "isql-fb is not installed";
    ASSERT_TRUE(QFileInfo::exists(testsupport::DieAtLockLibrary()));
    const int tries = testsupport::RecipeDeaths();
    const QString database = app_ + "db/db.fdb";

    // The desktop program starts on the library without a question (and brings it up to date as it
    // opens it), then stays with its main window on it until the test ends.
    const QString shot = Path() + "first.png";
    ASSERT_TRUE(testsupport::EndedWithPicture(
        testsupport::RunForPicture(testsupport::BinDir() + "/vestarel", app_, shot, env_, {"--program-folder", app_}), shot));
    testsupport::StartOffscreen(desktop_, testsupport::BinDir() + "/vestarel", app_, {"--program-folder", app_}, env_);
    ASSERT_TRUE(desktop_.waitForStarted());
    ASSERT_TRUE(testsupport::UntilReadyOrEnded(desktop_, [&] { return testsupport::HasFileOpen(desktop_.processId(), database); }))
        << "the desktop program did not open the library: " << desktop_.readAllStandardError().toStdString();
    // The server, holding the library open from its first search on.
    ASSERT_TRUE(StartQuorbis()) << quorbis_.readAllStandardError().toStdString();
    QStringList expected;
    for (int i = 1; i <= kTitles; ++i)
        expected << QString("Caliper %1").arg(i, 2, 10, QLatin1Char('0'));
    ASSERT_EQ(Search(), expected);
    ASSERT_TRUE(testsupport::HasFileOpen(quorbis_.processId(), database));

    const QString stopDesk = Path() + "stop-desk";
    ChildWrite desk("LendAndReturnOneCopy", database, {stopDesk});
    desk.Start();
    ASSERT_TRUE(desk.WaitForProgress(2)) << desk.Errors().toStdString();

    // The recipe word for word (the library that kills the tool goes ahead of it).
    const QString engine = app_ + "firebird/";
    ASSERT_TRUE(QFileInfo::exists(engine + "libvestarel-robustmutex.so"));
    const QProcessEnvironment toolEnv =
        testsupport::RecipeEnvironment(engine, engine + "libvestarel-robustmutex.so", app_ + "db/firebird-lock");
    QByteArray script;
    for (int i = 0; i < 500; ++i)
        script += "UPDATE ITEMS SET COPY_NOTES = 'tool " + QByteArray::number(i) + "' WHERE ID = 1; COMMIT;\n";

    std::mt19937 random(std::random_device{}());
    std::vector<qint64> figures;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const int n = std::uniform_int_distribution<int>(5, 2000)(random);
        SCOPED_TRACE(testing::Message() << "try " << attempt << ", the tool died at its lock " << n);
        const QString go = Path() + "go-" + QString::number(attempt);
        ChildWrite next("ChangeTheToolsRowOnceTold", database, {go});
        next.Start();
        ASSERT_TRUE(next.WaitForProgress(1)) << next.Errors().toStdString();

        QProcess tool;
        ASSERT_TRUE(testsupport::StartDyingTool(tool, toolEnv, database, script, n));
        // Meanwhile the desk's reports are read, so that it never waits for a full pipe.
        QElapsedTimer toolRun;
        toolRun.start();
        while (!tool.waitForFinished(100) && !toolRun.hasExpired(300000))
            desk.WaitForProgress(desk.Progress() + 1, 0);
        ASSERT_EQ(tool.state(), QProcess::NotRunning);
        QElapsedTimer sinceDeath;
        sinceDeath.start();
        QFile(go).open(QIODevice::WriteOnly);
        if (tool.exitStatus() != QProcess::CrashExit) {
            // Fewer locks than N in all: no death this time; the writer still commits.
            std::printf("[ figures  ] try %d: the tool ended before its lock %d\n", attempt, n);
            ASSERT_TRUE(next.WaitForEnd(120000)) << next.Errors().toStdString();
            continue;
        }

        // The bound is the failure: a lost wake-up stalls the writer for minutes or for ever.
        ASSERT_TRUE(next.WaitForProgress(2, 20000)) << next.Errors().toStdString();
        figures.push_back(sinceDeath.elapsed());
        std::printf("[ figures  ] try %d (its lock %d): the next writer committed %lld ms after the death\n", attempt, n,
                    static_cast<long long>(figures.back()));
        ASSERT_TRUE(next.WaitForEnd(120000)) << next.Errors().toStdString();
        // The others go on: the desk lends or returns again, the server answers a search over the
        // attachments it held, the desktop program still runs.
        desk.WaitForProgress(desk.Progress() + 1, 0);
        EXPECT_TRUE(desk.WaitForProgress(desk.Progress() + 1, 20000)) << desk.Errors().toStdString();
        EXPECT_EQ(Search(), expected);
        ASSERT_EQ(desktop_.state(), QProcess::Running) << desktop_.readAllStandardError().toStdString();
    }
    std::sort(figures.begin(), figures.end());
    if (!figures.empty())
        std::printf("[ figures  ] %zu of %d tools died inside a shared mutex; the next writer committed after "
                    "%lld ms (median), %lld ms (longest); load %s\n",
                    figures.size(), tries, static_cast<long long>(figures[figures.size() / 2]),
                    static_cast<long long>(figures.back()), qPrintable(testsupport::LoadAverage()));
    EXPECT_FALSE(figures.empty());

    QFile(stopDesk).open(QIODevice::WriteOnly);
    ASSERT_TRUE(desk.WaitForEnd(120000)) << desk.Errors().toStdString();
    // The desk's copy ends as the desk left it: in, with no open loan.
    auto db = ConnectTo(database);
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = 1 AND RETURNDATE IS NULL").toInt(), 0);
    EXPECT_EQ(db->QueryValue("SELECT LOANED FROM ITEMS WHERE ID = 1").toString(), "N");
    db->Close();
    // The programs end as they do at a stop signal.
    for (QProcess *program : {&desktop_, &quorbis_}) {
        program->terminate();
        EXPECT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << program->readAllStandardError().toStdString();
    }
}

TEST_F(RecipeDeathTest, ServersStartedWithAnyFirebirdInTheEnvironmentShareTheLibraryWithTheRecipesTool)
{
    // The recipe's folder exported before the programs made it, and the server's configuration.
    QStringList foreign{app_ + "firebird"};
    if (QFile::exists("/etc/firebird/3.0/firebird.conf"))
        foreign << "/etc/firebird/3.0";
    QStringList expected;
    for (int i = 1; i <= kTitles; ++i)
        expected << QString("Caliper %1").arg(i, 2, 10, QLatin1Char('0'));
    std::vector<std::unique_ptr<QuorbisProcess>> servers;
    for (const QString &folder : foreign) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("FIREBIRD", folder);
        servers.push_back(std::make_unique<QuorbisProcess>(app_, env));
    }
    const auto searchEverywhere = [&] {
        for (std::size_t i = 0; i < servers.size(); ++i) {
            SCOPED_TRACE(foreign[int(i)].toStdString());
            ASSERT_TRUE(servers[i]->Answers(120)) << servers[i]->Log().toStdString();
            int status = 0;
            EXPECT_EQ(Search(servers[i]->Port(), &status).join(", "), expected.join(", "))
                << servers[i]->Log().toStdString();
            EXPECT_EQ(status, 200);
        }
    };
    searchEverywhere();
    EXPECT_TRUE(ReadTextLines(app_ + "firebird/firebird.conf").contains("ServerMode = SuperClassic"));

    // The recipe word for word, while both servers hold the library open.
    if (testsupport::RecipeTool().isEmpty())
        GTEST_SKIP() << "isql-fb is not installed";
    const QString engine = app_ + "firebird/";
    ASSERT_TRUE(QFileInfo::exists(engine + "libvestarel-robustmutex.so"));
    QProcess tool;
    tool.setProcessEnvironment(
        testsupport::RecipeEnvironment(engine, engine + "libvestarel-robustmutex.so", app_ + "db/firebird-lock"));
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(testsupport::RecipeTool(), {"-q", app_ + "db/db.fdb"});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write("SELECT 'titles: ' || COUNT(*) FROM INVENTORY WHERE ITEM_NAME STARTING WITH 'Caliper';\nQUIT;\n");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(tool.readAll());
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_TRUE(output.contains(QString("titles: %1").arg(kTitles))) << output.toStdString();
    searchEverywhere();
}

} // namespace
