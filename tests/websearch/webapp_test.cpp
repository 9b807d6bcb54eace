// The HTTP application layer: sessions by cookie, dispatch to the current page, page marks,
// the per-session lock, the idle time-out and answers to malformed requests.
#include <QRandomGenerator>
#include <QSet>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

#include "core/values/clock.h"
#include "http_client.h"
#include "websearch/html.h"
#include "websearch/webapp.h"

using namespace websearchtest;

namespace {

// Shared by the pages of one server, whose handlers may run on several threads, hence the atomics.
// maxInside keeps the highest value inside ever reached, so 1 means that no two handlers
// overlapped.
struct Counters {
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
};

// Shows the text last posted in field "q" and moves to a second page on "next".
class EchoPage : public WebPage {
public:
    // The page borrows the counters, so they must outlive the pages, including the second one made
    // in HandleEvent, which gets the same pointer.
    explicit EchoPage(Counters *c, const QString &name = QStringLiteral("first")) : c_(c), name_(name) {}
    void HandleEvent(WebContext &ctx, const WebForm &fields) override
    {
        const int now = ++c_->inside;
        int seen = c_->maxInside.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends
        // either when now is stored or when another thread has already stored a value at least as
        // large.
        while (now > seen && !c_->maxInside.compare_exchange_weak(seen, now)) {
        }
        // Stretches the counted stretch to at least 2 ms, so that handlers running in parallel
        // would very likely overlap and show up in maxInside.
        if (fields.Has(QStringLiteral("slow")))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Must come before the throw below, otherwise a failed request would leave inside one too
        // high for later ones.
        --c_->inside;
        if (fields.Has(QStringLiteral("boom")))
            throw std::runtime_error("page failed");
        // The fields of this page are still written after Show, so the object has to live until
        // the handler returns.
        if (fields.Has(QStringLiteral("next")))
            ctx.Show(std::make_unique<EchoPage>(c_, QStringLiteral("second")));
        // The current text is handed in as the fallback, so a request without "q" keeps what was
        // shown before.
        text_ = fields.Value(QStringLiteral("q"), text_);
        // A plain int, correct only while handlers of one session run one at a time. A "boom"
        // request throws before it gets here and is not counted.
        ++events_;
    }
    QString Render(WebContext &ctx) override
    {
        // The brackets let a test match the whole text and not just a part. arg() applies only to
        // the literal holding %1, so a "%1" typed by the user is not replaced.
        return HtmlDocument(name_, ctx.FormStart() + QStringLiteral("</form><p id=\"t\">[") + HtmlEscape(text_) +
                                       QStringLiteral("]</p><p>events=%1</p><p>page=").arg(events_) + name_ +
                                       QStringLiteral("</p><a href=\"") + ctx.LinkHref({{"q", "via link"}}) +
                                       QStringLiteral("\">l</a>"));
    }

private:
    Counters *c_;
    QString name_;
    QString text_;
    int events_ = 0;
};

class WebAppTest : public ::testing::Test {
protected:
    // The clock is frozen and MainForm set before Start, so the first request already finds both.
    // Port 0 lets the system pick a free port, which Start returns.
    void SetUp() override
    {
        Clock::SetFixedNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        app_.MainForm = [this](WebSession &) { return std::make_unique<EchoPage>(&counters_); };
        port_ = app_.Start(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port_, 0);
    }
    // The clock source is global: without the reset, later tests would go on with the frozen time.
    // The server stops first, while the fixed time still holds.
    void TearDown() override
    {
        app_.Stop();
        Clock::SetNowSource({});
    }
    std::string Mark(const Reply &r) { return PageMark(r.body).toStdString(); }

    // Declared before app_ and therefore destroyed after it, since the pages keep a pointer to it.
    Counters counters_;
    WebApp app_;
    int port_ = 0;
};

// Each Browser starts without a cookie, so five of them must give five sessions. A repeated id
// would leave the set smaller than 5.
TEST_F(WebAppTest, FirstRequestSetsAnHttpOnlyCookieWithARandomIdPerSession)
{
    QSet<QString> ids;
    for (int i = 0; i < 5; ++i) {
        Browser b(port_);
        const Reply r = b.Get("/");
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.setCookie.contains(QStringLiteral("HttpOnly")));
        EXPECT_TRUE(IsWellFormedSessionId(b.SessionId()));
        ids.insert(b.SessionId());
    }
    EXPECT_EQ(ids.size(), 5);
    EXPECT_EQ(app_.SessionCount(), 5);
}

