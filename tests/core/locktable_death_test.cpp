// A program killed while it holds a database's lock table (the engine's shared mutex) leaves the
// other programs of that database working: the second program, which ran transactions beside it,
// takes the mutex over and goes on, and a third one starts and writes afterwards.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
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

// Waits for the test to make the file (a bounded poll: a test that has gone ends the child too).
bool WaitForFile(const QString &path)
{
    for (int i = 0; i < 60000 && !QFileInfo::exists(path); ++i)
        QThread::msleep(10);
    return QFileInfo::exists(path);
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

} // namespace
