// The main thread keeps the statements it ran prepared for a short while, on a real embedded
// database: a question asked again is not prepared again, a kept statement goes when unused, and
// nothing this program or another does to the tables waits for one or meets a stale one for long.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>

#include "core/db/attachmentholders.h"
#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/dbprobe.h"
#include "core/db/fbapi.h"
#include "core/db/statementcache.h"
#include "core/db/ddlnotice.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "core/two_items_db.h"

using testsupport::ConnectTo;

namespace {

class StatementCacheTest : public testsupport::TwoItemsDbTest {
protected:
    void SetUp() override
    {
        TwoItemsDbTest::SetUp();
        // The keeping time is the program's to choose: a long one, so that no step of a test,
        // however slow on a busy machine, outlasts it; a test that waits for its end ages the
        // statements instead (AgeCachedStatements), and sees the end in the engine's answers (a
        // statement gone, a drop through). The rest of the tests run with the programs' own.
        StatementCache::SetKeepMs(kLongKeepMs);
        ReleaseCachedStatements();
    }
    void TearDown() override
    {
        StatementCache::SetKeepMs(StatementCache::kKeepMs);
        TwoItemsDbTest::TearDown();
    }
    static constexpr qint64 kLongKeepMs = 30 * 60000;
    // For the tests that wait out the while after DDL is heard, in which nothing is kept (as long
    // as the keeping time): their kept statements are kept as long as DDL is listened for.
    static constexpr qint64 kShortKeepMs = 500;

