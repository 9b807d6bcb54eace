// The web search server behind a TLS reverse proxy, as a site served over https runs it: nginx
// started by the test on loopback ports in front of quorbis, which trusts it to name the clients.
// Phones behind different addresses are limited apart although every request reaches quorbis
// from the proxy, the cookie is marked Secure, and a forged header sent straight to quorbis by
// anyone else changes nothing.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "nginx_proxy.h"
#include "pages_fixture.h"
#include "websearch/html.h"
#include "websearch/webapp.h"

using namespace websearchtest;

namespace {

QString Mark(const QString &html)
{
    const auto m = QRegularExpression("name=\"_pg\" value=\"(\\d+)\"").match(html);
    return m.hasMatch() ? m.captured(1) : QString();
}

class TlsProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!NginxProxy::Available())
            GTEST_SKIP() << NginxProxy::Program().toStdString() << " is missing (Debian package nginx-light)";
        QuorbisOptions options;
        options.newSessionsPerMinute = 3; // per client address
        ASSERT_TRUE(options.trustedProxies.Add("127.0.0.1"));
        install_ = std::make_unique<PagesInstallation>(options);
        proxy_ = std::make_unique<NginxProxy>(install_->Port());
        ASSERT_TRUE(proxy_->Started()) << proxy_->Problem().toStdString();
    }
    void TearDown() override
    {
        proxy_.reset();
        install_.reset();
    }

    std::unique_ptr<PagesInstallation> install_;
    std::unique_ptr<NginxProxy> proxy_;
};

TEST_F(TlsProxyTest, SearchOverHttpsWorksWithASecureCookie)
{
    LoopbackClient phone("127.0.0.2", proxy_->Certificate());
    const auto first = phone.Request(proxy_->BaseUrl());
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_TRUE(first.setCookie.contains("; Secure")) << first.setCookie.toStdString();
    EXPECT_TRUE(first.setCookie.contains("HttpOnly"));
    // The cookie comes back over https and the search runs in that session.
    const auto found = phone.Request(proxy_->BaseUrl(), ("_pg=" + Mark(first.body) + "&IWEdit1=triple&IWButton1=Find").toUtf8());
    ASSERT_EQ(found.status, 200);
    EXPECT_TRUE(found.setCookie.isEmpty());
    EXPECT_EQ(found.body.count("Triple saw"), 3);

    // Straight to quorbis's plain port, the cookie is not marked (no TLS there).
    LoopbackClient plain("127.0.0.1");
    EXPECT_FALSE(plain.Request(install_->BaseUrl()).setCookie.contains("Secure"));
}

TEST_F(TlsProxyTest, ClientsBehindTheProxyAreLimitedApart)
{
    // Each address may open three sessions a minute; both reach quorbis from the proxy's 127.0.0.1.
    for (const char *address : {"127.0.0.2", "127.0.0.3"}) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(LoopbackClient(address, proxy_->Certificate()).Request(proxy_->BaseUrl()).status, 200)
                << address << " " << i;
        const auto refused = LoopbackClient(address, proxy_->Certificate()).Request(proxy_->BaseUrl());
        EXPECT_EQ(refused.status, 503) << address;
        EXPECT_TRUE(refused.body.contains("Too many new sessions from your address"));
    }
    // The proxy's own address has been charged nothing.
    EXPECT_EQ(LoopbackClient("127.0.0.1", proxy_->Certificate()).Request(proxy_->BaseUrl()).status, 200);
}

TEST_F(TlsProxyTest, ForgedForwardingHeadersFromAnUntrustedPeerAreIgnored)
{
    // 127.0.0.4 is no trusted proxy: whatever it claims, its own address is the one limited, and
    // it cannot pass for https.
    for (int i = 0; i < 3; ++i) {
        const auto r = LoopbackClient("127.0.0.4").Request(
            install_->BaseUrl(), {},
            {QStringLiteral("X-Forwarded-For: 10.9.9.%1").arg(i), "X-Forwarded-Proto: https"});
        EXPECT_EQ(r.status, 200) << i;
        EXPECT_FALSE(r.setCookie.contains("Secure"));
    }
    EXPECT_EQ(LoopbackClient("127.0.0.4").Request(install_->BaseUrl(), {}, {"X-Forwarded-For: 10.9.9.99"}).status, 503);
    // A client of the proxy that forges the header only adds to its left: the proxy's entry names it.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LoopbackClient("127.0.0.5", proxy_->Certificate())
                      .Request(proxy_->BaseUrl(), {}, {QStringLiteral("X-Forwarded-For: 10.8.8.%1").arg(i)})
                      .status,
                  200);
    EXPECT_EQ(LoopbackClient("127.0.0.5", proxy_->Certificate())
                  .Request(proxy_->BaseUrl(), {}, {"X-Forwarded-For: 10.8.8.99"})
                  .status,
              503);
}

// Says which server it runs on and how many requests its session has seen.
class CountingPage : public WebPage {
public:
    explicit CountingPage(int server) : server_(server) {}
    void HandleEvent(WebContext &, const WebForm &) override {}
    QString Render(WebContext &ctx) override
    {
        return HtmlDocument("count",
                            ctx.FormStart() +
                                QStringLiteral("</form><p>server %1 request %2</p>").arg(server_).arg(++requests_));
    }

private:
    int server_;
    int requests_ = 0;
};

