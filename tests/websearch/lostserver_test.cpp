// The web search through a Firebird server that goes away in the middle of a phone's session: a
// real `quorbis` on the test's own server, killed or ended between two searches. A search that
// could not be made says so on the page with a 503, never an empty list that passes for "nothing
// found", and "Try again" searches again once the server is back.
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/transaction.h"
#include "headless_chromium.h"
#include "http_client.h"
#include "pages_fixture.h"
#include "quorbis_process.h"
#include "support/firebird_server.h"
#include "support/temp_dir.h"

using namespace websearchtest;

namespace {

// Every title holds "Drill", so a search for "drill" has to list all of them. The number also
// stays below the 100 rows to which the search query is limited.
constexpr int kDrills = 30;
const QString kHeading = QStringLiteral("The database cannot be reached");
const QString kText = QStringLiteral("The search could not be made just now. Please, try again shortly.");

// Gives each test its own Firebird server, a database filled with the drills and a quorbis process
// working on them. The rows are committed and the connection closed before quorbis starts, so it
// finds the complete stock from its first request on.
class LostServerTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<testsupport::PrivateFirebirdServer>();
        ASSERT_TRUE(server_->Valid()) << server_->Error().toStdString();
        DbConnection db("db.fdb");
        testsupport::PointAt(db, MakeServerProgramFolder(Path(), *server_));
        TransactionScope tx(db);
        for (int i = 1; i <= kDrills; ++i) {
            // The number is padded to two digits, so 1 becomes "Drill 01". A search for "drill 1"
            // therefore finds only Drill 10 to Drill 19.
            db.Execute("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (?, ?)",
                       {i, QStringLiteral("Drill %1").arg(i, 2, 10, QLatin1Char('0'))});
            db.Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (?, ?, ?)", {i, i, QStringLiteral("C%1").arg(i)});
        }
        tx.Commit();
        db.Close();
        quorbis_ = std::make_unique<QuorbisProcess>(Path());
        ASSERT_TRUE(quorbis_->Answers(30)) << quorbis_->Log().toStdString();
    }

    // Members are destroyed in reverse order, so quorbis_ goes before the database server it is
    // connected to.
    std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
    std::unique_ptr<QuorbisProcess> quorbis_;
};

// Runs the same round for each kind of loss: search, take the server away, search again, start the
// server, reload. The quorbis process stays the same throughout, so the second round also shows
// that it recovered from the first.
TEST_F(LostServerTest, ASearchThroughAServerThatWentAwaySaysSoAndTryAgainSearchesOnceItIsBack)
{
    struct Loss {
        const char *how;
        // A pointer to the member function that takes the server away, which lets one loop body
        // serve both cases.
        bool (testsupport::PrivateFirebirdServer::*end)();
    };
    for (const Loss &loss : {Loss{"killed", &testsupport::PrivateFirebirdServer::Kill},
                             Loss{"ended", &testsupport::PrivateFirebirdServer::Stop}}) {
        SCOPED_TRACE(loss.how);
        // A new Tab has no cookie yet, so each round begins in a web session of its own.
        Tab tab(quorbis_->Port());
        ASSERT_EQ(tab.Search("drill").status, 200);
        const QStringList titles = tab.Titles();
        ASSERT_EQ(titles.size(), kDrills);

        ASSERT_TRUE((server_.get()->*loss.end)()) << server_->Error().toStdString();
        // Search returns a reference to the tab's current page, which the next request overwrites;
        // the copy keeps this answer.
        const Reply failed = tab.Search("drill");
        EXPECT_EQ(failed.status, 503);
        EXPECT_TRUE(failed.body.contains(kHeading)) << failed.body.toStdString();
        EXPECT_TRUE(failed.body.contains(kText)) << failed.body.toStdString();
        EXPECT_FALSE(failed.body.contains("DBGrid1")) << "a failed search is no empty list";
        // The server's address is the administrator's business, not the phone's.
        EXPECT_FALSE(failed.body.contains(QString::number(server_->Port())));
        // Still away: "Try again" tells the same.
        EXPECT_EQ(tab.Get("/").status, 503);

        ASSERT_TRUE(server_->Start()) << server_->Error().toStdString();
        // A plain GET carries no search text. That the full list comes back shows that the session
        // kept the search through the failure.
        ASSERT_EQ(tab.Get("/").status, 200) << tab.Html().toStdString();
        EXPECT_EQ(tab.Titles(), titles);
    }
    EXPECT_TRUE(quorbis_->Log().contains("search query failed")) << quorbis_->Log().toStdString();
}

TEST_F(LostServerTest, ThePhoneReadsTheWholeNoticeWithinItsWidth)
{
    if (HeadlessChromium::Program().isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    HeadlessChromium browser;
    ASSERT_TRUE(browser.Started()) << "chromium did not answer on its debugging pipe";
    ChromiumTab tab(browser);
    ASSERT_TRUE(tab.Ok());
    ASSERT_TRUE(tab.Navigate(QStringLiteral("http://127.0.0.1:%1/").arg(quorbis_->Port())));
    // ASSERT inside a lambda leaves only the lambda. A failed step is reported, but the test body
    // goes on after the call.
    const auto search = [&](const QString &text) {
        ASSERT_TRUE(tab.Type("IWEdit1", text));
        ASSERT_TRUE(tab.ClickAndWait("input[name=IWButton1]"));
    };
    search("drill");
    ASSERT_EQ(tab.Eval("document.querySelectorAll('#DBGrid1 a').length").toInt(), kDrills);

    ASSERT_TRUE(server_->Kill());
    search("drill 1");
    EXPECT_EQ(tab.Eval("document.querySelector('h3').textContent").toString(), kHeading);
    EXPECT_EQ(tab.Eval("document.querySelector('p').textContent").toString(), kText);
    EXPECT_LE(tab.Eval("document.documentElement.scrollWidth").toInt(), 320);
    // The page width alone would miss text clipped inside its own box, so each element is also
    // checked for content wider than itself and for a right edge beyond 320.
    EXPECT_TRUE(tab.Eval("Array.from(document.querySelectorAll('h3, p')).every(e => e.scrollWidth <= e.clientWidth && "
                         "e.getBoundingClientRect().right <= 320)")
                    .toBool());
    EXPECT_TRUE(tab.Screenshot(ArtefactFolder() + "search_database_unreachable.png"));

    ASSERT_TRUE(server_->Start());
    // Clicks the first link of the notice page, which repeats the last search, "drill 1", and not
    // the earlier "drill".
    ASSERT_TRUE(tab.ClickAndWait("a"));                                                // "Try again"
    EXPECT_EQ(tab.Eval("document.querySelectorAll('#DBGrid1 a').length").toInt(), 10); // Drill 10 to 19
}

} // namespace
