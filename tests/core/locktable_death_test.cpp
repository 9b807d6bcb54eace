// A program killed while it holds a database's lock table (the engine's shared mutex) leaves the
// other programs of that database working: the second program, which ran transactions beside it,
// takes the mutex over and goes on, and a third one starts and writes afterwards. The same when it
// dies while it wakes another program (holding that program's event in the lock table).
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbenv.h"
#include "core/db/transaction.h"
#include "core/values/robustmutex.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "support/recipe_tool.h"

namespace {

using testsupport::ChildWrite;
using testsupport::ConnectTo;
using testsupport::WaitForFile;

// Where this process maps the lock table of the databases it has open (the engine's "fb_lock_"
// files in its lock folder): [begin, end) of each mapping.
QList<std::pair<quintptr, quintptr>> LockTableMappings()
{
    QList<std::pair<quintptr, quintptr>> found;
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(2).toULongLong(nullptr, 16) != 0 ||
            !QFileInfo(QString::fromLocal8Bit(fields.at(5))).fileName().startsWith("fb_lock_"))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        found.append({range.at(0).toULongLong(nullptr, 16), range.value(1).toULongLong(nullptr, 16)});
    }
    return found;
}

const testsupport::ChildWriteContext *gHolder = nullptr;
pthread_t gCommitting; // the thread whose commit stops
QList<std::pair<quintptr, quintptr>> gLockTables;

// The engine's header of a shared file, which holds the file's mutex; the events of the lock
// table's owners, with mutexes of their own, lie beyond it.
constexpr quintptr kSharedFileHeader = 80;

// Run by the engine's thread that has just taken a process-shared mutex: when it is the committing
// thread and the mutex a lock table's own (the database's: the security database's lock table,
// which another thread of the engine may take meanwhile, is not the one), the child stops there,
// holding it, until the test kills it.
void HoldTheLockTable(pthread_mutex_t *mutex)
{
    if (!pthread_equal(pthread_self(), gCommitting))
        return;
    const auto at = reinterpret_cast<quintptr>(mutex);
    for (const auto &[begin, end] : gLockTables) {
        if (at >= begin && at < begin + kSharedFileHeader) {
            robustmutex::SetSharedLockHook(nullptr);
            gHolder->Hold();
        }
    }
}

// Changes row 1 and commits; the commit stops holding the lock table (it never comes back).
VESTAREL_CHILD_WRITE(CommitHeldInsideTheLockTable)
{
    auto conn = ConnectTo(ctx.database);
    TransactionScope tx(*conn);
    conn->Execute("UPDATE T SET N = N + 1 WHERE ID = 1");
    gLockTables = LockTableMappings();
    if (gLockTables.isEmpty())
        throw DbError("no lock table is mapped in this process");
    gHolder = &ctx;
    gCommitting = pthread_self();
    robustmutex::SetSharedLockHook(&HoldTheLockTable);
    tx.Commit();
    throw DbError("the commit ended without taking the lock table");
}

// A program beside it, attached all along: a transaction, then, once the file args[0] exists,
// three more on rows 1 (the one the killed program was changing: its locks must be freed first)
// and 2, reporting each. It fails when it never took over a mutex whose holder had died.
VESTAREL_CHILD_WRITE(TransactionsBesideIt)
{
    auto conn = ConnectTo(ctx.database);
    const auto transaction = [&] {
        TransactionScope tx(*conn);
        conn->Execute("UPDATE T SET N = N + 1 WHERE ID IN (1, 2)");
        conn->QueryValue("SELECT SUM(N) FROM T");
        tx.Commit();
    };
    transaction();
    ctx.Report(1);
    if (!WaitForFile(ctx.args.value(0)))
        throw DbError("the test never said to go on");
    for (int done = 2; done <= 4; ++done) {
        transaction();
        ctx.Report(done);
    }
    if (robustmutex::OwnerDeadRecoveries() == 0)
        throw DbError("the lock table's mutex was never found with a dead holder");
}

// A program started afterwards: one write.
VESTAREL_CHILD_WRITE(OneWrite)
{
    auto conn = ConnectTo(ctx.database);
    conn->Execute("UPDATE T SET N = N + 1 WHERE ID = 3");
    ctx.Report(1);
}

// The engine's event (a count, its maker's pid, the mutex, a condition) whose mutex the hook got.
int EventMakersPid(const pthread_mutex_t *mutex) { return *(reinterpret_cast<const int *>(mutex) - 1); }

// Where the child dies once it holds the event of another program: right there, or at a random
// point of what follows (the post, the rest of the lock table's change, or after it).
std::atomic<int> gPosting{0};
bool gDieRightThere = true;

