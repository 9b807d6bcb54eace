// The phone search answered from the server's memory of the titles gives the rows of the
// whole-table search, term by term (none, one and many matches, "%", "_", "ß", an apostrophe, a
// blank), through the changes the desktop program and other processes make: writes by another
// process, a restore of a backup, Delete ALL with the keys used again, a rename of the title
// column, and a customer's own database.
#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "core/datamodule/searchlog.h"
#include "core/db/clientdataset.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"
#include "core/db/gbak.h"
#include "core/values/clock.h"
#include "core/values/names.h"
#include "http_client.h"
#include "pages_fixture.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "websearch/html.h"
#include "websearch/indexedsearch.h"
#include "websearch/pagequeries.h"
#include "websearch/searchindex.h"
#include "websearch/usersession.h"

using namespace websearchtest;

namespace {

const char *const kTerms[] = {"zzqx", "0777", "drill", "%", "_", "ß", "'", " ", "50%", "A_B", "straße", "o'b", "9 "};

// The page drops the blanks around a search text (a phone keyboard adds one after a word): the
// rows to compare are the SQL's for the trimmed text, and blanks alone search nothing.
int SearchedTermCount()
{
    return int(std::count_if(std::begin(kTerms), std::end(kTerms),
                             [](const char *t) { return !QString::fromUtf8(t).trimmed().isEmpty(); }));
}
constexpr int kRecords = 1500;

// Titles unique per record (copies of a record are the only equal titles), over a few words that
// hold the characters the terms look for; some records have no copy, some no title.
void FillLibrary(DbConnection &db, int first, int count, const QString &prefix)
{
    const QStringList words = {"Drill", "Saw", QString::fromUtf8("Straße"), "O'Brien clamp", "50% off", "a_b ladder",
                               "Wrench"};
    int copy = first * 10;
    for (int i = first; i < first + count; ++i) {
        const QVariant title = i % 97 == 0 ? QVariant() : QVariant(prefix + words.at(i % words.size()) +
                                                                 QStringLiteral(" %1").arg(i, 4, 10, QLatin1Char('0')));
        db.Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (?, ?, ?)",
                   {i, title, QStringLiteral("M-%1").arg(i % 13)});
        for (int c = 0; c < i % 4; ++c, ++copy)
            db.Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)", {copy, i, QStringLiteral("C%1").arg(copy)});
    }
}

} // namespace

// Another program's edits: new records that sort first, titles changed into and out of a match,
// records deleted, copies added and a title emptied.
VESTAREL_CHILD_WRITE(SearchEdits)
{
    auto db = testsupport::ConnectTo(ctx.database);
    db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (90001, '  drill first')");
    db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (900001, 90001, 'N1')");
    db->Execute("UPDATE INVENTORY SET ITEM_NAME = 'Aardvark drill 0003' WHERE IDNO = 3");
    db->Execute("UPDATE INVENTORY SET ITEM_NAME = 'No longer a match' WHERE IDNO IN (7, 14, 21)");
    db->Execute("DELETE FROM ITEMS WHERE IDNO IN (28, 35)");
    db->Execute("DELETE FROM INVENTORY WHERE IDNO IN (28, 35)");
    db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (900002, 42, 'N2')");
    db->Execute("UPDATE INVENTORY SET ITEM_NAME = NULL WHERE IDNO = 49");
    ctx.Report(1);
}

// Delete ALL and Reset ID: every record and copy goes, and new ones take the same keys.
VESTAREL_CHILD_WRITE(SearchDeleteAllReuseKeys)
{
    auto db = testsupport::ConnectTo(ctx.database);
    db->Execute("DELETE FROM ITEMS");
    db->Execute("DELETE FROM INVENTORY");
    db->Execute("SET GENERATOR INVENTORY_GEN TO 0");
    FillLibrary(*db, 1, 300, QStringLiteral("Reused "));
    ctx.Report(1);
}

class SearchMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto db = testsupport::ConnectTo(Db());
        // One transaction: a commit for each of its thousands of rows only made every test wait.
        TransactionScope tx(*db);
        FillLibrary(*db, 1000, kRecords, QString());
        tx.Commit();
    }
    void TearDown() override { install_.RemoveSetting("isearch.txt"); }

    QString Db() const { return install_.ProgramFolder() + "db/db.fdb"; }

    // The titles the search's whole-table SQL gives, as the page shows them.
    static QStringList SqlTitles(DbConnection &db, const PageQueryNames &names, const QStringList &fields,
                                 const QString &term)
    {
        const BoundQuery q = SearchQuery(names, fields, term);
        ClientDataSet ds;
        ds.SetConnection(&db);
        ds.Open(q.sql, q.params);
        QStringList titles;
        const int title = ds.FieldIndex(names.titleField);
        for (int r = 0; r < ds.RecordCount(); ++r)
            titles << HtmlEscape(ds.TextAt(r, title));
        return titles;
    }

    // Every term through the page against the SQL; returns how many the memory answered.
    int ExpectSameRows(Tab &tab, const QString &step, const QString &database, const PageQueryNames &names = {},
                       const QStringList &fields = {})
    {
        const quint64 before = IndexedSearchesAnswered();
        // One attachment for the step's SQL: made after the step's change, so it knows the
        // columns as they are now.
        auto db = testsupport::ConnectTo(database);
        for (const char *t : kTerms) {
            const QString term = QString::fromUtf8(t).trimmed();
            tab.Search(QString::fromUtf8(t));
            EXPECT_EQ(tab.Page().status, 200) << step.toStdString() << ": " << t;
            EXPECT_EQ(tab.Titles(), term.isEmpty() ? QStringList() : SqlTitles(*db, names, fields, term))
                << step.toStdString() << ": \"" << t << "\"";
        }
        return int(IndexedSearchesAnswered() - before);
    }

    // The customer "acme" with a library of its own, the statement given run on its database
    // before it is filled; its folder.
    QString MakeCustomer(const char *before = nullptr)
    {
        const QString acme = install_.ProgramFolder() + "acme/";
        QDir().mkpath(acme + "db");
        QDir().mkpath(acme + "data/db");
        const QString ddl = SchemaDdl();
        testsupport::CreateDatabaseFromDdl(acme + "db/blank.fdb", ddl);
        testsupport::CreateDatabaseFromDdl(acme + "db/db.fdb", ddl);
        auto db = testsupport::ConnectTo(acme + "db/db.fdb");
        if (before)
            db->Execute(QString::fromLatin1(before));
        TransactionScope tx(*db);
        FillLibrary(*db, 1, 400, QStringLiteral("Acme "));
        tx.Commit();
        searchlog::UpgradeSearchLog(*db);
        return acme;
    }

    // The memory has caught up with what the last searches found.
    static void MemoryFilled() { ASSERT_TRUE(SearchIndexes::Instance().WaitIdle(120000)); }

    PagesInstallation install_;
};

