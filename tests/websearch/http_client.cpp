/*
 * Carries HTTP from the tests to a loopback server in two ways. Tab builds each request from the
 * page it last received, taking the page mark and the title links out of the markup by regular
 * expression, and hands it to Browser, where Get and Post both end in Take, which turns the
 * library's result into a Reply and keeps the session id for the next request's Cookie header.
 * RawExchange works below that, on a plain socket through ConnectFrom, SendAll and ReadResponse,
 * so its bytes reach the server unchanged.
 */
#include "http_client.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace websearchtest {

// Binds to port 0, for which the kernel picks an unused port, and asks the socket which one it
// got. The socket is closed before returning, so the number is not reserved for the caller.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

QString QuorbisPath()
{
    const QString bin = qEnvironmentVariable("VESTAREL_BIN_DIR");
    return (bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : bin) + "/quorbis";
}

httplib::Headers Browser::CookieHeaders() const
{
    httplib::Headers h;
    if (!sessionId_.isEmpty())
        h.emplace("Cookie", ("QSID=" + sessionId_).toStdString());
    return h;
}

// A result without a response gives a Reply with status 0. The session id changes only when
// Set-Cookie begins with QSID and lower-case hex digits, so an answer without that cookie leaves
// the current session in use.
Reply Browser::Take(const httplib::Result &result)
{
    Reply r;
    if (!result)
        return r;
    r.status = result->status;
    r.body = QString::fromUtf8(QByteArray::fromStdString(result->body));
    r.setCookie = QString::fromStdString(result->get_header_value("Set-Cookie"));
    static const QRegularExpression idRe(QStringLiteral("^QSID=([0-9a-f]+);"));
    const auto m = idRe.match(r.setCookie);
    if (m.hasMatch())
        sessionId_ = m.captured(1);
    return r;
}

Reply Browser::Get(const std::string &target) { return Take(client_.Get(target, CookieHeaders())); }

Reply Browser::Post(const std::string &target, const std::string &body)
{
    return Take(client_.Post(target, CookieHeaders(), body, "application/x-www-form-urlencoded"));
}

const Reply &Tab::Post(const QList<QPair<QString, QString>> &fields)
{
    QString body = "_pg=" + PageMark(page_.body);
    // Names and values are percent-encoded, so a value "a&b" travels as a%26b and cannot start
    // another field.
    for (const auto &f : fields)
        body += "&" + QString::fromLatin1(QUrl::toPercentEncoding(f.first)) + "=" +
                QString::fromLatin1(QUrl::toPercentEncoding(f.second));
    page_ = browser_.Post("/", body.toStdString());
    return page_;
}

const Reply &Tab::ClickTitle(int n)
{
    const QStringList links = Links();
    EXPECT_LT(n, links.size());
    // value() turns an index past the end into an empty string, so the test goes on after a failed
    // EXPECT_LT without reading outside the list.
    page_ = browser_.Get(links.value(n).toStdString());
    return page_;
}

const Reply &Tab::Get(const QString &target)
{
    page_ = browser_.Get(target.toStdString());
    return page_;
}

QStringList Tab::Links() const
{
    static const QRegularExpression re("<a href=\"(/\\?[^\"]*DBGrid1=[^\"]*)\">");
    QStringList links;
    for (auto it = re.globalMatch(page_.body); it.hasNext();)
        links << it.next().captured(1).replace("&amp;", "&");
    return links;
}

QStringList Tab::Titles() const
{
    // Matches anchors whose only attribute is href and whose content is plain text, wherever they
    // stand on the page, not just those in the result list.
    static const QRegularExpression re("<a href=\"[^\"]*\">([^<]*)</a>");
    QStringList titles;
    for (auto it = re.globalMatch(page_.body); it.hasNext();)
        titles << it.next().captured(1);
    return titles;
}

int ConnectFrom(int port, const char *source)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (source) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        // The source port stays 0, so the kernel chooses it; only the address is fixed, which has
        // to happen before connect.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
        // connection an error return instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray ReadResponse(int fd, bool head)
{
    // The headers, then as many body bytes as they announce.
    QByteArray answer;
    char buf[4096];
    // Stays -1 until the blank line after the headers has arrived, then holds the size of the
    // whole answer.
    qsizetype need = -1;
    for (;;) {
        if (need < 0) {
            const qsizetype end = answer.indexOf("\r\n\r\n");
            if (end >= 0) {
                qsizetype length = 0;
                const qsizetype cl = answer.toLower().indexOf("\r\ncontent-length:");
                // Only a header counts, not the same words in the body, hence cl < end. The 17 is
                // the length of the line break plus "content-length:".
                if (cl >= 0 && cl < end)
                    length = answer.mid(cl + 17, answer.indexOf("\r\n", cl + 2) - cl - 17).trimmed().toLongLong();
                // With the blank line found at 100 and a length of 20 the answer is whole at 124
                // bytes, or at 104 after HEAD.
                need = end + 4 + (head ? 0 : length);
            }
        }
        if (need >= 0 && answer.size() >= need)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        answer.append(buf, n);
    }
    return answer;
}

QByteArray RawExchange(int port, const QByteArray &bytes)
{
    const int fd = ConnectFrom(port);
    if (fd < 0)
        return {};
    timeval tv{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    QByteArray answer;
    // The answer is read even if the send stops short, since a server may reply before it has
    // taken the whole request.
    SendAll(fd, bytes);
    answer = ReadResponse(fd, bytes.startsWith("HEAD "));
    ::close(fd);
    return answer;
}

QString PageMark(const QString &html)
{
    static const QRegularExpression re(QStringLiteral("name=\"_pg\" value=\"(\\d+)\""));
    return re.match(html).captured(1);
}

} // namespace websearchtest
