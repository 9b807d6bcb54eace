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
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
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

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable QMutex mutex_;
    QList<HttpRequest> requests_;
    std::thread thread_;
};

} // namespace testsupport
