#include "websearch/httpserver.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using SteadyClock = std::chrono::steady_clock;

thread_local bool t_shortOfDescriptors = false;

// Waits are cut into slices so that a stopping server is noticed within one slice.
constexpr int kSliceMs = 200;

// Waits until the socket is ready for the events or the deadline passes; false on time-out,
// stop or error. A hang-up counts as ready (the next read or write then reports it).
bool WaitFor(int fd, short events, SteadyClock::time_point deadline, const std::atomic<bool> &stopping)
{
    for (;;) {
        if (stopping)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(std::min<long long>(left, kSliceMs)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

std::string NumericAddress(const sockaddr_storage &addr, socklen_t len, int &port)
{
    char host[NI_MAXHOST] = {};
    char serv[NI_MAXSERV] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&addr), len, host, sizeof host, serv, sizeof serv,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return {};
    port = std::atoi(serv);
    std::string ip = host;
    // An IPv4 client of a dual-stack socket: the same address as over IPv4, for per-address counts.
    if (ip.rfind("::ffff:", 0) == 0 && ip.find('.') != std::string::npos)
        ip = ip.substr(7);
    return ip;
}

// A connection's place in its address's count while it sends a request or waits to send one;
// given up while the server works on a request, taken again for the next one.
class RequestSlot {
public:
    RequestSlot(AddressConnections *owner, std::string address, bool held)
        : owner_(owner), address_(std::move(address)), held_(held && owner)
    {
    }
    RequestSlot(const RequestSlot &) = delete;
    RequestSlot &operator=(const RequestSlot &) = delete;
    ~RequestSlot() { Release(); }
    void Hold()
    {
        if (owner_ && !held_) {
            owner_->Enter(address_);
            held_ = true;
        }
    }
    void Release()
    {
        if (held_) {
            owner_->Leave(address_);
            held_ = false;
        }
    }

private:
    AddressConnections *owner_;
    std::string address_;
    bool held_;
};

// Bytes received on a connection and not yet read: they may hold the start of the next request.
struct ReceiveBuffer {
    char bytes[4096];
    size_t begin = 0, end = 0;
    bool Empty() const { return begin == end; }
};

// Reads one request with a deadline for its head and another for its body, and keeps the
// response until Flush so that the status line, headers and body leave in one send.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int fd, ReceiveBuffer &in, RequestSlot &slot, const HttpLimits &limits,
                   const std::atomic<bool> &stopping)
        : fd_(fd), in_(in), slot_(slot), limits_(limits), stopping_(stopping),
          headDeadline_(SteadyClock::now() + std::chrono::seconds(limits.headSeconds))
    {
    }

    bool is_readable() const override { return !in_.Empty() || WaitFor(fd_, POLLIN, ReadDeadline(), stopping_); }
    bool is_writable() const override
    {
        return WaitFor(fd_, POLLOUT, SteadyClock::now() + std::chrono::seconds(limits_.writeSeconds), stopping_);
    }

    ssize_t read(char *ptr, size_t size) override
    {
        while (in_.Empty()) {
            // The library may wait for a body after answering "100 Continue": send what is kept.
            if (!out_.empty() && !Flush())
                return -1;
            if (!WaitFor(fd_, POLLIN, ReadDeadline(), stopping_)) {
                broken_ = true;
                return -1;
            }
            const ssize_t n = ::recv(fd_, in_.bytes, sizeof in_.bytes, MSG_DONTWAIT);
            if (n == 0)
                return 0;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                return -1;
            }
            in_.begin = 0;
            in_.end = size_t(n);
        }
        const size_t n = std::min(size, in_.end - in_.begin);
        std::memcpy(ptr, in_.bytes + in_.begin, n);
        in_.begin += n;
        if (headDone_) {
            // The library bounds a body of declared length, not a chunked one: cut it here (the
            // allowance covers the chunk framing).
            bodyBytes_ += n;
            if (bodyBytes_ > limits_.maxBodyBytes + 8192) {
                broken_ = true;
                return -1;
            }
        } else if (!TrackHead(ptr, n)) {
            broken_ = true;
            return -1;
        }
        return ssize_t(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // The request has been read: its connection no longer counts as one still sending.
        slot_.Release();
        out_.append(ptr, size);
        if (out_.size() >= 64 * 1024 && !Flush())
            return -1;
        return ssize_t(size);
    }

    bool Flush()
    {
        if (!writeStarted_) {
            writeStarted_ = true;
            writeDeadline_ = SteadyClock::now() + std::chrono::seconds(limits_.writeSeconds);
        }
        size_t sent = 0;
        while (sent < out_.size()) {
            const ssize_t n = ::send(fd_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (!WaitFor(fd_, POLLOUT, writeDeadline_, stopping_))
                return false;
        }
        out_.clear();
        return true;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            ip = NumericAddress(addr, len, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            ip = NumericAddress(addr, len, port);
    }
    socket_t socket() const override { return fd_; }

    // A deadline passed or the head grew too long: the connection is not kept for another request.
    bool Broken() const { return broken_; }
    // The head grew too long while its request line was still arriving: nothing was read that
    // the library could answer, so the server answers 414 itself.
    bool RequestLineTooLong() const { return requestLineTooLong_; }

private:
    SteadyClock::time_point ReadDeadline() const { return headDone_ ? bodyDeadline_ : headDeadline_; }

    // Follows the head through the bytes handed out: it ends with an empty line. False when it
    // grows beyond the limit (the library then answers 400 or drops the connection).
    bool TrackHead(const char *p, size_t n)
    {
        for (size_t i = 0; i < n && !headDone_; ++i) {
            const char c = p[i];
            if (c == '\n') {
                if (lineLength_ == 0 && sawLine_) {
                    headDone_ = true;
                    bodyDeadline_ = SteadyClock::now() + std::chrono::seconds(limits_.bodySeconds);
                }
                sawLine_ = true;
                lineLength_ = 0;
            } else if (c != '\r') {
                ++lineLength_;
            }
        }
        headBytes_ += n;
        if (headDone_ || headBytes_ <= size_t(limits_.maxHeadBytes))
            return true;
        requestLineTooLong_ = !sawLine_;
        return false;
    }

    int fd_;
    ReceiveBuffer &in_;
    RequestSlot &slot_;
    const HttpLimits &limits_;
    const std::atomic<bool> &stopping_;
    SteadyClock::time_point headDeadline_;
    SteadyClock::time_point bodyDeadline_;
    SteadyClock::time_point writeDeadline_;
    bool writeStarted_ = false;
    bool broken_ = false;
    bool requestLineTooLong_ = false;
    bool headDone_ = false;
    bool sawLine_ = false;
    size_t lineLength_ = 0;
    size_t headBytes_ = 0;
    size_t bodyBytes_ = 0;
    std::string out_;
};

// Worker threads for connections: starts one when a connection arrives and none is free, up to
// the maximum; a thread idle for half a minute ends while more than the minimum are left.
class GrowingPool : public httplib::TaskQueue {
public:
    GrowingPool(int minThreads, int maxThreads) : min_(std::max(1, minThreads)), max_(std::max(min_, maxThreads))
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 0; i < min_; ++i)
            StartThread();
    }
    ~GrowingPool() override { shutdown(); }

    void enqueue(std::function<void()> fn) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (idle_ < int(jobs_.size()) && live_ < max_)
            StartThread();
        wake_.notify_one();
    }

    void shutdown() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        shutdown_ = true;
        wake_.notify_all();
        ended_.wait(lock, [this] { return live_ == 0; });
    }