// A thread that kills this process a random short while (up to some microseconds) after
// gPosting is set: at a random point of what the thread that set it does next.
void StartTheKiller()
{
    std::thread([] {
        gPosting.wait(0);
        std::mt19937 random(std::random_device{}());
        const unsigned spins = std::uniform_int_distribution<unsigned>(0, 20000)(random);
        for (unsigned i = 0; i < spins; ++i)
            asm volatile("" ::: "memory"); // a step the compiler keeps
        ::kill(::getpid(), SIGKILL);
    }).detach();
}

void HoldAnotherProgramsEvent(pthread_mutex_t *mutex)
{
    const auto at = reinterpret_cast<quintptr>(mutex);
    for (const auto &[begin, end] : gLockTables) {
        if (at < begin + kSharedFileHeader || at >= end || EventMakersPid(mutex) == ::getpid())
            continue;
        if (gPosting.exchange(1) != 0)
            return;
        robustmutex::SetSharedLockHook(nullptr);
        if (gDieRightThere)
            gHolder->Hold();
        gPosting.notify_all();
        return;
    }
}

// Changes row 1, which the first program beside it holds: the engine asks that program to give
// the row's page up, waking its blocking thread through the program's event in the lock table,
// and the child dies there (args[0] "there" right after it took the event's mutex, "random" at a
// random point after that).
VESTAREL_CHILD_WRITE(DieWakingAnotherProgram)
{
    auto conn = ConnectTo(ctx.database);
    conn->QueryValue("SELECT COUNT(*) FROM RDB$DATABASE"); // attached, its lock table mapped
    gLockTables = LockTableMappings();
    if (gLockTables.isEmpty())
        throw DbError("no lock table is mapped in this process");
    gHolder = &ctx;
    gDieRightThere = ctx.args.value(0) == "there";
    StartTheKiller();
    robustmutex::SetSharedLockHook(&HoldAnotherProgramsEvent);
    TransactionScope tx(*conn);
    conn->Execute("UPDATE T SET N = N + 100 WHERE ID = 1");
    tx.Commit();
    throw DbError("the write never woke another program");
}

// A program that changed row 1 and keeps its attachment (and the row's page) until it is killed.
VESTAREL_CHILD_WRITE(ChangeRowOneAndStay)
{
    auto conn = ConnectTo(ctx.database);
    TransactionScope tx(*conn);
    conn->Execute("UPDATE T SET N = N + 1 WHERE ID = 1");
    tx.Commit();
    ctx.Report(1);
    ctx.Hold();
}

// A program attached all along that changes row 1 once the file args[0] exists.
VESTAREL_CHILD_WRITE(ChangeRowOneOnceTold)
{
    auto conn = ConnectTo(ctx.database);
    conn->QueryValue("SELECT COUNT(*) FROM RDB$DATABASE");
    ctx.Report(1);
    if (!WaitForFile(ctx.args.value(0)))
        throw DbError("the test never said to go on");
    TransactionScope tx(*conn);
    conn->Execute("UPDATE T SET N = N + 1 WHERE ID = 1");
    tx.Commit();
    ctx.Report(2);
}

// Kills this process at a random point of what follows the Nth taking of a lock table by any of
// its threads (N from 1 to 300): mostly half way through the engine's change of the table, now
// and then just after it.
std::atomic<int> gTakings{0};
int gKillAtTaking = 0;

void KillAtARandomPointOfTheHold(pthread_mutex_t *mutex)
{
    const auto at = reinterpret_cast<quintptr>(mutex);
    for (const auto &[begin, end] : gLockTables) {
        if (at >= begin && at < begin + kSharedFileHeader && gTakings.fetch_add(1) + 1 == gKillAtTaking) {
            gPosting.store(1);
            gPosting.notify_all();
        }
    }
}

// Changes row 3 again and again, beside the program that changes rows 1 and 2 on the same page,
// until it dies inside the lock table.
VESTAREL_CHILD_WRITE(DieHalfWayThroughTheLockTable)
{
    auto conn = ConnectTo(ctx.database);
    conn->QueryValue("SELECT COUNT(*) FROM RDB$DATABASE"); // attached, its lock table mapped
    gLockTables = LockTableMappings();
    if (gLockTables.isEmpty())
        throw DbError("no lock table is mapped in this process");
    std::mt19937 random(std::random_device{}());
    gKillAtTaking = std::uniform_int_distribution<int>(1, 300)(random);
    StartTheKiller();
    robustmutex::SetSharedLockHook(&KillAtARandomPointOfTheHold);
    for (;;) {
        TransactionScope tx(*conn);
        conn->Execute("UPDATE T SET N = N + 1 WHERE ID = 3");
        conn->QueryValue("SELECT SUM(N) FROM T");
        tx.Commit();
    }
}

