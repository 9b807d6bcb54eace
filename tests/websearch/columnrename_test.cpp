// What the desktop program does to the database's structure while phones use the web search
// server: a column renamed by its "Change Field Names" (the tables' statements in one transaction,
// then the settings files) under a session opened before it, and back; and the README's removal
// of the change log beside a server that has just searched. Both in this process's server and
// in a real `quorbis` beside the test, embedded and through a Firebird server.
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QThread>
#include <future>
#include <thread>
#include <gtest/gtest.h>

#include "core/datamodule/searchlog.h"
#include "core/db/clientdataset.h"
#include "core/db/dberror.h"
#include "core/db/ddlnotice.h"
#include "core/db/transaction.h"
#include "http_client.h"
#include "pages_fixture.h"
#include "quorbis_process.h"
#include "reports/model/fieldrename.h"
#include "support/embedded_db.h"
#include "support/firebird_server.h"
#include "support/temp_dir.h"
#include "websearch/connectionpool.h"
#include "websearch/html.h"
#include "websearch/lookupcache.h"
#include "websearch/pagequeries.h"
#include "websearch/searchindex.h"

using namespace websearchtest;

namespace {

// The main database as the desktop program's upgrade leaves it, with the notice of DDL that the
// server listens for.
const PagesInstallation::MoreRows kDdlNotice{QStringLiteral("ddl notice"),
                                             [](DbConnection &db) { UpgradeDdlNotice(db); }};

// As "Change Field Names" renames a column of INVENTORY: the table and its twins in one
// transaction, then the settings files.
void RenameAsTheDesktopDoes(DbConnection &desktop, const QString &settingsFolder, const QString &from, const QString &to)
{
    {
        TransactionScope tx(desktop);
        for (const char *table : {"INVENTORY", "INVENTORY_NEW", "INVENTORY_LOST"})
            desktop.Execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TO %3").arg(table, from, to));
        tx.Commit();
    }
    TSettingsRewrite files(settingsFolder, {{from, to}}, QStringLiteral("INVENTORY"));
    ASSERT_TRUE(files.Stage()) << files.Error().toStdString();
    ASSERT_TRUE(files.Commit().isEmpty());
}

// The titles the search's SQL gives now (the columns of "isearch.txt" given), on an attachment
// made for the question.
QStringList TitlesOfTheSearchSql(std::unique_ptr<DbConnection> db, const QString &title, const QStringList &fields, const QString &term)
{
    PageQueryNames names;
    names.titleField = title;
    const BoundQuery q = SearchQuery(names, fields, term);
    ClientDataSet ds;
    ds.SetConnection(db.get());
    ds.Open(q.sql, q.params);
    QStringList titles;
    for (int r = 0; r < ds.RecordCount(); ++r)
        titles << HtmlEscape(ds.TextAt(r, ds.FieldIndex(title)));
    return titles;
}

// The statements another attachment than desktop's has prepared on the change log.
int OthersLogStatements(DbConnection &desktop)
{
    return desktop
        .QueryValue("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                    "AND MON$SQL_TEXT CONTAINING ?",
                    {QString::fromLatin1(searchlog::Table)})
        .toInt();
}

// The README's removal of the change log, each statement committed by itself as isql does DDL.
void DropTheLog(DbConnection &isql)
{
    for (const QString &drop : {QStringLiteral("DROP TRIGGER %1").arg(searchlog::Trigger),
                                QStringLiteral("DROP TRIGGER %1").arg(searchlog::CopiesTrigger),
                                QStringLiteral("DROP TABLE %1").arg(searchlog::Table),
                                QStringLiteral("DROP TABLE %1").arg(searchlog::Marks)})
        isql.Execute(drop);
}

struct RenameCase {
    const char *name;
    bool ddlNotice;   // the server hears the rename (else it meets the old name in a statement)
    bool webSettings; // "searchf.ini" and "isearch.txt" name the column (else the defaults)
};

class ColumnRenameTest : public ::testing::TestWithParam<RenameCase> {
protected:
    void SetUp() override
    {
        install_ = std::make_unique<PagesInstallation>(
            QuorbisOptions{}, GetParam().ddlNotice ? kDdlNotice : PagesInstallation::MoreRows{});
        if (GetParam().webSettings) {
            install_->WriteSetting("searchf.ini", "ITEM_NAME\nMODEL\n");
            install_->WriteSetting("isearch.txt", "ITEM_NAME\nMODEL\n");
        }
        desktop_ = testsupport::ConnectTo(install_->ProgramFolder() + "db/db.fdb");
    }
    void TearDown() override
    {
        desktop_.reset();
        install_.reset();
    }

