// The lookup window's web search against sites on the loopback web server: what is listed, how
// failures are counted, the signed requests and the Z39.50 gateway (yaz-ztest's SRU answer).
#include <QCryptographicHash>
#include <QHeaderView>
#include <QMessageAuthenticationCode>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest/QTest>
#include <QTimer>
#include <QThread>

#include "core/values/clock.h"
#include "core/widgets/shell.h"
#include "htmlsearch_fixture.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;

class HtmlSearchWeb : public testsupport::HtmlSearchTest {};

// A reply whose rest would come 20 seconds later.
HttpResponse SlowReply(const HttpRequest &)
{
    HttpResponse r;
    r.body = "a page that takes its time ";
    r.chunks = {"and more"};
    r.chunkDelayMs = 20000;
    return r;
}

TEST_F(HtmlSearchWeb, TheOpeningListsTypesAndSitesAndTheLastChoices)
{
    WriteScript("books.web", "upcMusic\r\n\r\nLoopback\r\n");
    THtmlSearchForm &w = Open();
    EXPECT_EQ(w.windowTitle(), "Add Records from Internet");
    EXPECT_EQ(w.SearchTypeCB->count(), 2);
    EXPECT_EQ(w.SearchTypeCB->currentText(), "upcMusic");
    // Only one site offers the type: it is checked and its script's variables are the columns.
    ASSERT_EQ(w.SiteList->count(), 1);
    EXPECT_EQ(w.SiteList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(w.FoundColumns(), QStringList({"Site", "title245", "isbn020", "isbn13"}));
    EXPECT_TRUE(w.WebSearchBtn->isEnabled());
    EXPECT_FALSE(w.SourcePanel->isVisible());
    EXPECT_TRUE(w.FieldLabels.contains("ITEM_NAME"));

    w.SearchTypeCB->setCurrentText("isbnBook");
    EXPECT_EQ(w.SiteList->count(), 2);
    EXPECT_FALSE(w.WebSearchBtn->isEnabled());

    // "Load From File" replaces the numbers; "Web Help" opens the search topic.
    dialogs.QueueAnswer(testsupport::TempDirTest::WriteFile("numbers.txt", "111\r\n222\r\n"));
    w.NumbersMemo->setPlainText("old");
    w.LoadNumbersBtn->click();
    EXPECT_EQ(w.NumbersMemo->toPlainText(), "111\n222");
    EXPECT_EQ(dialogs.requests.value(0).Caption, "Load Items From File");
    EXPECT_EQ(dialogs.requests.value(0).Dir, scripts);
    QList<QUrl> opened;
    const UrlOpenFunction before = SetUrlOpenFunction([&](const QUrl &u) { opened << u; return true; });
    w.WebHelpBtn->click();
    SetUrlOpenFunction(before);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toString().contains("web_search.htm?from=BRVT"));
    form.reset(); // closing keeps the last choices
    EXPECT_EQ(ReadTextLines(scripts + "books.web"), QStringList({"isbnBook", ""}));
}

