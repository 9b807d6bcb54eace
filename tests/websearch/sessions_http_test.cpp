// The server under hostile or careless use, over HTTP against an embedded database: sessions that
// cost nothing until a page needs the database, the per-address limits on new sessions and on
// failed barcodes, the backup lock's page, texts longer than any column, control characters,
// forms posted to a session that has gone, and idle sessions that give their attachments back.
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "core/values/clock.h"
#include "http_client.h"
#include "pages_fixture.h"
#include "stderr_capture.h"
#include "websearch/connectionpool.h"
#include "websearch/searchindex.h"
#include "websearch/querygate.h"

using namespace websearchtest;

namespace {

const char *const kLockText = "The database is being backed up";

class SessionsHttpTest : public ::testing::Test {
protected:
    void Install(const QuorbisOptions &options = {}) { install_ = std::make_unique<PagesInstallation>(options); }
    void TearDown() override { install_.reset(); }
    int Port() const { return install_->Port(); }
    WebApp &App() { return install_->Controller().App(); }

    std::unique_ptr<PagesInstallation> install_;
};

TEST_F(SessionsHttpTest, CookielessRequestsOpenNoAttachmentAndTheAddressLimitAnswers503)
{
    Install(); // 60 new sessions a minute per address
    httplib::Client client("127.0.0.1", Port());
    client.set_keep_alive(true);
    int opened = 0, refused = 0;
    QString cookie;
    for (int i = 0; i < 1000; ++i) {
        auto r = client.Get("/");
        ASSERT_TRUE(r) << i;
        if (r->status == 200 && r->has_header("Set-Cookie")) {
            ++opened;
            cookie = QString::fromStdString(r->get_header_value("Set-Cookie")).section(';', 0, 0);
        } else {
            EXPECT_EQ(r->status, 503) << i;
            EXPECT_NE(r->body.find("Too many new sessions from your address"), std::string::npos);
            EXPECT_FALSE(r->has_header("Set-Cookie"));
            ++refused;
        }
    }
    EXPECT_EQ(opened, 60);
    EXPECT_EQ(refused, 940);
    // A look needs no session at all.
    for (int i = 0; i < 5; ++i) {
        auto head = client.Head("/");
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200);
        EXPECT_FALSE(head->has_header("Set-Cookie"));
    }
    EXPECT_EQ(App().SessionCount(), 60);
    EXPECT_EQ(install_->DatabaseAttachments(), 0);

    // One of the sessions searches for real: now it has an attachment.
    Browser b(Port());
    b.SetSessionId(cookie.section('=', 1));
    Tab tab(Port());
    EXPECT_EQ(tab.Page().status, 503); // a new tab from the same address is still refused
    const Reply page = b.Get("/");
    ASSERT_EQ(page.status, 200);
    const Reply found = b.Post("/", ("_pg=" + PageMark(page.body) + "&IWEdit1=triple&IWButton1=Find").toStdString());
    EXPECT_EQ(found.body.count("Triple saw"), 3);
    // The search also has the search memory filled on a worker, through an attachment of its own
    // that goes when the filling ends: counted after that, only the session's is left.
    ASSERT_TRUE(SearchIndexes::Instance().WaitIdle(60000));
    EXPECT_EQ(install_->DatabaseAttachments(), 1);

    // A minute later the address may open sessions again.
    Clock::SetFixedNow(Clock::Now().addSecs(60));
    EXPECT_EQ(Tab(Port()).Page().status, 200);
}