    void Rename(const QString &from, const QString &to)
    {
        RenameAsTheDesktopDoes(*desktop_, install_->SettingsFolder(), from, to);
    }

    // The titles the search's SQL gives now, on an attachment made after the rename.
    QStringList SqlTitles(const QString &title, const QString &term)
    {
        return TitlesOfTheSearchSql(testsupport::ConnectTo(install_->ProgramFolder() + "db/db.fdb"), title,
                                    GetParam().webSettings ? QStringList{title, "MODEL"} : QStringList{}, term);
    }

    // The session's searches give the SQL's titles, and the first hit's detail page shows the
    // title under the column's name of now; the borrower page lists the loans by that name.
    void ExpectCurrent(Tab &tab, const QString &title, const QString &step)
    {
        for (const char *term : {"saw", "crate 10", "o'neil", "zz-none"}) {
            tab.Search(QString::fromUtf8(term));
            ASSERT_EQ(tab.Page().status, 200) << step.toStdString() << ": " << term;
            const QStringList expected = SqlTitles(title, QString::fromUtf8(term));
            EXPECT_EQ(tab.Titles(), expected) << step.toStdString() << ": " << term;
            if (expected.isEmpty())
                continue;
            tab.ClickTitle(0);
            EXPECT_EQ(tab.Page().status, 200) << step.toStdString() << ": " << term;
            EXPECT_TRUE(tab.Html().contains(">" + title + "<")) << step.toStdString() << ": " << term;
            EXPECT_TRUE(tab.Html().contains(">" + expected.first() + "<")) << step.toStdString() << ": " << term;
            tab.Post({{"IWButton1", "Return"}});
        }
        tab.Post({{"IWEdit1", ""}, {"IWButton2", "Borrower Info"}});
        tab.Post({{"IWEdit6", PagesInstallation::BorrowerBarcode}, {"IWButton2", "Outstanding/Overdue"}});
        EXPECT_EQ(tab.Page().status, 200) << step.toStdString();
        EXPECT_TRUE(tab.Html().contains("<th style=\"width:80px\">" + title + "</th>")) << step.toStdString();
        EXPECT_TRUE(tab.Html().contains("O&#39;Neil torque wrench")) << step.toStdString();
        tab.Post({{"IWButton1", "Back"}});
    }