// Changes rows 1 and 2 until the file args[0] exists, reporting every transaction; any error ends
// it (a write the engine refuses, "lock denied" on a page among them).
VESTAREL_CHILD_WRITE(TransactionsUntilTold)
{
    auto conn = ConnectTo(ctx.database);
    for (qint64 done = 1; !QFileInfo::exists(ctx.args.value(0)); ++done) {
        TransactionScope tx(*conn);
        conn->Execute("UPDATE T SET N = N + 1 WHERE ID IN (1, 2)");
        conn->QueryValue("SELECT SUM(N) FROM T");
        tx.Commit();
        ctx.Report(done);
    }
}

class LockTableDeathTest : public testsupport::EmbeddedDbTest {
protected:
    void SetUp() override
    {
        db_ = MakeDb("t.fdb", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER NOT NULL);"
                              "INSERT INTO T VALUES (1, 0); INSERT INTO T VALUES (2, 0); INSERT INTO T VALUES (3, 0);");
    }
    QString db_;
};

TEST_F(LockTableDeathTest, TheProgramsMadeRobustMutexes)
{
    EXPECT_TRUE(robustmutex::Active());
    EXPECT_FALSE(fbenv::MutexLibrary().isEmpty());
}

TEST_F(LockTableDeathTest, AKillInsideTheLockTableLeavesTheSecondProgramGoingAndAThirdStarts)
{
    const QString go = Path() + "go";
    ChildWrite second("TransactionsBesideIt", db_, {go});
    second.Start();
    ASSERT_TRUE(second.WaitForProgress(1)) << second.Errors().toStdString();

    ChildWrite holder("CommitHeldInsideTheLockTable", db_);
    holder.Start();
    holder.Kill(); // once it has said that it holds the lock table
    QElapsedTimer sinceKill;
    sinceKill.start();
    QFile(go).open(QIODevice::WriteOnly);

    // The hang this guards against is for ever; the bound is only for a failing run to end.
    ASSERT_TRUE(second.WaitForProgress(4, 120000)) << second.Errors().toStdString();
    std::printf("[ figures  ] the second program's three transactions done %lld ms after the kill\n",
                static_cast<long long>(sinceKill.elapsed()));
    ASSERT_TRUE(second.WaitForEnd(120000)) << second.Errors().toStdString();

    ChildWrite third("OneWrite", db_);
    third.Start();
    ASSERT_TRUE(third.WaitForEnd(120000)) << third.Errors().toStdString();

    auto conn = ConnectTo(db_);
    EXPECT_EQ(conn->QueryValue("SELECT N FROM T WHERE ID = 2").toInt(), 4);
    EXPECT_EQ(conn->QueryValue("SELECT N FROM T WHERE ID = 3").toInt(), 1);
}

// The program that held row 1 is asked to give it up, and the one asking dies inside the asking.
// A writer beside them goes on within the bound (without the lost wake-up made again it waits
// until some new program happens to wake the first one, minutes or for ever).
TEST_F(LockTableDeathTest, ADeathWhileWakingAnotherProgramLeavesTheNextWriterGoing)
{
    for (const char *where : {"there", "random"}) {
        SCOPED_TRACE(where);
        const QString go = Path() + "go-" + where;
        ChildWrite first("ChangeRowOneAndStay", db_);
        first.Start();
        ASSERT_TRUE(first.WaitForProgress(1)) << first.Errors().toStdString();
        ChildWrite next("ChangeRowOneOnceTold", db_, {go});
        next.Start();
        ASSERT_TRUE(next.WaitForProgress(1)) << next.Errors().toStdString();

        ChildWrite dying("DieWakingAnotherProgram", db_, {where});
        dying.Start();
        if (QString(where) == "there")
            dying.Kill(); // once it holds the other program's event
        ASSERT_FALSE(dying.WaitForEnd(120000)) << dying.Errors().toStdString();
        ASSERT_FALSE(dying.Running());
        ASSERT_EQ(dying.Process().exitStatus(), QProcess::CrashExit) << dying.Errors().toStdString();
        QElapsedTimer sinceDeath;
        sinceDeath.start();
        QFile(go).open(QIODevice::WriteOnly);

        // The bound is the failure: a lost wake-up stalls the writer for minutes or for ever.
        ASSERT_TRUE(next.WaitForProgress(2, 20000)) << next.Errors().toStdString();
        std::printf("[ figures  ] %s: the next writer committed %lld ms after the death\n", where,
                    static_cast<long long>(sinceDeath.elapsed()));
        ASSERT_TRUE(next.WaitForEnd(120000)) << next.Errors().toStdString();
    }
    // Every write of the first and the next program is there; the dying one's (+100) only where a
    // random kill came after its commit.
    auto conn = ConnectTo(db_);
    EXPECT_EQ(conn->QueryValue("SELECT N FROM T WHERE ID = 1").toInt() % 100, 4);
}

