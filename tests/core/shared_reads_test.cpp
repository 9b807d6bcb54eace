// The main thread's reads of one event-loop turn share one read-only transaction per connection,
// on a real embedded database: fewer transactions, other attachments' commits still seen at
// once, and metadata changed by another process or by this one never kept waiting beyond the turn.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/dbprobe.h"
#include "core/db/sharedreads.h"
#include "core/db/transaction.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "core/two_items_db.h"

using testsupport::ConnectTo;

namespace {

constexpr qint64 kReadsHourMs = 3600 * 1000;

// A turn's shared transaction and a spare write transaction last as long as a test looks at them,
// however slow the machine; a test that shows their end shortens their time.
class SharedReadsTest : public testsupport::TwoItemsDbTest {
protected:
    void SetUp() override
    {
        spareWriteMs_ = SpareWriteMs();
        longestShareMs_ = LongestShareMs();
        SetSpareWriteMs(kReadsHourMs);
        SetLongestShareMs(kReadsHourMs);
        TwoItemsDbTest::SetUp();
    }
    void TearDown() override
    {
        TwoItemsDbTest::TearDown();
        SetSpareWriteMs(spareWriteMs_);
        SetLongestShareMs(longestShareMs_);
    }

private:
    qint64 spareWriteMs_ = 0;
    qint64 longestShareMs_ = 0;
};

// Ends turn after turn, as an idle program's event loop does, until done() holds; false when it
// does not within two minutes (a generous bound: the engine writes to a busy disk meanwhile).
bool TurnsEndUntil(const std::function<bool()> &done)
{
    QElapsedTimer idle;
    idle.start();
    while (!done()) {
        if (idle.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST_F(SharedReadsTest, ATurnsReadsOfEveryKindShareOneTransactionThatEndsWithTheTurn)
{
    const dbprobe::Counts before = dbprobe::ThisThread();
    EXPECT_EQ(conn_->QueryValue("SELECT LOANED FROM ITEMS WHERE ID=?", {1}).toString(), "N");
    EXPECT_EQ(conn_->QueryRows("SELECT ID FROM ITEMS ORDER BY ID").size(), 2);
    ClientDataSet ds("ds");
    ds.SetConnection(conn_.get());
    ds.Open("SELECT * FROM ITEMS WHERE LOANED = ?", {QString("Y")});
    EXPECT_EQ(ds.RecordCount(), 1);
    const std::unique_ptr<PreparedStatement> byId = conn_->Prepare("SELECT BARCODE FROM ITEMS WHERE ID=?");
    EXPECT_EQ(byId->QueryRows({2}).value(0).value(0).toString(), "A2");
    dbprobe::Counts d = dbprobe::ThisThread() - before;
    EXPECT_EQ(d.Statements(), 4u);
    EXPECT_EQ(d.transactions, 1u);
    EXPECT_EQ(d.ends, 0u);

    EndOfTurn();
    d = dbprobe::ThisThread() - before;
    EXPECT_EQ(d.ends, 1u);
    // The next turn's transaction was started off this thread as the turn ended (its start
    // writes the header page and waits for the disk): the next turn's first read takes it and
    // starts none here. A write keeps a transaction of its own.
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 2);
    d = dbprobe::ThisThread() - before;
    EXPECT_EQ(d.transactions, 1u);
    conn_->Execute("UPDATE ITEMS SET LOANED='Y' WHERE ID=1");
    // Read committed: the transaction started before the write sees it.
    EXPECT_EQ(conn_->QueryValue("SELECT LOANED FROM ITEMS WHERE ID=?", {1}).toString(), "Y");
    d = dbprobe::ThisThread() - before;
    EXPECT_EQ(d.transactions, 2u);
    EXPECT_EQ(d.ends, 2u);
}

TEST_F(SharedReadsTest, AReadSeesWhatAnotherAttachmentCommittedEarlierInTheSameTurn)
{
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 2);
    // Another program's writes, committed.
    std::thread([&] {
        auto writer = ConnectTo(path_);
        writer->Execute("INSERT INTO ITEMS VALUES (3, 'B1', 'N')");
        writer->Execute("UPDATE ITEMS SET LOANED='Y' WHERE ID=1");
    }).join();
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 3);
    EXPECT_EQ(conn_->QueryValue("SELECT LOANED FROM ITEMS WHERE ID=?", {1}).toString(), "Y");
}

TEST_F(SharedReadsTest, AReadInsideAScopeJoinsTheScopeAndSeesItsRows)
{
    conn_->QueryValue("SELECT COUNT(*) FROM ITEMS"); // the turn's shared transaction is open
    TransactionScope tx(*other_);
    other_->Execute("INSERT INTO ITEMS VALUES (3, 'B1', 'N')");
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 3);
    tx.Rollback();
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 2);
}