private:
    void StartThread()
    {
        ++live_;
        std::thread([this] { Work(); }).detach();
    }

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woken = wake_.wait_for(lock, std::chrono::seconds(30), [this] { return !jobs_.empty() || shutdown_; });
            --idle_;
            if (jobs_.empty()) {
                if (shutdown_ || (!woken && live_ > min_))
                    break;
                continue;
            }
            std::function<void()> fn = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            fn();
            lock.lock();
        }
        --live_;
        ended_.notify_all();
    }

    const int min_;
    const int max_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> jobs_;
    int live_ = 0;
    int idle_ = 0;
    bool shutdown_ = false;
};

// The answer to a request line longer than the head may be: the library never sees a whole
// line, so it cannot give its own 414.
std::string UriTooLongAnswer(const std::string &body)
{
    return "HTTP/1.1 414 URI Too Long\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

bool AddressConnections::TryEnter(const std::string &address, int cap)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int &count = counts_[address];
    if (cap > 0 && count >= cap) {
        if (count == 0)
            counts_.erase(address);
        return false;
    }
    ++count;
    return true;
}

void AddressConnections::Enter(const std::string &address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_[address];
}

void AddressConnections::Leave(const std::string &address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = counts_.find(address);
    if (it != counts_.end() && --it->second <= 0)
        counts_.erase(it);
}

QuorbisHttpServer::QuorbisHttpServer(const HttpLimits &limits) : limits_(limits)
{
    new_task_queue = [this] { return new GrowingPool(limits_.minWorkers, limits_.maxWorkers); };
    set_payload_max_length(limits_.maxBodyBytes);
    // What the library writes into its Keep-Alive header; the connection loop below keeps to it.
    set_keep_alive_timeout(limits_.keepAliveSeconds);
    set_keep_alive_max_count(size_t(std::max(1, limits_.keepAliveMaxRequests)));
    set_read_timeout(limits_.headSeconds);
    set_write_timeout(limits_.writeSeconds);
}