TEST_F(WebAppTest, PostedUtf8FieldReachesThePageUnchangedAndIsEscaped)
{
    Browser b(port_);
    const Reply first = b.Get("/");
    // The form encoding carries UTF-8 bytes: %C3%B6 is ö, %C3%9F is ß, "+" is a space and %3Cb%3E
    // is <b>, which must come back as &lt;b&gt;.
    const Reply r = b.Post("/", "_pg=" + Mark(first) + "&q=Gr%C3%B6%C3%9Fe+Caf%C3%A9+%3Cb%3E");
    EXPECT_TRUE(r.body.contains(QStringLiteral("[Größe Café &lt;b&gt;]"))) << r.body.toStdString();
    EXPECT_TRUE(r.setCookie.isEmpty()); // the same session
}

TEST_F(WebAppTest, LinkWithPageMarkIsDispatchedAndShowMovesToTheNextPage)
{
    Browser b(port_);
    const Reply first = b.Get("/");
    const Reply linked = b.Get("/?_pg=" + Mark(first) + "&q=via%20link");
    EXPECT_TRUE(linked.body.contains(QStringLiteral("[via link]")));
    // Uses the mark of the latest answer. The mark has to change with the page, as it is what
    // tells the two pages apart.
    const Reply moved = b.Post("/", "_pg=" + Mark(linked) + "&next=1");
    EXPECT_TRUE(moved.body.contains(QStringLiteral("page=second")));
    EXPECT_NE(Mark(moved), Mark(linked));
}

TEST_F(WebAppTest, FieldsOfAPageShownEarlierAreNotDispatched)
{
    Browser b(port_);
    const Reply first = b.Get("/");
    const Reply second = b.Post("/", "_pg=" + Mark(first) + "&next=1");
    // The back button's copy of the first page posts its old mark.
    const Reply stale = b.Post("/", "_pg=" + Mark(first) + "&q=late");
    EXPECT_TRUE(stale.body.contains(QStringLiteral("page=second")));
    EXPECT_FALSE(stale.body.contains(QStringLiteral("late")));
    const Reply noMark = b.Post("/", "q=late");
    EXPECT_FALSE(noMark.body.contains(QStringLiteral("late")));
    // A HEAD request only looks.
    RawExchange(port_, ("HEAD /?_pg=" + Mark(stale) + "&q=late HTTP/1.1\r\nHost: x\r\nCookie: QSID=" + b.SessionId().toStdString() + "\r\n\r\n").c_str());
    // The answer to a HEAD has no body, so whether it changed the page is seen only by fetching
    // the page again.
    EXPECT_FALSE(b.Get("/").body.contains(QStringLiteral("late")));
}

TEST_F(WebAppTest, HandlersOfOneSessionNeverRunInParallel)
{
    Browser b(port_);
    // One mark serves all threads, because without "next" the page stays the same and its mark
    // remains valid.
    const std::string mark = Mark(b.Get("/"));
    const QString id = b.SessionId();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            Browser tab(port_);
            // The same cookie puts all eight clients into one session, like tabs of one browser.
            tab.SetSessionId(id);
            for (int i = 0; i < 10; ++i)
                tab.Post("/", "_pg=" + mark + "&slow=1");
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(counters_.maxInside.load(), 1);
    // 8 threads with 10 posts each give 80, so none was dropped or lost in an unguarded increment.
    // The plain GETs carry no mark and do not count.
    EXPECT_TRUE(b.Get("/").body.contains(QStringLiteral("events=80")));
}

TEST_F(WebAppTest, SessionEndsAfterTenIdleMinutes)
{
    const QDateTime t0 = Clock::Now();
    Browser b(port_);
    b.Get("/");
    const QString id = b.SessionId();
    // The request at minute 9 restarts the idle time. At minute 18 the session has been idle for 9
    // minutes and stays; at minute 19 it reaches 10 and ends, so the limit itself counts as
    // expired.
    Clock::SetFixedNow(t0.addSecs(9 * 60));
    EXPECT_TRUE(b.Get("/").setCookie.isEmpty()); // still the same session, idle time restarts
    Clock::SetFixedNow(t0.addSecs(18 * 60));
    EXPECT_EQ(app_.Sweep(), 0);
    Clock::SetFixedNow(t0.addSecs(19 * 60));
    EXPECT_EQ(app_.Sweep(), 1);
    EXPECT_EQ(app_.FindSession(id), nullptr);
    EXPECT_FALSE(b.Get("/").setCookie.isEmpty());
    EXPECT_NE(b.SessionId(), id);
}