TEST_F(SessionsHttpTest, FullSessionTableEndsTheLongestIdleSessionForANewOne)
{
    QuorbisOptions options;
    options.maxSessions = 5;
    Install(options);
    StderrCapture log;
    std::vector<std::unique_ptr<Tab>> tabs;
    for (int i = 0; i < 5; ++i) {
        tabs.push_back(std::make_unique<Tab>(Port()));
        EXPECT_EQ(tabs.back()->Page().status, 200);
        Clock::SetFixedNow(Clock::Now().addSecs(10));
    }
    // The first tab comes back, so the second is now the one idle longest.
    EXPECT_TRUE(tabs[0]->Get("/").setCookie.isEmpty());
    for (int i = 0; i < 3; ++i) {
        const Tab fresh(Port());
        EXPECT_EQ(fresh.Page().status, 200) << i;
        EXPECT_EQ(App().SessionCount(), 5);
    }
    EXPECT_TRUE(log.Text().contains("the session idle longest")) << log.Text().toStdString();
    EXPECT_TRUE(App().FindSession(tabs[0]->TabBrowser().SessionId()) != nullptr);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(App().FindSession(tabs[i]->TabBrowser().SessionId()), nullptr) << i;
    EXPECT_TRUE(App().FindSession(tabs[4]->TabBrowser().SessionId()) != nullptr);
    // A tab whose session was given up gets a new one at its next request.
    EXPECT_FALSE(tabs[1]->Get("/").setCookie.isEmpty());
}

TEST_F(SessionsHttpTest, EveryFailedBarcodeCountsAndTheTenthLocksTheAddress)
{
    Install(); // the address locks after 10 failures
    const QString tooLong(300, QLatin1Char('7'));   // longer than the barcode column
    const QString wayTooLong(8000, QLatin1Char('7')); // near the most a form may post
    StderrCapture log;
    auto borrowerTab = [this] {
        auto tab = std::make_unique<Tab>(Port());
        tab->Post({{"IWButton2", "Borrower Info"}});
        return tab;
    };
    QString shown; // the error text of the last look-up
    auto lookUp = [&shown](Tab &tab, const QString &barcode, const QString &error = "ERROR! Incorrect Bar Code.") {
        const Reply &r = tab.Post({{"IWEdit6", barcode}, {"IWButton2", "Outstanding/Overdue"}});
        EXPECT_EQ(r.status, 200);
        shown = ElementText(r.body, "IWErrLabel2");
        return shown == error && !r.body.contains("id=\"IWDBGrid2\"");
    };
    const QString networkLocked = "Borrower look-up locked for this network: try again in %1 minutes.";

    auto first = borrowerTab();
    for (const QString &wrong : {tooLong, wayTooLong, QString("nobody"), QString("B'00")})
        EXPECT_TRUE(lookUp(*first, wrong));
    EXPECT_TRUE(lookUp(*first, PagesInstallation::BorrowerBarcode)); // the session is locked after four

    // Dropping the cookie starts a new session, but the address keeps its count.
    auto second = borrowerTab();
    EXPECT_FALSE(lookUp(*second, PagesInstallation::BorrowerBarcode));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lookUp(*second, "wrong" + QString::number(i)));
    auto third = borrowerTab();
    EXPECT_TRUE(lookUp(*third, "wrong8"));
    EXPECT_TRUE(lookUp(*third, "wrong9")); // the tenth
    // A fresh session from the locked address is told that the network is locked, and for how long;
    // a locked session keeps its own text.
    auto fourth = borrowerTab();
    EXPECT_TRUE(lookUp(*fourth, PagesInstallation::BorrowerBarcode, networkLocked.arg(10))) << shown.toStdString();
    EXPECT_TRUE(lookUp(*first, PagesInstallation::BorrowerBarcode));
    Clock::SetFixedNow(Clock::Now().addSecs(9 * 60 + 30));
    EXPECT_TRUE(lookUp(*fourth, PagesInstallation::BorrowerBarcode, networkLocked.arg(1))) << shown.toStdString();
    Clock::SetFixedNow(Clock::Now().addSecs(-(9 * 60 + 30)));
    EXPECT_EQ(install_->Controller().Failures().Count("127.0.0.1"), 10);
    EXPECT_TRUE(log.Text().contains("borrower look-up refused to 127.0.0.1 after 10 failed barcodes"));
    EXPECT_FALSE(log.Text().contains("request failed")) << "no database error";
    EXPECT_FALSE(log.Text().contains("SQL code")) << "no database error";

    // Ten minutes after the last failure the address is free again.
    Clock::SetFixedNow(Clock::Now().addSecs(10 * 60));
    auto fifth = borrowerTab();
    EXPECT_FALSE(lookUp(*fifth, PagesInstallation::BorrowerBarcode));
    EXPECT_TRUE(fifth->Html().contains("Anna &lt;Smith&gt; &amp; Co"));
}