int QuorbisHttpServer::BindAndListen(const std::string &host, int port)
{
    int bound = -1;
    if (port == 0)
        bound = bind_to_any_port(host);
    else if (bind_to_port(host, port))
        bound = port;
    if (bound <= 0)
        return -1;
    // Listening again on the bound socket replaces the library's backlog of 5, which drops the
    // connections of a burst of phones into a second of SYN retries each.
    ::listen(svr_sock_, limits_.backlog);
    // A connection reset between the poll and the accept must not block the accept loop.
    ::fcntl(svr_sock_, F_SETFL, ::fcntl(svr_sock_, F_GETFL) | O_NONBLOCK);
    return bound;
}

QuorbisHttpServer::~QuorbisHttpServer()
{
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET)
        ::close(sock);
}

bool QuorbisHttpServer::Serve()
{
    if (svr_sock_ == INVALID_SOCKET)
        return false;
    std::unique_ptr<httplib::TaskQueue> workers(new_task_queue());
    bool ok = true;
    while (!stopping_) {
        pollfd p{svr_sock_, POLLIN, 0};
        const int ready = ::poll(&p, 1, kSliceMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0) {
            ok = false;
            break;
        }
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int sock = ::accept4(svr_sock_, reinterpret_cast<sockaddr *>(&addr), &len, SOCK_CLOEXEC);
        if (sock < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the pending connection waits in the backlog for a moment.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EPROTO)
                continue;
            ok = false;
            break;
        }
        int port = 0;
        const std::string address = NumericAddress(addr, len, port);
        const bool capped = !(Uncapped && Uncapped(address));
        if (capped && !connections_.TryEnter(address, limits_.maxConnectionsPerAddress)) {
            // Closed before it takes a worker: a flood from one address costs only this.
            ::close(sock);
            continue;
        }
        workers->enqueue([this, sock, address, capped] { ServeConnection(sock, address, capped); });
    }
    // Waits for the connections being served: each ends within one wait slice of the stop.
    workers->shutdown();
    const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock != INVALID_SOCKET)
        ::close(sock);
    return ok;
}

void QuorbisHttpServer::Stop() { stopping_ = true; }

bool QuorbisHttpServer::ShortOfDescriptors() { return t_shortOfDescriptors; }

bool QuorbisHttpServer::WaitForNextRequest(socket_t sock) const
{
    return WaitFor(sock, POLLIN, SteadyClock::now() + std::chrono::seconds(limits_.keepAliveSeconds), stopping_);
}

void QuorbisHttpServer::ServeConnection(socket_t sock, const std::string &address, bool capped)
{
    RequestSlot slot(capped ? &connections_ : nullptr, address, capped);
    rlimit files{};
    const bool shortOfDescriptors = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
                                    rlim_t(sock) + rlim_t(std::max(0, limits_.spareDescriptors)) >= files.rlim_cur;
    t_shortOfDescriptors = shortOfDescriptors;
    bool ret = false;
    const int maxRequests = std::max(1, limits_.keepAliveMaxRequests);
    ReceiveBuffer received;
    for (int served = 0; served < maxRequests && !stopping_; ++served) {
        if (served > 0) {
            slot.Hold();
            if (received.Empty() && !WaitForNextRequest(sock))
                break;
        }
        DeadlineStream stream(sock, received, slot, limits_, stopping_);
        bool closedByClient = false;
        const bool last = shortOfDescriptors || served + 1 == maxRequests;
        ret = process_request(stream, last, closedByClient, nullptr);
        if (!ret && stream.RequestLineTooLong()) {
            const std::string answer = UriTooLongAnswer(ErrorBody ? ErrorBody(414) : std::string());
            stream.write(answer.data(), answer.size());
        }
        const bool flushed = stream.Flush();
        if (!ret || !flushed || stream.Broken() || closedByClient || last)
            break;
    }
    t_shortOfDescriptors = false;
    // Closing with unread bytes would reset the connection and could destroy the answer on its
    // way (a 413 or 400 to a client still sending): end our side, read briefly, then close.
    ::shutdown(sock, SHUT_WR);
    const auto lingerUntil = SteadyClock::now() + std::chrono::milliseconds(500);
    char sink[4096];
    size_t drained = 0;
    while (drained < 256 * 1024 && WaitFor(sock, POLLIN, lingerUntil, stopping_)) {
        const ssize_t n = ::recv(sock, sink, sizeof sink, MSG_DONTWAIT);
        if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR)))
            break;
        if (n > 0)
            drained += size_t(n);
    }
    ::close(sock);
}
