// Connection handling under slow and hostile clients, on a loopback server with a page that
// needs no database: connections trickling their head byte by byte, heads and bodies that are too
// large, kept-alive connections left idle, and a process short of file descriptors.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "core/values/clock.h"
#include "http_client.h"
#include "nginx_proxy.h"
#include "stderr_capture.h"
#include "websearch/html.h"
#include "websearch/webapp.h"

using namespace websearchtest;

namespace {

class HelloPage : public WebPage {
public:
    void HandleEvent(WebContext &, const WebForm &) override {}
    QString Render(WebContext &ctx) override { return HtmlDocument("hello", ctx.FormStart() + "</form><p>hello</p>"); }
};

// Has the server ended the connection (an answer or end of stream) within the wait?
bool ServerEnded(int fd, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0)
        return false;
    char buf[512];
    return ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) >= 0; // data (the 400) or 0 (closed)
}

const char *const kTrustedProxy = "127.0.0.4";

class SlowClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_.Limits.headSeconds = headSeconds_;
        app_.Limits.bodySeconds = 2; // a declared body that never comes is waited for this long
        app_.Limits.keepAliveSeconds = 2;
        app_.MainForm = [](WebSession &) { return std::make_unique<HelloPage>(); };
        app_.Proxies.Add(kTrustedProxy);
        port_ = app_.Start(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port_, 0);
    }
    void TearDown() override { app_.Stop(); }
    int headSeconds_ = 3;

    // A normal customer: answered at all within a short wait (the client gives up after it).
    bool Served(int seconds = 2)
    {
        httplib::Client client("127.0.0.1", port_);
        client.set_connection_timeout(seconds);
        client.set_read_timeout(seconds);
        auto r = client.Get("/");
        return r && r->status == 200 && r->body.find("<p>hello</p>") != std::string::npos;
    }

    // Has the server taken all the connections opened (the kernel holds them until it accepts)?
    bool AllHeld(int connections)
    {
        for (int i = 0; i < 1000 && app_.OpenConnections() < connections; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return app_.OpenConnections() == connections;
    }

    WebApp app_;
    int port_ = 0;
};

TEST_F(SlowClientsTest, ConnectionsTricklingTheirHeadDoNotStopOtherCustomersAndAreCutAtTheDeadline)
{
    constexpr int kSlow = 64;
    std::vector<int> slow;
    for (int i = 0; i < kSlow; ++i) {
        const int fd = ConnectFrom(port_);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ", 33, MSG_NOSIGNAL), 33);
        slow.push_back(fd);
    }
    ASSERT_TRUE(AllHeld(kSlow));
    EXPECT_TRUE(Served());
    EXPECT_TRUE(Served());
    // One header byte a second on every connection, until the server ends each of them; a
    // second passes on the server's clock, and a customer served after it has seen the server's
    // sweep run at that time.
    std::vector<bool> ended(kSlow, false);
    for (int second = 0; second < 15; ++second) {
        for (int i = 0; i < kSlow; ++i)
            if (!ended[size_t(i)])
                ended[size_t(i)] = ServerEnded(slow[size_t(i)], 0) || ::send(slow[size_t(i)], "a", 1, MSG_NOSIGNAL) < 0;
        if (std::all_of(ended.begin(), ended.end(), [](bool e) { return e; }))
            break;
        Clock::AdvanceSteady(std::chrono::seconds(1));
        EXPECT_TRUE(Served()) << second;
    }
    // The head deadline (3 s here) ended every trickling connection, however steadily it sent.
    EXPECT_EQ(std::count(ended.begin(), ended.end(), true), kSlow);
    for (const int fd : slow)
        ::close(fd);
    EXPECT_TRUE(Served());
}

// The head deadline is no part of what these tests count: long enough that no connection ends by
// it, however long a loaded machine takes to open them all.
class SlowClientsLongHeadTest : public SlowClientsTest {
protected:
    void SetUp() override
    {
        headSeconds_ = 600;
        SlowClientsTest::SetUp();
    }
};

