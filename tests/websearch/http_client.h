#pragma once
// Test helpers that talk to a server on 127.0.0.1: a small cookie-keeping browser over
// cpp-httplib's client and a raw socket exchange for requests no client library would send.
#include <QByteArray>
#include <QString>
#include <httplib.h>
#include <string>

namespace websearchtest {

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

// Sends the bytes as they are and returns the first whole response ("" when none comes
// within the time-out).
QByteArray RawExchange(int port, const QByteArray &bytes);

// The value of the hidden page mark in a page ("_pg").
QString PageMark(const QString &html);

} // namespace websearchtest