TEST(ProxyUpstreamTest, EachSessionStaysOnTheServerThatMadeIt)
{
    if (!NginxProxy::Available())
        GTEST_SKIP() << NginxProxy::Program().toStdString() << " is missing (Debian package nginx-light)";
    // Two servers as README's upstream has them: the proxy picks one by the client's address.
    WebApp servers[2];
    std::vector<int> ports;
    for (int i = 0; i < 2; ++i) {
        servers[i].MainForm = [i](WebSession &) { return std::make_unique<CountingPage>(i); };
        ASSERT_TRUE(servers[i].Proxies.Add("127.0.0.1"));
        ports.push_back(servers[i].Start(QStringLiteral("127.0.0.1"), 0));
        ASSERT_GT(ports.back(), 0);
    }
    NginxProxy proxy(ports, QStringLiteral("hash $binary_remote_addr consistent;"));
    ASSERT_TRUE(proxy.Started()) << proxy.Problem().toStdString();
    constexpr int kPhones = 16, kRequests = 4;
    for (int phone = 0; phone < kPhones; ++phone) {
        const QString address = QStringLiteral("127.0.0.%1").arg(40 + phone);
        LoopbackClient client(address, proxy.Certificate());
        for (int n = 1; n <= kRequests; ++n) {
            const auto r = client.Request(proxy.BaseUrl());
            ASSERT_EQ(r.status, 200) << address.toStdString() << " " << n;
            EXPECT_EQ(r.setCookie.isEmpty(), n > 1) << address.toStdString() << " " << n;
            EXPECT_TRUE(r.body.contains(QStringLiteral("request %1</p>").arg(n))) << address.toStdString() << " " << n;
        }
    }
    // One session for each phone, and the phones spread over both servers.
    EXPECT_EQ(servers[0].SessionCount() + servers[1].SessionCount(), kPhones);
    EXPECT_GT(servers[0].SessionCount(), 0);
    EXPECT_GT(servers[1].SessionCount(), 0);
    // A head over the servers' limit that nginx passes on, a form behind it, on a kept-alive
    // connection: the server's refusal reaches the phone.
    QStringList large;
    for (int i = 0; i < 10; ++i)
        large << QStringLiteral("X-H%1: %2").arg(i).arg(QString(2000, QLatin1Char('v')));
    const auto refused = LoopbackClient("127.0.0.60", proxy.Certificate())
                             .Request(proxy.BaseUrl(), QByteArray(4000, 'b'), large);
    EXPECT_EQ(refused.status, 431);
}

TEST(TrustedProxiesTest, ClientAndSchemeFromTheForwardingHeaders)
{
    TrustedProxies proxies;
    ASSERT_TRUE(proxies.Add("127.0.0.1"));
    ASSERT_TRUE(proxies.Add("10.0.0.0/24"));
    EXPECT_FALSE(proxies.Add("proxy.example"));
    EXPECT_FALSE(proxies.Add("10.0.0.0/99"));
    struct Case {
        const char *peer;
        QStringList forwardedFor;
        const char *proto;
        const char *address;
        const char *scheme;
    } cases[] = {
        {"127.0.0.1", {"203.0.113.7"}, "https", "203.0.113.7", "https"},
        {"127.0.0.1", {}, "https", "127.0.0.1", "https"},                               // the proxy's own request
        {"127.0.0.1", {"198.51.100.1, 203.0.113.7"}, "http", "203.0.113.7", "http"},   // left: the client's word
        {"127.0.0.1", {"198.51.100.1", "203.0.113.7"}, "", "203.0.113.7", "http"},     // two headers, in order
        {"127.0.0.1", {"203.0.113.7, 10.0.0.5"}, "HTTPS", "203.0.113.7", "https"},     // a chain of trusted proxies
        {"127.0.0.1", {"garbage, 203.0.113.7"}, "https", "203.0.113.7", "https"},
        {"127.0.0.1", {"203.0.113.7, garbage"}, "https", "127.0.0.1", "https"},        // malformed: the peer
        {"127.0.0.1", {"203.0.113.7:443"}, "", "203.0.113.7", "http"},                 // with a port
        {"127.0.0.1", {"[2001:db8::1]:443"}, "", "2001:db8::1", "http"},
        {"127.0.0.1", {"[2001:db8::1]"}, "", "2001:db8::1", "http"},
        {"127.0.0.1", {"203.0.113.7:99999"}, "", "127.0.0.1", "http"},
        {"127.0.0.1", {"[2001:db8::1"}, "", "127.0.0.1", "http"},
        {"127.0.0.1", {"[2001:db8::1]x"}, "", "127.0.0.1", "http"},
        {"127.0.0.1", {"::ffff:203.0.113.7"}, "", "203.0.113.7", "http"},
        {"::ffff:127.0.0.1", {"2001:db8::1"}, "https", "2001:db8::1", "https"},
        {"192.0.2.1", {"203.0.113.7"}, "https", "192.0.2.1", "http"},                  // untrusted peer
    };
    for (const Case &c : cases) {
        const ClientOrigin o = proxies.Resolve(c.peer, c.forwardedFor, c.proto);
        EXPECT_EQ(o.address, c.address) << c.peer << " " << c.forwardedFor.join('|').toStdString();
        EXPECT_EQ(o.scheme, c.scheme) << c.peer << " " << c.forwardedFor.join('|').toStdString();
    }
    EXPECT_EQ(TrustedProxies().Resolve("127.0.0.1", {"203.0.113.7"}, "https").address, "127.0.0.1");
}

} // namespace