TEST_F(SlowClientsLongHeadTest, SlowConnectionsFromOneAddressAreCappedAndAnotherAddressIsServed)
{
    // 300 connections from one address start a head and stop, as a slow client reconnecting
    // would; those over the cap are closed at once, before they take a worker. A trusted proxy
    // carries many clients and is never capped.
    const int cap = app_.Limits.maxConnectionsPerAddress;
    struct Case {
        const char *source;
        int connections;
        int closedAtOnce;
    } cases[] = {{"127.0.0.3", 300, 300 - cap}, {kTrustedProxy, cap + 20, 0}};
    for (const Case &c : cases) {
        std::vector<int> slow;
        for (int i = 0; i < c.connections; ++i) {
            const int fd = ConnectFrom(port_, c.source);
            ASSERT_GE(fd, 0) << c.source << " " << i;
            ::send(fd, "GET / HTTP/1.1\r\nHost: x\r\n", 25, MSG_NOSIGNAL);
            slow.push_back(fd);
        }
        // Closed at once with the head unread, the connection ends in a reset rather than an end of stream.
        // Counted once the server has taken every connection in (each one over the cap it closes);
        // none of those under the cap is closed before its head deadline.
        const auto closedCount = [&slow] {
            int closed = 0;
            for (const int fd : slow) {
                char byte;
                const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
                closed += got >= 0 || errno != EAGAIN ? 1 : 0;
            }
            return closed;
        };
        for (int i = 0; i < 1000 && closedCount() < c.closedAtOnce; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(closedCount(), c.closedAtOnce) << c.source;
        // Another address is answered at once meanwhile, over and over.
        LoopbackClient other("127.0.0.2");
        for (int i = 0; i < 5; ++i) {
            const auto r = other.Request(QStringLiteral("http://127.0.0.1:%1/").arg(port_));
            EXPECT_EQ(r.status, 200) << c.source << " " << i;
            EXPECT_TRUE(r.body.contains("<p>hello</p>"));
        }
        for (const int fd : slow)
            ::close(fd);
    }
}

TEST_F(SlowClientsTest, TooLargeHeadsAndBodiesAreRefusedAndTheServerGoesOn)
{
    const QByteArray longLine = "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + QByteArray(100 * 1024, 'a') + "\r\n\r\n";
    QByteArray manyLines = "GET / HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 3000; ++i)
        manyLines += "X-H" + QByteArray::number(i) + ": v\r\n";
    manyLines += "\r\n";
    QByteArray head20k = "GET / HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 10; ++i)
        head20k += "X-H" + QByteArray::number(i) + ": " + QByteArray(2000, 'v') + "\r\n";
    head20k += "\r\n";
    const QByteArray hugeBody = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: 10000000\r\n\r\n_pg=1&q=";
    QByteArray hugeChunks = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (int i = 0; i < 40; ++i)
        hugeChunks += "1000\r\n" + QByteArray(4096, 'b') + "\r\n";
    hugeChunks += "0\r\n\r\n";
    struct Case {
        const char *name;
        QByteArray request;
        const char *status;
    } cases[] = {
        {"long header line", longLine, " 431 "},
        {"request line of 10 KB", "GET /?q=" + QByteArray(10 * 1024, 'q') + " HTTP/1.1\r\nHost: x\r\n\r\n", " 414 "},
        {"request line of 20 KB", "GET /?q=" + QByteArray(20 * 1024, 'q') + " HTTP/1.1\r\nHost: x\r\n\r\n", " 414 "},
        {"request line of 200 KB", "GET /?q=" + QByteArray(200 * 1024, 'q') + " HTTP/1.1\r\nHost: x\r\n\r\n", " 414 "},
        {"many header lines", manyLines, " 431 "},
        {"head of 20 KB", head20k, " 431 "},
        {"huge declared body", hugeBody, " 413 "},
        {"huge chunked body", hugeChunks, " 413 "},
    };
    for (const Case &c : cases) {
        const QByteArray answer = RawExchange(port_, c.request);
        // The answer, or at worst a closed connection: never a hang or a worker held. An address
        // too long is always told so.
        if (!answer.isEmpty() || QByteArray(c.status) == " 414 ") {
            EXPECT_TRUE(answer.left(20).contains(c.status)) << c.name << ": " << answer.left(60).constData();
        }
        EXPECT_TRUE(Served()) << c.name;
    }
    EXPECT_EQ(app_.SessionCount(), int(std::size(cases))); // only the customers' sessions
}

TEST_F(SlowClientsTest, KeptAliveConnectionIsBoundedAndClosedWhenIdle)
{
    const int fd = ConnectFrom(port_);
    ASSERT_GE(fd, 0);
    const QByteArray request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    char buf[8192];
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 5000), 0);
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(QByteArray(buf, int(n)).contains("Keep-Alive: timeout=2, max=100"));
    // Left idle past the keep-alive time on the server's clock, the server closes it.
    for (int i = 0; i < 1000 && app_.KeptConnections() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(app_.KeptConnections(), 1);
    Clock::AdvanceSteady(std::chrono::seconds(3));
    bool closed = false;
    for (int i = 0; i < 20 && !closed; ++i) {
        p.revents = 0;
        if (::poll(&p, 1, 500) > 0)
            closed = ::recv(fd, buf, sizeof buf, 0) == 0;
    }
    EXPECT_TRUE(closed);
    ::close(fd);
}