TEST_F(HtmlSearchWeb, ARecordPerRunListsTheRecordsAndOneNotFoundLine)
{
    THtmlSearchForm &w = Open();
    Check("Loopback");
    w.NumbersMemo->setPlainText("0-201-88954-4");
    w.WebSearchBtn->click();
    EXPECT_EQ(FoundTitles(), QStringList({"The C++ Programming Language", "Caf\u00e9 & Bar  Guide", "Multi line title"}));
    EXPECT_EQ(FoundTitles(0), QStringList({"Loopback", "Loopback", "Loopback"}));
    EXPECT_EQ(w.FoundList->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(w.FoundList->topLevelItem(0)->data(0, Qt::UserRole).toString(), "http://example.org/item?id=1");
    EXPECT_EQ(NotFound(), QStringList({"Loopback, 0-201-88954-4"}));
    EXPECT_EQ(w.StatusPanel0->text(), "DONE.");
    EXPECT_EQ(w.StatusPanel1->text(), "Received " + QString::number(scriptfixtures::kPage.size()) + " bytes.");
    EXPECT_TRUE(w.AddCheckedBtn->isEnabled());
    EXPECT_EQ(w.ResultTabs->currentIndex(), 0);
    EXPECT_EQ(w.DetailTabs->currentIndex(), 0);
    EXPECT_TRUE(w.DetailTabs->isTabEnabled(1));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    // The hyphens are dropped for "isbnBook" only; a template without "@" gets the value at its end.
    EXPECT_EQ(server->Requests().value(0).target, "/isbn?q=0201889544&x=1");
    w.SearchTypeCB->setCurrentText("upcMusic");
    w.WebSearchBtn->click();
    EXPECT_EQ(server->Requests().last().target, "/upc/0-201-88954-4");

    // The details of a clicked row, then sorting by a column and back.
    w.FoundListClick(w.FoundList->topLevelItem(1));
    EXPECT_TRUE(w.DetailsMemo->toPlainText().startsWith("Site: Loopback\ntitle245: Caf\u00e9 & Bar  Guide\n"));
    w.FoundListColumnClick(1);
    EXPECT_EQ(FoundTitles().first(), "Caf\u00e9 & Bar  Guide");
    w.FoundListColumnClick(1);
    EXPECT_EQ(FoundTitles().first(), "The C++ Programming Language");

    // Only web links are handed to the desktop.
    QList<QUrl> opened;
    const UrlOpenFunction before = SetUrlOpenFunction([&](const QUrl &u) { opened << u; return true; });
    w.FoundList->setCurrentItem(w.FoundList->topLevelItem(0));
    w.OpenLinkClick();
    w.FoundList->topLevelItem(0)->setData(0, Qt::UserRole, "file:///etc/passwd");
    w.OpenLinkClick();
    SetUrlOpenFunction(before);
    EXPECT_EQ(opened.size(), 1);

    w.ClearResultsBtn->click();
    EXPECT_EQ(w.FoundList->topLevelItemCount(), 0);
    EXPECT_TRUE(NotFound().isEmpty());
    EXPECT_FALSE(w.AddCheckedBtn->isEnabled());
}

TEST_F(HtmlSearchWeb, TwoSitesWithoutNumbersSayNoItemsTwice)
{
    THtmlSearchForm &w = Open();
    Check("Loopback");
    Check("Second");
    w.WebSearchBtn->click();
    const QString text = "No items to search!\rClick on Search Items tab and enter the items to search for.";
    EXPECT_EQ(messages.texts, QStringList({text, text}));
    EXPECT_TRUE(server->Requests().isEmpty());
}

TEST_F(HtmlSearchWeb, ASiteWithoutTheTypeIsUncheckedAndColumnsStayOnceRowsExist)
{
    THtmlSearchForm &w = Open();
    {
        const QSignalBlocker block(w.SearchTypeCB);
        w.SearchTypeCB->setEditText("lccnItem");
    }
    Check("Loopback");
    EXPECT_EQ(messages.texts, QStringList({"Warning! Search By lccnItem is not supported by Loopback script!"}));
    EXPECT_EQ(Site("Loopback")->checkState(), Qt::Unchecked);
    messages.texts.clear();

    w.SearchTypeCB->setCurrentText("isbnBook");
    Check("Loopback");
    w.NumbersMemo->setPlainText("1");
    w.WebSearchBtn->click();
    ASSERT_EQ(w.FoundList->topLevelItemCount(), 3);
    // The second site's script has other variables: its rows fill the columns of the same names.
    Check("Loopback", false);
    Check("Second");
    EXPECT_EQ(w.FoundColumns(), QStringList({"Site", "title245", "isbn020", "isbn13"}));
    w.WebSearchBtn->click();
    ASSERT_EQ(w.FoundList->topLevelItemCount(), 6);
    EXPECT_EQ(w.FoundList->topLevelItem(3)->text(0), "Second");
    EXPECT_EQ(w.FoundList->topLevelItem(3)->text(1), "The C++ Programming Language");
    EXPECT_EQ(w.FoundList->topLevelItem(3)->text(2), "");
    // Cleared, the next click on a site builds its own columns.
    w.ClearResultsClick();
    w.SiteClick(Site("Second"));
    EXPECT_EQ(w.FoundColumns(), QStringList({"Site", "title245", "publisher"}));
}

TEST_F(HtmlSearchWeb, FailedDownloadsAreCounted)
{
    THtmlSearchForm &w = Open();
    Check("Loopback");
    w.NumbersMemo->setPlainText("1");

    // A reply of 10 bytes counts twice with an empty box: the third ends the attempts.
    answer = [](const HttpRequest &) { HttpResponse r; r.body = "0123456789"; return r; };
    w.WebSearchBtn->click();
    EXPECT_EQ(messages.texts, QStringList({"", "", ""}));
    EXPECT_EQ(NotFound(), QStringList({"Loopback, 1"}));
    EXPECT_EQ(w.ResultTabs->currentIndex(), 1); // nothing found: the not-found tab
    EXPECT_EQ(server->Requests().size(), 3);

    // A stalled reply counts twice (the stall, then the interrupted transfer's box).
    messages.texts.clear();
    w.ClearResultsClick();
    w.Timings.StallMs = 50;
    answer = [](const HttpRequest &) {
        HttpResponse r;
        r.body = "the start of a page that stops";
        r.chunks = {"never"};
        r.chunkDelayMs = 5000;
        return r;
    };
    w.WebSearchBtn->click();
    EXPECT_EQ(messages.texts.size(), 3);
    EXPECT_FALSE(messages.texts.value(0).isEmpty());
    EXPECT_EQ(NotFound(), QStringList({"Loopback, 1"}));

    // A reply that trickles in faster than the stall time-out ends at the time limit, each time
    // (its last byte would come two seconds later).
    messages.texts.clear();
    w.ClearResultsClick();
    w.Timings.StallMs = 3000;
    w.Timings.TimeLimitMs = 80;
    answer = [](const HttpRequest &) {
        HttpResponse r;
        r.body = "slow";
        r.chunks = QList<QByteArray>(100, "y");
        r.chunkDelayMs = 20;
        return r;
    };
    w.WebSearchBtn->click();
    EXPECT_EQ(messages.texts.size(), 5);
    EXPECT_EQ(NotFound(), QStringList({"Loopback, 1"}));
}

// A site script that reads one record per page (no "$break()"): a number whose page fails to
// arrive is not found, never listed with the values the script kept from the number before it,
// and "Add Checked Items" writes only the record that was found.
TEST_F(HtmlSearchWeb, AFailedDownloadAfterAFoundRecordIsNotFoundAndAddsNothing)
{
    WriteScript("books.ini", "[Single]\r\n$0=isbnBook\r\nisbnBook=" + server->BaseUrl() +
                                 "/isbn?q=@\r\nisbnBook_script=single.txt\r\n");
    WriteScript("single.txt", "def #title245 #publisher\r\ndef #x\r\n#x=$find(<b>)\r\nif(#x<>1)\r\n$exit()\r\n"
                              "endif\r\n#title245=$copyuntil(</b>)\r\n#publisher=Single House\r\n");
    WriteScript("books.map", "[title245]=>{ITEM_NAME}\r\n[publisher]=>{MANUFACTURER}\r\n");
    answer = [](const HttpRequest &r) {
        HttpResponse reply;
        // The second number's page never arrives whole: ten bytes, each attempt.
        reply.body = r.target.contains("q=2") ? QByteArray("0123456789") : QByteArray("<html><p><b>First Book</b></p></html>");
        return reply;
    };
    THtmlSearchForm &w = Open();
    Check("Single");
    w.NumbersMemo->setPlainText("1\n2\n");
    w.WebSearchBtn->click();
    EXPECT_EQ(FoundTitles(), QStringList({"First Book"}));
    EXPECT_EQ(NotFound(), QStringList({"Single, 2"}));
    messages.texts.clear();
    w.AddCheckedBtn->click();
    EXPECT_EQ(Rows("SELECT ITEM_NAME, MANUFACTURER FROM INVENTORY_NEW"),
              QList<QVariantList>({{"First Book", "Single House"}}));
}

// The title-search tab opens the configured start page; without one, or when it cannot be
// fetched (an error answer, a refused connection, an address that is not a web one), the local
// "searchpg.htm" stands in.
TEST_F(HtmlSearchWeb, TheTitleSearchTabOpensTheStartPageElseTheLocalOne)
{
    QFile local(DbDir + "searchpg.htm");
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write("<html><body><p>Local search page</p></body></html>");
    local.close();
    answer = [](const HttpRequest &r) {
        HttpResponse reply;
        reply.body = "<html><body><p>Search the catalogue online</p></body></html>";
        if (r.target != "/start")
            reply.status = 500;
        return reply;
    };
    const QByteArray closed = "http://127.0.0.1:" + QByteArray::number(testsupport::ClosedLoopbackPort()) + "/start";
    const struct {
        QByteArray address;
        const char *shown;
    } cases[] = {
        {"", "Local search page"},
        {server->BaseUrl() + "/start", "Search the catalogue online"},
        {server->BaseUrl() + "/missing", "Local search page"},
        {closed, "Local search page"},
        {"file://" + local.fileName().toUtf8(), "Local search page"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        form = std::make_unique<THtmlSearchForm>();
        form->Settings.StartPage = QString::fromUtf8(c.address);
        form->show();
        QTextBrowser *page = form->SearchPageView;
        ASSERT_TRUE(QTest::qWaitFor([page] { return !page->toPlainText().isEmpty(); }, 30000));
        EXPECT_EQ(page->toPlainText().trimmed(), c.shown);
        form.reset();
    }
}

TEST_F(HtmlSearchWeb, RefusedConnectionsAndRedirects)
{
    const int closedPort = testsupport::ClosedLoopbackPort();
    WriteScript("books.ini", "[Closed]\r\n$0=isbnBook\r\nisbnBook=http://127.0.0.1:" + QByteArray::number(closedPort) +
                                 "/?q=\r\nisbnBook_script=page.txt\r\n"
                                 "[Moved]\r\n$0=isbnBook\r\nisbnBook=" + server->BaseUrl() +
                                 "/moved?q=\r\nisbnBook_script=page.txt\r\n"
                                 "[ToFile]\r\n$0=isbnBook\r\nisbnBook=" + server->BaseUrl() +
                                 "/tofile?q=\r\nisbnBook_script=page.txt\r\n");
    answer = [](const HttpRequest &r) {
        HttpResponse a;
        if (r.target.startsWith("/moved")) {
            a.status = 302;
            a.headers = {{"Location", "/page"}};
        } else if (r.target.startsWith("/tofile")) {
            a.status = 302;
            a.headers = {{"Location", "file:///etc/passwd"}};
        } else {
            a.body = scriptfixtures::kPage;
        }
        return a;
    };
    THtmlSearchForm &w = Open();
    Check("Closed");
    w.NumbersMemo->setPlainText("7");
    w.WebSearchBtn->click();
    EXPECT_EQ(messages.texts.size(), 5); // five refused connections, then not found
    EXPECT_EQ(NotFound(), QStringList({"Closed, 7"}));

    messages.texts.clear();
    w.ClearResultsClick();
    Check("Closed", false);
    Check("Moved");
    w.WebSearchBtn->click();
    EXPECT_EQ(w.FoundList->topLevelItemCount(), 3);
    EXPECT_TRUE(messages.texts.isEmpty());

    w.ClearResultsClick();
    Check("Moved", false);
    Check("ToFile");
    w.WebSearchBtn->click();
    EXPECT_EQ(w.FoundList->topLevelItemCount(), 0);
    EXPECT_EQ(messages.texts.size(), 5);
    EXPECT_EQ(NotFound(), QStringList({"ToFile, 7"}));
}

TEST_F(HtmlSearchWeb, AbortStopsASlowReplyAtOnceWhileTheWindowAnswers)
{
    answer = SlowReply;
    THtmlSearchForm &w = Open();
    Check("Loopback");
    w.NumbersMemo->setPlainText("1\n2\n3");
    int ticks = 0;
    bool searchingWhenAborted = false;
    bool buttonsOffMeanwhile = false;
    QTimer ticker;
    bool aborted = false;
    // Ten ticks of the window's timers at least, and the request at the site: then "Abort".
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks >= 10 && !aborted && !server->Requests().isEmpty()) {
            aborted = true;
            searchingWhenAborted = w.IsSearching();
            buttonsOffMeanwhile = !w.WebSearchBtn->isEnabled() && !w.AddCheckedBtn->isEnabled() &&
                                  !w.ClearResultsBtn->isEnabled() && w.AbortBtn->isEnabled();
            w.AbortBtn->click();
        }
    });
    ticker.start(5);
    w.WebSearchBtn->click();
    ticker.stop();
    EXPECT_TRUE(searchingWhenAborted);
    EXPECT_TRUE(buttonsOffMeanwhile);
    EXPECT_GE(ticks, 10);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(NotFound().isEmpty());
    EXPECT_EQ(server->Requests().size(), 1); // no further number was searched
    EXPECT_EQ(w.StatusPanel0->text(), "DONE.");
    EXPECT_FALSE(w.AbortBtn->isEnabled());
}