    // The statements prepared while work runs.
    static quint64 Prepares(const std::function<void()> &work)
    {
        const dbprobe::Counts before = dbprobe::ThisThread();
        work();
        QCoreApplication::processEvents(); // the end of the turn
        return (dbprobe::ThisThread() - before).prepares;
    }
    // The event loop runs, idle, until done() holds; false when it does not within two minutes.
    static bool IdleUntil(const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.hasExpired(120000))
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // The statements of this program's other attachments prepared from sql, as the engine shows them.
    int Prepared(const QString &sql)
    {
        return other_
            ->QueryValue("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND "
                         "MON$SQL_TEXT = CAST(? AS VARCHAR(200))",
                         {sql})
            .toInt();
    }

};

TEST_F(StatementCacheTest, AQuestionAskedAgainIsNotPreparedAgainUntilItWasLeftUnused)
{
    const auto lookUp = [this](int id) { return conn_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=?", {id}).toString(); };
    ClientDataSet ds("ds");
    ds.SetConnection(conn_.get());
    const auto fill = [&ds] {
        ds.Open("SELECT ID, BARCODE FROM ITEMS WHERE LOANED = ?", {QString("Y")});
        return ds.RecordCount();
    };
    const auto write = [this](const char *flag) { return conn_->Execute("UPDATE ITEMS SET LOANED=? WHERE ID=2", {flag}); };

    EXPECT_EQ(Prepares([&] {
                  EXPECT_EQ(lookUp(1), "A1");
                  EXPECT_EQ(fill(), 1);
                  EXPECT_EQ(write("Y"), 1);
              }),
              3u);
    // Later turns, other values, another connection of the same database: the same statements.
    EXPECT_EQ(Prepares([&] {
                  EXPECT_EQ(lookUp(2), "A2");
                  EXPECT_EQ(write("N"), 1);
                  EXPECT_EQ(fill(), 0);
                  EXPECT_EQ(other_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=?", {1}).toString(), "A1");
              }),
              0u);
    // Left unused longer than they are kept, they go.
    EXPECT_EQ(Prepared("SELECT BARCODE FROM ITEMS WHERE ID=?"), 1);
    EXPECT_TRUE(IdleUntil([&] {
        AgeCachedStatements(kLongKeepMs);
        return Prepared("SELECT BARCODE FROM ITEMS WHERE ID=?") == 0;
    }));
    EXPECT_EQ(Prepares([&] { EXPECT_EQ(lookUp(1), "A1"); }), 1u);
}

TEST_F(StatementCacheTest, AStatementInUseIsNotSharedAndAFailedOneIsNotKept)
{
    const QString sql = "SELECT ID FROM ITEMS ORDER BY ID";
    conn_->QueryRows(sql);
    // The same question asked while its kept statement still has a cursor open.
    QList<int> outer, inner;
    conn_->ReadAtOnce(sql, [&](fbapi::ReadOnlyQuery &query) {
        query.Open({});
        std::vector<unsigned char> row(query.Stmt().OutputLength());
        while (query.Fetch(row.data())) {
            outer << int(outer.size() + 1);
            if (inner.isEmpty())
                for (const QVariantList &r : conn_->QueryRows(sql))
                    inner << r.value(0).toInt();
        }
        query.Finish();
    });
    EXPECT_EQ(outer, QList<int>({1, 2}));
    EXPECT_EQ(inner, QList<int>({1, 2}));

    // A write the database refuses leaves nothing half used behind: the next one runs.
    const char *insert = "INSERT INTO ITEMS VALUES (?, 'B', 'N')";
    EXPECT_THROW(conn_->Execute(insert, {1}), DbError);
    EXPECT_EQ(conn_->Execute(insert, {3}), 1);
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM ITEMS").toInt(), 3);
}

TEST_F(StatementCacheTest, MetadataChangedByThisProgramFreesTheKeptStatementsAndWaitsForNone)
{
    const auto barcode = [this] { return conn_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=1").toString(); };
    EXPECT_EQ(barcode(), "A1");
    other_->Execute("ALTER TABLE ITEMS ALTER BARCODE TYPE VARCHAR(40)");
    // Asked again at once, the question is prepared again.
    EXPECT_EQ(Prepares([&] { EXPECT_EQ(barcode(), "A1"); }), 1u);

    conn_->Execute("CREATE TABLE SPARE (ID INTEGER)");
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM SPARE").toInt(), 0);
    QCoreApplication::processEvents();
    // Were the kept statement still prepared, this program's own drop could wait for it.
    EXPECT_NO_THROW(other_->Execute("DROP TABLE SPARE"));
    EXPECT_THROW(conn_->QueryValue("SELECT COUNT(*) FROM SPARE"), DbError);
    {
        // Letting go of every attachment (a restore) frees them as well.
        conn_->QueryValue("SELECT COUNT(*) FROM ITEMS");
        const LetGoOfAttachments letGo;
        EXPECT_EQ(Prepares([&] { other_->QueryValue("SELECT COUNT(*) FROM ITEMS"); }), 1u);
    }
}

// Another program's column changes go through at once; its DROP of a table named by a kept
// statement waits until this program has been idle for the keeping time. A query of every column
// is never kept: a column another program added shows at once.
TEST_F(StatementCacheTest, AnotherProgramsMetadataChangesGoThroughOnceTheStatementsAreLeftUnused)
{
    conn_->Execute("CREATE TABLE SPARE (ID INTEGER)");
    EXPECT_EQ(conn_->QueryValue("SELECT COUNT(*) FROM SPARE").toInt(), 0);
    EXPECT_EQ(conn_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=1").toString(), "A1");
    EXPECT_EQ(conn_->QueryRows("SELECT * FROM ITEMS").value(0).size(), 3);
    QCoreApplication::processEvents();
    for (const char *change : {"ALTER TABLE ITEMS ADD NOTE VARCHAR(10)", "ALTER TABLE ITEMS ALTER BARCODE TYPE VARCHAR(40)",
                               "ALTER TABLE ITEMS ALTER COLUMN NOTE TO REMARK"}) {
        SCOPED_TRACE(change);
        testsupport::ChildWrite child("ChangeMetadata", path_, {change});
        child.Start();
        ASSERT_TRUE(child.WaitForEnd(60000)) << qPrintable(child.Errors());
        EXPECT_TRUE(child.Errors().isEmpty()) << qPrintable(child.Errors());
    }
    // A query of every column sees the added one at once; one kept answers as it was prepared.
    EXPECT_EQ(conn_->QueryRows("SELECT * FROM ITEMS").value(0).size(), 4);
    EXPECT_EQ(conn_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=1").toString(), "A1");
    testsupport::ChildWrite drop("ChangeMetadata", path_, {"DROP TABLE SPARE"});
    drop.Start();
    ASSERT_TRUE(IdleUntil([&] {
        AgeCachedStatements(kLongKeepMs);
        return !drop.Running();
    }));
    ASSERT_TRUE(drop.WaitForEnd(0)) << qPrintable(drop.Errors());
    EXPECT_TRUE(drop.Errors().isEmpty()) << qPrintable(drop.Errors());
    EXPECT_THROW(conn_->QueryValue("SELECT COUNT(*) FROM SPARE"), DbError);
    conn_->ForgetSchema();
    EXPECT_EQ(conn_->TableColumns("ITEMS"), QStringList({"ID", "BARCODE", "LOANED", "REMARK"}));
}

// With the DDL notice in the database another program's DDL is heard of: a statement stays kept
// however long the desk pauses (a query of "*" too), a column another program adds shows as soon
// as its DDL is heard, and a busy desk asking about a table every turn never holds off another
// program's DROP of it.
TEST_F(StatementCacheTest, WithTheDdlNoticeStatementsStayKeptUntilAnotherProgramsDdlIsHeard)
{
    StatementCache::SetKeepMs(kShortKeepMs);
    UpgradeDdlNotice(*conn_);
    conn_->Execute("CREATE TABLE SPARE (ID INTEGER)");
    const auto spare = [this] { return conn_->QueryValue("SELECT COUNT(*) FROM SPARE").toInt(); };
    const auto columns = [this] { return conn_->QueryRows("SELECT * FROM ITEMS").value(0).size(); };
    // Right after DDL is heard of (this program's own here) nothing is kept for a while.
    ASSERT_TRUE(IdleUntil([&] {
        return spare() == 0 && columns() == 3 && Prepared("SELECT COUNT(*) FROM SPARE") == 1 &&
               Prepared("SELECT * FROM ITEMS") == 1;
    }));
    // After a long pause the kept statements are still kept, once the engine's answers to the
    // listen (they come on a thread of the engine's) are all in.
    ASSERT_TRUE(IdleUntil([&] {
        AgeCachedStatements(10 * 60000 - 1000);
        return Prepares([&] {
                   EXPECT_EQ(spare(), 0);
                   EXPECT_EQ(columns(), 3);
               }) == 0u;
    }));

    testsupport::ChildWrite add("ChangeMetadata", path_, {"ALTER TABLE ITEMS ADD NOTE VARCHAR(10)"});
    add.Start();
    ASSERT_TRUE(add.WaitForEnd(60000)) << qPrintable(add.Errors());
    EXPECT_TRUE(add.Errors().isEmpty()) << qPrintable(add.Errors());
    ASSERT_TRUE(IdleUntil([&] { return Prepared("SELECT * FROM ITEMS") == 0; }));
    EXPECT_EQ(columns(), 4);

    // The drop is started while the kept statement is in use every turn, and ends while it still is.
    EXPECT_EQ(spare(), 0);
    testsupport::ChildWrite drop("ChangeMetadata", path_, {"DROP TABLE SPARE"});
    drop.Start();
    int asked = 0;
    ASSERT_TRUE(IdleUntil([&] {
        try {
            spare();
            ++asked;
        } catch (const DbError &) {
        }
        return !drop.Running();
    }));
    ASSERT_TRUE(drop.WaitForEnd(0)) << qPrintable(drop.Errors());
    EXPECT_TRUE(drop.Errors().isEmpty()) << qPrintable(drop.Errors());
    EXPECT_GT(asked, 0);
    EXPECT_THROW(spare(), DbError);
}

} // namespace

// The engine answers an attachment's first listen at once, DDL or not. That answer tells of no new
// DDL: another attachment's kept statements stay kept.
TEST_F(StatementCacheTest, AnotherAttachmentsFirstListenFreesNoKeptStatement)
{
    StatementCache::SetKeepMs(kShortKeepMs);
    UpgradeDdlNotice(*conn_);
    testsupport::ChildWrite add("ChangeMetadata", path_, {"CREATE TABLE SPARE (ID INTEGER)"});
    add.Start();
    ASSERT_TRUE(add.WaitForEnd(60000)) << qPrintable(add.Errors());
    EXPECT_TRUE(add.Errors().isEmpty()) << qPrintable(add.Errors());
    // No DDL follows: this connection's first answer is its only one, and once the while after
    // DDL is over its question stays kept. The answer comes on the engine's thread, which a
    // process's first listen starts, and may come after the question was kept already: that one
    // goes with the answer, and only a question kept after it counts.
    const auto barcode = [this] { return conn_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=1").toString(); };
    ASSERT_TRUE(IdleUntil([&] {
        const bool answered = DdlListenersAnswered() == 1;
        return Prepares(barcode) == 0 && answered;
    }));

    // A write runs on the writer's own attachment, which then listens for the first time.
    auto third = ConnectTo(path_);
    third->Open();
    EXPECT_EQ(third->Execute("UPDATE ITEMS SET LOANED = LOANED WHERE ID = 2"), 1);
    ASSERT_TRUE(IdleUntil([&] { return DdlListenersAnswered() == 2; }));
    EXPECT_EQ(Prepares([&] { EXPECT_EQ(barcode(), "A1"); }), 0u);
}
