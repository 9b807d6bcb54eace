/*
 * Answers HTTP requests on one background thread, one client at a time, closing each connection
 * after its answer. The constructor binds and listens before the thread starts, so the port is
 * known once the object exists. Serve accepts, and Answer reads the request head, records it,
 * calls the handler and sends the result. The test's thread and the server's share requests_ under
 * mutex_ and the atomic stop_.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

// The handler runs on the server's thread, so data it shares with the test needs its own
// protection.
LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Flag, join, close: the thread still uses listenFd_ until it has ended.
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

QList<HttpRequest> LoopbackHttpServer::Requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

void LoopbackHttpServer::Serve()
{
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit lets an idle server notice stop_ soon.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept(listenFd_, nullptr, nullptr);
        if (client < 0)
            continue;
        Answer(client);
        ::close(client);
    }
}

void LoopbackHttpServer::Answer(int client)
{
    QByteArray in;
    char buf[4096];
    // Reads up to the blank line that ends the headers. The 5 s count for each wait, not the whole
    // request; a client that stalls or closes earlier is neither recorded nor answered.
    while (!in.contains("\r\n\r\n")) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        in.append(buf, n);
    }
    HttpRequest req;
    const QList<QByteArray> lines = in.left(in.indexOf("\r\n\r\n")).split('\n');
    // Trimming drops the carriage return that splitting at line feeds leaves. "GET /a HTTP/1.1"
    // gives method GET and target /a.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    req.method = first.value(0);
    req.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            req.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    {
        // Recorded before the answer, so a client that has its answer finds its request in
        // Requests(). The lock ends before the handler runs, which may therefore call Requests()
        // itself.
        QMutexLocker lock(&mutex_);
        requests_.append(req);
    }
    const HttpResponse resp = handler_(req);
    QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) + " X\r\n";
    for (const auto &h : resp.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (resp.chunks.isEmpty())
        out += "Content-Length: " + QByteArray::number(resp.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += resp.body;
    const auto sendAll = [client](const QByteArray &bytes) {
        // send may take only part of the bytes. MSG_NOSIGNAL turns a closed client into an error
        // instead of a signal that would end the test program.
        for (qsizetype sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(client, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    };
    if (!sendAll(out))
        return;
    for (const QByteArray &chunk : resp.chunks) {
        if (!WaitOnClient(client, resp.chunkDelayMs) || !sendAll(chunk))
            return;
    }
}

bool LoopbackHttpServer::WaitOnClient(int client, int ms)
{
    // Short steps let stop_ be noticed: 25 ms is polled as 10, 10 and 5.
    for (int waited = 0; waited < ms; waited += 10) {
        if (stop_)
            return false;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, qMin(10, ms - waited)) > 0) {
            char c;
            // Peeking leaves the data unread; a result of 0 means the client closed its end.
            if (::recv(client, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return false;
        }
    }
    return true;
}

} // namespace testsupport
