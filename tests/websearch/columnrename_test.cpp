// What the desktop program does to the database's structure while phones use the web search
// server: a column renamed by its "Change Field Names" (the tables' statements in one transaction,
// then the settings files) under a session opened before it, and back; and the README's removal
// of the change log beside a server that has just searched.
#include <QRegularExpression>
#include <thread>
#include <gtest/gtest.h>

#include "core/datamodule/searchlog.h"
#include "core/db/clientdataset.h"
#include "core/db/dberror.h"
#include "core/db/ddlnotice.h"
#include "core/db/transaction.h"
#include "http_client.h"
#include "pages_fixture.h"
#include "reports/model/fieldrename.h"
#include "support/embedded_db.h"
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

    // As "Change Field Names" renames a column of INVENTORY: the table and its twins in one
    // transaction, then the settings files.
    void Rename(const QString &from, const QString &to)
    {
        {
            TransactionScope tx(*desktop_);
            for (const char *table : {"INVENTORY", "INVENTORY_NEW", "INVENTORY_LOST"})
                desktop_->Execute(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TO %3").arg(table, from, to));
            tx.Commit();
        }
        TSettingsRewrite files(install_->SettingsFolder(), {{from, to}}, QStringLiteral("INVENTORY"));
        ASSERT_TRUE(files.Stage()) << files.Error().toStdString();
        ASSERT_TRUE(files.Commit().isEmpty());
    }

    // The titles the search's SQL gives now, on an attachment made after the rename.
    QStringList SqlTitles(const QString &title, const QString &term)
    {
        PageQueryNames names;
        names.titleField = title;
        const QStringList fields = GetParam().webSettings ? QStringList{title, "MODEL"} : QStringList{};
        const BoundQuery q = SearchQuery(names, fields, term);
        auto db = testsupport::ConnectTo(install_->ProgramFolder() + "db/db.fdb");
        ClientDataSet ds;
        ds.SetConnection(db.get());
        ds.Open(q.sql, q.params);
        QStringList titles;
        for (int r = 0; r < ds.RecordCount(); ++r)
            titles << HtmlEscape(ds.TextAt(r, ds.FieldIndex(title)));
        return titles;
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
    const auto serversLogStatements = [&] {
        return desktop
            ->QueryValue("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                         "AND MON$SQL_TEXT CONTAINING ?",
                         {QString::fromLatin1(searchlog::Table)})
            .toInt();
    };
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
    ASSERT_GT(serversLogStatements(), 0) << "no statement of the server's on the log to let go of";

    QString error;
    const bool atOnce = EndsWithoutThePoolLettingGo(
        [&] {
            try {
                for (const QString &drop : {QStringLiteral("DROP TRIGGER %1").arg(searchlog::Trigger),
                                            QStringLiteral("DROP TRIGGER %1").arg(searchlog::CopiesTrigger),
                                            QStringLiteral("DROP TABLE %1").arg(searchlog::Table),
                                            QStringLiteral("DROP TABLE %1").arg(searchlog::Marks)})
                    desktop->Execute(drop);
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

} // namespace