    std::unique_ptr<PagesInstallation> install_;
    std::unique_ptr<DbConnection> desktop_;
};

// A session opened before the title column is renamed searches and opens details after it, also
// once another program has written (the search memory then asks the change log), and after the
// rename back.
TEST_P(ColumnRenameTest, ASessionOpenedBeforeARenameSearchesAndShowsDetailsAfterItAndAfterTheRenameBack)
{
    Tab tab(install_->Port());
    ExpectCurrent(tab, "ITEM_NAME", "before");
    ASSERT_TRUE(SearchIndexes::Instance().WaitIdle(120000));
    ExpectCurrent(tab, "ITEM_NAME", "before, from memory");

    // Another program writes before the session's next request: its search memory asks the
    // change log and reads the changed record by the title column's name.
    Rename("ITEM_NAME", "TOOL_TITLE");
    desktop_->Execute("INSERT INTO INVENTORY (IDNO, TOOL_TITLE, MODEL) VALUES (9001, 'Quad saw', 'QS-9')");
    desktop_->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (9001, 9001, 'Q9')");
    ExpectCurrent(tab, "TOOL_TITLE", "renamed, then written");
    ASSERT_TRUE(SearchIndexes::Instance().WaitIdle(120000));
    ExpectCurrent(tab, "TOOL_TITLE", "renamed, from memory");

    Rename("TOOL_TITLE", "ITEM_NAME");
    ExpectCurrent(tab, "ITEM_NAME", "renamed back");
    desktop_->Execute("UPDATE INVENTORY SET ITEM_NAME = 'Quad saw, sharpened' WHERE IDNO = 9001");
    ExpectCurrent(tab, "ITEM_NAME", "renamed back, then written");
    // A new session too.
    Tab fresh(install_->Port());
    ExpectCurrent(fresh, "ITEM_NAME", "renamed back, a new session");
}

INSTANTIATE_TEST_SUITE_P(Databases, ColumnRenameTest,
                         ::testing::Values(RenameCase{"HeardWithWebSettings", true, true},
                                           RenameCase{"UnheardWithDefaults", false, false}),
                         [](const ::testing::TestParamInfo<RenameCase> &info) { return std::string(info.param.name); });

// The README's removal of the change log (each statement committed by itself, as isql does DDL)
// beside a server that has just searched from its memory: the server's statements on the log, kept
// on its idle attachment, go when the DROPs are heard, and the DROPs commit without waiting for the
// pool to close the attachment (after PoolIdleSeconds without use; the bound below is shorter).
TEST(ChangeLogRemovalTest, TheReadmesDropBesideAServerThatHasJustSearchedCommitsAtOnce)
{
    PagesInstallation install({}, kDdlNotice);
    auto desktop = testsupport::ConnectTo(install.ProgramFolder() + "db/db.fdb");
    {
        Tab tab(install.Port());
        tab.Search("saw");
        ASSERT_TRUE(SearchIndexes::Instance().WaitIdle(120000));
        // Statements are kept only once the server hears the database's DDL.
        for (int i = 0; i < 30000 && LookupCache::Instance().Listening() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(LookupCache::Instance().Listening(), 0);
        tab.Search("saw");
        desktop->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (9002, 'Band saw')");
        desktop->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (9002, 9002, 'BS2')");
        tab.Search("saw"); // the log has entries the memory has not taken in: they are read
        ASSERT_EQ(tab.Titles().value(0), "Band saw");
    }
    ASSERT_GT(OthersLogStatements(*desktop), 0) << "no statement of the server's on the log to let go of";

    QString error;
    const bool atOnce = EndsWithoutThePoolLettingGo(
        [&] {
            try {
                DropTheLog(*desktop);
            } catch (const DbError &e) {
                error = e.Message();
            }
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(atOnce) << "the DROP waited for the statements kept on the idle attachment";
    EXPECT_EQ(error.toStdString(), "");
    EXPECT_EQ(desktop
                  ->QueryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?",
                               {QString::fromLatin1(searchlog::Table)})
                  .toInt(),
              0);

    // The server answers through SQL from then on.
    Tab tab(install.Port());
    tab.Search("saw");
    EXPECT_EQ(tab.Page().status, 200);
    EXPECT_EQ(tab.Titles().size(), 4);
}

// Where a real `quorbis` finds its databases.
struct Where {
    const char *name;
    bool throughServer; // the test's own Firebird server serves them (else the embedded engine)
};

void PrintTo(const Where &where, std::ostream *os) { *os << where.name; }

// A real `quorbis` on a program folder as the desktop program leaves it (the change log and the
// notice of DDL made by its upgrade), and the desktop program's writes and DDL on an attachment of
// the test's own.
class QuorbisBesideTheDesktopTest : public testsupport::TempDirTest, public ::testing::WithParamInterface<Where> {
protected:
    void SetUp() override
    {
        if (GetParam().throughServer) {
            server_ = std::make_unique<testsupport::PrivateFirebirdServer>();
            ASSERT_TRUE(server_->Valid()) << server_->Error().toStdString();
            location_ = MakeServerProgramFolder(Path(), *server_);
        } else {
            MakeProgramFolder(Path());
            // quorbis keeps the file's locks in one lock table with this process.
            ASSERT_TRUE(testsupport::ShareTestLockFolder(Path() + "db/"));
            location_ = Path() + "db/db.fdb";
        }
        desktop_ = Attach();
        {
            TransactionScope tx(*desktop_);
            for (int i = 1; i <= 40; ++i) {
                desktop_->Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODEL) VALUES (?, ?, ?)",
                                  {i, QStringLiteral("%1 %2").arg(i % 2 ? "Saw" : "Drill").arg(i, 3, 10, QLatin1Char('0')),
                                   QStringLiteral("M-%1").arg(i)});
                desktop_->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)", {i, i, QStringLiteral("C%1").arg(i)});
            }
            tx.Commit();
        }
        searchlog::UpgradeSearchLog(*desktop_);
        UpgradeDdlNotice(*desktop_);
        WriteFile("data/db/searchf.ini", "ITEM_NAME\nMODEL\n");
        WriteFile("data/db/isearch.txt", "ITEM_NAME\nMODEL\n");
        quorbis_ = std::make_unique<QuorbisProcess>(Path());
        ASSERT_TRUE(quorbis_->Answers(30)) << quorbis_->Log().toStdString();
    }
    void TearDown() override
    {
        quorbis_.reset();
        desktop_.reset();
        server_.reset();
    }