TEST_F(HtmlSearchWeb, AbortDuringTheWaitBeforeARequestFetchesNothing)
{
    THtmlSearchForm &w = Open();
    w.Timings.WaitMs = 60000;
    Check("Loopback");
    w.NumbersMemo->setPlainText("1");
    // "Abort" once the wait before the request has begun.
    QTimer waitBegun;
    QObject::connect(&waitBegun, &QTimer::timeout, &w, [&] {
        if (w.Timer2->isActive()) {
            waitBegun.stop();
            w.AbortBtn->click();
        }
    });
    waitBegun.start(1);
    w.WebSearchBtn->click();
    EXPECT_FALSE(w.Timer2->isActive());
    EXPECT_TRUE(server->Requests().isEmpty());
    EXPECT_TRUE(NotFound().isEmpty());
    EXPECT_EQ(w.StatusPanel0->text(), "DONE.");
}

TEST_F(HtmlSearchWeb, CloseDuringASearchAbortsAndClosesWhenTheLoopStopped)
{
    THtmlSearchForm &w = Open();
    Check("Loopback");
    w.NumbersMemo->setPlainText("1");
    bool stillOpenRightAfterClose = false;
    // "Close" as soon as the request is at the site, whose reply takes its time.
    answer = [&](const HttpRequest &r) {
        QMetaObject::invokeMethod(
            &w,
            [&] {
                w.CloseBtn->click();
                stillOpenRightAfterClose = w.isVisible();
            },
            Qt::QueuedConnection);
        return SlowReply(r);
    };
    w.WebSearchBtn->click();
    QApplication::processEvents();
    EXPECT_TRUE(stillOpenRightAfterClose);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(HtmlSearchWeb, ASignedRequestArrivesSignedWithTheSameKey)
{
    Clock::SetFixedNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server->Port());
    WriteScript("books.ini", "[Service]\r\n$0=asinItem\r\nasinItem=http://" + host +
                                 "/onca/xml?Service=AWSECommerceService&ItemId=@,x\r\nasinItem_script=page.txt\r\n");
    THtmlSearchForm &w = Open();
    w.Settings.ServiceHost = QString::fromLatin1(host);
    w.Settings.AccessKeyId = "AKIDEXAMPLE000000000";
    w.Settings.SecretKey = "secret-key-of-forty-characters-000000000";
    w.NumbersMemo->setPlainText("B00TEST");
    w.WebSearchBtn->click();
    Clock::SetNowSource({});
    ASSERT_EQ(server->Requests().size(), 1);
    const QByteArray target = server->Requests().first().target;
    const qsizetype q = target.indexOf('?');
    const qsizetype sig = target.indexOf("&Signature=");
    ASSERT_GT(sig, q);
    const QByteArray canonical = target.mid(q + 1, sig - q - 1);
    EXPECT_EQ(canonical, "AWSAccessKeyId=AKIDEXAMPLE000000000&ItemId=B00TEST%2Cx&Service=AWSECommerceService&"
                         "SignatureMethod=HmacSHA256&Timestamp=2026-03-04T05%3A06%3A07Z&Version=2009-01-01");
    const QByteArray toSign = "GET\n" + host + "\n/onca/xml\n" + canonical;
    QByteArray expected = QMessageAuthenticationCode::hash(toSign, "secret-key-of-forty-characters-000000000",
                                                           QCryptographicHash::Sha256)
                              .toBase64();
    expected.replace("+", "%2B").replace("=", "%3D");
    EXPECT_EQ(target.mid(sig + 11), expected);
    // The window keeps and shows the unsigned address only.
    ASSERT_EQ(w.FoundList->topLevelItemCount(), 3);
    EXPECT_FALSE(w.aLink.contains("Signature"));
    EXPECT_FALSE(w.StatusPanel0->text().contains("AKID"));
}

