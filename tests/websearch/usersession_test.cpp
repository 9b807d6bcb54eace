// The session data module against real embedded databases: column names by position, the
// borrower barcode column, the search settings, the lock marker and the query that swallows
// errors, while the desktop program's core holds the same database open.
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <firebird/Interface.h>
#include <functional>
#include <memory>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/datamodule/searchlog.h"
#include "core/db/clientdataset.h"
#include "core/db/connectionfile.h"
#include "core/db/dbconnection.h"
#include "core/db/dbprobe.h"
#include "core/db/ddlnotice.h"
#include "core/db/fbapi.h"
#include "core/files/inifile.h"
#include "core/datamodule/settingsfolder.h"
#include "http_client.h"
#include "pages_fixture.h"
#include "support/embedded_db.h"
#include "websearch/connectionpool.h"
#include "websearch/indexedsearch.h"
#include "websearch/lookupcache.h"
#include "websearch/searchindex.h"
#include "websearch/servercontroller.h"
#include "websearch/usersession.h"

using namespace websearchtest;

namespace {

// The folders of a program folder made by MakeProgramFolder, its settings folder prepared.
Folders PreparedFolders(const QString &app)
{
    Folders folders;
    folders.AppDir = app;
    folders.DataDir = app + "data/";
    folders.DbDir = app + "data/db/";
    folders.DbLocation = app + "db/";
    PrepareSettingsFolder(folders, false);
    return folders;
}

// A program folder whose two databases carry the DDL notice, as the desktop program's upgrade
// leaves them.
void MakeProgramFolderWithDdlNotice(const QString &app)
{
    MakeProgramFolder(app);
    for (const char *name : {"db/blank.fdb", "db/db.fdb"})
        UpgradeDdlNotice(*testsupport::ConnectTo(app + name));
}

// One installation for the whole suite: the template and a main database whose title column the
// desktop program has renamed. The "desktop" connection stays attached throughout.
class UserSessionTest : public testsupport::EmbeddedDbTest {
protected:
    static void SetUpTestSuite()
    {
        app_ = new QTemporaryDir;
        const QString app = app_->path() + "/";
        MakeProgramFolder(app);
        desktop_ = testsupport::ConnectTo(app + "db/db.fdb").release();
        desktop_->Execute("ALTER TABLE INVENTORY ALTER COLUMN ITEM_NAME TO TITLE_TEXT");
        desktop_->Execute("INSERT INTO OPTIONS (BC_FIELD_BOR) VALUES (NULL)");
        desktop_->Execute("INSERT INTO INVENTORY (IDNO, TITLE_TEXT, MODEL) VALUES (1, 'Drill', 'D-1')");
        desktop_->Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (1, 'Saw')");
        searchlog::UpgradeSearchLog(*desktop_); // as the desktop program does when it opens the database
        folders_ = new Folders(PreparedFolders(app));
    }
    static void TearDownTestSuite()
    {
        ConnectionPool::Instance().CloseIdle();
        delete desktop_;
        delete folders_;
        delete app_;
    }
    void SetUp() override
    {
        // The desktop program's core keeps the file open while the web sessions read it.
        ClientDataSet held;
        held.SetConnection(desktop_);
        held.Open("SELECT * FROM INVENTORY");
        ASSERT_TRUE(desktop_->Connected());
    }
    void TearDown() override
    {
        for (const char *f : {"backup.$$$", "search.ini", "searchf.ini", "isearch.txt"})
            QFile::remove(folders_->DbDir + f);
        desktop_->Execute("UPDATE OPTIONS SET BC_FIELD_BOR = NULL");
    }
    void WriteSetting(const QString &name, const QByteArray &text)
    {
        QFile f(folders_->DbDir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static QTemporaryDir *app_;
    static DbConnection *desktop_;
    static Folders *folders_;
};

QTemporaryDir *UserSessionTest::app_ = nullptr;
DbConnection *UserSessionTest::desktop_ = nullptr;
Folders *UserSessionTest::folders_ = nullptr;

TEST_F(UserSessionTest, RenamedTitleColumnIsFoundByPosition)
{
    TIWUserSession s(*folders_);
    EXPECT_EQ(s.LibTitleField, "TITLE_TEXT");
    EXPECT_EQ(s.GetFldNdx("INVENTORY", "item_name"), 1);
    EXPECT_EQ(s.GetFldName("inventory", "ITEM_NAME"), "TITLE_TEXT");
    EXPECT_EQ(s.PatronNameField, "NAME");
    EXPECT_EQ(s.LoanDueDateField, "DUEDATE");
    EXPECT_EQ(s.GetFldNdx("FINES", "ID"), -1);
    EXPECT_EQ(s.GetFldName("INVENTORY", "NO_SUCH_COLUMN"), "");
    EXPECT_EQ(s.ResFieldList.value(5), "RESERVEDUNTIL");
    EXPECT_EQ(s.DetailLst, QStringList({"TITLE_TEXT", "TYPE", "CATEGORY", "STORAGE", "MANUFACTURER", "MODEL", "MODELNR"}));
    EXPECT_TRUE(s.ISearchFieldsLst.isEmpty());
    ASSERT_TRUE(s.ExecuteQuery("SELECT * FROM INVENTORY ORDER BY " + s.LibTitleField));
    EXPECT_EQ(s.ClientDataSet1.FieldByName("TITLE_TEXT").AsString(), "Drill");
}

TEST_F(UserSessionTest, BorrowerBarcodeColumnFromOptions)
{
    struct Case {
        const char *option; // nullptr: NULL
        const char *column;
    } cases[] = {{nullptr, "BARCODE"}, {"", "BARCODE"}, {"CARD_NO", "CARD_NO"}, {"BARCODE' OR '1'='1", "BARCODE"}};
    for (const Case &c : cases) {
        desktop_->Execute("UPDATE OPTIONS SET BC_FIELD_BOR = ?", {c.option ? QVariant(QString(c.option)) : QVariant()});
        TIWUserSession s(*folders_);
        EXPECT_EQ(s.PatronBarcodeField, c.column) << (c.option ? c.option : "NULL");
    }
}

TEST_F(UserSessionTest, ModulesHoldNoAttachmentTheirQueriesBorrowFromTheSharedPool)
{
    ConnectionPool &pool = ConnectionPool::Instance();
    pool.CloseIdle();
    {
        TIWUserSession s(*folders_);
        ASSERT_TRUE(s.ExecuteQuery("SELECT * FROM INVENTORY"));
        for (const DbConnection *c : {&s.SQLConnection1, &s.SQLConnection3, &s.BlankSQLConnection})
            EXPECT_FALSE(c->Connected()) << c->ConnectionName.toStdString();
        EXPECT_EQ(pool.IdleCount(), 2); // one attachment of "db.fdb", one of "blank.fdb"
    }
    TIWUserSession other(*folders_);
    ASSERT_TRUE(other.ExecuteQuery("SELECT * FROM INVENTORY"));
    EXPECT_EQ(pool.IdleCount(), 2); // the same two, kept
    EXPECT_EQ(pool.CloseIdle(), 2);
}

// Every transaction started writes the database's header page, which busy desks must then take
// back: beside them each start of a new session's look-ups cost tens of milliseconds, and each
// visitor's first search waited for ten. They share one read on each database.
TEST_F(UserSessionTest, ANewSessionReadsItsLookUpsInOneTransactionOnEachDatabase)
{
    ConnectionPool::Instance().CloseIdle(); // no shared read to join: each database starts one
    const QString app = app_->path() + "/db/";
    auto blank = testsupport::ConnectTo(app + "blank.fdb");
    const auto next = [](DbConnection &c) {
        return c.QueryValue("SELECT MON$NEXT_TRANSACTION FROM MON$DATABASE").toLongLong();
    };
    const qint64 mainBefore = next(*desktop_), blankBefore = next(*blank);
    std::unique_ptr<TIWUserSession> s;
    std::thread([&] { s = std::make_unique<TIWUserSession>(*folders_); }).join();
    EXPECT_EQ(s->LibTitleField, "TITLE_TEXT");
    EXPECT_EQ(s->LibFldLst.value(1), "ITEM_NAME");
    // Less this check's own transaction.
    EXPECT_EQ(next(*desktop_) - mainBefore - 1, 1);
    EXPECT_EQ(next(*blank) - blankBefore - 1, 1);
    std::thread([&] { s.reset(); }).join();
}

// An attachment that reads a table while another program renames one of its columns, in a
// transaction that cannot see the new name yet, keeps the old column list for as long as it stays
// open (made so here with a snapshot). Kept attachments like that must neither give a new session
// the old names nor fail its queries: the session reads the names the database holds, and a query
// that meets an unknown column is answered on another attachment while that one is closed.
TEST_F(UserSessionTest, KeptAttachmentThatMissedARenameIsLetGo)
{
    ConnectionPool &pool = ConnectionPool::Instance();
    pool.CloseIdle();
    DbConnection prototype(QStringLiteral("db.fdb"));
    {
        TIWUserSession before(*folders_);
        ASSERT_EQ(before.LibTitleField, "TITLE_TEXT");
        before.SQLConnection1.BeforeConnect(before.SQLConnection1);
        for (auto it = before.SQLConnection1.Params().cbegin(); it != before.SQLConnection1.Params().cend(); ++it)
            prototype.SetParam(it.key(), it.value());
    }
    std::vector<ConnectionPool::Lease> kept;
    std::vector<Firebird::ITransaction *> snapshots;
    const unsigned char snapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
    for (int i = 0; i < 3; ++i) {
        kept.push_back(pool.Acquire(prototype));
        fbapi::Status st;
        snapshots.push_back(kept.back().Connection()->Attachment()->startTransaction(&st, sizeof snapshot, snapshot));
    }
    desktop_->Execute("ALTER TABLE INVENTORY ALTER COLUMN TITLE_TEXT TO ITEM_TITLE");
    for (size_t i = 0; i < kept.size(); ++i) {
        fbapi::Statement(kept[i].Connection()->Attachment(), snapshots[i], "SELECT * FROM INVENTORY");
        fbapi::Commit(snapshots[i]);
    }
    {
        // The engine's side: on such an attachment the old name still prepares, the new one not.
        Firebird::IAttachment *att = kept[0].Connection()->Attachment();
        Firebird::ITransaction *tx = fbapi::StartTransaction(att, true);
        EXPECT_NO_THROW(fbapi::Statement(att, tx, "SELECT TITLE_TEXT FROM INVENTORY"));
        EXPECT_THROW(fbapi::Statement(att, tx, "SELECT ITEM_TITLE FROM INVENTORY"), DbError);
        fbapi::Commit(tx);
    }

    // The server's pages run on threads of their own, where reads do not share the main thread's
    // transaction.
    const auto onWorker = [](const std::function<void()> &work) { std::thread(work).join(); };
    std::unique_ptr<TIWUserSession> after;
    // A session that starts on such an attachment.
    kept[0] = {};
    onWorker([&] { after = std::make_unique<TIWUserSession>(*folders_); });
    EXPECT_EQ(after->LibTitleField, "ITEM_TITLE");

    // A query on another.
    kept[1] = {};
    const int idle = pool.IdleCount();
    bool read = false;
    onWorker([&] { read = after->ExecuteQuery("SELECT * FROM INVENTORY ORDER BY " + after->LibTitleField); });
    ASSERT_TRUE(read);
    EXPECT_EQ(after->ClientDataSet1.FieldByName("ITEM_TITLE").AsString(), "Drill");
    EXPECT_EQ(pool.IdleCount(), idle); // closed, and the new one kept in its place

    // A search from the search memory whose question to the change log meets the third.
    onWorker([&] { IndexedSearch(*after, "dri"); });
    ASSERT_TRUE(SearchIndexes::Instance().WaitIdle(60000));
    kept[2] = {};
    const quint64 answered = IndexedSearchesAnswered();
    onWorker([&] { read = IndexedSearch(*after, "dri"); });
    ASSERT_TRUE(read);
    EXPECT_EQ(IndexedSearchesAnswered(), answered + 1);
    EXPECT_TRUE(after->Result.Active()); // its rows are copies: the record has none
    EXPECT_EQ(after->Result.Count(), 0);

    onWorker([&] { after.reset(); });
    pool.CloseIdle();
    desktop_->Execute("ALTER TABLE INVENTORY ALTER COLUMN ITEM_TITLE TO TITLE_TEXT");
}

// A page's shared transaction stays on its attachment for the next searches, and ends by itself
// when no search comes: nothing stays locked against another program's rename or DROP. The page
// runs on a thread of its own, as the server's requests do (the main thread shares reads of its own).
TEST_F(UserSessionTest, AnIdleAttachmentsSharedTransactionEndsWithoutAnotherSearch)
{
    const auto othersTransactions = [] {
        return desktop_->QueryValue("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION").toInt();
    };
    // How long the transaction serves is no part of what is proven: a short time here.
    const qint64 serves = ConnectionPool::SharedReadMs();
    EXPECT_EQ(serves, 250); // as the server has it
    ConnectionPool::SetSharedReadMs(20);
    const std::shared_ptr<void> servesBack(nullptr, [serves](void *) { ConnectionPool::SetSharedReadMs(serves); });
    std::promise<bool> read;
    std::promise<void> goOn;
    std::thread page([&] {
        TIWUserSession s(*folders_);
        TIWUserSession::ReadTogether together(s, s.SQLConnection1);
        read.set_value(s.ExecuteQuery("SELECT * FROM INVENTORY"));
        goOn.get_future().wait();
    });
    ASSERT_TRUE(read.get_future().get());
    EXPECT_EQ(othersTransactions(), 1);
    goOn.set_value();
    page.join();
    QElapsedTimer waited;
    waited.start();
    while (othersTransactions() > 0 && waited.elapsed() < 120000)
        QThread::msleep(5);
    EXPECT_EQ(othersTransactions(), 0);
    // The attachments stay, warm. One more may be there: the reaper takes an attachment out of the
    // pool while its transaction ends, and a query meanwhile (here the page's, after the session's
    // look-ups, on a busy machine more than the short serving time apart) opens another.
    EXPECT_GE(ConnectionPool::Instance().IdleCount(), 2);
}

TEST_F(UserSessionTest, LockMarkerKeepsTheConnectionAwayAndTellsTheUserToTryAgain)
{
    TIWUserSession s(*folders_);
    ASSERT_TRUE(s.ExecuteQuery("SELECT * FROM INVENTORY"));
    WriteSetting("backup.$$$", "stop\n");
    try {
        s.ExecuteQuery("SELECT * FROM INVENTORY");
        ADD_FAILURE() << "no WebUnavailable";
    } catch (const WebUnavailable &e) {
        EXPECT_EQ(e.Heading, "The database is being backed up");
        EXPECT_TRUE(e.Cause.contains("lock file")) << e.Cause.toStdString();
    }
    EXPECT_FALSE(s.ClientDataSet1.Active());
    EXPECT_EQ(ConnectionPool::Instance().IdleCount(), 0); // kept attachments were closed
    // A session's module cannot even start while the marker is there.
    EXPECT_THROW(TIWUserSession{*folders_}, WebUnavailable);
    QFile::remove(folders_->DbDir + "backup.$$$");
    EXPECT_TRUE(s.ExecuteQuery("SELECT * FROM INVENTORY"));
    EXPECT_EQ(s.ClientDataSet1.RecordCount(), 1);
}

TEST_F(UserSessionTest, ARewrittenConnectionFileReachesTheNextQuery)
{
    // What was read of the file is kept from the first query on; each rewrite is followed.
    const QString ini = folders_->DbDir + "db.ini";
    QFile original(ini);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray kept = original.readAll();
    original.close();
    SetConnectionFileSettleMs(0);
    // The file and the setting as they were, for the tests after this one.
    const std::shared_ptr<void> restore(nullptr, [&](void *) {
        SetConnectionFileSettleMs(2000);
        QFile f(ini);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(kept);
    });
    const QString second = folders_->DbLocation + "second.fdb";
    if (!QFileInfo::exists(second)) {
        testsupport::CreateDatabaseFromDdl(second, SchemaDdl());
        auto other = testsupport::ConnectTo(second);
        other->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Saw')");
        other->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (2, 'Plane')");
    }
    const QString first = TIniFile(ini).ReadString("db.fdb", "Database");
    ASSERT_FALSE(first.isEmpty());
    // The database each rewrite names, and how: saved as a new file renamed over the old one (as
    // the programs save settings), or written over in place (as an editor may; its length differs,
    // as the names do).
    struct Rewrite {
        QString database;
        bool inPlace;
        int rows;
    };
    const Rewrite rewrites[] = {{second, false, 2}, {first, true, 1}, {second, true, 2}, {first, false, 1}};
    TIWUserSession s(*folders_);
    ASSERT_TRUE(s.ExecuteQuery("SELECT * FROM INVENTORY"));
    ASSERT_EQ(s.ClientDataSet1.RecordCount(), 1);
    for (const Rewrite &r : rewrites) {
        if (r.inPlace) {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(kept).replace(first.toUtf8(), r.database.toUtf8()));
        } else {
            TIniFile file(ini);
            file.WriteString("db.fdb", "Database", r.database);
            ASSERT_TRUE(file.UpdateFile());
        }
        ASSERT_TRUE(s.ExecuteQuery("SELECT * FROM INVENTORY")) << r.database.toStdString();
        EXPECT_EQ(s.ClientDataSet1.RecordCount(), r.rows) << r.database.toStdString() << (r.inPlace ? " in place" : "");
    }
}

TEST_F(UserSessionTest, AttachmentRefusedForLackOfDescriptorsTellsTheUserToTryAgain)
{
    TIWUserSession s(*folders_);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int next = ::dup(0); // the lowest free descriptor: none may be opened beyond it
    ::close(next);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(next);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    QString heading, cause;
    try {
        s.ExecuteQuery("SELECT * FROM INVENTORY");
    } catch (const WebUnavailable &e) {
        heading = e.Heading;
        cause = e.Cause;
    } catch (const std::exception &e) {
        cause = e.what();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(heading, "The server is busy") << cause.toStdString();
    EXPECT_TRUE(s.ExecuteQuery("SELECT * FROM INVENTORY"));
}

TEST(ResourceShortageTest, EngineErrorsOfAServerShortOfResourcesAreToldApart)
{
    struct Case {
        long gds;
        const char *text;
        bool shortage;
    } cases[] = {
        {335544430L, "Unable to allocate memory from operating system", true}, // isc_virmemexh
        {335544744L, "Maximum user count exceeded", true},                     // isc_max_att_exceeded
        {335544344L, "I/O error during \"open\" operation for file \"/x/db.fdb\"\n-Error while trying to open file\n-Too many open files", true},
        {335544344L, "I/O error during \"open\" operation for file \"/x/db.fdb\"\n-Error while trying to open file\n-No such file or directory", false},
        {335544472L, "Your user name and password are not defined", false},
        {0, "No database is set for connection db.fdb", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsResourceShortage(DbError(QString::fromUtf8(c.text), -902, c.gds)), c.shortage) << c.text;
}

TEST_F(UserSessionTest, BadQueryIsSwallowedAndLeavesTheDatasetClosed)
{
    TIWUserSession s(*folders_);
    ASSERT_TRUE(s.ExecuteQuery("SELECT * FROM INVENTORY"));
    EXPECT_FALSE(s.ExecuteQuery("SELECT NO_SUCH FROM INVENTORY"));
    EXPECT_FALSE(s.ClientDataSet1.Active());
}

TEST_F(UserSessionTest, SearchIniReplacesTheInventoryTableOfThisSession)
{
    WriteSetting("search.ini", "[db]\ndbname=INVENTORY_NEW\n");
    TIWUserSession s(*folders_);
    EXPECT_EQ(s.InventoryTable, "INVENTORY_NEW");
    EXPECT_EQ(s.LibFieldList.value(0), "ID");
    EXPECT_EQ(s.LibTitleField, "ITEM_NAME");
    ASSERT_TRUE(s.ExecuteQuery("SELECT * FROM " + s.InventoryTable));
    EXPECT_EQ(s.ClientDataSet1.FieldByName("ITEM_NAME").AsString(), "Saw");
}

TEST_F(UserSessionTest, SearchIniNameThatIsNotAPlainExistingTableRefusesTheSession)
{
    for (const QByteArray name : {"INVENTORY; DELETE FROM BORROWERS", "NO_SUCH_TABLE", "INVENTORY ROWS 1"}) {
        WriteSetting("search.ini", "[db]\ndbname=" + name + "\n");
        EXPECT_THROW(TIWUserSession{*folders_}, DbError) << name.constData();
    }
}

TEST_F(UserSessionTest, SearchFieldFiles)
{
    WriteSetting("searchf.ini", "MODEL\r\n\r\nTITLE_TEXT\r\n");
    WriteSetting("isearch.txt", "ITEM_NAME\nMODEL\n");
    {
        TIWUserSession s(*folders_);
        EXPECT_EQ(s.DetailLst, QStringList({"MODEL", "TITLE_TEXT"}));
        EXPECT_EQ(s.ISearchFieldsLst, QStringList({"ITEM_NAME", "MODEL"}));
        EXPECT_TRUE(s.ISearchFieldsArePlain);
    }
    WriteSetting("isearch.txt", "ITEM_NAME\nMODEL) LIKE '%' OR (1\n");
    TIWUserSession s(*folders_);
    EXPECT_FALSE(s.ISearchFieldsArePlain);
}

// A page that shows what the session's data module found.
class TitlePage : public WebPage {
public:
    void HandleEvent(WebContext &, const WebForm &) override {}
    QString Render(WebContext &) override
    {
        TIWUserSession *s = ActiveUserSession();
        s->ExecuteQuery("SELECT * FROM INVENTORY");
        return "title=" + s->LibTitleField + " rows=" + QString::number(s->ClientDataSet1.RecordCount());
    }
};

TEST_F(UserSessionTest, PagesReachTheirSessionsModuleAndAMissingDatabaseGivesTheErrorPage)
{
    QDir().mkpath(folders_->AppDir + "acme/data/db"); // a customer whose database is no database
    QDir().mkpath(folders_->AppDir + "acme/db");
    QFile(folders_->AppDir + "acme/db/db.fdb").open(QIODevice::WriteOnly);
    QFile(folders_->AppDir + "acme/db/blank.fdb").open(QIODevice::WriteOnly);
    TIWServerController controller(folders_->AppDir, "quorbis", "HOST7");
    TIWServerController::RegisterMainForm([](WebSession &) { return std::make_unique<TitlePage>(); });
    const int port = controller.App().Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    Browser plain(port);
    const Reply ok = plain.Get("/");
    EXPECT_EQ(ok.body, "title=TITLE_TEXT rows=1");
    Browser acme(port);
    const Reply failed = acme.Get("/?user=acme");
    EXPECT_EQ(failed.status, 500);
    EXPECT_TRUE(failed.body.contains("/$/start"));
    EXPECT_FALSE(failed.body.contains("quibernot"));
    controller.App().Stop();
    TIWServerController::RegisterMainForm({});
}

// With the DDL notice in both databases, what a new session reads of them (columns, barcode option)
// is read once and taken by the sessions after it, until DDL on either is heard: the next session
// reads them again and knows the new names.
TEST(UserSessionLookupsTest, ReadOnceADatabaseAndAgainAfterDdl)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolderWithDdlNotice(app));
    auto desktop = testsupport::ConnectTo(app + "db/db.fdb");
    desktop->Execute("DELETE FROM OPTIONS");
    desktop->Execute("INSERT INTO OPTIONS (BC_FIELD_BOR) VALUES ('CARD_NO')");
    const Folders folders = PreparedFolders(app);
    const std::shared_ptr<void> letGo(nullptr, [](void *) { ConnectionPool::Instance().CloseIdle(); });

    LookupCache &cache = LookupCache::Instance();
    const auto newSession = [&] {
        std::unique_ptr<TIWUserSession> s;
        std::thread([&] { s = std::make_unique<TIWUserSession>(folders); }).join();
        return s;
    };
    const int listening = cache.Listening();
    auto first = newSession(); // starts listening to both databases
    EXPECT_EQ(first->PatronBarcodeField, "CARD_NO");
    for (int i = 0; i < 30000 && cache.Listening() < listening + 2; ++i)
        QThread::msleep(1);
    ASSERT_EQ(cache.Listening(), listening + 2);
    newSession(); // read after the engine answered: kept
    const quint64 hits = cache.Hits();
    auto kept = newSession();
    EXPECT_EQ(cache.Hits(), hits + 1);
    EXPECT_EQ(kept->LibTitleField, "ITEM_NAME");
    EXPECT_EQ(kept->PatronBarcodeField, "CARD_NO");
    EXPECT_EQ(kept->LibFieldList, first->LibFieldList);

    const quint64 heard = cache.DdlHeard();
    desktop->Execute("ALTER TABLE INVENTORY ALTER COLUMN ITEM_NAME TO ITEM_TITLE");
    for (int i = 0; i < 30000 && cache.DdlHeard() == heard; ++i)
        QThread::msleep(1);
    ASSERT_GT(cache.DdlHeard(), heard);
    auto after = newSession();
    EXPECT_EQ(cache.Hits(), hits + 1);
    EXPECT_EQ(after->LibTitleField, "ITEM_TITLE");
    std::thread([&] {
        first.reset();
        kept.reset();
        after.reset();
    }).join();
}

// Phones arriving together each make a session: one reads the look-ups, the others wait for it
// and take what it kept, rather than each reading them on an attachment of its own.
TEST(UserSessionLookupsTest, SessionsMadeTogetherReadTheLookUpsOnce)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolderWithDdlNotice(app));
    const Folders folders = PreparedFolders(app);
    const std::shared_ptr<void> letGo(nullptr, [](void *) {
        LookupCache::SetReadHook({});
        ConnectionPool::Instance().CloseIdle();
    });
    LookupCache &cache = LookupCache::Instance();
    const int listening = cache.Listening();
    std::unique_ptr<TIWUserSession> first;
    std::thread([&] { first = std::make_unique<TIWUserSession>(folders); }).join(); // starts listening
    for (int i = 0; i < 30000 && cache.Listening() < listening + 2; ++i)
        QThread::msleep(1);
    ASSERT_EQ(cache.Listening(), listening + 2);

