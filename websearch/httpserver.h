#pragma once
// The HTTP server under the web search server, over libmicrohttpd. One thread runs the loop: it
// accepts connections, looks at each one's first bytes (a request line the library would close
// without a word is answered here) and lets the library's epoll read the heads and bodies, so that an idle or slow
// connection costs a descriptor and a small buffer and nothing more. Only a request that has
// arrived whole is handed to a worker thread; its connection waits suspended until the answer
// is ready, which the worker then sends itself unless the loop is busy. Every connection counts for its client address (an IPv6 client for its /64) from
// accept to close, the open connections have a total beyond which an idle one (kept alive between
// two requests, or not begun yet) is closed first, a kept connection is closed after a minute
// idle, and a request whose head or body does not arrive in time is cut; each connection closed
// for a limit is logged with its address. A request whose length cannot be
// told for sure (bad request line, unknown method, Content-Length given twice or with a
// Transfer-Encoding, a coding other than chunked) is answered at once and its connection closed,
// so that nothing after it can be read as a request of its own.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct HttpLimits {
    // Request line and headers, from the connection (on a kept one from the next request's first byte).
    int headSeconds = 5;
    int bodySeconds = 10;           // the body after the head
    int writeSeconds = 10;          // the whole answer, taken by the client
    // A kept connection idle between two requests, well beyond the pause of people between two
    // searches (as browsers and nginx keep theirs): a request sent as the server closes the
    // connection is lost to a reset and sent again on a new connection. The connection limits
    // below close idle connections first when connections run short.
    int keepAliveSeconds = 60;
    int keepAliveMaxRequests = 100; // requests on one connection
    int maxRequestLineBytes = 8 * 1024;
    int maxHeadBytes = 16 * 1024;
    size_t maxBodyBytes = 64 * 1024; // the pages post one or two short fields
    int minWorkers = 8;
    int maxWorkers = 256;           // threads working on whole requests
    // Connections of one client address (an IPv6 /64), from accept to close; a new connection
    // over it is closed at once. Enough for 64 phones behind one router with two connections
    // each; 0: no cap.
    int maxConnectionsPerAddress = 128;
    // Open connections at most; a new one beyond it closes the connection idle longest (kept alive
    // or not begun), else the one that has waited longest for the rest of its request. It is
    // lowered to fit the process's open-file limit.
    int maxConnections = 15000;
    int backlog = 4096;             // the kernel caps it at net.core.somaxconn
    // Descriptors kept free below the process's open-file limit for the database engine and the
    // settings files: a request on a connection above that line is answered "busy" at once.
    int spareDescriptors = 64;
};

// A request as it arrived, whole.
struct HttpRequest {
    std::string method;
    std::string target;     // as in the request line: path and query
    std::string path;       // the target up to "?", percent-decoded
    std::string remoteAddr; // the connection's peer
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    std::string body;
    // The fields of a multipart/form-data body that are not files.
    std::vector<std::pair<std::string, std::string>> multipartFields;

    // The first value of the header (names compared without case); "" when absent.
    std::string Header(const std::string &name) const;
    std::vector<std::string> HeaderValues(const std::string &name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Sets the header, replacing a header of the same name.
    void SetHeader(const std::string &name, const std::string &value);
};

class QuorbisHttpServer {
public:
    explicit QuorbisHttpServer(const HttpLimits &limits);
    ~QuorbisHttpServer();
    QuorbisHttpServer(const QuorbisHttpServer &) = delete;
    QuorbisHttpServer &operator=(const QuorbisHttpServer &) = delete;

    // Set before Serve. Runs on a worker thread for every whole request.
    std::function<void(const HttpRequest &, HttpResponse &)> Handler;
    // Peers whose connections are never capped per address (trusted reverse proxies).
    std::function<bool(const std::string &address)> Uncapped;
    // The body of an answer the server gives before any handler runs (400, 405, 413, 414).
    std::function<std::string(int status)> ErrorBody;
    // A line for the log, at most once a minute for one key.
    std::function<void(const std::string &key, const std::string &text)> Log;

    // Binds (port 0: any free port) and listens with the configured backlog; the port or -1.
    int BindAndListen(const std::string &host, int port);
    // Serves on the calling thread until Stop.
    bool Serve();
    void Stop();

    // True while the calling thread works on a request whose connection arrived with too few
    // descriptors left; the handler answers it "busy" without touching the database.
    static bool ShortOfDescriptors();

    // Connections kept alive after an answer and waiting for their next request.
    int KeptConnections() const { return kept_; }
    // Connections open, from accept to close.
    int OpenConnections() const { return open_; }

    const HttpLimits &Limits() const { return limits_; }

private:
    class Engine;
    HttpLimits limits_;
    std::unique_ptr<Engine> engine_;
    std::atomic<bool> stopping_{false};
    int stopWake_ = -1; // readable once Stop was called
    std::atomic<int> kept_{0};
    std::atomic<int> open_{0};
};
