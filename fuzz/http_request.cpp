// The web search server's HTTP reading as a phone meets it: the real server listens on loopback,
// each input is sent on a connection of its own as the bytes of one or more requests, the
// sending side is closed, and the answer is read to the end. The handler decodes what the web
// pages decode (client address, query, form, multipart fields, cookie). Whatever arrives, the
// server answers with a status line or closes, and goes on serving.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "websearch/clientorigin.h"
#include "websearch/httpserver.h"
#include "websearch/webform.h"
#include "fuzzsupport.h"

namespace {

QStringList Values(const HttpRequest &req, const char *name)
{
    QStringList values;
    for (const std::string &v : req.HeaderValues(name))
        values << QString::fromStdString(v);
    return values;
}

void Handle(const HttpRequest &req, HttpResponse &res)
{
    static const TrustedProxies proxies = [] {
        TrustedProxies p;
        p.Add(QStringLiteral("127.0.0.0/8"));
        return p;
    }();
    const ClientOrigin origin =
        proxies.Resolve(QString::fromStdString(req.remoteAddr), Values(req, "X-Forwarded-For"), QString::fromStdString(req.Header("X-Forwarded-Proto")));
    WebForm form;
    const auto q = req.target.find('?');
    if (q != std::string::npos)
        form.AddUrlEncoded(QByteArray::fromStdString(req.target.substr(q + 1)));
    form.AddUrlEncoded(QByteArray::fromStdString(req.body));
    for (const auto &f : req.multipartFields)
        form.Add(QString::fromUtf8(f.first), QString::fromUtf8(f.second));
    const QString id = ParseCookieHeader(QByteArray::fromStdString(req.Header("Cookie"))).value(QStringLiteral("QSID"));
    res.body = (origin.address + u' ' + id + u' ' + QString::number(form.Fields().size())).toStdString();
    res.SetHeader("Cache-Control", "no-store");
}

// libFuzzer's timer signal may interrupt the connect, which then goes on by itself: it is
// waited for.
bool Connect(int fd, const sockaddr_in &to)
{
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0)
        return true;
    if (errno != EINTR)
        return false;
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return false;
    errno = error;
    return error == 0;
}

// The server, started on the first input and kept for the whole run.
int Port()
{
    static const int port = [] {
        fuzzsupport::ScratchDir();
        // The client closes its sending side after the input, which the server meets as the
        // end of a request cut short or of a kept connection and closes at once; the shortest
        // deadlines end whatever it would still hold within a second.
        HttpLimits limits;
        limits.headSeconds = limits.bodySeconds = limits.writeSeconds = limits.keepAliveSeconds = 1;
        limits.minWorkers = 2;
        limits.maxWorkers = 4;
        auto *server = new QuorbisHttpServer(limits);
        server->Handler = Handle;
        server->ErrorBody = [](int status) { return "<p>" + std::to_string(status) + "</p>"; };
        server->Log = [](const std::string &, const std::string &) {};
        const int bound = server->BindAndListen("127.0.0.1", 0);
        if (bound <= 0)
            abort();
        std::thread([server] { server->Serve(); }).detach();
        return bound;
    }();
    return port;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int port = Port();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || !Connect(fd, to)) {
        std::perror("fuzz_http_request: no connection to the server");
        abort();
    }
    // The server may answer and close before it has read everything: what it did not take is
    // simply not sent.
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, size_t(n));
    }
    ::close(fd);
    if (!answer.empty() && answer.rfind("HTTP/1.", 0) != 0) {
        std::fprintf(stderr, "answer not begun by a status line:\n%s\n", answer.substr(0, 600).c_str());
        abort();
    }
    return 0;
}