    std::unique_ptr<DbConnection> Attach()
    {
        auto c = std::make_unique<DbConnection>("db.fdb");
        testsupport::PointAt(*c, location_);
        return c;
    }

    void Rename(const QString &from, const QString &to)
    {
        RenameAsTheDesktopDoes(*desktop_, Path() + "data/db/", from, to);
        title_ = to;
    }

    // A new record with a copy, written by the desktop program.
    void Write(int key, const QString &title)
    {
        desktop_->Execute(QStringLiteral("INSERT INTO INVENTORY (IDNO, %1, MODEL) VALUES (?, ?, 'W')").arg(title_), {key, title});
        desktop_->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)", {key, key, QStringLiteral("W%1").arg(key)});
    }

    QStringList SqlTitles(const QString &term) { return TitlesOfTheSearchSql(Attach(), title_, {title_, "MODEL"}, term); }

    // The session's searches give the SQL's titles, and the first hit's detail page shows its
    // title under the column's name of now.
    void ExpectCurrent(Tab &tab, const std::string &step)
    {
        for (const char *term : {"saw", "drill 01", "m-3"}) {
            SCOPED_TRACE(step + ": " + term);
            tab.Search(QString::fromUtf8(term));
            ASSERT_EQ(tab.Page().status, 200);
            const QStringList expected = SqlTitles(QString::fromUtf8(term));
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_EQ(tab.Titles().join(" | ").toStdString(), expected.join(" | ").toStdString());
            tab.ClickTitle(0);
            ASSERT_EQ(tab.Page().status, 200) << tab.Html().toStdString();
            EXPECT_TRUE(tab.Html().contains(">" + title_ + "<"));
            EXPECT_TRUE(tab.Html().contains(">" + expected.first() + "<"));
            tab.Post({{"IWButton1", "Return"}});
        }
    }

    std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
    QString location_;
    QString title_ = QStringLiteral("ITEM_NAME");
    std::unique_ptr<DbConnection> desktop_;
    std::unique_ptr<QuorbisProcess> quorbis_;
};