TEST_F(WebAppTest, ExpiredCookieStartsANewSessionEvenBeforeTheSweep)
{
    const QDateTime t0 = Clock::Now();
    Browser b(port_);
    b.Get("/");
    const QString id = b.SessionId();
    // Exactly ten minutes idle with no call of Sweep here: the request itself has to turn down the
    // old session.
    Clock::SetFixedNow(t0.addSecs(10 * 60));
    b.Get("/");
    EXPECT_NE(b.SessionId(), id);
}

TEST_F(WebAppTest, StartAlwaysOpensAFreshSession)
{
    Browser b(port_);
    b.Get("/");
    const QString id = b.SessionId();
    // The browser still sends the cookie of a live session, yet must get a new id and the first
    // page.
    const Reply r = b.Get("/$/start");
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(b.SessionId(), id);
    EXPECT_TRUE(r.body.contains(QStringLiteral("page=first")));
}

TEST_F(WebAppTest, FailingHandlerGivesTheErrorPageAndTheSessionGoesOn)
{
    Browser b(port_);
    const std::string mark = Mark(b.Get("/"));
    const Reply failed = b.Post("/", "_pg=" + mark + "&boom=1");
    EXPECT_EQ(failed.status, 500);
    EXPECT_TRUE(failed.body.contains(QStringLiteral("/$/start")));
    EXPECT_FALSE(failed.body.contains(QStringLiteral("page failed"))); // no inner detail shown
    // The old mark still works after the failure, since the session keeps the same page.
    const Reply after = b.Post("/", "_pg=" + mark + "&q=ok");
    EXPECT_EQ(after.status, 200);
    EXPECT_TRUE(after.body.contains(QStringLiteral("[ok]")));
}

TEST_F(WebAppTest, UnknownPathsAndMethodsGetErrorPagesWithoutASession)
{
    struct Case {
        const char *request;
        const char *status;
    } cases[] = {
        {"GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", " 404 "},
        {"GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n", " 404 "},
        {"PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", " 405 "},
        {"DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", " 405 "},
    };
    for (const Case &c : cases) {
        const QByteArray answer = RawExchange(port_, c.request);
        // In "HTTP/1.1 404 ..." the code with its two spaces takes bytes 8 to 12, so the first 20
        // bytes are enough and a number in the body cannot match.
        EXPECT_TRUE(answer.startsWith("HTTP/1.1") && answer.left(20).contains(c.status)) << c.request << answer.left(60).constData();
    }
    EXPECT_EQ(app_.SessionCount(), 0);
}

TEST(FullSessionTableTest, ANewSessionLooksAtNoMoreSessionsThanInATableWithRoom)
{
    Clock::SetFixedNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    Counters counters;
    WebApp app;
    app.MaxSessions = 2000;
    app.MainForm = [&](WebSession &) { return std::make_unique<EchoPage>(&counters); };
    const int port = app.Start(QStringLiteral("127.0.0.1"), 0);
    ASSERT_GT(port, 0);
    httplib::Client newcomers("127.0.0.1", port); // no cookie kept: a new session each time
    // One connection is reused for the 2,000 requests instead of opening a new one for each.
    newcomers.set_keep_alive(true);
    int failed = 0;
    auto openSessions = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const auto r = newcomers.Get("/");
            // Counts missing answers and wrong statuses together, so one check at the end replaces
            // thousands.
            failed += !r || r->status != 200;
        }
    };
    Browser regular(port);
    regular.Get("/");
    // With the regular this makes 1,000 sessions, half the table. The next 1,000 fill it exactly.
    openSessions(999);
    const qint64 withRoom = app.SessionsVisited();
    openSessions(1000);
    ASSERT_EQ(app.SessionCount(), 2000);
    // A thousand new sessions in the full table, the regular coming back now and then: each ends the
    // one idle longest, found at the front of the order without a walk over the 2,000.
    const qint64 before = app.SessionsVisited();
    for (int round = 0; round < 10; ++round) {
        // Ten steps of one second order the sessions by last use but stay far below the idle
        // limit, so sessions end here only for lack of room.
        Clock::SetFixedNow(Clock::Now().addSecs(1));
        // The regular opened the oldest session and would be the first to go if its visits did not
        // move it back in the order. An empty setCookie shows that it kept its session.
        EXPECT_TRUE(regular.Get("/").setCookie.isEmpty()) << round;
        openSessions(100);
    }
    const qint64 full = app.SessionsVisited() - before;
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(app.SessionCount(), 2000);
    EXPECT_LE(withRoom, 10);
    // Allows two looks for each new session. Walking the table each time would take about 1,000
    // times 2,000, or two million.
    EXPECT_LE(full, 2 * 1000) << "sessions looked at for 1,000 new sessions in a full table of 2,000";
    EXPECT_NE(app.FindSession(regular.SessionId()), nullptr);
    app.Stop();
    Clock::SetNowSource({});
}

