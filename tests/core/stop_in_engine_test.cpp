// A stop signal ends a program even while its thread waits in the engine for a lock another
// attachment holds: the clean end it asks for cannot come, and the program ends at once when its
// grace time is up, or at a second stop signal.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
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
    // Whether the signal comes before a child's update reaches the engine or while it waits
    // there, its main thread waits in the engine from then on (the row stays held), and the clean
    // end it asked for never comes.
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
