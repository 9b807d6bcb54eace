#pragma once
// Test helpers that talk to a server on 127.0.0.1: a small cookie-keeping browser over
// cpp-httplib's client and a raw socket exchange for requests no client library would send.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>
#include <httplib.h>
#include <string>

namespace websearchtest {

// A loopback port free now.
int FreeLoopbackPort();
// The built `quorbis` (bin/ beside the tests, or VESTAREL_BIN_DIR).
QString QuorbisPath();

struct Reply {
    int status = 0;
    QString body;
    QString setCookie;
};

// Keeps the session cookie the server sets, like one browser tab.
class Browser {
public:
    explicit Browser(int port) : client_("127.0.0.1", port) { client_.set_read_timeout(20); }
    Reply Get(const std::string &target);
    Reply Post(const std::string &target, const std::string &urlEncodedBody);
    QString SessionId() const { return sessionId_; }
    void SetSessionId(const QString &id) { sessionId_ = id; }

private:
    Reply Take(const httplib::Result &result);
    httplib::Headers CookieHeaders() const;
    httplib::Client client_;
    QString sessionId_;
};

// One browser tab on the server: posts go to the page last shown, with its page mark.
class Tab {
public:
    explicit Tab(int port) : browser_(port) { page_ = browser_.Get("/"); }
    const Reply &Page() const { return page_; }
    const QString &Html() const { return page_.body; }
    Browser &TabBrowser() { return browser_; }
    const Reply &Post(const QList<QPair<QString, QString>> &fields);
    const Reply &Search(const QString &text) { return Post({{"IWEdit1", text}, {"IWButton1", "Find"}}); }
    // Follows the n-th title link of the result list.
    const Reply &ClickTitle(int n);
    const Reply &Get(const QString &target);
    // The title links of the result list, and their titles (as they stand in the markup).
    QStringList Links() const;
    QStringList Titles() const;

private:
    Browser browser_;
    Reply page_;
};

// A connection to the server on 127.0.0.1 from a source address of the loopback range
// (127.0.0.1 unless given); -1 when it fails.
int ConnectFrom(int port, const char *source = nullptr);
bool SendAll(int fd, const QByteArray &bytes);
// Reads one whole response (without its body after HEAD); what came when the connection ends
// or a receive time-out set on it passes.
QByteArray ReadResponse(int fd, bool head = false);

// Sends the bytes as they are and returns the first whole response ("" when none comes
// within the time-out).
QByteArray RawExchange(int port, const QByteArray &bytes);

// The value of the hidden page mark in a page ("_pg").
QString PageMark(const QString &html);

} // namespace websearchtest