    // The first to read holds its reading until the others are waiting for it.
    constexpr int kSessions = 6;
    std::atomic<int> readers{0};
    LookupCache::SetReadHook([&] {
        if (readers++ > 0)
            return;
        for (int i = 0; i < 30000 && cache.Waiting() < kSessions - 1; ++i)
            QThread::msleep(1);
    });
    const quint64 hits = cache.Hits();
    std::vector<std::unique_ptr<TIWUserSession>> sessions(kSessions);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessions; ++i)
        threads.emplace_back([&, i] { sessions[size_t(i)] = std::make_unique<TIWUserSession>(folders); });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(readers.load(), 1);
    EXPECT_EQ(cache.Hits(), hits + kSessions - 1);
    for (const auto &s : sessions)
        EXPECT_EQ(s->LibFieldList, first->LibFieldList);
    std::thread([&] {
        first.reset();
        sessions.clear();
    }).join();
}

} // namespace

// A page's statement of "*" kept prepared on the pooled attachment (the detail page's) reads the
// rows as they are at each open, and after DDL heard of it is prepared again: a column added since
// is among the columns of the next open.
TEST(UserSessionLookupsTest, AKeptStatementOfStarReadsTheRowsAsTheyAreAndIsPreparedAgainAfterDdl)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolderWithDdlNotice(app));
    auto desktop = testsupport::ConnectTo(app + "db/db.fdb");
    desktop->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Drill')");
    const Folders folders = PreparedFolders(app);
    const std::shared_ptr<void> letGo(nullptr, [](void *) { ConnectionPool::Instance().CloseIdle(); });
    LookupCache &cache = LookupCache::Instance();
    const QString sql = "SELECT * FROM INVENTORY WHERE IDNO = ?";

    std::thread([&] {
        TIWUserSession s(folders); // listens for both databases' DDL notices
        // Until the engine has answered the listen, DDL would go unheard: nothing is kept. (The
        // connection's parameters come from its connection file, read before each use.)
        s.SQLConnection1.BeforeConnect(s.SQLConnection1);
        for (int i = 0; i < 30000 && !cache.StillGood(s.SQLConnection1, LookupCache::NowNs()); ++i)
            QThread::msleep(1);
        ASSERT_TRUE(cache.StillGood(s.SQLConnection1, LookupCache::NowNs()));
        ClientDataSet ds;
        const auto title = [&] {
            s.OpenKeptDataSet(ds, s.SQLConnection1, sql, {1});
            return ds.IsEmpty() ? QString() : ds.FieldByName("ITEM_NAME").AsString();
        };
        EXPECT_EQ(title(), "Drill"); // prepared after the engine answered: kept
        desktop->Execute("UPDATE INVENTORY SET ITEM_NAME = 'Drill, renamed' WHERE IDNO = 1");
        EXPECT_EQ(title(), "Drill, renamed");
        EXPECT_EQ(ds.FieldIndex("FRESH_NOTE"), -1);

        const quint64 heard = cache.DdlHeard();
        desktop->Execute("ALTER TABLE INVENTORY ADD FRESH_NOTE VARCHAR(20)");
        desktop->Execute("UPDATE INVENTORY SET FRESH_NOTE = 'fresh' WHERE IDNO = 1");
        for (int i = 0; i < 30000 && cache.DdlHeard() == heard; ++i)
            QThread::msleep(1);
        ASSERT_GT(cache.DdlHeard(), heard);
        EXPECT_EQ(title(), "Drill, renamed");
        ASSERT_GE(ds.FieldIndex("FRESH_NOTE"), 0);
        EXPECT_EQ(ds.FieldByName("FRESH_NOTE").AsString(), "fresh");
        ds.Close();
    }).join();
}