TEST_F(SessionsHttpTest, SearchTextLongerThanTheColumnFindsNothingWithoutADatabaseError)
{
    Install();
    StderrCapture log;
    Tab tab(Port());
    struct Case {
        QString text;
        int rows;
    } cases[] = {
        {QString(400, QLatin1Char('x')), 0}, // the title column holds 300
        {QString(8000, QLatin1Char('x')), 0}, // near the most a form may post
        {QString(350, QLatin1Char('%')), 100},            // wildcards: longer than the column, yet it matches
        {"Bulk crate 001" + QString(290, QLatin1Char('%')), 1},
        {QString("Bulk crate 001"), 1},
    };
    for (const Case &c : cases) {
        tab.Search(c.text);
        EXPECT_EQ(tab.Page().status, 200) << c.text.size();
        EXPECT_TRUE(tab.Html().contains("id=\"DBGrid1\"")) << c.text.size();
        EXPECT_EQ(tab.Titles().size(), c.rows) << c.text.left(20).toStdString();
    }
    EXPECT_FALSE(log.Text().contains("search query failed")) << log.Text().toStdString();
}

TEST_F(SessionsHttpTest, ControlCharactersNeverReachThePageOrTheQuery)
{
    Install();
    Browser b(Port());
    const Reply first = b.Get("/");
    // NUL, escape and a line end inside the typed text: left out, so the rest is searched.
    const Reply r = b.Post("/", "_pg=" + PageMark(first.body).toStdString() + "&IWEdit1=tri%00p%1Bl%0Ae&IWButton1=Find");
    EXPECT_EQ(r.body.count("Triple saw"), 3);
    EXPECT_TRUE(r.body.contains("value=\"triple\""));
    const Reply bell = b.Post("/", "_pg=" + PageMark(r.body).toStdString() + "&IWEdit1=bell&IWButton1=Find");
    EXPECT_TRUE(bell.body.contains(">Belljar[31m<")) << bell.body.toStdString();
    for (const Reply *page : {&r, &bell}) {
        const QByteArray bytes = page->body.toUtf8();
        for (const char c : {'\0', '\x07', '\x1b'})
            EXPECT_FALSE(bytes.contains(c)) << int(c);
    }
}

TEST_F(SessionsHttpTest, BackupLockGivesOpenAndNewSessionsThePlainMessagePage)
{
    Install();
    StderrCapture log;
    Tab open(Port());
    open.Search("triple");
    ASSERT_EQ(open.Titles().size(), 3);
    install_->WriteSetting("backup.$$$", "stop\n");
    const int sessions = App().SessionCount();

    open.Search("ladder");
    EXPECT_EQ(open.Page().status, 503);
    EXPECT_TRUE(open.Html().contains(kLockText));
    EXPECT_TRUE(open.Html().contains("Please, try again shortly."));
    EXPECT_EQ(open.Get("/").status, 503);
    const Tab fresh(Port());
    EXPECT_EQ(fresh.Page().status, 503);
    EXPECT_TRUE(fresh.Html().contains(kLockText));
    EXPECT_TRUE(fresh.Page().setCookie.isEmpty());
    EXPECT_EQ(App().SessionCount(), sessions);
    EXPECT_TRUE(log.Text().contains("request refused: database being backed up (lock file in")) << log.Text().toStdString();

    install_->RemoveSetting("backup.$$$");
    open.Get("/");
    open.Search("ladder");
    EXPECT_EQ(open.Titles(), QStringList({"Ladder"}));
    EXPECT_EQ(Tab(Port()).Page().status, 200);
}