TEST_F(SlowClientsTest, ShortOfFileDescriptorsAnswersBusyAndRecovers)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int next = ::dup(0); // the lowest free descriptor
    ::close(next);
    // Every descriptor the server accepts now lies within the spare ones kept for the database.
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(next + app_.Limits.spareDescriptors / 2);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<Reply> replies;
    for (int i = 0; i < 5; ++i)
        replies.push_back(Browser(port_).Get("/"));
    ::setrlimit(RLIMIT_NOFILE, &saved);
    for (const Reply &r : replies) {
        EXPECT_EQ(r.status, 503);
        EXPECT_TRUE(r.body.contains("The server is busy"));
        EXPECT_TRUE(r.setCookie.isEmpty());
    }
    EXPECT_EQ(app_.SessionCount(), 0);
    EXPECT_TRUE(Served());
}

TEST_F(SlowClientsTest, TheLogTellsEachCauseOfAnAddressOnceAMinute)
{
    StderrCapture log;
    // The log's once-a-minute memory lasts as long as the process: a repeated run comes from
    // another address.
    static int runs = 0;
    const QByteArray address = "127.0.0." + QByteArray::number(30 + runs++ % 200);
    const char *const source = address.constData();
    const QByteArray form = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        QByteArray request;
        char trickle; // sent a byte at a time after the request until the server ends the connection
        const char *logged;
    } cases[] = {
        {"GET / HTTP/1.1\r\nX-A: a\r\n\r\n", 0, "refused (400, HTTP/1.1 request without Host)"},
        {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", 0, "refused (400, field name with a blank"},
        {"PUT / HTTP/1.1\r\nHost: x\r\n\r\n", 0, "refused (405, method not allowed)"},
        {"GET / HTTP/1.1\r\nHost: x\r\nX-A: ", 'a', "closed: request head not complete within 3 s"},
        {form + "Content-Length: 100\r\n\r\n", 'a', "closed: request body not complete within 2 s"},
    };
    // Each cause twice, from one address.
    std::vector<std::pair<int, char>> open;
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases) {
            const int fd = ConnectFrom(port_, source);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(SendAll(fd, c.request));
            open.emplace_back(fd, c.trickle);
        }
    for (int turn = 0; turn < 40 && !open.empty(); ++turn) {
        for (auto it = open.begin(); it != open.end();) {
            if (ServerEnded(it->first, 0)) {
                ::close(it->first);
                it = open.erase(it);
                continue;
            }
            if (it->second)
                SendAll(it->first, QByteArray(1, it->second));
            ++it;
        }
        if (!open.empty()) {
            // A slow client's pace, on the server's clock; a customer served after it has seen
            // the server's sweep run at that time.
            Clock::AdvanceSteady(std::chrono::milliseconds(500));
            EXPECT_TRUE(Served()) << turn;
        }
    }
    EXPECT_TRUE(open.empty());
    const QString text = log.Text();
    for (const Case &c : cases)
        EXPECT_EQ(text.count(QString::fromLatin1(c.logged)), 1) << c.logged << "\n" << text.toStdString();
}

