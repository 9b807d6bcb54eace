#pragma once
// The HTTP server under the web search server: cpp-httplib's request parsing and routing, with
// the connection handling of our own so that slow or hostile clients cannot hold the server.
// Debian ships the library as a shared library with its limits compiled in (a listen backlog of
// 5, a fixed pool of worker threads, per-read time-outs that a client sending one byte a second
// never trips), so this class raises the backlog on the listening socket, serves connections on a
// pool that grows with the load, and reads each request through a stream with one deadline for
// the whole request head and one for the body. Its own accept loop caps the connections of one
// client address that are still sending a request, so that one address trickling heads cannot
// take the workers that everyone else needs.
#include <atomic>
#include <cstddef>
#include <functional>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>

struct HttpLimits {
    int headSeconds = 5;            // request line and headers, from the first byte awaited
    int bodySeconds = 10;           // the body after the head
    int writeSeconds = 10;          // the whole response
    int keepAliveSeconds = 5;       // wait for the next request on a kept-alive connection
    int keepAliveMaxRequests = 100; // requests on one connection
    int maxHeadBytes = 16 * 1024;
    size_t maxBodyBytes = 64 * 1024; // the pages post one or two short fields
    int minWorkers = 8;
    int maxWorkers = 256;           // each connection holds a worker while its request runs
    // Connections of one client address that are sending a request or waiting to send the next
    // one; a new connection over it is closed at once, before it takes a worker. Enough for 64
    // phones behind one router with two connections each; 0: no cap.
    int maxConnectionsPerAddress = 128;
    int backlog = 1024;             // the kernel caps it at net.core.somaxconn
    // Descriptors kept free below the process's open-file limit for the database engine and the
    // settings files: a connection above that line is answered "busy" at once.
    int spareDescriptors = 64;
};

// Connections per client address that are waiting for or reading a request.
class AddressConnections {
public:
    // Counts one more for the address unless it has cap already (cap 0: no cap).
    bool TryEnter(const std::string &address, int cap);
    void Enter(const std::string &address);
    void Leave(const std::string &address);

private:
    std::mutex mutex_;
    std::map<std::string, int> counts_;
};

class QuorbisHttpServer : public httplib::Server {
public:
    explicit QuorbisHttpServer(const HttpLimits &limits);
    ~QuorbisHttpServer() override;

    // Peers whose connections are never capped (trusted reverse proxies); set before Serve.
    std::function<bool(const std::string &address)> Uncapped;
    // The body of an answer the server gives before any handler runs (414); set before Serve.
    std::function<std::string(int status)> ErrorBody;

    // Binds (port 0: any free port) and listens with the configured backlog; the port or -1.
    int BindAndListen(const std::string &host, int port);
    // Serves on the calling thread until Stop.
    bool Serve();
    void Stop();

    // True while the calling thread serves a connection that arrived with too few descriptors
    // left; the handler answers such a request "busy" without touching the database.
    static bool ShortOfDescriptors();

    const HttpLimits &Limits() const { return limits_; }

private:
    // Serves one accepted connection; a capped one has been counted for its address, and stays
    // counted while it sends a request or waits for the next one.
    void ServeConnection(socket_t sock, const std::string &address, bool capped);
    bool WaitForNextRequest(socket_t sock) const;

    HttpLimits limits_;
    AddressConnections connections_;
    std::atomic<bool> stopping_{false};
};
