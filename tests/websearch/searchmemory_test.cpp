// The phone search answered from the server's memory of the titles gives the rows of the
// whole-table search, term by term (none, one and many matches, "%", "_", "ß", an apostrophe, a
// blank), through the changes the desktop program and other processes make: writes by another
// process, a restore of a backup, Delete ALL with the keys used again, a rename of the title
// column, and a customer's own database.
#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <future>
#include <thread>
#include <utility>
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
#include "websearch/querygate.h"
#include "websearch/searchindex.h"
#include "websearch/usersession.h"
#include "websearch/webapp.h"

using namespace websearchtest;

namespace {

const char *const kMemoryTerms[] = {"zzqx", "0777", "drill", "%", "_", "ß", "'", " ", "50%", "A_B", "straße", "o'b", "9 "};

// The page drops the blanks around a search text (a phone keyboard adds one after a word): the
// rows to compare are the SQL's for the trimmed text, and blanks alone search nothing.
int SearchedTermCount()
{
    return int(std::count_if(std::begin(kMemoryTerms), std::end(kMemoryTerms),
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

// Sessions made on a thread of their own, as the server's workers make them, not on the test's.
std::vector<std::unique_ptr<TIWUserSession>> MakeSessions(const Folders &folders, int count)
{
    std::vector<std::unique_ptr<TIWUserSession>> sessions(static_cast<size_t>(count));
    std::thread([&] {
        for (auto &s : sessions)
            s = std::make_unique<TIWUserSession>(folders);
    }).join();
    return sessions;
}

// Holds the first question to the change log sent from now on until the other searches (searches
// in all) all wait for a question.
void HoldTheFirstQuestionUntilTheOthersWait(int searches)
{
    auto held = std::make_shared<std::atomic<bool>>(false);
    ChangeFollower::SetQuestionHookForTests([held, searches] {
        if (held->exchange(true))
            return;
        for (int i = 0; i < 60000 && ChangeFollower::Waiting() < searches - 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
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
        for (const char *t : kMemoryTerms) {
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

    // The titles a session's search lists, made on a thread of its own as the server's requests run
    // (the memory answers when it can, else the search's SQL).
    QStringList MemoryTitles(const QString &term)
    {
        const Folders folders = install_.Controller().StartFolders();
        QStringList rows;
        std::thread([&] {
            TIWUserSession s(folders);
            if (IndexedSearch(s, term))
                for (int r = 0; r < s.Result.Count(); ++r)
                    rows << HtmlEscape(s.Result.Title(r));
        }).join();
        return rows;
    }

    // The memory has caught up with what the last searches found.
    static void MemoryFilled() { ASSERT_TRUE(SearchIndexes::Instance().WaitIdle(120000)); }

    // The library of the searches, written after the desktop program's upgrade (the change log
    // holds its rows) in one transaction: a commit for each of its thousands of rows only made
    // every test wait.
    PagesInstallation install_{{}, {QStringLiteral("library"), [](DbConnection &db) {
                                         TransactionScope tx(db);
                                         FillLibrary(db, 1000, kRecords, QString());
                                         tx.Commit();
                                     }}};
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

// The copies' table written between searches: a copy added to a record that had none, every copy
// of a record removed, a copy moved to another record, a copy given another key, a copy of a record
// that is made afterwards. A change of a copy's other columns (a loan at a desk) writes no entry.
TEST_F(SearchMemoryTest, CopiesWrittenBetweenSearchesAreFoundFromMemory)
{
    const int terms = SearchedTermCount();
    Tab tab(install_.Port());
    ExpectSameRows(tab, "while the memory fills", Db());
    MemoryFilled();
    auto db = testsupport::ConnectTo(Db());
    const int entries = db->QueryValue("SELECT COUNT(*) FROM SEARCH_LOG").toInt();
    db->Execute("UPDATE ITEMS SET LOANED = 'Y', BARCODE = 'LENT' WHERE IDNO = 1001");
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM SEARCH_LOG").toInt(), entries) << "a loan wrote to the change log";
    EXPECT_EQ(ExpectSameRows(tab, "after a loan", Db()), terms);

    const struct {
        const char *name;
        const char *write;
    } steps[] = {
        {"a copy added to a record that had none", "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (800001, 1004, 'X1')"},
        {"every copy of a record removed", "DELETE FROM ITEMS WHERE IDNO = 1003"},
        {"a copy moved to another record",
         "UPDATE ITEMS SET IDNO = 1008 WHERE ID = (SELECT MIN(ID) FROM ITEMS WHERE IDNO = 1002)"},
        {"a copy given another key", "UPDATE ITEMS SET ID = 800002 WHERE ID = (SELECT MIN(ID) FROM ITEMS WHERE IDNO = 1005)"},
        {"a copy of a record not made yet", "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (800003, 95000, 'X3')"},
        {"then the record", "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (95000, 'Aardvark drill 95000')"},
        {"a record and its copies in one transaction",
         "EXECUTE BLOCK AS BEGIN INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (95001, '  drill 95001'); "
         "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (800004, 95001, 'X4'); "
         "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (800005, 95001, 'X5'); END"},
    };
    for (const auto &step : steps) {
        db->Execute(QString::fromLatin1(step.write));
        EXPECT_EQ(ExpectSameRows(tab, step.name, Db()), terms) << step.name;
    }
    // The record and its two copies written together share one entry.
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM SEARCH_LOG WHERE IDNO = 95001").toInt(), 1);
    // The detail page of a copy reads it as it is when opened.
    tab.Search("drill 95001");
    ASSERT_EQ(tab.Titles().size(), 2);
}

// A hundred searches at once on one memory: one question to the change log is in flight at a
// time, and each search waits for the first one sent after it began; held up while the others
// arrive, the first question and the next serve all of them. The searches waiting for a question
// hold no turn on the database: with a single turn they all wait together as with a turn each.
TEST_F(SearchMemoryTest, AHundredSearchesAtOnceSendOneChangeLogQuestionAtATime)
{
    {
        Tab tab(install_.Port());
        tab.Search("drill");
    }
    MemoryFilled();
    constexpr int kSearches = 100;
    const int gateSlots = QueryGate::Instance().Slots();
    const std::shared_ptr<void> slotsBack(nullptr, [gateSlots](void *) { QueryGate::Instance().SetSlots(gateSlots); });
    const Folders folders = install_.Controller().StartFolders();
    std::vector<std::unique_ptr<TIWUserSession>> sessions = MakeSessions(folders, kSearches);
    const std::shared_ptr<void> hookBack(nullptr, [](void *) { ChangeFollower::SetQuestionHookForTests({}); });
    const struct {
        int turns;
        int record; // whose title changes before the searches
    } cases[] = {{kSearches + 1, 1002}, {1, 1009}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.turns);
        QueryGate::Instance().SetSlots(c.turns);
        const QStringList expected = [&] {
            auto db = testsupport::ConnectTo(Db());
            db->Execute("UPDATE INVENTORY SET ITEM_NAME = ? WHERE IDNO = ?",
                        {QStringLiteral("Aardvark drill %1").arg(c.record), c.record});
            return SqlTitles(*db, {}, {}, "drill");
        }();

        // The first question waits until every other search waits for a question.
        ChangeFollower::ResetCountsForTests();
        HoldTheFirstQuestionUntilTheOthersWait(kSearches);
        const quint64 answered = IndexedSearchesAnswered();
        std::atomic<int> failed{0};
        std::vector<std::thread> searches;
        std::vector<QStringList> titles(kSearches);
        for (int i = 0; i < kSearches; ++i)
            searches.emplace_back([&, i] {
                try {
                    if (!IndexedSearch(*sessions[size_t(i)], "drill"))
                        return;
                } catch (const std::exception &) {
                    ++failed;
                    return;
                }
                const SearchResult &r = sessions[size_t(i)]->Result;
                for (int row = 0; row < r.Count(); ++row)
                    titles[size_t(i)] << HtmlEscape(r.Title(row));
            });
        for (std::thread &t : searches)
            t.join();
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(IndexedSearchesAnswered(), answered + kSearches);
        EXPECT_EQ(ChangeFollower::MostInFlight(), 1);
        EXPECT_EQ(ChangeFollower::QuestionsSent(), 2u);
        for (int i = 0; i < kSearches; ++i)
            EXPECT_EQ(titles[size_t(i)], expected) << i;
    }
    std::thread([&] { sessions.clear(); }).join();
}

// Searches waiting for a question whose search found no turn on the database within the wait are
// told the server is busy with it: none of them goes on to the whole-table SQL, which would want
// a turn of its own while the turns are short.
TEST_F(SearchMemoryTest, SearchesWaitingForAQuestionWithoutATurnAreToldTheServerIsBusy)
{
    {
        Tab tab(install_.Port());
        tab.Search("drill");
    }
    MemoryFilled();
    constexpr int kSearches = 10;
    QueryGate &gate = QueryGate::Instance();
    const int gateSlots = gate.Slots();
    const auto gateWait = gate.Wait();
    const std::shared_ptr<void> gateBack(nullptr, [&](void *) {
        gate.SetSlots(gateSlots);
        gate.SetWait(gateWait);
    });
    const Folders folders = install_.Controller().StartFolders();
    std::vector<std::unique_ptr<TIWUserSession>> sessions = MakeSessions(folders, kSearches);
    gate.SetSlots(1);
    gate.SetWait(std::chrono::milliseconds(100));
    ChangeFollower::ResetCountsForTests();
    HoldTheFirstQuestionUntilTheOthersWait(kSearches);
    const std::shared_ptr<void> hookBack(nullptr, [](void *) { ChangeFollower::SetQuestionHookForTests({}); });
    const quint64 answered = IndexedSearchesAnswered();
    std::atomic<int> busy{0}, other{0};
    {
        QueryGate::Slot taken; // another request holds the one turn all the while
        std::vector<std::thread> searches;
        for (int i = 0; i < kSearches; ++i)
            searches.emplace_back([&, i] {
                try {
                    IndexedSearch(*sessions[size_t(i)], "drill");
                    ++other;
                } catch (const TurnWaitedOut &) {
                    ++busy;
                } catch (...) {
                    ++other;
                }
            });
        for (std::thread &t : searches)
            t.join();
    }
    EXPECT_EQ(busy, kSearches);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(IndexedSearchesAnswered(), answered);
    EXPECT_EQ(ChangeFollower::QuestionsSent(), 2u);
    // With a turn free again the memory answers.
    const QStringList expected = [&] {
        auto db = testsupport::ConnectTo(Db());
        return SqlTitles(*db, {}, {}, "drill");
    }();
    bool found = false;
    QStringList titles;
    std::thread([&] {
        found = IndexedSearch(*sessions[0], "drill");
        for (int row = 0; row < sessions[0]->Result.Count(); ++row)
            titles << HtmlEscape(sessions[0]->Result.Title(row));
    }).join();
    EXPECT_TRUE(found);
    EXPECT_EQ(titles, expected);
    std::thread([&] { sessions.clear(); }).join();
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
        db->Execute("DROP TRIGGER SEARCH_LOG_ITEMS");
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

// A database restored from a backup keeps the marks of the backup's numbering, above its own
// transactions, until a program that writes trims the log; a server alone on it passes them with
// its own read transactions after a while. The oldest entry the filling saw is still there, so no
// entry the memory needs has gone: the memory goes on answering and is not filled again.
TEST_F(SearchMemoryTest, MarksOfAnOlderNumberingPassedByTheTransactionsFillNothingAgain)
{
    auto db = testsupport::ConnectTo(Db());
    db->Execute("DELETE FROM SEARCH_LOG_MARKS");
    db->Execute("INSERT INTO SEARCH_LOG_MARKS (TX, MARKED_AT) VALUES (CURRENT_TRANSACTION + 40, CURRENT_TIMESTAMP)");
    const int terms = SearchedTermCount();
    Tab tab(install_.Port());
    ExpectSameRows(tab, "while the memory fills", Db());
    MemoryFilled();
    EXPECT_EQ(ExpectSameRows(tab, "below the marks", Db()), terms);
    const qint64 mark = db->QueryValue("SELECT MIN(TX) FROM SEARCH_LOG_MARKS").toLongLong();
    while (db->QueryValue("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE").toLongLong() <= mark) {
    }
    EXPECT_EQ(ExpectSameRows(tab, "past the marks", Db()), terms);
    db->Execute("UPDATE INVENTORY SET ITEM_NAME = 'Aardvark drill 1002' WHERE IDNO = 1002");
    EXPECT_EQ(ExpectSameRows(tab, "past the marks, after a write", Db()), terms);
}

// Terms that many titles hold (the cut after the hundredth row falls inside a run of equal titles)
// and terms of a few: the memory gives the SQL's titles in the SQL's order, also after writes that
// put records before, among and after the first titles the memory knows.
TEST_F(SearchMemoryTest, TermsOfManyAndOfFewTitlesGiveTheSqlsTitlesThroughWrites)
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
    const auto sqlRows = [&](const QString &term) { return SqlTitles(*db, {}, {}, term); };
    EXPECT_TRUE(MemoryTitles("dense").empty()); // the search's SQL answers while the memory fills
    MemoryFilled();

    struct Step {
        const char *name;
        const char *write; // nullptr: none
    } steps[] = {
        {"as filled", nullptr},
        {"a record renamed into a run of equal titles", "UPDATE INVENTORY SET ITEM_NAME = 'Dense 3' WHERE IDNO = 1007"},
        {"a new record with copies among the first titles",
         "EXECUTE BLOCK AS BEGIN INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (6001, 'Dense 0'); "
         "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (600001, 6001, 'E1'); "
         "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (600002, 6001, 'E2'); END"},
        {"matches renamed out of the terms and deleted",
         "EXECUTE BLOCK AS BEGIN UPDATE INVENTORY SET ITEM_NAME = 'Sparse' WHERE IDNO IN (5299, 5180); "
         "DELETE FROM ITEMS WHERE IDNO = 5170; DELETE FROM INVENTORY WHERE IDNO = 5170; END"},
        {"a record renamed to match after the last title of a few", "UPDATE INVENTORY SET ITEM_NAME = 'Dense 37' WHERE IDNO = 1011"},
        {"a record renamed to match before the first title", "UPDATE INVENTORY SET ITEM_NAME = 'Condensed 3' WHERE IDNO = 1006"},
        {"a record without a title that matches by none", "UPDATE INVENTORY SET ITEM_NAME = NULL WHERE IDNO = 5290"},
    };
    for (const Step &step : steps) {
        if (step.write)
            db->Execute(QString::fromLatin1(step.write));
        for (const QString term : {"dense", "dense 3", "3"}) {
            const quint64 answered = IndexedSearchesAnswered();
            const QStringList rows = MemoryTitles(term);
            const std::string name = step.name + std::string(", ") + term.toStdString();
            EXPECT_EQ(IndexedSearchesAnswered(), answered + 1) << name;
            const QStringList expected = sqlRows(term);
            if (term == "dense") {
                EXPECT_EQ(expected.size(), 100) << name;
            }
            EXPECT_EQ(rows, expected) << name;
        }
    }
}

// The memory puts what it read in the engine's order of titles itself: titles that differ only in
// a trailing blank or a control character (the engine pads the shorter with blanks), in case, in
// letters beyond Latin-1 and beyond the first plane, equal titles, and titles of no text at all.
TEST_F(SearchMemoryTest, TitlesThatDifferOnlyInBlanksControlsOrOtherScriptsComeInTheEnginesOrder)
{
    auto db = testsupport::ConnectTo(Db());
    const QStringList titles = {
        QStringLiteral("  drill"),           QStringLiteral("  drill "),          QStringLiteral("  drill\t"),
        QStringLiteral("  drill\x01x"),      QStringLiteral("  Drill"),           QStringLiteral("  drill"),
        QString::fromUtf8("  drill\xc3\xa9"), QString::fromUtf8("  drill\xf0\x9f\x98\x80"),
        QString::fromUtf8("  drill\xef\xbf\xbd"), QString::fromUtf8("  DRILL\xc3\x9f"), QStringLiteral("  drill  a"),
        QString(),                            QStringLiteral("  drill a"),
    };
    int copy = 700000;
    for (int i = 0; i < titles.size(); ++i) {
        const int idno = 7000 + i;
        db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)", {idno, titles.at(i)});
        db->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)", {copy, idno, QStringLiteral("T%1").arg(copy)});
        ++copy;
    }
    db->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (7100, NULL)");
    MemoryTitles("drill"); // starts the filling
    MemoryFilled();
    const auto expectSqlsRows = [&](const char *step) {
        for (const QString term : {"drill", "ill", "a"}) {
            const quint64 answered = IndexedSearchesAnswered();
            const QStringList rows = MemoryTitles(term);
            EXPECT_EQ(IndexedSearchesAnswered(), answered + 1) << step << ", " << term.toStdString();
            EXPECT_EQ(rows, SqlTitles(*db, {}, {}, term)) << step << ", " << term.toStdString();
        }
    };
    expectSqlsRows("as filled");
    // The same orders where the memory places records written after its filling.
    db->Execute("UPDATE INVENTORY SET ITEM_NAME = '  drill' || ASCII_CHAR(2) WHERE IDNO = 7012");
    db->Execute("UPDATE INVENTORY SET ITEM_NAME = '  drill' || ASCII_CHAR(1) || '   ' WHERE IDNO = 7003");
    db->Execute("EXECUTE BLOCK AS BEGIN INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (7200, '  drill' || ASCII_CHAR(9) || ' '); "
                "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (720000, 7200, 'T720000'); END");
    expectSqlsRows("after writes");
}

// The memory answers once its titles are in: while its filling still reads the copies, each
// search lists the copies of its records fetched by key, the rows of the whole-table search.
TEST_F(SearchMemoryTest, AnswersWhileItsCopiesAreRead)
{
    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> once{false};
    SearchIndexes::SetCopiesHookForTests([&] {
        if (!once.exchange(true)) {
            reached.set_value();
            released.wait();
        }
    });
    // The filling goes on however the test ends.
    struct Release {
        std::promise<void> &promise;
        bool done = false;
        void Now()
        {
            if (!std::exchange(done, true))
                promise.set_value();
            SearchIndexes::SetCopiesHookForTests({});
        }
        ~Release() { Now(); }
    } releaseAtEnd{release};
    const int terms = SearchedTermCount();
    {
        Tab tab(install_.Port());
        tab.Search("drill");
        ASSERT_EQ(reached.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
        EXPECT_EQ(ExpectSameRows(tab, "before the copies are in", Db()), terms);
        // A write meanwhile is caught up with as always.
        testsupport::ChildWrite edits("SearchEdits", Db());
        edits.Start();
        EXPECT_TRUE(edits.WaitForEnd()) << edits.Errors().toStdString();
        EXPECT_EQ(ExpectSameRows(tab, "a write before the copies are in", Db()), terms);
    }
    releaseAtEnd.Now();
    MemoryFilled();
    Tab tab(install_.Port());
    EXPECT_EQ(ExpectSameRows(tab, "the copies in", Db()), terms);
}