TEST_F(HtmlSearchWeb, TheGatewaysSruAnswerIsReadWithTheLongerWait)
{
    testsupport::YazZtest ztest(Path() + "ztest.log");
    if (!ztest.Started())
        GTEST_SKIP() << "yaz-ztest is not installed (setup.sh installs package yaz)";
    WriteScript("books.ini", "[Gateway]\r\n$0=isbnBook\r\nisbnBook=" + testsupport::SruTemplate(ztest.Port()) +
                                 "\r\nisbnBook_script=sru.txt\r\n");
    WriteScript("sru.txt", testsupport::kSruScript);
    THtmlSearchForm &w = Open();
    w.Settings.Z3950GatewayHost = "127.0.0.1";
    w.NumbersMemo->setPlainText("9780306406157\n0");
    QList<int> waits;
    QObject::connect(w.Timer2, &QTimer::timeout, [&] { waits << w.Timer2->interval(); });
    w.WebSearchBtn->click();
    EXPECT_EQ(FoundTitles(), QStringList({"How to program a computer"}));
    EXPECT_EQ(NotFound(), QStringList({"Gateway, 0"}));
    // Each request waited the gateway's time (7 ms here), each search then paused (1 ms).
    EXPECT_EQ(waits, QList<int>({7, 1, 7, 1}));
}

} // namespace