TEST_F(SearchMemoryTest, RowsOfTheWholeTableSearchThroughWritesRestoreDeleteAllAndRename)
{
    const int terms = SearchedTermCount();
    {
        Tab tab(install_.Port());
        ExpectSameRows(tab, "while the memory fills", Db());
        MemoryFilled();
        EXPECT_EQ(ExpectSameRows(tab, "from memory", Db()), terms);
    }

    // A backup of this moment, restored after other writes.
    const QString bak = install_.ProgramFolder() + "db/db.fbk";
    const QString gbak = FindGbak(install_.ProgramFolder());
    ASSERT_FALSE(gbak.isEmpty());
    QString said;
    ASSERT_EQ(RunGbak(gbak, {"-b", Db(), bak}, install_.ProgramFolder(), &said), 0) << said.toStdString();

    testsupport::ChildWrite edits("SearchEdits", Db());
    edits.Start();
    ASSERT_TRUE(edits.WaitForEnd()) << edits.Errors().toStdString();
    {
        Tab tab(install_.Port());
        EXPECT_EQ(ExpectSameRows(tab, "after another process wrote", Db()), terms);
    }

    // The desktop program's restore: its lock first, which makes the server let go of the database.
    install_.WriteSetting(names::BackupLockFile, "");
    {
        Tab tab(install_.Port());
        tab.Search("drill");
        EXPECT_EQ(tab.Page().status, 503);
    }
    ASSERT_EQ(RunGbak(gbak, {"-r", "o", bak, Db()}, install_.ProgramFolder(), &said), 0) << said.toStdString();
    install_.RemoveSetting(names::BackupLockFile);
    {
        Tab tab(install_.Port());
        ExpectSameRows(tab, "after a restore", Db());
        MemoryFilled();
        EXPECT_EQ(ExpectSameRows(tab, "after a restore, from memory", Db()), terms);
    }

    testsupport::ChildWrite deleteAll("SearchDeleteAllReuseKeys", Db());
    deleteAll.Start();
    ASSERT_TRUE(deleteAll.WaitForEnd()) << deleteAll.Errors().toStdString();
    {
        Tab tab(install_.Port());
        ExpectSameRows(tab, "after Delete ALL with the keys used again", Db());
        MemoryFilled();
        EXPECT_EQ(ExpectSameRows(tab, "after Delete ALL, from memory", Db()), terms);
    }

    // Two searched columns, then the title column renamed by the desktop program.
    install_.WriteSetting("isearch.txt", "ITEM_NAME\nMODEL\n");
    {
        Tab tab(install_.Port());
        ExpectSameRows(tab, "two columns", Db(), {}, {"ITEM_NAME", "MODEL"});
        MemoryFilled();
        EXPECT_EQ(ExpectSameRows(tab, "two columns, from memory", Db(), {}, {"ITEM_NAME", "MODEL"}), terms);
    }
    install_.RemoveSetting("isearch.txt");
    testsupport::ConnectTo(Db())->Execute("ALTER TABLE INVENTORY ALTER COLUMN ITEM_NAME TO ITEM_TITLE");
    PageQueryNames renamed;
    renamed.titleField = "ITEM_TITLE";
    {
        Tab tab(install_.Port());
        ExpectSameRows(tab, "title renamed", Db(), renamed);
        MemoryFilled();
        EXPECT_EQ(ExpectSameRows(tab, "title renamed, from memory", Db(), renamed), terms);
    }
    // Every search above sorted its candidates' keys alone and got their rows in that order.
    EXPECT_TRUE(IndexedSearchSortsKeysAlone(Db()));
}

