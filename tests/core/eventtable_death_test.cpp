// A program killed while the engine delivers it an event (the desk's and the web search server's
// word of DDL comes so), its commit maybe still at work in the lock table, leaves the programs of
// that database going: one that opens it and starts listening afterwards does so at once, and one
// that listened all along still hears what is posted.
#include <QProcess>
#include <QElapsedTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbapi.h"
#include "core/db/transaction.h"
#include "core/values/robustmutex.h"
#include "support/child_write.h"
#include "support/embedded_db.h"

namespace {

using testsupport::ChildWrite;
using testsupport::ConnectTo;

// Hears one event; what it does then is the test's (by default it notes that it heard).
class Listener final : public Firebird::IEventCallbackImpl<Listener, Firebird::ThrowStatusWrapper> {
public:
    explicit Listener(void (*onHeard)() = nullptr) : onHeard_(onHeard) {}
    void addRef() override {}
    int release() override { return 1; }
    void eventCallbackFunction(unsigned length, const ISC_UCHAR *) override
    {
        if (length == 0)
            return; // cancelled
        if (onHeard_)
            onHeard_();
        heard_.store(true);
        heard_.notify_all();
    }
    void Listen(DbConnection &conn, const QByteArray &name)
    {
        std::vector<unsigned char> counts(size_t(2 + name.size() + 4), 0);
        counts[0] = 1; // the block's version
        counts[1] = static_cast<unsigned char>(name.size());
        std::copy(name.begin(), name.end(), counts.begin() + 2);
        fbapi::Status st;
        heard_.store(false);
        events_ = conn.Attachment()->queEvents(&st, this, unsigned(counts.size()), counts.data());
    }
    void WaitUntilHeard() { heard_.wait(false); }

private:
    void (*onHeard_)();
    std::atomic<bool> heard_{false};
    Firebird::IEvents *events_ = nullptr;
};

void Post(DbConnection &conn, const char *name)
{
    TransactionScope tx(conn);
    conn.Execute(QStringLiteral("EXECUTE BLOCK AS BEGIN POST_EVENT '%1'; END").arg(QLatin1String(name)));
    tx.Commit();
}

// Listens all along, as an open desk or web search server does: reports 1 once listening, 2 once
// it has heard VESTAREL_HEARD, and stays.
VESTAREL_CHILD_WRITE(ListenAndStay)
{
    Listener listener;
    auto conn = ConnectTo(ctx.database);
    listener.Listen(*conn, "VESTAREL_HEARD");
    ctx.Report(1);
    listener.WaitUntilHeard();
    ctx.Report(2);
    ctx.Hold();
}

// Dies while the engine's event thread delivers it its own post: in the program's code that hears
// it, once the post's commit has come back ("in the callback") or while the commit still ends its
// work in the lock table ("in the callback, beside the commit": the death often comes half way
// through a change of the table there), or at a random point of what follows the callback (the
// engine taking its table's mutex again and ending the delivery, or later).
std::atomic<int> gDelivering{0};
std::atomic<bool> gPosted{false};
bool gWaitForTheCommit = true;

void DieNow()
{
    if (gWaitForTheCommit)
        gPosted.wait(false);
    ::kill(::getpid(), SIGKILL);
}

void DieSoon()
{
    gDelivering.store(1);
    gDelivering.notify_all();
}

VESTAREL_CHILD_WRITE(DieBeingDelivered)
{
    auto conn = ConnectTo(ctx.database);
    const bool inTheCallback = ctx.args.value(0).startsWith("in the callback");
    gWaitForTheCommit = ctx.args.value(0) == "in the callback";
    if (!inTheCallback) {
        std::thread([] {
            gDelivering.wait(0);
            std::mt19937 random(std::random_device{}());
            const unsigned spins = std::uniform_int_distribution<unsigned>(0, 200000)(random);
            for (unsigned i = 0; i < spins; ++i)
                asm volatile("" ::: "memory"); // a step the compiler keeps
            DieNow();
        }).detach();
    }
    static Listener listener(inTheCallback ? &DieNow : &DieSoon);
    listener.Listen(*conn, "VESTAREL_DIES");
    Post(*conn, "VESTAREL_DIES");
    gPosted.store(true);
    gPosted.notify_all();
    ctx.Hold();
}

// A program that starts listening afterwards, then posts what the first one listens for.
VESTAREL_CHILD_WRITE(ListenThenPost)
{
    Listener listener; // outlives the attachment, whose end tells it the listen was cancelled
    auto conn = ConnectTo(ctx.database);
    listener.Listen(*conn, "VESTAREL_OTHER");
    ctx.Report(1);
    Post(*conn, "VESTAREL_HEARD");
    ctx.Report(2);
}

class EventTableDeathTest : public testsupport::EmbeddedDbTest {
protected:
    void SetUp() override { db_ = MakeDb("t.fdb", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);"); }
    QString db_;
};

TEST_F(EventTableDeathTest, AProgramKilledWhileAnEventIsDeliveredToItLeavesTheOthersListening)
{
    for (const char *where : {"in the callback", "in the callback, beside the commit", "at a random point after it"}) {
        SCOPED_TRACE(where);
        ChildWrite living("ListenAndStay", db_);
        living.Start();
        ASSERT_TRUE(living.WaitForProgress(1)) << living.Errors().toStdString();

        ChildWrite dying("DieBeingDelivered", db_, {where});
        dying.Start();
        ASSERT_FALSE(dying.WaitForEnd(120000)) << dying.Errors().toStdString();
        ASSERT_FALSE(dying.Running());
        ASSERT_EQ(dying.Process().exitStatus(), QProcess::CrashExit) << dying.Errors().toStdString();
        QElapsedTimer sinceDeath;
        sinceDeath.start();

        // The bound is the failure: a session left "being delivered" keeps every program that
        // starts listening waiting for ever, and a lock request left half made in the lock table
        // keeps the next program that opens the database looping there for ever, or crashes it.
        ChildWrite next("ListenThenPost", db_);
        next.Start();
        ASSERT_TRUE(next.WaitForProgress(1, 20000)) << next.Errors().toStdString();
        std::printf("[ figures  ] %s: the next program listened %lld ms after the death\n", where,
                    static_cast<long long>(sinceDeath.elapsed()));
        ASSERT_TRUE(next.WaitForEnd(120000)) << next.Errors().toStdString();
        ASSERT_TRUE(living.WaitForProgress(2, 120000)) << living.Errors().toStdString();
    }
}

} // namespace