// Builds malformed requests from tables of bad parts, mixed deterministically.
QByteArray MalformedRequest(int i, QRandomGenerator &rng)
{
    // The random generator picks the parts, while i picks the content type and the way the body
    // length is given. The tables are static, so the references taken below stay valid.
    static const QByteArray methods[] = {"GET", "POST", "FOO", "get", "G\x01T", "", "OPTIONS", "PATCH", "HEAD", "CONNECT"};
    static const QByteArray paths[] = {"/", "/$/start", "/../../etc/passwd", "/%zz", "//", "*", "/?user=../x",
                                       "/?user=%00", "/?_pg=abc&q=%E2%82", "/" + QByteArray(9000, 'a'), "nopath",
                                       "/?user=.hidden", "/?=&&=&%"};
    static const QByteArray cookies[] = {"", "QSID=", "QSID=zz", "QSID=" + QByteArray(64, 'g'), "QSID=\"\"", ";;;=",
                                         "QSID=" + QByteArray(5000, '1'), "a=b; QSID", "QSID=0123\xff\xfe",
                                         "QSID=" + QByteArray(64, 'a')};
    static const QByteArray bodies[] = {"", "_pg=1&q=%", "%%%%", "\xc3\x28\xa0\xa1", "_pg=99999999999999999999",
                                        "a=b=c&&&=", QByteArray(3000, '&'), "_pg=1&q=" + QByteArray(2000, '+')};
    static const QByteArray versions[] = {"HTTP/1.1", "HTTP/1.0", "HTTP/9.9", "", "HTTP/1.1 extra"};
    // The order of these five draws is part of the sequence: changing it, or the size of a table,
    // gives other requests for the same seed.
    const QByteArray &m = methods[rng.bounded(int(std::size(methods)))];
    const QByteArray &p = paths[rng.bounded(int(std::size(paths)))];
    const QByteArray &c = cookies[rng.bounded(int(std::size(cookies)))];
    const QByteArray &b = bodies[rng.bounded(int(std::size(bodies)))];
    const QByteArray &v = versions[rng.bounded(int(std::size(versions)))];
    QByteArray req = m + " " + p + " " + v + "\r\nHost: 127.0.0.1\r\n";
    if (!c.isEmpty())
        req += "Cookie: " + c + "\r\n";
    switch (i % 5) {
    case 0: req += "Content-Type: application/x-www-form-urlencoded\r\n"; break;
    case 1: req += "Content-Type: multipart/form-data; boundary=\r\n"; break;
    case 2: req += "Content-Type: multipart/form-data; boundary=xx\r\n"; break;
    case 3: req += "Content-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"; break;
    default: break;
    }
    // A negative length wins over the other choices. For i = 28 it even stands beside the chunked
    // header, as 28 % 7 is 0 and 28 % 5 is 3.
    if (i % 7 == 0)
        req += "Content-Length: -5\r\n";
    else if (i % 5 != 3)
        req += "Content-Length: " + QByteArray::number(b.size()) + "\r\n";
    req += "\r\n";
    // A chunk starts with its size in hex, so 3,000 bytes are announced as "bb8". An empty body
    // gives a closing zero chunk at once, with a second one left over behind it.
    req += i % 5 == 3 ? QByteArray::number(b.size(), 16) + "\r\n" + b + "\r\n0\r\n\r\n" : b;
    return req;
}

TEST_F(WebAppTest, TwoHundredMalformedRequestsEachGetAnAnswerAndTheServerKeepsServing)
{
    // The fixed seed makes a failure repeatable. 200 rounds go through the 35 combinations of i %
    // 5 and i % 7 at least five times.
    QRandomGenerator rng(20260302);
    int answered = 0;
    for (int i = 0; i < 200; ++i) {
        const QByteArray request = MalformedRequest(i, rng);
        const QByteArray answer = RawExchange(port_, request);
        // Whatever the status, a status line counts as an answer. A failure does not end the loop,
        // so one run reports each unanswered request.
        if (answer.startsWith("HTTP/1.1 "))
            ++answered;
        else
            ADD_FAILURE() << "no answer to: " << request.left(200).toStdString();
    }
    EXPECT_EQ(answered, 200);
    // An ordinary visit afterwards shows that the malformed requests left the server able to open
    // sessions.
    Browser b(port_);
    const Reply r = b.Get("/");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains(QStringLiteral("page=first")));
}

} // namespace