// The searches of several phones share a transaction per attachment for a moment; the tables it
// has read are locked against a rename until it ends. The desktop program's rename of the title
// column, made while phones keep searching, must still go through at once.
TEST_F(SearchMemoryTest, TitleRenamedWhilePhonesSearch)
{
    {
        Tab tab(install_.Port());
        tab.Search("drill");
        MemoryFilled();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> searches{0};
    std::vector<std::thread> phones;
    for (int p = 0; p < 4; ++p)
        phones.emplace_back([&] {
            Tab tab(install_.Port());
            while (!stop) {
                tab.Search("drill");
                ++searches;
            }
        });
    while (searches < 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The rename is done while the phones go on searching; were it to wait for the searches to
    // stop, it would still wait when the test stops them.
    std::promise<bool> renaming;
    std::future<bool> renameDone = renaming.get_future();
    std::thread rename([&] {
        bool done = false;
        try {
            testsupport::ConnectTo(Db())->Execute("ALTER TABLE INVENTORY ALTER COLUMN ITEM_NAME TO ITEM_TITLE");
            done = true;
        } catch (const DbError &e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        renaming.set_value(done);
    });
    const bool renamedWhileSearching = renameDone.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    const int before = searches;
    while (renamedWhileSearching && searches < before + 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (std::thread &t : phones)
        t.join();
    rename.join();
    EXPECT_TRUE(renamedWhileSearching) << "the rename waited for the searches";
    ASSERT_TRUE(renameDone.get());

    PageQueryNames renamed;
    renamed.titleField = "ITEM_TITLE";
    Tab tab(install_.Port());
    ExpectSameRows(tab, "title renamed while phones searched", Db(), renamed);
    MemoryFilled();
    EXPECT_EQ(ExpectSameRows(tab, "title renamed while phones searched, from memory", Db(), renamed), SearchedTermCount());
    // Searches that met the old column's name failed as a whole: the candidates' keys are still
    // sorted alone.
    EXPECT_TRUE(IndexedSearchSortsKeysAlone(Db()));
}

TEST_F(SearchMemoryTest, CustomersDatabaseIsSearchedFromItsOwnMemory)
{
    const QString acme = MakeCustomer();

    Tab main(install_.Port());
    ExpectSameRows(main, "main database", Db());
    Tab customer(install_.Port());
    customer.Get("/?user=acme");
    ExpectSameRows(customer, "customer", acme + "db/db.fdb");
    MemoryFilled();
    const int terms = SearchedTermCount();
    EXPECT_EQ(ExpectSameRows(customer, "customer, from memory", acme + "db/db.fdb"), terms);
    EXPECT_EQ(ExpectSameRows(main, "main database again, from memory", Db()), terms);
}

// Whether the rows of the candidates joined by their sorted keys follow the titles is the engine's
// plan: a database whose copies have no key index joins them by a merge, out of the titles' order,
// and sorts whole rows from then on; another database keeps the sort of the keys, and a fetch that
// fails decides nothing (that search alone sorts whole rows).
TEST_F(SearchMemoryTest, TheSortOfKeysAloneIsGivenUpOnlyOnADatabaseThatGaveTitlesOutOfOrder)
{
    const QString acme = MakeCustomer("ALTER TABLE ITEMS DROP CONSTRAINT PK_ITEMS");
    Tab main(install_.Port());
    Tab customer(install_.Port());
    customer.Get("/?user=acme");
    ExpectSameRows(main, "main database", Db());
    ExpectSameRows(customer, "customer", acme + "db/db.fdb");
    MemoryFilled();
    const int terms = SearchedTermCount();

    // Every search fetches its candidates by key here (the terms' matches lie close together in
    // these small libraries, which the walk of the title index would answer).
    WalkTitlesForTests(false);
    const std::shared_ptr<void> walkAgain(nullptr, [](void *) { WalkTitlesForTests(true); });

    // Every fetch by sorted keys fails on the main database: its searches still give the rows.
    FailSortedKeyFetchesForTests(terms);
    EXPECT_EQ(ExpectSameRows(main, "main database, the fetches failing", Db()), terms);
    EXPECT_TRUE(IndexedSearchSortsKeysAlone(Db()));

    EXPECT_EQ(ExpectSameRows(customer, "customer, from memory", acme + "db/db.fdb"), terms);
    EXPECT_FALSE(IndexedSearchSortsKeysAlone(acme + "db/db.fdb"));
    EXPECT_TRUE(IndexedSearchSortsKeysAlone(Db()));
    EXPECT_EQ(ExpectSameRows(main, "main database again", Db()), terms);
    EXPECT_TRUE(IndexedSearchSortsKeysAlone(Db()));
}

// Consecutive keys one transaction writes share one entry of the change log (a move's new
// records), and a savepoint undone under such an entry leaves every key that stays written named.
TEST_F(SearchMemoryTest, ConsecutiveKeysShareAnEntryAndAnUndoneSavepointLosesNoKey)
{
    Tab tab(install_.Port());
    ExpectSameRows(tab, "before", Db());
    MemoryFilled();
    auto db = testsupport::ConnectTo(Db());
    qint64 me = 0;
    {
        TransactionScope tx(*db);
        me = db->QueryValue("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE").toLongLong();
        auto item = [&](int idno) {
            db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)",
                        {idno, QStringLiteral("Ranged drill %1").arg(idno)});
            db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)",
                        {idno * 10, idno, QStringLiteral("R%1").arg(idno)});
        };
        for (int idno = 5001; idno <= 5005; ++idno)
            item(idno);
        db->Execute("SAVEPOINT WIDENED");
        item(5006); // widens the entry, then is undone
        db->Execute("ROLLBACK TO SAVEPOINT WIDENED");
        item(5007);
        db->Execute("SAVEPOINT ANEW");
        item(6001); // a new entry, then undone
        db->Execute("ROLLBACK TO SAVEPOINT ANEW");
        item(6002);
        db->Execute("UPDATE INVENTORY SET ITEM_NAME = 'Ranged saw' WHERE IDNO = 1001");
        tx.Commit();
    }
    QStringList named;
    ClientDataSet entries;
    entries.SetConnection(db.get());
    entries.Open("SELECT IDNO, COALESCE(LAST_IDNO, IDNO) FROM SEARCH_LOG WHERE TX = ? ORDER BY IDNO", {me});
    for (int r = 0; r < entries.RecordCount(); ++r)
        for (int k = entries.ValueAt(r, 0).toInt(); k <= entries.ValueAt(r, 1).toInt(); ++k)
            named << QString::number(k);
    EXPECT_EQ(named, QStringList({"1001", "5001", "5002", "5003", "5004", "5005", "5007", "6002"}));
    EXPECT_EQ(entries.RecordCount(), 4);
    EXPECT_EQ(ExpectSameRows(tab, "after, from memory", Db()), SearchedTermCount());
}