TEST_F(SessionsHttpTest, FormPostedToASessionThatHasGoneIsServedOnTheNewOne)
{
    Install();
    // A cookie the server no longer knows (it was restarted): the search is served at once.
    Browser b(Port());
    b.SetSessionId(QString(64, QLatin1Char('a')));
    const Reply search = b.Post("/", "_pg=7&_pf=search&IWEdit1=triple&IWButton1=Find");
    EXPECT_EQ(search.status, 200);
    EXPECT_FALSE(search.setCookie.isEmpty());
    EXPECT_EQ(search.body.count("Triple saw"), 3);

    Browser c(Port());
    c.SetSessionId(QString(64, QLatin1Char('b')));
    const Reply borrower = c.Post("/", "_pg=3&_pf=borrower&IWEdit6=B%27001&IWButton2=Outstanding%2FOverdue");
    EXPECT_TRUE(borrower.body.contains("Anna &lt;Smith&gt; &amp; Co"));

    // The same after the idle time-out.
    const QString id = b.SessionId();
    const QString mark = PageMark(search.body);
    Clock::SetFixedNow(Clock::Now().addSecs(11 * 60));
    const Reply late = b.Post("/", ("_pg=" + mark + "&_pf=search&IWEdit1=ladder&IWButton1=Find").toStdString());
    EXPECT_NE(b.SessionId(), id);
    EXPECT_TRUE(late.body.contains(">Ladder<"));
}

TEST_F(SessionsHttpTest, SessionsShareAFewAttachmentsAndTheirPagesReadAgainAfterAnIdleRelease)
{
    Install();
    Tab search(Port());
    search.Search("triple");
    // The first search has the search memory filled beside it, on an attachment of the pool of
    // its own while the search runs; the count below starts from none kept.
    ASSERT_TRUE(SearchIndexes::Instance().WaitIdle(60000));
    ConnectionPool::Instance().CloseIdle();
    Tab borrower(Port());
    borrower.Post({{"IWButton2", "Borrower Info"}});
    for (int i = 0; i < 3; ++i)
        borrower.Post({{"IWEdit6", "nobody"}, {"IWButton2", "Outstanding/Overdue"}});
    borrower.Post({{"IWEdit6", PagesInstallation::BorrowerBarcode}, {"IWButton2", "Outstanding/Overdue"}});
    ASSERT_TRUE(borrower.Html().contains("id=\"IWDBGrid2\""));
    EXPECT_EQ(install_->DatabaseAttachments(), 1); // one after the other, they used one

    // Many sessions at once use no more attachments than requests may work on the database.
    std::vector<std::thread> phones;
    std::atomic<int> found{0};
    for (int i = 0; i < 24; ++i)
        phones.emplace_back([&] {
            Tab phone(Port());
            for (int k = 0; k < 3; ++k)
                found += phone.Search("saw").body.count("Triple saw") == 3;
        });
    for (auto &t : phones)
        t.join();
    EXPECT_EQ(found, 72);
    EXPECT_LE(install_->DatabaseAttachments(), QueryGate::Instance().Slots());
    // Kept attachments are closed when left unused (the server's housekeeping does it after a while).
    ConnectionPool::Instance().CloseIdle();
    EXPECT_EQ(install_->DatabaseAttachments(), 0);

    // Idle sessions give back their data module (column names, result rows).
    EXPECT_EQ(App().ReleaseIdleSessions(), 0); // not idle yet
    Clock::SetFixedNow(Clock::Now().addSecs(60));
    EXPECT_EQ(App().ReleaseIdleSessions(), 26);
    EXPECT_EQ(App().ReleaseIdleSessions(), 0); // once per idle stretch

    // The pages show what they showed, read again, and a title link still opens its details.
    EXPECT_EQ(search.Get("/").body.count("Triple saw"), 3);
    search.ClickTitle(1);
    EXPECT_TRUE(search.Html().contains("id=\"DetailGrid\""));
    EXPECT_TRUE(search.Html().contains(">Triple saw<"));
    const QString again = borrower.Get("/").body;
    EXPECT_TRUE(again.contains("color:red\">O&#39;Neil torque wrench</td>"));
    // The session's count of failures survived: the fourth locks it.
    borrower.Post({{"IWEdit6", "nobody"}, {"IWButton2", "Outstanding/Overdue"}});
    borrower.Post({{"IWEdit6", PagesInstallation::BorrowerBarcode}, {"IWButton2", "Outstanding/Overdue"}});
    EXPECT_FALSE(borrower.Html().contains("id=\"IWDBGrid2\""));
}

} // namespace