TEST_F(SharedReadsTest, AnotherProgramsDropOfATableReadInTheTurnWaitsForTheTurnAtMost)
{
    conn_->Execute("CREATE TABLE SPARE (ID INTEGER)");
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM SPARE").toInt(), 0);
    testsupport::ChildWrite child("ChangeMetadata", path_, {"DROP TABLE SPARE"});
    child.Start();
    ASSERT_TRUE(child.WaitForProgress(1, 60000)) << qPrintable(child.Errors());
    // The turn goes on (no event is handled meanwhile): the table it read stays locked.
    EXPECT_FALSE(child.WaitForProgress(2, 1500));
    // The program goes back to its event loop, idle: the drop goes through at once, or once the
    // statement read in the turn is no longer kept prepared (two seconds). Were the turn's read
    // kept, it would wait until the connection closed.
    EXPECT_TRUE(TurnsEndUntil([&] { return child.WaitForEnd(20); })) << qPrintable(child.Errors());
    EXPECT_EQ(conn_->TableNames(), QStringList({"ITEMS"}));
}

TEST_F(SharedReadsTest, AnotherProgramsColumnRenameGoesThroughAfterTheTurn)
{
    EXPECT_EQ(conn_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=?", {1}).toString(), "A1");
    testsupport::ChildWrite child("ChangeMetadata", path_, {"ALTER TABLE ITEMS ALTER COLUMN BARCODE TO CODE"});
    child.Start();
    ASSERT_TRUE(child.WaitForProgress(1, 60000)) << qPrintable(child.Errors());
    EndOfTurn();
    ASSERT_TRUE(child.WaitForEnd(120000)) << qPrintable(child.Errors());
    conn_->ForgetSchema();
    EXPECT_EQ(conn_->TableColumns("ITEMS"), QStringList({"ID", "CODE", "LOANED"}));
    EXPECT_EQ(conn_->QueryValue("SELECT CODE FROM ITEMS WHERE ID=?", {1}).toString(), "A1");
}

// A table read in this turn is dropped through another connection of this program, by a
// statement, a script and a prepared statement.
TEST_F(SharedReadsTest, MetadataChangedByThisProgramDoesNotWaitForItsOwnReads)
{
    const struct {
        const char *name;
        std::function<void(const QString &)> run;
    } ways[] = {
        {"statement", [this](const QString &sql) { other_->Execute(sql); }},
        {"script", [this](const QString &sql) { other_->ExecuteScript(sql + ";"); }},
        {"prepared statement", [this](const QString &sql) { other_->Prepare(sql)->Execute(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        conn_->Execute("CREATE TABLE SPARE (ID INTEGER)");
        EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM SPARE").toInt(), 0);
        // Were the shared transaction left open, this would wait for it for ever.
        EXPECT_NO_THROW(way.run("DROP TABLE SPARE"));
        EXPECT_EQ(conn_->TableNames(), QStringList({"ITEMS"}));
    }
}

TEST_F(SharedReadsTest, ClosingAConnectionEndsItsSharedTransactionAndAWorkerReadsOnItsOwn)
{
    conn_->QueryValue("SELECT COUNT(*) FROM ITEMS");
    conn_->Close();
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 2);

    dbprobe::Counts worker;
    std::thread([&] {
        auto own = ConnectTo(path_);
        const dbprobe::Counts before = dbprobe::ThisThread();
        own->QueryValue("SELECT COUNT(*) FROM ITEMS");
        own->QueryValue("SELECT COUNT(*) FROM ITEMS");
        worker = dbprobe::ThisThread() - before;
    }).join();
    EXPECT_EQ(worker.transactions, 2u);
    EXPECT_EQ(worker.ends, 2u);
}

TEST_F(SharedReadsTest, AConnectionClosedAsATurnEndsLeavesNoTransactionBehind)
{
    for (int round = 0; round < 3; ++round) {
        conn_->QueryValue("SELECT COUNT(*) FROM ITEMS");
        EndOfTurn(); // the next turn's transaction is being started on the connection
        EXPECT_NO_THROW(conn_->Close());
        EXPECT_EQ(other_->QueryRows("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION")
                      .value(0)
                      .value(0)
                      .toInt(),
                  0);
        EndOfTurn();
    }
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 2);
}

TEST_F(SharedReadsTest, ATransactionUsedLongWithoutAnEventLoopIsRenewed)
{
    SetLongestShareMs(100);
    const dbprobe::Counts before = dbprobe::ThisThread();
    conn_->QueryValue("SELECT COUNT(*) FROM ITEMS");
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the transaction is older than that
    conn_->QueryValue("SELECT COUNT(*) FROM ITEMS");
    const dbprobe::Counts d = dbprobe::ThisThread() - before;
    EXPECT_EQ(d.transactions, 2u);
    EXPECT_EQ(d.ends, 1u);
}

QVariant AttachmentOf(DbConnection &conn) { return conn.QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"); }

// The read-write transactions of the watched connection's attachment, as the engine shows them to
// another attachment. The engine renews what it shows of an attachment only once that attachment
// acts again: one left idle after another thread ended or started a transaction on it (the spare's
// thread) may go on showing the state from before. So the watched connection first reads on its
// own, which starts no write and, closed, attaches nothing.
int WriteTransactionsOf(DbConnection &watched, const QVariant &attachment, DbConnection &watcher)
{
    if (watched.Connected())
        AttachmentOf(watched);
    return watcher
        .QueryRows("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ? AND MON$READ_ONLY = 0",
                   {attachment})
        .value(0)
        .value(0)
        .toInt();
}

// A write scope's transaction is started off the main thread as the previous scope ends (a desk
// lends copy after copy), and still sees and may change what others committed after its start.
TEST_F(SharedReadsTest, AWriteScopeTakesTheTransactionStartedAsThePreviousOneEnded)
{
    {
        TransactionScope tx(*conn_);
        conn_->Execute("UPDATE ITEMS SET LOANED='Y' WHERE ID=1");
        tx.Commit();
    }
    // Another program changes a copy after the next scope's transaction has started.
    const QVariant attachment = AttachmentOf(*conn_);
    ASSERT_TRUE(TurnsEndUntil([&] { return WriteTransactionsOf(*conn_, attachment, *other_) == 1; }));
    std::thread([&] { ConnectTo(path_)->Execute("UPDATE ITEMS SET LOANED='N', BARCODE='A2b' WHERE ID=2"); }).join();
    const dbprobe::Counts before = dbprobe::ThisThread();
    {
        TransactionScope tx(*conn_);
        EXPECT_EQ(conn_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=2").toString(), "A2b");
        EXPECT_EQ(conn_->Execute("UPDATE ITEMS SET LOANED='Y' WHERE ID=2 AND LOANED='N'"), 1);
        tx.Commit();
    }
    const dbprobe::Counts d = dbprobe::ThisThread() - before;
    EXPECT_EQ(d.transactions, 0u);
    EXPECT_EQ(d.ends, 1u);
    EXPECT_EQ(other_->QueryValue("SELECT LOANED FROM ITEMS WHERE ID=2").toString(), "Y");
    // A rolled-back scope leaves nothing either, and the next one is still spared its start.
    {
        TransactionScope tx(*conn_);
        conn_->Execute("UPDATE ITEMS SET LOANED='N' WHERE ID=2");
    }
    const dbprobe::Counts again = dbprobe::ThisThread();
    {
        TransactionScope tx(*conn_);
        EXPECT_EQ(conn_->QueryValue("SELECT LOANED FROM ITEMS WHERE ID=2").toString(), "Y");
    }
    EXPECT_EQ((dbprobe::ThisThread() - again).transactions, 0u);
}

// The spare that no scope takes ends by itself within seconds (an idle read-write transaction
// holds back the engine's garbage collection), and meanwhile locks nothing against another
// program's column rename; a close or the end of the shared reads ends it at once.
TEST_F(SharedReadsTest, AnUnusedWriteTransactionEndsBlocksNoRenameAndGoesWithItsConnection)
{
    {
        TransactionScope tx(*conn_);
        conn_->Execute("UPDATE ITEMS SET LOANED='Y' WHERE ID=1");
        tx.Commit();
    }
    EndOfTurn();
    testsupport::ChildWrite child("ChangeMetadata", path_, {"ALTER TABLE ITEMS ALTER COLUMN BARCODE TO CODE"});
    child.Start();
    ASSERT_TRUE(child.WaitForProgress(1, 60000)) << qPrintable(child.Errors());
    ASSERT_TRUE(TurnsEndUntil([&] { return child.WaitForEnd(20); })) << qPrintable(child.Errors());
    const QVariant attachment = AttachmentOf(*conn_);
    EXPECT_EQ(WriteTransactionsOf(*conn_, attachment, *other_), 1); // the spare, still waiting for a scope
    // Its time is up: it ends by itself.
    SetSpareWriteMs(100);
    EXPECT_TRUE(TurnsEndUntil([&] { return WriteTransactionsOf(*conn_, attachment, *other_) == 0; }));
    SetSpareWriteMs(kReadsHourMs);

    for (const auto &end : {std::function<void()>([this] { conn_->Close(); }), std::function<void()>(EndSharedReads)}) {
        {
            TransactionScope tx(*conn_);
            conn_->Execute("UPDATE ITEMS SET LOANED='N' WHERE ID=1");
            tx.Commit();
        }
        const QVariant attached = AttachmentOf(*conn_);
        ASSERT_TRUE(TurnsEndUntil([&] { return WriteTransactionsOf(*conn_, attached, *other_) == 1; }));
        end();
        // A spare whose start has not yet returned to the program ends as it returns; the spare's
        // own time is an hour.
        EXPECT_TRUE(TurnsEndUntil([&] { return WriteTransactionsOf(*conn_, attached, *other_) == 0; }));
    }
}

} // namespace

// A read whose answer depends on its own attachment or transaction runs alone: the monitoring
// tables keep a transaction's first snapshot, and CURRENT_CONNECTION names the attachment the
// statement runs in.
TEST_F(SharedReadsTest, AReadOfItsOwnAttachmentOrOfTheMonitoringTablesRunsAlone)
{
    const char *others = "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                         "AND MON$SYSTEM_FLAG = 0";
    other_->QueryValue("SELECT COUNT(*) FROM ITEMS"); // the turn's shared transaction is on other_
    const int before = conn_->QueryValue(others).toInt();
    EXPECT_EQ(before, 1); // other_, not conn_ itself
    auto third = ConnectTo(path_);
    third->Open();
    EXPECT_EQ(conn_->QueryValue(others).toInt(), before + 1); // the same turn sees the new one
    EXPECT_EQ(conn_->QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"),
              conn_->QueryValue("SELECT MON$ATTACHMENT_ID FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = "
                                "CURRENT_CONNECTION"));
    EXPECT_NE(conn_->QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"),
              other_->QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    EXPECT_TRUE(SharesRead("SELECT BARCODE FROM ITEMS"));
    EXPECT_FALSE(SharesRead("select rdb$get_context('USER_SESSION', 'X') from rdb$database"));
}