// A database that earlier servers gave logs of their own (the numbered log with its stamps, and
// the named one of the first servers, with their triggers): the desktop program's upgrade on
// opening moves it to the change log that servers only read, and another process's writes are
// found from memory afterwards.
TEST_F(SearchMemoryTest, AnEarlierServersLogIsReplacedByTheUpgradeOnOpening)
{
    {
        auto db = testsupport::ConnectTo(Db());
        db->Execute("DROP TRIGGER SEARCH_LOG_INVENTORY");
        db->Execute("DROP TABLE SEARCH_LOG");
        db->Execute("DROP TABLE SEARCH_LOG_MARKS");
        db->Execute("CREATE TABLE SEARCH_CHANGES (TABLE_NAME VARCHAR(63) CHARACTER SET UTF8 NOT NULL, IDNO INTEGER)");
        db->Execute("CREATE TABLE SEARCH_CHANGED (TABLE_ID SMALLINT NOT NULL, IDNO INTEGER)");
        db->Execute("CREATE TABLE SEARCH_STAMPS (TABLE_NAME VARCHAR(63) CHARACTER SET UTF8 NOT NULL PRIMARY KEY, "
                    "STAMP VARCHAR(38) CHARACTER SET UTF8, TABLE_ID SMALLINT UNIQUE)");
        db->Execute("CREATE TRIGGER SEARCH_LOG_INVENTORY FOR INVENTORY ACTIVE AFTER INSERT OR UPDATE OR DELETE "
                    "POSITION 32000 AS BEGIN INSERT INTO SEARCH_CHANGED (TABLE_ID, IDNO) VALUES (1, NEW.IDNO); END");
        db->Execute("CREATE TRIGGER SEARCH_LOG_INVENTORY_NEW FOR INVENTORY_NEW ACTIVE AFTER INSERT OR UPDATE OR DELETE "
                    "POSITION 32000 AS BEGIN INSERT INTO SEARCH_CHANGES (TABLE_NAME, IDNO) VALUES ('X', NEW.ID); END");
        db->Execute("INSERT INTO SEARCH_STAMPS (TABLE_NAME, STAMP, TABLE_ID) VALUES ('INVENTORY', 'of-a-memory-gone', 1)");
    }
    // Without the upgrade the server makes nothing, and the search's SQL answers.
    Tab tab(install_.Port());
    EXPECT_EQ(ExpectSameRows(tab, "earlier log, no upgrade yet", Db()), 0);
    MemoryFilled();
    EXPECT_EQ(ExpectSameRows(tab, "earlier log, no upgrade yet, after a filling", Db()), 0);

    searchlog::UpgradeSearchLog(*testsupport::ConnectTo(Db()));
    auto db = testsupport::ConnectTo(Db());
    for (const char *gone : {"SEARCH_CHANGES", "SEARCH_CHANGED", "SEARCH_STAMPS"})
        EXPECT_FALSE(db->QueryValue("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {gone}).isValid()) << gone;
    EXPECT_FALSE(db->QueryValue("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'SEARCH_LOG_INVENTORY_NEW'").isValid());
    db->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (1, 'Saw')");

    // A session started after the upgrade (the sessions before it know the table as unsearchable).
    SearchIndexes::Instance().StopAll();
    const int terms = SearchedTermCount();
    Tab after(install_.Port());
    ExpectSameRows(after, "after the upgrade, while the memory fills", Db());
    MemoryFilled();
    EXPECT_EQ(ExpectSameRows(after, "after the upgrade, from memory", Db()), terms);
    testsupport::ChildWrite edits("SearchEdits", Db());
    edits.Start();
    ASSERT_TRUE(edits.WaitForEnd()) << edits.Errors().toStdString();
    EXPECT_EQ(ExpectSameRows(after, "after the upgrade, after another process wrote", Db()), terms);
    EXPECT_GE(db->QueryValue("SELECT COUNT(*) FROM SEARCH_LOG").toInt(), 1);
}

// A write made before the memory's snapshot began and committed after it: the snapshot did not
// see it, and the memory, which reads the log from the oldest transaction still running at its
// snapshot, finds it at the next search.
TEST_F(SearchMemoryTest, AWriteCommittedAfterTheFillingsSnapshotIsFoundByTheNextSearch)
{
    auto writer = testsupport::ConnectTo(Db());
    auto scope = std::make_unique<TransactionScope>(*writer);
    writer->Execute("UPDATE INVENTORY SET ITEM_NAME = 'Quetzal drill 1005' WHERE IDNO = 1005");
    writer->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (90002, 'Quetzal saw')");
    writer->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (900003, 90002, 'Q1')");

    Tab tab(install_.Port());
    tab.Search("quetzal"); // the memory fills while the write is open
    MemoryFilled();
    const quint64 before = IndexedSearchesAnswered();
    tab.Search("quetzal");
    EXPECT_EQ(tab.Titles(), QStringList());
    scope->Commit();
    scope.reset();

    tab.Search("quetzal");
    EXPECT_EQ(tab.Titles(), SqlTitles(*testsupport::ConnectTo(Db()), {}, {}, "quetzal"));
    EXPECT_EQ(tab.Titles().size(), 2);
    EXPECT_EQ(IndexedSearchesAnswered(), before + 2); // from memory, not filled again
    EXPECT_EQ(ExpectSameRows(tab, "after the write committed", Db()), SearchedTermCount());
}

// An older backup restored over the database after the memory was filled: the engine tells every
// new attachment the database was made anew, and the memory is filled again.
TEST_F(SearchMemoryTest, ARestoreInPlaceIsRecognisedFromWhatTheEngineTells)
{
    const QString bak = install_.ProgramFolder() + "db/db.fbk";
    const QString gbak = FindGbak(install_.ProgramFolder());
    ASSERT_FALSE(gbak.isEmpty());
    QString said;
    ASSERT_EQ(RunGbak(gbak, {"-b", Db(), bak}, install_.ProgramFolder(), &said), 0) << said.toStdString();
    // Titles that matched "drill" in the backup no longer do: a memory of this moment would not
    // offer them.
    testsupport::ConnectTo(Db())->Execute("UPDATE INVENTORY SET ITEM_NAME = 'No longer a match' WHERE IDNO IN (1001, 1015)");
    const int terms = SearchedTermCount();
    {
        Tab tab(install_.Port());
        ExpectSameRows(tab, "after the edits, while the memory fills", Db());
        MemoryFilled();
        EXPECT_EQ(ExpectSameRows(tab, "after the edits, from memory", Db()), terms);
    }
    install_.WriteSetting(names::BackupLockFile, "");
    {
        Tab tab(install_.Port());
        tab.Search("drill");
    }
    ASSERT_EQ(RunGbak(gbak, {"-r", "o", bak, Db()}, install_.ProgramFolder(), &said), 0) << said.toStdString();
    install_.RemoveSetting(names::BackupLockFile);
    Tab tab(install_.Port());
    ExpectSameRows(tab, "restored, while the memory fills again", Db());
    MemoryFilled();
    EXPECT_EQ(ExpectSameRows(tab, "restored, from memory", Db()), terms);
}

// The desktop program trims the log a day after its marks: a memory whose position lies below the
// oldest entry left fills again, and finds the write whose entry went.
TEST_F(SearchMemoryTest, AMemoryOlderThanTheOldestEntryFillsAgain)
{
    const int terms = SearchedTermCount();
    Tab tab(install_.Port());
    ExpectSameRows(tab, "while the memory fills", Db());
    MemoryFilled();
    auto db = testsupport::ConnectTo(Db());
    db->Execute("UPDATE INVENTORY SET ITEM_NAME = 'Aardvark drill 1002' WHERE IDNO = 1002"); // was "Saw 1002"
    EXPECT_EQ(ExpectSameRows(tab, "after a write, from memory", Db()), terms);

    const QDateTime now = Clock::Now();
    searchlog::TrimSearchLog(*db, now.addSecs(2 * 3600));             // a mark after the write
    searchlog::TrimSearchLog(*db, now.addDays(2));                    // that mark becomes the boundary
    EXPECT_GE(db->QueryValue("SELECT COUNT(*) FROM SEARCH_LOG").toInt(), 1);
    searchlog::TrimSearchLog(*db, now.addDays(2).addSecs(2 * 3600)); // the entries below it go
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM SEARCH_LOG").toInt(), 0);

    ExpectSameRows(tab, "trimmed past the memory, while it fills again", Db());
    MemoryFilled();
    EXPECT_EQ(ExpectSameRows(tab, "trimmed past the memory, from memory", Db()), terms);
}

// A term whose matches lie close together in title order is answered by the search's own walk of
// the title index between two of the memory's titles, whether many titles hold it (the cut after
// the hundredth row falls inside a run of equal titles) or a few: the rows are the SQL's copy for
// copy, equal titles in the SQL's order, also after writes made since the memory was filled. A
// changed record that now matches and sorts before the first title the memory knows (or after the
// last, for a term of a few) leaves the search to the fetch by key: the same titles in the same
// order (that fetch sorts equal titles its own way, so the copies at the cut may be others).
TEST_F(SearchMemoryTest, TermsWhoseMatchesLieTogetherGiveTheSqlsRowsTiesAndCut)
{
    auto db = testsupport::ConnectTo(Db());
    // 300 records under 10 titles, written in falling key order (the engine then keeps equal
    // titles in another order than their keys'), with 0 to 3 copies: 45 rows a title, so the
    // hundredth row of "dense" falls inside the third.
    int copy = 500000;
    for (int i = 0; i < 300; ++i) {
        const int idno = 5299 - i;
        db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)",
                    {idno, QStringLiteral("Dense %1").arg(i / 30)});
        for (int c = 0; c < (i * 3) % 4; ++c, ++copy)
            db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)",
                        {copy, idno, QStringLiteral("D%1").arg(copy)});
    }
    // Each row as its title, copy and record.
    const auto rowsOf = [](const ClientDataSet &ds) {
        std::vector<std::string> rows;
        for (int r = 0; r < ds.RecordCount(); ++r)
            rows.push_back((ds.TextAt(r, ds.FieldIndex("ITEM_NAME")) + " " + ds.TextAt(r, ds.FieldIndex("ID")) + "/" +
                            ds.TextAt(r, ds.FieldIndex("IDNO")))
                               .toStdString());
        return rows;
    };
    const auto sqlRows = [&](const QString &term) {
        const BoundQuery q = SearchQuery({}, {}, term);
        ClientDataSet ds;
        ds.SetConnection(db.get());
        ds.Open(q.sql, q.params);
        return rowsOf(ds);
    };
    // The session's search on a thread of its own, as the server's requests run.
    const Folders folders = install_.Controller().StartFolders();
    const auto searchRows = [&](const QString &term) {
        std::vector<std::string> rows;
        std::thread([&] {
            TIWUserSession s(folders);
            if (IndexedSearch(s, term))
                rows = rowsOf(s.ClientDataSet1);
        }).join();
        return rows;
    };
    EXPECT_TRUE(searchRows("dense").empty()); // the search's SQL answers while the memory fills
    MemoryFilled();

    const auto titles = [](std::vector<std::string> rows) {
        for (std::string &r : rows)
            r = r.substr(0, r.rfind(' '));
        return rows;
    };
    struct Step {
        const char *name;
        const char *write;      // nullptr: none
        bool walked, fewWalked; // "dense" (100 rows of many titles), "dense 3" (30 records)
    } steps[] = {
        {"as filled", nullptr, true, true},
        {"a record renamed into a run of equal titles", "UPDATE INVENTORY SET ITEM_NAME = 'Dense 3' WHERE IDNO = 1007",
         true, true},
        {"a new record with copies among the first titles",
         "EXECUTE BLOCK AS BEGIN INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (6001, 'Dense 0'); "
         "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (600001, 6001, 'E1'); "
         "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (600002, 6001, 'E2'); END",
         true, true},
        {"matches renamed out of the terms and deleted",
         "EXECUTE BLOCK AS BEGIN UPDATE INVENTORY SET ITEM_NAME = 'Sparse' WHERE IDNO IN (5299, 5180); "
         "DELETE FROM ITEMS WHERE IDNO = 5170; DELETE FROM INVENTORY WHERE IDNO = 5170; END",
         true, true},
        {"a record renamed to match after the last title of a few",
         "UPDATE INVENTORY SET ITEM_NAME = 'Dense 37' WHERE IDNO = 1011", true, false},
        {"a record renamed to match before the first title",
         "UPDATE INVENTORY SET ITEM_NAME = 'Condensed 3' WHERE IDNO = 1006", false, false},
    };
    for (const Step &step : steps) {
        if (step.write)
            db->Execute(QString::fromLatin1(step.write));
        for (const auto &[term, walks] :
             {std::pair<QString, bool>{"dense", step.walked}, {"dense 3", step.fewWalked}}) {
            const quint64 answered = IndexedSearchesAnswered(), walked = IndexedSearchesWalked();
            const std::vector<std::string> rows = searchRows(term);
            const std::string name = step.name + std::string(", ") + term.toStdString();
            EXPECT_EQ(IndexedSearchesAnswered(), answered + 1) << name;
            EXPECT_EQ(IndexedSearchesWalked(), walked + (walks ? 1 : 0)) << name;
            const std::vector<std::string> expected = sqlRows(term);
            if (term == "dense") {
                EXPECT_EQ(expected.size(), 100u) << name;
            }
            if (walks) {
                EXPECT_EQ(rows, expected) << name;
            } else {
                EXPECT_EQ(titles(rows), titles(expected)) << name;
            }
        }
    }
}