// Deadlines long enough that only the limits under test end a connection.
class ConnectionLimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_.Limits.headSeconds = 60;
        app_.Limits.bodySeconds = 60;
        app_.Limits.keepAliveSeconds = 60;
        app_.Limits.maxConnectionsPerAddress = 12;
        app_.MainForm = [](WebSession &) { return std::make_unique<HelloPage>(); };
        port_ = app_.Start(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(port_, 0);
    }
    void TearDown() override { app_.Stop(); }

    // A GET on a new connection from the address: its status line, or "" when none comes.
    QByteArray Status(const char *source)
    {
        const int fd = ConnectFrom(port_, source);
        if (fd < 0)
            return {};
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray answer = ReadResponse(fd);
        ::close(fd);
        return answer.left(answer.indexOf("\r\n"));
    }

    // Everything the server sends until it closes the connection (closed) or the receive
    // time-out set on it passes.
    static QByteArray ReadUntilClosed(int fd, bool *closed)
    {
        QByteArray stream;
        char buf[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            stream.append(buf, n);
        *closed = n == 0 || errno == ECONNRESET;
        return stream;
    }

    // Sends the request on a connection of its own and expects the status, the connection closed
    // and nothing behind the request answered.
    void ExpectRefusedAndClosed(const char *name, const QByteArray &request, const char *status)
    {
        const int fd = ConnectFrom(port_);
        ASSERT_GE(fd, 0);
        // Far below the body deadline: a server waiting for a body would leave this read empty.
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ASSERT_TRUE(SendAll(fd, request));
        bool closed = false;
        const QByteArray stream = ReadUntilClosed(fd, &closed);
        ::close(fd);
        EXPECT_TRUE(stream.startsWith("HTTP/1.1" + QByteArray(status))) << name << ": " << stream.left(60).constData();
        EXPECT_EQ(stream.count("HTTP/1.1 "), 1) << name << ": one answer, one head\n" << stream.constData();
        EXPECT_TRUE(closed) << name;
        // Nothing after the refused request was answered.
        EXPECT_EQ(stream.count("HTTP/1.1 2"), 0) << name;
        EXPECT_EQ(stream.count("HTTP/1.1 404"), 0) << name;
        EXPECT_FALSE(stream.contains("Set-Cookie")) << name;
    }

    WebApp app_;
    int port_ = 0;
};