// Killed at random points of its holds of the lock table, again and again: the program beside it
// goes on after each death without an error, and a new one starts and writes at the end.
TEST_F(LockTableDeathTest, DeathsHalfWayThroughChangesOfTheLockTableLeaveItWhole)
{
    const QString stop = Path() + "stop";
    ChildWrite beside("TransactionsUntilTold", db_, {stop});
    beside.Start();
    ASSERT_TRUE(beside.WaitForProgress(1)) << beside.Errors().toStdString();
    for (int death = 1; death <= 4; ++death) {
        SCOPED_TRACE(death);
        ChildWrite dying("DieHalfWayThroughTheLockTable", db_);
        dying.Start();
        ASSERT_FALSE(dying.WaitForEnd(120000)) << dying.Errors().toStdString();
        ASSERT_EQ(dying.Process().exitStatus(), QProcess::CrashExit) << dying.Errors().toStdString();
        // The bound is the failure: a table left half changed stalls or fails the writers.
        const qint64 now = beside.Progress();
        ASSERT_TRUE(beside.WaitForProgress(now + 3, 20000)) << beside.Errors().toStdString();
    }
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(beside.WaitForEnd(120000)) << beside.Errors().toStdString();

    ChildWrite next("OneWrite", db_);
    next.Start();
    ASSERT_TRUE(next.WaitForEnd(120000)) << next.Errors().toStdString();
}

// A tool started by the README's recipe (isql-fb with the programs' mutex library preloaded, on
// their lock folder and configuration) dies right after its Nth taking of a shared mutex, N at
// random from 5 to 2,000, beside a program that changed the tool's row and one that waits to:
// after every death the waiting one commits within the bound. VESTAREL_RECIPE_DEATHS tries (3,
// about 30 for a thorough run).
TEST_F(LockTableDeathTest, AToolByTheRecipeThatDiesInsideASharedMutexLeavesTheNextWriterGoing)
{
    if (testsupport::RecipeTool().isEmpty())
        GTEST_SKIP() << "isql-fb is not installed";
    ASSERT_TRUE(QFileInfo::exists(testsupport::DieAtLockLibrary()));
    const int tries = testsupport::RecipeDeaths();
    QByteArray script;
    for (int i = 0; i < 500; ++i)
        script += "UPDATE T SET N = N + 100 WHERE ID = 1; COMMIT;\n";
    std::mt19937 random(std::random_device{}());
    int deaths = 0;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        const int n = std::uniform_int_distribution<int>(5, 2000)(random);
        SCOPED_TRACE(testing::Message() << "died at its lock " << n);
        const QString go = Path() + "go-" + QString::number(attempt);
        ChildWrite first("ChangeRowOneAndStay", db_);
        first.Start();
        ASSERT_TRUE(first.WaitForProgress(1)) << first.Errors().toStdString();
        ChildWrite next("ChangeRowOneOnceTold", db_, {go});
        next.Start();
        ASSERT_TRUE(next.WaitForProgress(1)) << next.Errors().toStdString();

        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        fbenv::ShareEngineEnvironment(env); // the recipe's configuration, lock folder and library
        env.insert("ISC_USER", "SYSDBA");
        ASSERT_TRUE(testsupport::StartDyingTool(tool, env, db_, script, n));
        ASSERT_TRUE(tool.waitForFinished(300000));
        if (tool.exitStatus() == QProcess::CrashExit)
            ++deaths;
        QFile(go).open(QIODevice::WriteOnly);

        // The bound is the failure: a lost wake-up stalls the writer for minutes or for ever.
        ASSERT_TRUE(next.WaitForProgress(2, 20000)) << next.Errors().toStdString();
        ASSERT_TRUE(next.WaitForEnd(120000)) << next.Errors().toStdString();
    }
    std::printf("[ figures  ] %d of %d tools died inside a shared mutex\n", deaths, tries);
    EXPECT_GT(deaths, 0);
}

} // namespace
