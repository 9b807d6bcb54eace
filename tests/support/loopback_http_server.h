#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the programs' web clients: it answers each
// request through a handler on its own thread and keeps the requests it saw.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <atomic>
#include <functional>
#include <thread>

namespace testsupport {

struct HttpRequest {
    QByteArray method;
    QByteArray target;                 // as sent: a path, or an absolute address through a proxy
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

struct HttpResponse {
    int status = 200;
    QByteArray body{};
    QList<QPair<QByteArray, QByteArray>> headers{};
    // A slow answer: after the headers and body, each chunk follows chunkDelayMs later (the answer
    // then has no Content-Length and ends when the connection closes). The server gives up when
    // the client goes away.
    QList<QByteArray> chunks{};
    int chunkDelayMs = 0;
};

class LoopbackHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();

    int Port() const { return port_; }
    QByteArray BaseUrl() const { return "http://127.0.0.1:" + QByteArray::number(port_); }
    QList<HttpRequest> Requests() const;

private:
    void Serve();
    void Answer(int client);
    // Waits ms unless the server stops or the client closes its end first; false then.
    bool WaitOnClient(int client, int ms);

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable QMutex mutex_;
    QList<HttpRequest> requests_;
    std::thread thread_;
};

} // namespace testsupport