TEST_F(ConnectionLimitsTest, ConnectionsCountForTheirAddressFromAcceptToClose)
{
    // However far a connection has got, it holds its place until it closes: a request that asked
    // to be told to continue and never sent its body, and a connection kept alive after an answer.
    const QByteArray expectContinue = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                      "Expect: 100-continue\r\nContent-Length: 20\r\n\r\n";
    struct Case {
        const char *source;
        QByteArray send;
        const char *reply; // what the server says before the connection waits
    } cases[] = {
        {"127.0.0.11", {}, nullptr},
        {"127.0.0.12", expectContinue, "HTTP/1.1 100 Continue"},
        {"127.0.0.13", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
    };
    const int cap = app_.Limits.maxConnectionsPerAddress;
    for (const Case &c : cases) {
        std::vector<int> held;
        for (int i = 0; i < cap; ++i) {
            const int fd = ConnectFrom(port_, c.source);
            ASSERT_GE(fd, 0);
            timeval tv{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            held.push_back(fd);
            if (c.reply) {
                ASSERT_TRUE(SendAll(fd, c.send));
                EXPECT_TRUE(ReadResponse(fd, c.send.startsWith("POST")).startsWith(c.reply)) << c.source << " " << i;
            }
        }
        EXPECT_EQ(Status(c.source), "") << c.source; // closed at once
        EXPECT_EQ(Status("127.0.0.14"), "HTTP/1.1 200 OK") << c.source;
        for (const int fd : held)
            EXPECT_FALSE(ServerEnded(fd, 0)) << c.source;
        ::close(held.back());
        held.pop_back();
        // The place is given back when the connection closes.
        QByteArray status;
        for (int i = 0; i < 50 && status.isEmpty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            status = Status(c.source);
        }
        EXPECT_EQ(status, "HTTP/1.1 200 OK") << c.source;
        for (const int fd : held)
            ::close(fd);
    }
}

TEST_F(ConnectionLimitsTest, RequestsWhoseLengthCannotBeToldAreAnsweredAtOnceAndTheirConnectionClosed)
{
    // Each carries a request of its own behind it: were the connection read on, that request would
    // be answered too (and open a session).
    const QByteArray smuggled = "GET /$/start HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char *name;
        QByteArray request;
        const char *status;
    } cases[] = {
        {"unknown method", "FOO / HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(smuggled.size()) +
                               "\r\n\r\n" + smuggled, " 405 "},
        {"bad request line", "GET / HTTP/1.1 extra\r\nHost: x\r\n\r\n" + smuggled, " 400 "},
        {"Content-Length with Transfer-Encoding", "POST / HTTP/1.1\r\nHost: x\r\n" + form +
                               "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled, " 400 "},
        {"two Content-Lengths", "POST / HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length: 5\r\nContent-Length: " +
                               QByteArray::number(5 + smuggled.size()) + "\r\n\r\n_pg=1" + smuggled, " 400 "},
        {"Content-Length -1", "POST / HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length: -1\r\n\r\n" + smuggled, " 400 "},
        {"Content-Length 10^20", "POST / HTTP/1.1\r\nHost: x\r\n" + form +
                               "Content-Length: 100000000000000000000\r\n\r\n" + smuggled, " 413 "},
        {"Content-Length 10^18", "POST / HTTP/1.1\r\nHost: x\r\n" + form +
                               "Content-Length: 1000000000000000000\r\n\r\n" + smuggled, " 413 "},
        {"Content-Length 65537", "POST / HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length: 65537\r\n\r\n" + smuggled,
         " 413 "},
        {"Content-Length +5", "POST / HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length: +5\r\n\r\n_pg=1" + smuggled,
         " 400 "},
        {"Content-Length 5x", "POST / HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length: 5x\r\n\r\n_pg=1" + smuggled,
         " 400 "},
        {"Content-Length empty", "POST / HTTP/1.1\r\nHost: x\r\n" + form + "Content-Length:\r\n\r\n" + smuggled,
         " 400 "},
        {"chunked under gzip", "POST / HTTP/1.1\r\nHost: x\r\n" + form +
                               "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n" + smuggled, " 501 "},
        {"gzip last", "POST / HTTP/1.1\r\nHost: x\r\n" + form + "Transfer-Encoding: chunked, gzip\r\n\r\n" + smuggled,
         " 400 "},
    };
    for (const Case &c : cases)
        ExpectRefusedAndClosed(c.name, c.request, c.status);
    EXPECT_EQ(app_.SessionCount(), 0);
    EXPECT_EQ(Status("127.0.0.15"), "HTTP/1.1 200 OK");
}

TEST_F(ConnectionLimitsTest, HeadsTheLibraryWouldTakeAsTheyComeAreRefusedAndTheirConnectionClosed)
{
    const QByteArray smuggled = "GET /$/start HTTP/1.1\r\nHost: x\r\n\r\n";
    // Heads over the limit that still fit the library's memory, lines of browsers' sizes, with a
    // form body behind them (a proxy passes a request on whole): answered, whatever room the
    // head's lines leave the library for the answer.
    auto largeHead = [](int bytes, int line, int body) {
        QByteArray head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: " +
                          QByteArray::number(body) + "\r\n";
        for (int i = 0; head.size() < bytes; ++i)
            head += "X-H" + QByteArray::number(i) + ": " +
                    QByteArray(std::min<qsizetype>(line, bytes - head.size()), 'v') + "\r\n";
        return head + "\r\n" + QByteArray(body, 'b');
    };
    struct Case {
        const char *name;
        QByteArray request;
        const char *status;
    } cases[] = {
        {"request line without a method", " / HTTP/1.1\r\nHost: x\r\n\r\n" + smuggled, " 400 "},
        {"request line without a blank", "GET\r\nHost: x\r\n\r\n" + smuggled, " 400 "},
        {"blank before the colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n" + smuggled, " 400 "},
        {"blank before another colon", "GET / HTTP/1.1\r\nHost: x\r\nCookie : a=b\r\n\r\n" + smuggled, " 400 "},
        {"carriage return alone", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\rX-B: b\r\n\r\n" + smuggled, " 400 "},
        {"folded line", "GET / HTTP/1.1\r\nHost: x\r\nCookie: a=b;\r\n c=d\r\n\r\n" + smuggled, " 400 "},
        {"folded line, two words", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\r\n\tb c\r\n\r\n" + smuggled, " 400 "},
        {"folded line, one word", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\r\n\tb\r\nX-B: c\r\n\r\n" + smuggled, " 400 "},
        {"folded line, one word, last", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\r\n b\r\n\r\n" + smuggled, " 400 "},
        {"folded Host", "GET / HTTP/1.1\r\nHost: x\r\n y\r\n\r\n" + smuggled, " 400 "},
        {"NUL in a value",
         "GET / HTTP/1.1\r\nHost: x\r\nX-A: a" + QByteArray(1, '\0') + "b\r\nX-B: c\r\n\r\n" + smuggled, " 400 "},
        {"NUL ending the last value",
         "GET / HTTP/1.1\r\nHost: x\r\nX-A: a" + QByteArray(1, '\0') + "\r\n\r\n" + smuggled, " 400 "},
        {"NUL in Host", "GET / HTTP/1.1\r\nHost: x" + QByteArray(1, '\0') + "y\r\n\r\n" + smuggled, " 400 "},
        {"control byte in a value", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\x01b\r\n\r\n" + smuggled, " 400 "},
        {"DEL in a value", "GET / HTTP/1.1\r\nHost: x\r\nX-A: a\x7f\r\n\r\n" + smuggled, " 400 "},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nX-A: a\r\n\r\n" + smuggled, " 400 "},
        {"two Hosts", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n" + smuggled, " 400 "},
        {"head of 20 KB in lines of 2,000 bytes", largeHead(20000, 2000, 8000) + smuggled, " 431 "},
        {"head of 25 KB in lines of 200 bytes", largeHead(24900, 200, 0) + smuggled.repeated(100), " 431 "},
        {"head of 29 KB in lines of 500 bytes", largeHead(28800, 500, 5000) + smuggled, " 431 "},
        {"head of 19.7 KB with more bytes behind it", largeHead(19700, 1000, 0) + QByteArray(20000, 'm'), " 431 "},
        {"head of 19.7 KB with requests behind it", largeHead(19700, 1000, 0) + smuggled.repeated(300), " 431 "},
    };
    for (const Case &c : cases)
        ExpectRefusedAndClosed(c.name, c.request, c.status);
    EXPECT_EQ(app_.SessionCount(), 0);
    // HTTP/1.0 needs no Host.
    EXPECT_TRUE(RawExchange(port_, "GET / HTTP/1.0\r\n\r\n").startsWith("HTTP/1.1 200 "));
}

// A client that closes its sending side in the middle of a request will never finish it: its
// connection is closed as soon as the server has read what came, without an answer, rather than
// held until the head's or the body's deadline (a minute here). A whole request before the
// half-close is answered.
TEST_F(ConnectionLimitsTest, ARequestCutShortByTheClientsHalfCloseEndsAtOnce)
{
    const QByteArray form = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const QByteArray whole = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char *name;
        QByteArray sent;
        int answers;
    } cases[] = {
        {"a request line cut short", "GE", 0},
        {"a request line without its end", "GET / HTTP/1.1", 0},
        {"a head cut short", "GET / HTTP/1.1\r\nHost: x\r\n", 0},
        {"a body cut short", form + "Content-Length: 20\r\n\r\nq=a", 0},
        {"a chunked body cut short", form + "Transfer-Encoding: chunked\r\n\r\n5\r\nq=", 0},
        {"a whole request", whole, 1},
        {"a whole request, then a head cut short", whole + "GET / HTTP/1.1\r\nHo", 1},
    };
    for (const Case &c : cases) {
        const int fd = ConnectFrom(port_);
        ASSERT_GE(fd, 0);
        // Far below the deadlines: a server waiting for the rest would leave this read empty.
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ASSERT_TRUE(SendAll(fd, c.sent));
        ::shutdown(fd, SHUT_WR);
        bool closed = false;
        const QByteArray stream = ReadUntilClosed(fd, &closed);
        ::close(fd);
        EXPECT_TRUE(closed) << c.name << ": not closed";
        EXPECT_EQ(stream.count("HTTP/1.1 "), c.answers) << c.name << "\n" << stream.constData();
        EXPECT_TRUE(c.answers == 0 || stream.startsWith("HTTP/1.1 200 ")) << c.name;
    }
    // None of them still counts.
    for (int i = 0; i < 1000 && app_.OpenConnections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(app_.OpenConnections(), 0);
}

// A query of six hundred arguments is more than the library's memory for a request takes: it drops
// the request after telling its line and closes the connection without an answer. Nothing of those
// requests may stay behind for the refusals the server writes in the library's place, which look
// through the requests whose head is being read (under AddressSanitizer a record left behind is a
// read of freed memory).
TEST_F(ConnectionLimitsTest, RequestsTheLibraryDropsLeaveNothingBehind)
{
    const QByteArray many = "GET /?q=" + QByteArray("a&").repeated(600) + " HTTP/1.1\r\nHost: x\r\n\r\n";
    for (int i = 0; i < 3; ++i) {
        const int fd = ConnectFrom(port_);
        ASSERT_GE(fd, 0);
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ASSERT_TRUE(SendAll(fd, many));
        bool closed = false;
        ReadUntilClosed(fd, &closed);
        ::close(fd);
        EXPECT_TRUE(closed) << i;
    }
    ExpectRefusedAndClosed("Content-Length -1", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", " 400 ");
    EXPECT_EQ(Status("127.0.0.17"), "HTTP/1.1 200 OK");
}

TEST_F(ConnectionLimitsTest, ARequestLineArrivingInPiecesIsJudgedWhenItsStartTells)
{
    struct Case {
        const char *name;
        QByteArray first, rest;
        const char *status;
    } cases[] = {
        {"a method, then the rest", "GE", "T / HTTP/1.1\r\nHost: x\r\n\r\n", " 200 "},
        {"empty lines, then a line without a method", "\r\n", " / HTTP/1.1\r\nHost: x\r\n\r\n", " 400 "},
        {"a method, then the end of the line", "GET", "\r\nHost: x\r\n\r\n", " 400 "},
    };
    for (const Case &c : cases) {
        const int fd = ConnectFrom(port_);
        ASSERT_GE(fd, 0);
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ASSERT_TRUE(SendAll(fd, c.first));
        // Another visitor's answer: the server's loop has turned with the first piece in hand.
        EXPECT_EQ(Status("127.0.0.16"), "HTTP/1.1 200 OK") << c.name;
        ASSERT_TRUE(SendAll(fd, c.rest));
        EXPECT_TRUE(ReadResponse(fd).startsWith("HTTP/1.1" + QByteArray(c.status))) << c.name;
        ::close(fd);
    }
}

// A phone searches again after a pause of people's length: its connection is still open, kept
// well beyond the pause, and closed once the keep-alive time the answer names has passed. The
// server's clock is moved on instead of waited for; a connection that never sends its head tells
// when the server's sweep has seen the time pass.
TEST(KeptAliveTest, APhonesConnectionOutlastsAPauseOfHalfAMinuteAndEndsAfterTheKeepAliveTime)
{
    WebApp app; // the limits as shipped
    app.MainForm = [](WebSession &) { return std::make_unique<HelloPage>(); };
    const int port = app.Start(QStringLiteral("127.0.0.1"), 0);
    ASSERT_GT(port, 0);
    const int witness = ConnectFrom(port, "127.0.0.41");
    ASSERT_GE(witness, 0);
    const int phone = ConnectFrom(port, "127.0.0.42");
    ASSERT_GE(phone, 0);
    timeval tv{10, 0};
    ::setsockopt(phone, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const QByteArray search = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(SendAll(phone, search));
    // Answered: the witness, accepted before it, is the server's too.
    const QByteArray first = ReadResponse(phone);
    EXPECT_TRUE(first.startsWith("HTTP/1.1 200 ")) << first.left(60).constData();
    EXPECT_TRUE(first.contains("Keep-Alive: timeout=60, max=100")) << first.left(400).constData();
    // The server has done with the answer (the library ends it in its next turn after the last byte).
    const auto kept = [&app] {
        for (int i = 0; i < 500 && app.KeptConnections() != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return app.KeptConnections() == 1;
    };
    ASSERT_TRUE(kept());

    Clock::AdvanceSteady(std::chrono::seconds(30));
    // The witness's head deadline has passed on the server's clock: the sweep has run since.
    EXPECT_TRUE(ServerEnded(witness, 10000));
    EXPECT_FALSE(ServerEnded(phone, 0));
    ASSERT_TRUE(SendAll(phone, search));
    EXPECT_TRUE(ReadResponse(phone).startsWith("HTTP/1.1 200 ")) << "the next search on the same connection";
    ASSERT_TRUE(kept());

    Clock::AdvanceSteady(std::chrono::seconds(61));
    EXPECT_TRUE(ServerEnded(phone, 10000)) << "closed after the keep-alive time";
    ::close(witness);
    ::close(phone);
    app.Stop();
}

// Connections running short, the ones kept alive between two requests give way first, even
// before connections that have waited longer in the middle of a head.
TEST(ConnectionTotalTest, AConnectionKeptAliveGivesWayBeforeSlowHeads)
{
    WebApp app;
    app.Limits.headSeconds = 60;
    app.Limits.maxConnectionsPerAddress = 0;
    app.Limits.maxConnections = 8;
    app.MainForm = [](WebSession &) { return std::make_unique<HelloPage>(); };
    const int port = app.Start(QStringLiteral("127.0.0.1"), 0);
    ASSERT_GT(port, 0);
    std::vector<int> slow;
    for (int i = 0; i < 7; ++i) {
        slow.push_back(ConnectFrom(port, "127.0.0.43"));
        ASSERT_GE(slow.back(), 0);
        ASSERT_TRUE(SendAll(slow.back(), "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    }
    const auto request = [port](const char *source) {
        const int fd = ConnectFrom(port, source);
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        EXPECT_TRUE(SendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_TRUE(ReadResponse(fd).startsWith("HTTP/1.1 200 ")) << source;
        return fd;
    };
    const int kept = request("127.0.0.44"); // the eighth connection, idle after its answer
    for (int i = 0; i < 500 && app.KeptConnections() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(app.KeptConnections(), 1);
    const int next = request("127.0.0.45"); // the ninth
    EXPECT_TRUE(ServerEnded(kept, 10000));
    for (const int fd : slow)
        EXPECT_FALSE(ServerEnded(fd, 0));
    EXPECT_FALSE(ServerEnded(next, 0));
    for (const int fd : slow)
        ::close(fd);
    ::close(kept);
    ::close(next);
    app.Stop();
}

TEST(ConnectionTotalTest, ANewConnectionBeyondTheTotalClosesTheOneWaitingLongest)
{
    WebApp app;
    app.Limits.headSeconds = 60;
    app.Limits.keepAliveSeconds = 60;
    app.Limits.maxConnectionsPerAddress = 0;
    app.Limits.maxConnections = 8;
    app.MainForm = [](WebSession &) { return std::make_unique<HelloPage>(); };
    const int port = app.Start(QStringLiteral("127.0.0.1"), 0);
    ASSERT_GT(port, 0);
    // Eight connections that sent nothing yet, opened one after the other: each taken by the
    // server before the next is opened.
    std::vector<int> idle;
    for (int i = 0; i < 8; ++i) {
        idle.push_back(ConnectFrom(port, "127.0.0.21"));
        ASSERT_GE(idle.back(), 0);
        for (int look = 0; look < 2000 && app.OpenConnections() <= i; ++look)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(app.OpenConnections(), i + 1);
    }
    // Each new visitor is served and stays (kept alive); for each, the connection that has waited
    // longest is closed.
    std::vector<int> visitors;
    for (int visitor = 0; visitor < 2; ++visitor) {
        const int fd = ConnectFrom(port, "127.0.0.22");
        ASSERT_GE(fd, 0);
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SendAll(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(ReadResponse(fd).startsWith("HTTP/1.1 200 ")) << visitor;
        visitors.push_back(fd);
    }
    // The two that waited longest are closed (waited for), the others are not.
    std::vector<bool> ended;
    for (size_t i = 0; i < idle.size(); ++i)
        ended.push_back(ServerEnded(idle[i], i < 2 ? 10000 : 0));
    EXPECT_EQ(ended, std::vector<bool>({true, true, false, false, false, false, false, false}));
    for (const int fd : visitors)
        EXPECT_FALSE(ServerEnded(fd, 0));
    for (const int fd : idle)
        ::close(fd);
    for (const int fd : visitors)
        ::close(fd);
    app.Stop();
}

} // namespace

