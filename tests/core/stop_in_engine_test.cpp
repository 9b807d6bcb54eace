// A stop signal ends a program even while its thread waits in the engine for a lock another
// attachment holds: the clean end it asks for cannot come, and the program ends at once when its
// grace time is up, or at a second stop signal.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QProcess>
#include <QThread>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/values/stopsignals.h"
#include "support/child_write.h"
#include "support/embedded_db.h"

namespace {

using testsupport::ChildWrite;
using testsupport::ConnectTo;

// A program's start as the programs make it: the stop signals wired to a clean end through the
// event loop, with the grace time in milliseconds the test passes (none: the programs' own). Its
// main thread then updates row 1, which the test holds changed, and waits there.
VESTAREL_CHILD_WRITE(UpdateWaitingForALock)
{
    // Before any thread, as a program's start does.
    StopSignals stopSignals(ctx.args.isEmpty() ? StopSignals::kStopGrace
                                               : std::chrono::milliseconds(ctx.args.value(0).toLongLong()));
    stopSignals.Watch([](int) { QMetaObject::invokeMethod(qApp, [] { qApp->quit(); }, Qt::QueuedConnection); });
    auto conn = ConnectTo(ctx.database);
    ctx.Report(1);
    conn->Execute("UPDATE T SET N = N + 1 WHERE ID = 1");
    stopSignals.EndWatch();
}

class StopInEngineTest : public testsupport::EmbeddedDbTest {};

TEST_F(StopInEngineTest, AProgramWaitingInTheEngineEndsAfterItsGraceOrAtASecondSignal)
{
    const QString db = MakeDb("t.fdb", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER NOT NULL);"
                                       "INSERT INTO T VALUES (1, 0);");
    // The cases that wait out a grace give theirs as a program could choose it; the one that ends
    // at the second signal has the programs' own.
    struct Case {
        std::vector<int> sent;
        QStringList grace;
        int exitCode;
        const char *said;
    } cases[] = {
        {{SIGINT, SIGTERM}, {}, 128 + SIGTERM, "second stop signal (15)"},
        {{SIGTERM}, {"1000"}, 128 + SIGTERM, "not ended 1 s after stop signal 15"},
        {{SIGHUP}, {"500"}, 128 + SIGHUP, "not ended 500 ms after stop signal 1"},
    };
    // One program a case, all waiting at once for the one row the test holds: the graces run
    // side by side.
    auto holder = ConnectTo(db);
    TransactionScope held(*holder);
    holder->Execute("UPDATE T SET N = N + 1 WHERE ID = 1");
    std::vector<std::unique_ptr<ChildWrite>> children;
    for (size_t i = 0; i < std::size(cases); ++i) {
        children.push_back(std::make_unique<ChildWrite>("UpdateWaitingForALock", db, cases[i].grace));
        children.back()->Start();
    }
    for (auto &child : children)
        ASSERT_TRUE(child->WaitForProgress(1)) << child->Errors().toStdString();
    // The signals come once every child is inside the engine's call: its update is running there,
    // waiting for the held row. The look runs on a thread of its own, each time in a transaction
    // of its own: on this thread it would join the held row's transaction, and the engine keeps
    // one snapshot of its monitoring tables for a whole transaction (taken before any child got
    // there, it never shows one waiting).
    QStringList pids;
    for (auto &child : children)
        pids << QString::number(child->Process().processId());
    const QString updating = "SELECT COUNT(DISTINCT A.MON$SERVER_PID) FROM MON$STATEMENTS S JOIN MON$ATTACHMENTS A "
                             "ON A.MON$ATTACHMENT_ID = S.MON$ATTACHMENT_ID WHERE S.MON$STATE = 1 AND "
                             "S.MON$SQL_TEXT STARTING WITH 'UPDATE T' AND A.MON$SERVER_PID IN (" + pids.join(',') + ")";
    std::atomic<int> inEngine{0};
    std::atomic<bool> looked{false}, giveUp{false};
    std::string lookFailed;
    std::thread look([&] {
        try {
            auto monitor = ConnectTo(db);
            while (!giveUp && (inEngine = monitor->QueryValue(updating).toInt()) < int(children.size()))
                QThread::msleep(20);
            monitor->Close();
        } catch (const DbError &e) {
            lookFailed = e.Message().toStdString();
        }
        looked = true;
    });
    QElapsedTimer waited;
    waited.start();
    bool allRunning = true;
    while (!looked && !waited.hasExpired(120000) && allRunning) {
        for (auto &child : children)
            allRunning = allRunning && child->Running(); // a child that ended will never get there
        children.front()->Process().waitForFinished(20);
    }
    giveUp = true;
    look.join();
    ASSERT_EQ(lookFailed, "");
    for (auto &child : children)
        ASSERT_TRUE(child->Running()) << child->Errors().toStdString();
    ASSERT_EQ(inEngine, int(children.size())) << "not every child's update was seen in the engine";
    std::printf("[ figures  ] every child was in the engine %lld ms after its start had been told\n",
                static_cast<long long>(waited.elapsed()));
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < std::size(cases); ++i)
        for (const int sig : cases[i].sent)
            children[i]->Signal(sig);
    // The case of two signals ends first; the others after their grace.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        ChildWrite &child = *children[i];
        EXPECT_FALSE(child.WaitForEnd(120000));
        EXPECT_FALSE(child.Running());
        std::printf("[ figures  ] signals %zu: ended %lld ms after the first\n", c.sent.size(),
                    static_cast<long long>(clock.elapsed()));
        EXPECT_EQ(child.Process().exitCode(), c.exitCode);
        EXPECT_TRUE(child.Errors().contains(c.said)) << child.Errors().toStdString();
    }
    held.Rollback();
}

} // namespace