// A statement kept on an idle pooled attachment holds the tables it names against a DROP: when the
// DROP's notice is heard, the pool lets go of it before the DROP commits (which waits meanwhile).
// The desktop program drops the table on its main thread, as it makes all its DDL: there its own
// statements kept on its attachment go first (on another thread they would stay, and its DROP
// would find the table in use by its own attachment at once).
TEST(UserSessionLookupsTest, AStatementKeptOnAnIdleAttachmentLetsADropCommit)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolderWithDdlNotice(app));
    auto desktop = testsupport::ConnectTo(app + "db/db.fdb");
    desktop->Execute("CREATE TABLE SHORT_LIVED (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    desktop->Execute("INSERT INTO SHORT_LIVED (ID, NAME) VALUES (1, 'first')");
    const Folders folders = PreparedFolders(app);
    const std::shared_ptr<void> letGo(nullptr, [](void *) { ConnectionPool::Instance().CloseIdle(); });
    LookupCache &cache = LookupCache::Instance();
    std::thread([&] {
        TIWUserSession s(folders);
        // Until the engine has answered the listen, DDL would go unheard: nothing is kept. (The
        // connection's parameters come from its connection file, read before each use.)
        s.SQLConnection1.BeforeConnect(s.SQLConnection1);
        for (int i = 0; i < 30000 && !cache.StillGood(s.SQLConnection1, LookupCache::NowNs()); ++i)
            QThread::msleep(1);
        ASSERT_TRUE(cache.StillGood(s.SQLConnection1, LookupCache::NowNs()));
        ClientDataSet ds;
        s.OpenKeptDataSet(ds, s.SQLConnection1, "SELECT * FROM SHORT_LIVED WHERE ID = ?", {1});
        EXPECT_EQ(ds.RecordCount(), 1);
        ds.Close();
    }).join();
    ASSERT_GE(ConnectionPool::Instance().IdleCount(), 1); // the statement's attachment, idle

    // Bounded: should the statement stay, the DROP waits for it until the pool lets go of all.
    QString error;
    const bool atOnce = EndsWithoutThePoolLettingGo(
        [&] {
            try {
                desktop->Execute("DROP TABLE SHORT_LIVED");
            } catch (const DbError &e) {
                error = e.Message();
            }
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(atOnce) << "the DROP waited for the statement kept on the idle attachment";
    EXPECT_EQ(error.toStdString(), ""); // the engine's text, readable should it fail
    EXPECT_EQ(desktop->QueryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SHORT_LIVED'").toInt(), 0);
}

// The detail page's statement runs in a read transaction kept with the attachment: opening it
// again starts and ends no transaction even once the searches' shared one has served its time,
// and each open still sees what another program committed meanwhile, a change and a delete (a
// snapshot kept as long would show the row as it was).
TEST(UserSessionLookupsTest, AKeptStatementRunsInTheAttachmentsHeldReadsAndSeesEachCommit)
{
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    MakeProgramFolderWithDdlNotice(app);
    auto desktop = testsupport::ConnectTo(app + "db/db.fdb");
    desktop->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Drill')");
    const Folders folders = PreparedFolders(app);
    const std::shared_ptr<void> letGo(nullptr, [](void *) { ConnectionPool::Instance().CloseIdle(); });
    const qint64 serves = ConnectionPool::SharedReadMs();
    ConnectionPool::SetSharedReadMs(0); // a shared read transaction would begin at every open
    const std::shared_ptr<void> servesBack(nullptr, [serves](void *) { ConnectionPool::SetSharedReadMs(serves); });
    LookupCache &cache = LookupCache::Instance();
    const int listening = cache.Listening();

    std::thread([&] {
        TIWUserSession s(folders);
        for (int i = 0; i < 30000 && cache.Listening() < listening + 2; ++i)
            QThread::msleep(1);
        ASSERT_EQ(cache.Listening(), listening + 2);
        ClientDataSet ds;
        dbprobe::Counts spent;
        const auto title = [&] {
            const dbprobe::Counts before = dbprobe::ThisThread();
            s.OpenKeptDataSet(ds, s.SQLConnection1, "SELECT * FROM INVENTORY WHERE IDNO = ?", {1});
            spent = dbprobe::ThisThread() - before;
            return ds.IsEmpty() ? QString("(gone)") : ds.FieldByName("ITEM_NAME").AsString();
        };
        EXPECT_EQ(title(), "Drill");
        struct Step {
            const char *change;
            const char *shown;
        } steps[] = {
            {nullptr, "Drill"},
            {"UPDATE INVENTORY SET ITEM_NAME = 'Drill, renamed' WHERE IDNO = 1", "Drill, renamed"},
            {"DELETE FROM INVENTORY WHERE IDNO = 1", "(gone)"},
        };
        for (const Step &step : steps) {
            if (step.change)
                desktop->Execute(step.change);
            EXPECT_EQ(title(), step.shown) << (step.change ? step.change : "unchanged");
            EXPECT_EQ(spent.transactions, 0u) << step.shown;
            EXPECT_EQ(spent.ends, 0u) << step.shown;
            EXPECT_EQ(spent.prepares, 0u) << step.shown;
            EXPECT_EQ(spent.runs, 1u) << step.shown;
        }
        ds.Close();
    }).join();
}
