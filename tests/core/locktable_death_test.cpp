// A program killed while it holds a database's lock table (the engine's shared mutex) leaves the
// other programs of that database working: the second program, which ran transactions beside it,
// takes the mutex over and goes on, and a third one starts and writes afterwards.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbenv.h"
#include "core/db/transaction.h"
#include "core/values/robustmutex.h"
#include "support/child_write.h"
#include "support/embedded_db.h"

namespace {

using testsupport::ChildWrite;
using testsupport::ConnectTo;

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
        if (fields.size() < 6 || !QFileInfo(QString::fromLocal8Bit(fields.at(5))).fileName().startsWith("fb_lock_"))
            continue;
        const QList<QByteArray> range = fields.at(0).split('-');
        found.append({range.at(0).toULongLong(nullptr, 16), range.value(1).toULongLong(nullptr, 16)});
    }
    return found;
}

const testsupport::ChildWriteContext *gHolder = nullptr;
QList<std::pair<quintptr, quintptr>> gLockTables;

// Run by the engine's thread that has just taken a process-shared mutex: when it is a lock
// table's, the child stops there, holding it, until the test kills it.
void HoldTheLockTable(pthread_mutex_t *mutex)
{
    const auto at = reinterpret_cast<quintptr>(mutex);
    for (const auto &[begin, end] : gLockTables) {
        if (at >= begin && at < end) {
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
    robustmutex::SetSharedLockHook(&HoldTheLockTable);
    tx.Commit();
    throw DbError("the commit ended without taking the lock table");
}

// A program beside it: a transaction after another on row 2 and a read of the whole table,
// reporting each, until the file args[0] exists. It fails when it never took over a mutex whose
// holder had died and args[1] is "recovers".
VESTAREL_CHILD_WRITE(TransactionsUntilTold)
{
    auto conn = ConnectTo(ctx.database);
    for (qint64 done = 1; !QFileInfo::exists(ctx.args.value(0)); ++done) {
        TransactionScope tx(*conn);
        conn->Execute("UPDATE T SET N = N + 1 WHERE ID = 2");
        conn->QueryValue("SELECT SUM(N) FROM T");
        tx.Commit();
        ctx.Report(done);
    }
    if (ctx.args.value(1) == "recovers" && robustmutex::OwnerDeadRecoveries() == 0)
        throw DbError("the lock table's mutex was never found with a dead holder");
}

// A program started afterwards: one write.
VESTAREL_CHILD_WRITE(OneWrite)
{
    auto conn = ConnectTo(ctx.database);
    conn->Execute("UPDATE T SET N = N + 1 WHERE ID = 3");
    ctx.Report(1);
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
    const QString done = Path() + "done";
    ChildWrite second("TransactionsUntilTold", db_, {done, "recovers"});
    second.Start();
    ASSERT_TRUE(second.WaitForProgress(3)) << second.Errors().toStdString();

    ChildWrite holder("CommitHeldInsideTheLockTable", db_);
    holder.Start();
    holder.Kill(); // once it has said that it holds the lock table
    QElapsedTimer sinceKill;
    sinceKill.start();
    const qint64 before = second.Progress();

    // The hang this guards against is for ever; the bound is only for a failing run to end.
    ASSERT_TRUE(second.WaitForProgress(before + 3, 120000)) << second.Errors().toStdString();
    std::printf("[ figures  ] the second program's next transactions came %lld ms after the kill\n",
                static_cast<long long>(sinceKill.elapsed()));
    QFile(done).open(QIODevice::WriteOnly);
    ASSERT_TRUE(second.WaitForEnd(120000)) << second.Errors().toStdString();

    ChildWrite third("OneWrite", db_);
    third.Start();
    ASSERT_TRUE(third.WaitForEnd(120000)) << third.Errors().toStdString();

    auto conn = ConnectTo(db_);
    EXPECT_GE(conn->QueryValue("SELECT N FROM T WHERE ID = 2").toInt(), before + 3);
    EXPECT_EQ(conn->QueryValue("SELECT N FROM T WHERE ID = 3").toInt(), 1);
}

} // namespace