// The rename as users met it: a phone's session open since before it, and the desktop program
// writing after it; also "searchf.ini" and "isearch.txt" name the renamed column.
TEST_P(QuorbisBesideTheDesktopTest, ASessionOpenedBeforeARenameSearchesAndShowsDetailsAfterItAndAfterTheRenameBack)
{
    Tab tab(quorbis_->Port());
    ExpectCurrent(tab, "before");
    Rename("ITEM_NAME", "TOOL_TITLE");
    ExpectCurrent(tab, "renamed");
    for (int i = 0; i < 3; ++i) {
        Write(1000 + i, QStringLiteral("Saw new %1").arg(i));
        ExpectCurrent(tab, "renamed, written " + std::to_string(i));
    }
    Rename("TOOL_TITLE", "ITEM_NAME");
    ExpectCurrent(tab, "renamed back");
    for (int i = 0; i < 3; ++i) {
        Write(2000 + i, QStringLiteral("Saw back %1").arg(i));
        ExpectCurrent(tab, "renamed back, written " + std::to_string(i));
    }
    Tab fresh(quorbis_->Port());
    ExpectCurrent(fresh, "a new session");
    EXPECT_EQ(quorbis_->LogMatches("Column unknown"), 0) << quorbis_->Log().toStdString();
}

// The README's removal of the change log (each statement committed by itself, as isql does DDL)
// beside a quorbis whose search has just asked the log and that is idle since: its statements on
// the log, kept on its idle attachment, go when the first DROP is heard, and the DROPs do not wait for the pool to
// close the attachment (after PoolIdleSeconds without use; the bound is shorter).
TEST_P(QuorbisBesideTheDesktopTest, TheReadmesDropOfTheLogBesideAServerThatHasJustSearchedCommitsAtOnce)
{
    Tab tab(quorbis_->Port());
    // The server keeps its statements on the log once it hears the database's DDL (on a busy
    // machine the engine's first answer to its listen may take seconds): a search after each write
    // asks the log, until a statement of the server's stays on it once the server is idle, its
    // read transactions ended (a statement it no longer keeps may reach the Firebird server's
    // side only with the attachment's next call, its end).
    const auto othersTransactions = [this] {
        return desktop_
            ->QueryValue("SELECT COUNT(*) FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = "
                         "t.MON$ATTACHMENT_ID WHERE a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND a.MON$SYSTEM_FLAG = 0")
            .toInt();
    };
    int key = 3000;
    for (QDeadlineTimer bound(60000); !bound.hasExpired();) {
        ++key;
        Write(key, QStringLiteral("Saw %1").arg(key));
        ASSERT_EQ(tab.Search("saw").status, 200);
        while (!bound.hasExpired() && othersTransactions() > 0)
            QThread::msleep(20);
        if (OthersLogStatements(*desktop_) > 0)
            break;
    }
    ASSERT_EQ(othersTransactions(), 0);
    ASSERT_GT(OthersLogStatements(*desktop_), 0) << "no statement of the server's on the log to let go of";
    ASSERT_EQ(tab.Titles(), SqlTitles("saw"));

    // The DROPs run as isql runs them, on an attachment of their own; the desktop's statements
    // (its writes fire the log's triggers) go first.
    desktop_.reset();
    auto dropped = std::async(std::launch::async, [this] { DropTheLog(*Attach()); });
    const bool atOnce = dropped.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!atOnce)
        quorbis_.reset(); // its attachments go, and the DROPs with them
    EXPECT_TRUE(atOnce) << "the DROPs waited for the statements the server kept";
    EXPECT_NO_THROW(dropped.get());
    ASSERT_TRUE(quorbis_);
    desktop_ = Attach();
    EXPECT_EQ(desktop_
                  ->QueryValue("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?",
                               {QString::fromLatin1(searchlog::Table)})
                  .toInt(),
              0);

    // The server answers through SQL from then on.
    Write(++key, "Saw after the log");
    ASSERT_EQ(tab.Search("saw").status, 200);
    EXPECT_EQ(tab.Titles(), SqlTitles("saw"));
}

INSTANTIATE_TEST_SUITE_P(Where, QuorbisBesideTheDesktopTest,
                         ::testing::Values(Where{"Embedded", false}, Where{"ThroughAServer", true}),
                         [](const ::testing::TestParamInfo<Where> &info) { return std::string(info.param.name); });

} // namespace
