#include "websearch/httpserver.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <microhttpd.h>
#include <condition_variable>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "core/values/clock.h"
#include "core/values/workerpool.h"
#include "websearch/addresslimits.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

thread_local bool t_shortOfDescriptors = false;
// The thread runs the loop now (Lead): the requests the library gives whole meanwhile wait for
// the end of its turn, when it may answer one itself.
thread_local bool t_leading = false;

// The library builds an answer's head in the connection's memory, which a large head of many lines
// can have filled; it then closes the connection without a word, logging why. Its log tells the
// loop thread so, just before it calls Completed for that connection, which answers in its place.
thread_local int t_libraryStatus = 0; // the status its last log line was about to answer with
thread_local bool t_answerLost = false;
thread_local int t_lostStatus = 0;

const char *ReasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 501:
        return "Not Implemented";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Request Header Fields Too Large";
    }
}

// The loop wakes at least this often to cut connections past their deadline and to notice a stop.
constexpr int kSliceMs = 100;

// The library's own time-out for a silent connection, past every deadline the loop keeps.
int BackstopSeconds(const HttpLimits &l)
{
    return std::max({l.keepAliveSeconds, l.headSeconds, l.bodySeconds, l.writeSeconds, 1}) + 1;
}

std::string NumericAddress(const sockaddr *addr, socklen_t len)
{
    char host[NI_MAXHOST] = {};
    if (::getnameinfo(addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    std::string ip = host;
    // An IPv4 client of a dual-stack socket: the same address as over IPv4.
    if (ip.rfind("::ffff:", 0) == 0 && ip.find('.') != std::string::npos)
        ip = ip.substr(7);
    return ip;
}

bool SameName(const std::string &a, const char *b)
{
    return ::strcasecmp(a.c_str(), b) == 0;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A field name as HTTP has it: one token, nothing around it.
bool IsToken(const std::string &name)
{
    if (name.empty())
        return false;
    for (const unsigned char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
              (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c))))
            return false;
    return true;
}

// The checks the library leaves out (it takes these heads as they come, and a proxy in front may
// read them otherwise): a blank before a field's colon (the library keeps it in the name), a
// folded line (the library appends the continuation to the field's name), a carriage return
// alone or another control character in a value, and a Host missing from an HTTP/1.1 request or
// given twice. The fault, or null.
const char *FieldFault(const HttpRequest &r, const std::string &version)
{
    int hosts = 0;
    for (const auto &h : r.headers) {
        if (!IsToken(h.first))
            return "field name with a blank or a separator (a blank before the colon, a folded line)";
        for (const unsigned char c : h.second)
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return "control character in a field value";
        if (SameName(h.first, "Host"))
            ++hosts;
    }
    if (hosts > 1)
        return "Host given twice";
    if (hosts == 0 && version != "HTTP/1.0")
        return "HTTP/1.1 request without Host";
    return nullptr;
}

// A field as the library keeps it: its name and value point into the head it read.
struct RawField {
    const char *name;
    size_t nameSize;
    const char *value;
    size_t valueSize;
};

// What the library leaves of a head in its memory: from the method on, the request line and the
// header lines as they arrived, each line's end, each field's colon and the request line's blanks
// overwritten with NULs, and the fields pointing into it in order. Between the end of one field's
// value and the next field's name lie only its line end's NULs, and after the last one the empty
// line's. Anything else there is a byte no field accounts for: the rest of a value after a NUL in
// it (the value the library hands over ends at the NUL), or a folded line (the library appends a
// continuation to the field's name, so a one-word continuation would pass as a field of its own).
// The fault, or null.
const char *LayoutFault(const char *method, size_t headBytes, const std::vector<RawField> &fields)
{
    if (!method || headBytes == 0)
        return nullptr;
    const auto at = [](const char *p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t begin = at(method), end = begin + headBytes;
    const char *const folded = "folded line";
    std::uintptr_t from = begin;
    for (size_t i = 0; i < fields.size(); ++i) {
        const RawField &f = fields[i];
        const std::uintptr_t name = at(f.name), value = at(f.value);
        // A field whose name was moved out of the head (a continuation that did not fit in place).
        if (name < from || name + f.nameSize >= end || value <= name + f.nameSize || value + f.valueSize >= end)
            return folded;
        if (method[name + f.nameSize - begin] != '\0')
            return folded;
        for (std::uintptr_t p = name + f.nameSize + 1; p < value; ++p)
            if (method[p - begin] != ' ' && method[p - begin] != '\t')
                return folded;
        const std::uintptr_t next = i + 1 < fields.size() ? at(fields[i + 1].name) : end;
        if (next < value + f.valueSize)
            return folded;
        // One line end (CR LF or LF), and after the last field the empty line's too.
        const std::uintptr_t gapMax = i + 1 < fields.size() ? 2 : 4;
        std::uintptr_t p = value + f.valueSize;
        while (p < next && method[p - begin] == '\0')
            ++p;
        if (p < next)
            return method[p - begin] == ' ' || method[p - begin] == '\t' ? folded : "NUL in a field value";
        if (next - (value + f.valueSize) > gapMax)
            return "NUL in a field value";
        from = next;
    }
    return nullptr;
}

// What the first bytes of a connection tell of its request line, before the library reads them:
// the library closes a line that begins with a blank (no method) or has no blank at all (no
// target) without a word, so the server answers those itself.
enum class LineStart { Undecided, Fine, NoMethod, NoTarget };

LineStart ScreenRequestLine(const char *data, size_t size)
{
    size_t i = 0;
    while (i < size && (data[i] == '\r' || data[i] == '\n')) // empty lines before a request are allowed
        ++i;
    if (i == size)
        return LineStart::Undecided;
    if (data[i] == ' ' || data[i] == '\t')
        return LineStart::NoMethod;
    for (; i < size; ++i) {
        if (data[i] == ' ')
            return LineStart::Fine;
        if (data[i] == '\r' || data[i] == '\n')
            return LineStart::NoTarget;
    }
    return LineStart::Undecided;
}

} // namespace

std::string HttpRequest::Header(const std::string &name) const
{
    for (const auto &h : headers)
        if (SameName(h.first, name.c_str()))
            return h.second;
    return {};
}

std::vector<std::string> HttpRequest::HeaderValues(const std::string &name) const
{
    std::vector<std::string> values;
    for (const auto &h : headers)
        if (SameName(h.first, name.c_str()))
            values.push_back(h.second);
    return values;
}

void HttpResponse::SetHeader(const std::string &name, const std::string &value)
{
    for (auto &h : headers)
        if (SameName(h.first, name.c_str())) {
            h.second = value;
            return;
        }
    headers.emplace_back(name, value);
}

// Everything that runs on the loop thread: the library's callbacks and the deadlines.
class QuorbisHttpServer::Engine {
public:
    enum class Phase { Head, Body, Working, Sending, Idle };

    // One open connection, from accept to close.
    struct Connection {
        std::string address; // the peer
        std::string key;     // what the per-address cap counts
        bool capped = true;
        int fd = -1;
        Phase phase = Phase::Head;
        SteadyClock::time_point since; // start of the present phase
        int requests = 0;
        bool cut = false; // shut down by a limit; whoever holds it closes it at its next turn
        // Before the library has it: its first bytes are looked at (screening), or it was
        // answered here and what the client still sends is read and dropped until it closes
        // (closing), so that the answer is not lost to a reset.
        bool screening = false;
        bool waiting = false; // screening, its first bytes not telling yet: looked at as more come
        bool closing = false;
        // Kept alive between two requests: watched for the next request's first bytes, from
        // which its head deadline counts.
        bool idleWatched = false;
        // The library's connection, suspended while the server answers its request in the
        // library's place and drains it (closing); handed back to be closed.
        MHD_Connection *held = nullptr;
        sockaddr_storage peer{};
        socklen_t peerLength = 0;
    };

    // One request, from its request line to its answer.
    struct Exchange {
        enum class State { Fresh, Reading, Working, Ready };
        MHD_Connection *mhd = nullptr;
        Connection *connection = nullptr;
        State state = State::Fresh;
        HttpRequest request;
        HttpResponse response;
        size_t bodyBytes = 0;
        int refuse = 0; // a status to answer with before any handler runs, then close
        int refused = 0; // the status it was refused with
        MHD_PostProcessor *post = nullptr;
        int fd = -1;
        ~Exchange()
        {
            if (post)
                MHD_destroy_post_processor(post);
        }
    };

    Engine(QuorbisHttpServer &server, const HttpLimits &limits, int listenFd, int maxConnections)
        : server_(server), limits_(limits), maxConnections_(maxConnections)
    {
        // The library needs the head in its per-connection memory, with room for its own records.
        const size_t memory = size_t(std::max(limits.maxHeadBytes, limits.maxRequestLineBytes)) + 16 * 1024;
        // The server accepts the connections itself and hands each to the library once its first
        // bytes show a request line the library answers (ScreenRequestLine).
        daemon_ = MHD_start_daemon(MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET | MHD_ALLOW_SUSPEND_RESUME |
                                       MHD_USE_ERROR_LOG,
                                   0, nullptr, nullptr, &Engine::Access, this,
                                   MHD_OPTION_EXTERNAL_LOGGER, &Engine::LibraryLog, this,
                                   MHD_OPTION_CONNECTION_MEMORY_LIMIT, memory,
                                   // Admit keeps the connections below maxConnections; the
                                   // room above takes new ones while a shed one is still closing.
                                   MHD_OPTION_CONNECTION_LIMIT, unsigned(maxConnections + 256),
                                   // The deadlines are the loop's (CutLate); the library's own
                                   // time-out for silence only catches what they would miss.
                                   MHD_OPTION_CONNECTION_TIMEOUT, unsigned(BackstopSeconds(limits)),
                                   MHD_OPTION_NOTIFY_CONNECTION, &Engine::Notify, this,
                                   MHD_OPTION_URI_LOG_CALLBACK, &Engine::UriLog, this,
                                   MHD_OPTION_NOTIFY_COMPLETED, &Engine::Completed, this,
                                   MHD_OPTION_END);
        if (daemon_) {
            listen_ = listenFd;
            workers_ = std::make_unique<WorkerPool>(limits.minWorkers, limits.maxWorkers);
        }
    }

    ~Engine()
    {
        if (daemon_)
            MHD_stop_daemon(daemon_);
        workers_.reset();
        // What the library never had.
        for (Connection *c : connections_) {
            if (c->fd >= 0)
                ::close(c->fd);
            delete c;
        }
        for (const int fd : {wake_, screen_, idle_, hangup_, listen_})
            if (fd >= 0)
                ::close(fd);
    }

    bool Started() const { return daemon_ != nullptr; }

    // The loop: waits on the library's epoll descriptor and on the workers' wake-up, lets the
    // library do what is ready, and cuts the connections past their deadlines. It runs on one
    // thread at a time: this one first, then a worker. A request that arrives whole is answered
    // by the thread that ran the loop's turn, which is running already, while an idle worker
    // takes the loop over (waking a worker for the request cost a page the wait for that
    // worker to be woken and run); without an idle worker a worker answers it.
    bool Run(const std::atomic<bool> &stopping)
    {
        const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
        if (!info || wake_ < 0 || screen_ < 0 || idle_ < 0 || hangup_ < 0)
            return false;
        epollFd_ = info->epoll_fd;
        lastSweep_ = Clock::SteadyNow();
        acceptAgain_ = lastSweep_;
        std::unique_lock<std::mutex> turn(turn_);
        if (Exchange *mine = Lead(turn, stopping)) {
            turn.unlock();
            Work(*mine);
            turn.lock();
            // The loop goes on on the workers until the stop.
            ended_.wait(turn, [this] { return loopEnded_; });
        }
        // Every job ends by resuming its connection: the library must have none suspended when it stops.
        turn.unlock();
        workers_->Shutdown();
        turn.lock();
        MHD_run(daemon_);
        return ok_;
    }

private:
    // The loop's turns, on the calling thread, which holds turn. Returns a request for the
    // calling thread to answer, the loop handed over to an idle worker meanwhile; null once the
    // loop has ended (stopped, or failed: ok_).
    Exchange *Lead(std::unique_lock<std::mutex> &turn, const std::atomic<bool> &stopping)
    {
        t_leading = true;
        while (!stopping && ok_) {
            int waitMs = kSliceMs;
            MHD_UNSIGNED_LONG_LONG libraryMs = 0;
            if (MHD_get_timeout(daemon_, &libraryMs) == MHD_YES)
                waitMs = int(std::min<unsigned long long>(libraryMs, kSliceMs));
            // Out of descriptors, the listening socket stays ready: it rests for a slice.
            const bool accepting = Clock::SteadyNow() >= acceptAgain_;
            // The stop's wake-up stays readable: the loop ends at its next look at stopping.
            pollfd ready[7] = {{epollFd_, POLLIN, 0}, {wake_, POLLIN, 0}, {screen_, POLLIN, 0},
                               {accepting ? listen_ : -1, POLLIN, 0}, {idle_, POLLIN, 0}, {server_.stopWake_, POLLIN, 0},
                               {hangup_, POLLIN, 0}};
            turn.unlock(); // a worker may send its answer meanwhile (Work)
            const int polled = ::poll(ready, 7, waitMs);
            turn.lock();
            if (polled < 0 && errno != EINTR) {
                ok_ = false;
                break;
            }
            if (ready[1].revents & POLLIN) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
            }
            if ((ready[3].revents & POLLIN) && !AcceptAll())
                acceptAgain_ = Clock::SteadyNow() + std::chrono::milliseconds(kSliceMs);
            if (ready[2].revents & POLLIN)
                ScreenReady();
            // Before the library reads them: the bytes that begin a kept connection's next request.
            if (ready[4].revents & POLLIN)
                IdleReady();
            if (ready[6].revents & POLLIN)
                HangupReady();
            if (MHD_run(daemon_) != MHD_YES) {
                ok_ = false;
                break;
            }
            CloseCutShort();
            const auto now = Clock::SteadyNow();
            if (now - lastSweep_ >= std::chrono::milliseconds(kSliceMs)) {
                CutLate(now);
                ScreenWaiting();
                lastSweep_ = now;
            }
            if (whole_.empty())
                continue;
            std::vector<Exchange *> whole;
            whole.swap(whole_);
            Exchange *mine = nullptr;
            if (!stopping && workers_->EnqueueIfIdle([this, &stopping] { FollowLead(stopping); })) {
                mine = whole.front();
                whole.erase(whole.begin());
            }
            for (Exchange *x : whole)
                workers_->Enqueue([this, x] { Work(*x); });
            if (mine) {
                t_leading = false;
                return mine;
            }
        }
        t_leading = false;
        // Each request given whole is answered, so that its connection is resumed.
        for (Exchange *x : whole_)
            workers_->Enqueue([this, x] { Work(*x); });
        whole_.clear();
        loopEnded_ = true;
        ended_.notify_all();
        return nullptr;
    }

    // A worker takes the loop over; it answers the request it keeps for itself and then goes
    // back to the pool, the loop with another worker.
    void FollowLead(const std::atomic<bool> &stopping)
    {
        std::unique_lock<std::mutex> turn(turn_);
        Exchange *mine = Lead(turn, stopping);
        turn.unlock();
        if (mine)
            Work(*mine);
    }

    // ---- connections ----

    // Takes the connections waiting on the listening socket; false when out of descriptors.
    bool AcceptAll()
    {
        for (int i = 0; i < 256; ++i) {
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            const int fd = ::accept4(listen_, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
            if (!Admit(reinterpret_cast<const sockaddr *>(&peer), length)) {
                ::close(fd);
                continue;
            }
            auto *c = NewConnection(NumericAddress(reinterpret_cast<const sockaddr *>(&peer), length), fd);
            c->screening = true;
            c->peer = peer;
            c->peerLength = length;
            epoll_event watch{};
            watch.events = EPOLLIN | EPOLLRDHUP;
            watch.data.ptr = c;
            if (::epoll_ctl(screen_, EPOLL_CTL_ADD, fd, &watch) != 0)
                Forget(c);
        }
        return true;
    }

    void ScreenReady()
    {
        epoll_event ready[64];
        const int n = ::epoll_wait(screen_, ready, 64, 0);
        for (int i = 0; i < n; ++i)
            Screen(static_cast<Connection *>(ready[i].data.ptr));
    }

    // The connections whose first bytes did not tell yet: they hold still in the kernel's buffer
    // (looked at, not read), so they are watched for the arrival of more bytes only (an edge) and,
    // should one be missed, looked at again each sweep.
    void ScreenWaiting()
    {
        std::vector<Connection *> waiting;
        for (Connection *c : connections_)
            if (c->waiting)
                waiting.push_back(c);
        for (Connection *c : waiting)
            Screen(c);
    }

    void IdleReady()
    {
        epoll_event ready[64];
        const int n = ::epoll_wait(idle_, ready, 64, 0);
        for (int i = 0; i < n; ++i)
            NextRequestBegins(static_cast<Connection *>(ready[i].data.ptr));
    }

    // A kept connection's next request has begun (its first bytes, or at the latest its request
    // line, arrived): from now on its head has the head's time, not the idle time.
    void NextRequestBegins(Connection *c)
    {
        Unwatch(c);
        if (c->phase == Phase::Idle) {
            c->phase = Phase::Head;
            c->since = Clock::SteadyNow();
        }
    }

    void WatchIdle(Connection *c)
    {
        if (c->idleWatched || c->cut || c->fd < 0)
            return;
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.ptr = c;
        c->idleWatched = ::epoll_ctl(idle_, EPOLL_CTL_ADD, c->fd, &watch) == 0;
        if (c->idleWatched)
            ++server_.kept_;
    }

    void Unwatch(Connection *c)
    {
        if (!c->idleWatched)
            return;
        ::epoll_ctl(idle_, EPOLL_CTL_DEL, c->fd, nullptr);
        c->idleWatched = false;
        --server_.kept_;
    }

    // A connection not yet the library's: hands it over, answers it, or lets it wait for more.
    void Screen(Connection *c)
    {
        std::string bytes(size_t(std::max(64, limits_.maxRequestLineBytes)), '\0');
        const ssize_t n = ::recv(c->fd, bytes.data(), bytes.size(), c->closing ? 0 : MSG_PEEK);
        if (n == 0 || c->cut || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            if (c->held)
                GiveBack(*c);
            else
                Forget(c); // closed, or cut, before a request
            return;
        }
        if (n < 0 || c->closing)
            return;
        switch (ScreenRequestLine(bytes.data(), size_t(n))) {
        case LineStart::Fine:
            HandOver(c);
            return;
        case LineStart::NoMethod:
            AnswerHere(c, "request line without a method");
            return;
        case LineStart::NoTarget:
            AnswerHere(c, "request line without a blank");
            return;
        case LineStart::Undecided:
            if (size_t(n) == bytes.size()) {
                HandOver(c); // a line that long is the library's to answer (414)
            } else if (PeerDone(c->fd)) {
                Forget(c); // every byte is here and no line: closed as the library closes a request cut short
            } else if (!c->waiting) {
                c->waiting = true;
                epoll_event watch{};
                watch.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
                watch.data.ptr = c;
                if (::epoll_ctl(screen_, EPOLL_CTL_MOD, c->fd, &watch) != 0)
                    ::epoll_ctl(screen_, EPOLL_CTL_DEL, c->fd, nullptr); // the sweep looks at it
            }
            return;
        }
    }

    void HandOver(Connection *c)
    {
        ::epoll_ctl(screen_, EPOLL_CTL_DEL, c->fd, nullptr);
        c->screening = c->waiting = false;
        handing_ = c;
        const MHD_Result added = MHD_add_connection(daemon_, c->fd, reinterpret_cast<const sockaddr *>(&c->peer),
                                                    c->peerLength);
        handing_ = nullptr;
        if (added != MHD_YES && c->fd >= 0) {
            // The library closed the socket; its connection never started.
            c->fd = -1;
            Forget(c);
            return;
        }
        WatchHangup(c);
    }

    // ---- clients that close their sending side ----
    //
    // The library reads until a read comes back short and then waits for the socket's next
    // readiness; an end of stream that came with the last bytes is no new readiness, so a request
    // cut short that way would hold its connection until its deadline. The server watches for the
    // client's half-close itself (once, edge-triggered) and, once the library has read every byte,
    // closes a connection still waiting for the rest of its head or body, as the library does when
    // it reads the end itself. A client that closes its side after a whole request is answered.

    void WatchHangup(Connection *c)
    {
        epoll_event watch{};
        watch.events = EPOLLRDHUP | EPOLLET;
        watch.data.ptr = c;
        ::epoll_ctl(hangup_, EPOLL_CTL_ADD, c->fd, &watch); // failing that, its deadline ends it
    }

    void HangupReady()
    {
        epoll_event ready[64];
        const int n = ::epoll_wait(hangup_, ready, 64, 0);
        for (int i = 0; i < n; ++i)
            if (ready[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))
                hungUp_.insert(static_cast<Connection *>(ready[i].data.ptr));
    }

    // After the library's turn: the half-closed connections it has read to the end and that still
    // wait for their request's rest.
    void CloseCutShort()
    {
        std::vector<Connection *> done;
        for (Connection *c : hungUp_) {
            if (c->cut || c->held || c->closing || c->fd < 0 || (c->phase != Phase::Head && c->phase != Phase::Body))
                continue;
            int unread = 0;
            if (::ioctl(c->fd, FIONREAD, &unread) == 0 && unread == 0)
                done.push_back(c);
        }
        for (Connection *c : done) {
            hungUp_.erase(c);
            Shut(*c);
        }
    }

    // Has the client closed its sending side?
    static bool PeerDone(int fd)
    {
        pollfd p{fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }

    // The library would close this request without a word: it is answered as the library
    // answers other malformed requests, and closed.
    void AnswerHere(Connection *c, const char *cause)
    {
        Log(std::string("refused 400 ") + cause + " " + c->key,
            "request of " + c->address + " refused (400, " + cause + "); its connection is closed");
        SendClosingPage(c->fd, 400);
        ::shutdown(c->fd, SHUT_WR);
        c->closing = true;
        c->since = Clock::SteadyNow();
        if (c->waiting) {
            c->waiting = false;
            epoll_event watch{};
            watch.events = EPOLLIN | EPOLLRDHUP;
            watch.data.ptr = c;
            if (::epoll_ctl(screen_, EPOLL_CTL_MOD, c->fd, &watch) != 0 &&
                ::epoll_ctl(screen_, EPOLL_CTL_ADD, c->fd, &watch) != 0)
                Forget(c);
        }
    }

    Connection *NewConnection(const std::string &address, int fd)
    {
        auto *c = new Connection;
        c->address = address;
        c->key = Key(address);
        c->capped = !(server_.Uncapped && server_.Uncapped(address));
        c->fd = fd;
        c->since = Clock::SteadyNow();
        if (c->capped)
            ++perAddress_[c->key];
        connections_.insert(c);
        ++server_.open_;
        return c;
    }

    // A connection ends: it no longer counts.
    void Drop(Connection *c)
    {
        Unwatch(c); // the library closes the socket after telling
        // The library may close the socket after telling: no later readiness may name it.
        if (c->fd >= 0 && !c->screening)
            ::epoll_ctl(hangup_, EPOLL_CTL_DEL, c->fd, nullptr);
        hungUp_.erase(c);
        // The library hands a request's record back at the request's end, before its connection's
        // end; a record whose head never came whole may never come back (the fuzzer met both a
        // record read after its connection was gone and records leaked): it goes with the connection.
        for (auto it = heads_.begin(); it != heads_.end();) {
            if ((*it)->connection == c) {
                delete *it;
                it = heads_.erase(it);
            } else {
                ++it;
            }
        }
        if (c->capped) {
            const auto it = perAddress_.find(c->key);
            if (it != perAddress_.end() && --it->second <= 0)
                perAddress_.erase(it);
        }
        if (c->cut)
            --cutPending_;
        connections_.erase(c);
        --server_.open_;
        delete c;
    }

    // A connection the library never had ends.
    void Forget(Connection *c)
    {
        if (c->fd >= 0)
            ::close(c->fd); // leaves the screening set with it
        Drop(c);
    }

    bool Admit(const sockaddr *addr, socklen_t len)
    {
        const std::string address = NumericAddress(addr, len);
        const bool capped = !(server_.Uncapped && server_.Uncapped(address));
        const int cap = limits_.maxConnectionsPerAddress;
        if (capped && cap > 0) {
            const auto it = perAddress_.find(Key(address));
            if (it != perAddress_.end() && it->second >= cap) {
                Log("cap " + it->first, "connection of " + address + " closed: " + std::to_string(cap) +
                                            " connections of the address are open, the most allowed");
                return false;
            }
        }
        if (int(connections_.size()) - cutPending_ < maxConnections_)
            return true;
        Connection *oldest = Shed();
        if (!oldest) {
            Log("total", "connection of " + address + " closed: " + std::to_string(maxConnections_) +
                             " connections are open, all of them with a request being served");
            return false;
        }
        Cut(*oldest, std::to_string(maxConnections_) + " connections are open, the most allowed; it waited longest");
        return true;
    }

    // The connection to close for a new one beyond the total: of those without a request under
    // way (kept alive after an answer, not begun yet, or answered here and closing) the one idle
    // longest, else the one that has waited longest for the rest of its request or for its
    // answer to be taken. Null when every connection has a request being worked on.
    Connection *Shed() const
    {
        Connection *idle = nullptr, *slow = nullptr;
        for (Connection *c : connections_) {
            if (c->cut || c->phase == Phase::Working)
                continue;
            const bool between = c->phase == Phase::Idle || c->closing || (c->screening && !c->waiting);
            Connection *&first = between ? idle : slow;
            if (!first || c->since < first->since)
                first = c;
        }
        return idle ? idle : slow;
    }

    static void Notify(void *cls, MHD_Connection *mhd, void **socketContext, MHD_ConnectionNotificationCode code)
    {
        auto *self = static_cast<Engine *>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            // Only connections the server hands over, during MHD_add_connection.
            *socketContext = self->handing_;
        } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            auto *c = static_cast<Connection *>(*socketContext);
            if (!c)
                return;
            self->Drop(c);
            *socketContext = nullptr;
        }
    }

    std::string Key(const std::string &address) const
    {
        return AddressLimitKey(QString::fromStdString(address)).toStdString();
    }

    // Ends the connection: the library sees it closed at its next turn and cleans up.
    void Cut(Connection &c, const std::string &why)
    {
        Shut(c);
        // Keyed by cause as well as address: a slow head and then a slow body are two things to tell.
        Log("cut " + why + " " + c.key, "connection of " + c.address + " closed: " + why);
    }

    // Ends the connection without a word in the log.
    void Shut(Connection &c)
    {
        c.cut = true;
        ++cutPending_;
        Unwatch(&c);
        ::shutdown(c.fd, SHUT_RDWR);
    }

    // A connection still sending its head or body past its deadline is cut, however steadily it
    // trickles (the library's own time-out counts only silence). A kept connection idle for the
    // keep-alive time is closed as the Keep-Alive header told the client it would be.
    void CutLate(SteadyClock::time_point now)
    {
        const auto head = std::chrono::seconds(limits_.headSeconds);
        const auto body = std::chrono::seconds(limits_.bodySeconds);
        const auto idle = std::chrono::seconds(limits_.keepAliveSeconds);
        for (Connection *c : connections_) {
            if (c->cut)
                continue;
            if (c->closing) {
                if (now - c->since > head && c->held) // answered already: nothing to tell
                    GiveBack(*c);
                else if (now - c->since > head)
                    Shut(*c);
            } else if (c->phase == Phase::Head && now - c->since > head)
                Cut(*c, "request head not complete within " + std::to_string(limits_.headSeconds) + " s");
            else if (c->phase == Phase::Body && now - c->since > body)
                Cut(*c, "request body not complete within " + std::to_string(limits_.bodySeconds) + " s");
            else if (c->phase == Phase::Sending && now - c->since > std::chrono::seconds(limits_.writeSeconds))
                Cut(*c, "answer not taken within " + std::to_string(limits_.writeSeconds) + " s");
            else if (c->phase == Phase::Idle && now - c->since > idle)
                Shut(*c);
        }
    }

    // The library answers a Content-Length it cannot read (400) or that does not fit its counter
    // (413) itself, and then writes its answer's head a second time. The request is taken from it
    // before anything is sent: its connection is suspended, the short error page goes out in its
    // place, and what the client still sends is read and dropped until it closes (or the head's
    // time is up); the connection then goes back to the library to be closed.
    void AnswerInPlaceOfLibrary(int status)
    {
        Exchange *x = nullptr;
        for (Exchange *e : heads_) {
            if (!e->connection || e->connection->cut || e->connection->held || e->connection->fd < 0)
                continue;
            // The one whose head has just been read whole (its fields are being parsed).
            const MHD_ConnectionInfo *head = MHD_get_connection_info(e->mhd, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
            if (head && head->header_size > 0) {
                x = e;
                break;
            }
        }
        if (!x)
            return;
        heads_.erase(x);
        Connection &c = *x->connection;
        MHD_suspend_connection(x->mhd);
        c.held = x->mhd;
        const char *cause = status == 413 ? "body too large" : "Content-Length not a number";
        Log("refused " + std::to_string(status) + " " + cause + " " + c.key,
            "request of " + c.address + " refused (" + std::to_string(status) + ", " + cause +
                "); its connection is closed");
        SendClosingPage(c.fd, status);
        ::shutdown(c.fd, SHUT_WR);
        c.closing = true;
        c.since = Clock::SteadyNow();
        epoll_event watch{};
        watch.events = EPOLLIN | EPOLLRDHUP;
        watch.data.ptr = &c;
        if (::epoll_ctl(screen_, EPOLL_CTL_ADD, c.fd, &watch) != 0)
            GiveBack(c);
    }

    // A held connection, answered and drained, goes back to the library, which finds it shut.
    void GiveBack(Connection &c)
    {
        ::epoll_ctl(screen_, EPOLL_CTL_DEL, c.fd, nullptr);
        Shut(c);
        MHD_Connection *mhd = c.held;
        c.held = nullptr;
        MHD_resume_connection(mhd);
    }

    // ---- requests ----

    static void *UriLog(void *cls, const char *uri, MHD_Connection *mhd)
    {
        auto *x = new Exchange;
        x->mhd = mhd;
        x->request.target = uri ? uri : "";
        const MHD_ConnectionInfo *info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        x->connection = info ? static_cast<Connection *>(info->socket_context) : nullptr;
        auto *self = static_cast<Engine *>(cls);
        if (x->connection)
            self->NextRequestBegins(x->connection);
        self->heads_.insert(x);
        return x;
    }

    static void Completed(void *cls, MHD_Connection *, void **requestContext, MHD_RequestTerminationCode code)
    {
        const bool lost = t_answerLost;
        const int lostStatus = t_lostStatus;
        t_answerLost = false;
        t_lostStatus = 0;
        auto *x = static_cast<Exchange *>(*requestContext);
        if (!x)
            return;
        static_cast<Engine *>(cls)->heads_.erase(x);
        if (lost)
            static_cast<Engine *>(cls)->AnswerLost(*x, lostStatus);
        if (x->connection) {
            x->connection->phase = Phase::Idle;
            x->connection->since = Clock::SteadyNow();
            if (code == MHD_REQUEST_TERMINATED_COMPLETED_OK)
                static_cast<Engine *>(cls)->WatchIdle(x->connection);
        }
        delete x;
        *requestContext = nullptr;
    }

    static MHD_Result CollectHeader(void *cls, MHD_ValueKind, const char *key, const char *value)
    {
        static_cast<HttpRequest *>(cls)->headers.emplace_back(key ? key : "", value ? value : "");
        return MHD_YES;
    }

    static MHD_Result CollectRawField(void *cls, MHD_ValueKind, const char *key, size_t keySize, const char *value,
                                      size_t valueSize)
    {
        static_cast<std::vector<RawField> *>(cls)->push_back({key, keySize, value, valueSize});
        return MHD_YES;
    }

    static MHD_Result CollectField(void *cls, MHD_ValueKind, const char *key, const char *filename, const char *,
                                   const char *, const char *data, uint64_t off, size_t size)
    {
        auto &fields = static_cast<HttpRequest *>(cls)->multipartFields;
        if (filename || !key)
            return MHD_YES;
        if (off == 0 || fields.empty() || fields.back().first != key)
            fields.emplace_back(key, std::string());
        fields.back().second.append(data ? data : "", size);
        return MHD_YES;
    }

    static MHD_Result Access(void *cls, MHD_Connection *mhd, const char *, const char *method, const char *version,
                             const char *upload, size_t *uploadSize, void **requestContext)
    {
        auto *self = static_cast<Engine *>(cls);
        auto *x = static_cast<Exchange *>(*requestContext);
        if (!x) {
            x = static_cast<Exchange *>(UriLog(cls, "", mhd));
            *requestContext = x;
        }
        switch (x->state) {
        case Exchange::State::Fresh:
            return self->Begin(*x, method, version);
        case Exchange::State::Reading:
            if (*uploadSize > 0) {
                self->Take(*x, upload, *uploadSize);
                *uploadSize = 0;
                return MHD_YES;
            }
            if (x->refuse)
                return self->Refuse(*x, {x->refuse, "body too large"});
            return self->Dispatch(*x);
        case Exchange::State::Working:
            return MHD_YES;
        case Exchange::State::Ready:
            return self->Answer(*x, x->response, false);
        }
        return MHD_NO;
    }

    // The head is whole: refuse what cannot be read safely, else read the body.
    MHD_Result Begin(Exchange &x, const char *method, const char *version)
    {
        heads_.erase(&x);
        x.state = Exchange::State::Reading;
        if (x.connection) {
            x.connection->phase = Phase::Body;
            x.connection->since = Clock::SteadyNow();
            ++x.connection->requests;
            x.fd = x.connection->fd;
            x.request.remoteAddr = x.connection->address;
        }
        HttpRequest &r = x.request;
        r.method = method ? method : "";
        MHD_get_connection_values(x.mhd, MHD_HEADER_KIND, &Engine::CollectHeader, &r);
        std::vector<RawField> raw;
        MHD_get_connection_values_n(x.mhd, MHD_HEADER_KIND, &Engine::CollectRawField, &raw);
        const auto query = r.target.find('?');
        r.path = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.target.substr(0, query))).toStdString();
        const MHD_ConnectionInfo *head = MHD_get_connection_info(x.mhd, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
        const size_t headBytes = head ? head->header_size : 0;
        if (const Refusal refusal = Vet(r, version ? version : "", headBytes, LayoutFault(method, headBytes, raw));
            refusal.status)
            return Refuse(x, refusal);
        const std::string type = Lower(r.Header("Content-Type"));
        if (r.method == "POST" && type.rfind("multipart/form-data", 0) == 0) {
            x.post = MHD_create_post_processor(x.mhd, 4096, &Engine::CollectField, &r);
            if (!x.post)
                return Refuse(x, {400, "multipart form without a boundary"});
        }
        return MHD_YES;
    }

    // Why a request is refused on its head: the status and the cause the log names; status 0 when
    // it is not.
    struct Refusal {
        int status = 0;
        const char *cause = "";
    };

    Refusal Vet(const HttpRequest &r, const std::string &version, size_t headBytes, const char *layoutFault) const
    {
        if (r.target.size() > size_t(limits_.maxRequestLineBytes))
            return {414, "request line too long"};
        // The library's memory for a head has room beyond the limit; the limit is what counts.
        if (headBytes > size_t(limits_.maxHeadBytes))
            return {431, "head too large"};
        if (layoutFault)
            return {400, layoutFault};
        if (const char *fault = FieldFault(r, version))
            return {400, fault};
        if (r.method != "GET" && r.method != "HEAD" && r.method != "POST")
            return {405, "method not allowed"};
        const std::vector<std::string> lengths = r.HeaderValues("Content-Length");
        const std::vector<std::string> codings = r.HeaderValues("Transfer-Encoding");
        if (!codings.empty()) {
            if (!lengths.empty())
                return {400, "Content-Length with Transfer-Encoding"};
            std::string all;
            for (const std::string &c : codings)
                all += (all.empty() ? "" : ",") + c;
            all = Lower(all);
            const auto lastComma = all.rfind(',');
            if (Trimmed(lastComma == std::string::npos ? all : all.substr(lastComma + 1)) != "chunked")
                return {400, "transfer coding other than chunked last"}; // where the body ends cannot be told
            if (lastComma != std::string::npos)
                return {501, "chunked under another transfer coding"};
            return {};
        }
        for (const std::string &length : lengths) {
            const std::string value = Trimmed(length);
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return {400, "Content-Length not a number"};
            if (value != Trimmed(lengths.front()))
                return {400, "Content-Length given twice"};
        }
        // A number of more digits than the limit has is over it, however many.
        if (!lengths.empty()) {
            const std::string value = Trimmed(lengths.front());
            const size_t digits = value.size() - std::min(value.find_first_not_of('0'), value.size());
            if (digits > 18 || std::stoull(value) > limits_.maxBodyBytes)
                return {413, "body too large"};
        }
        return {};
    }

    void Take(Exchange &x, const char *data, size_t size)
    {
        x.bodyBytes += size;
        if (x.bodyBytes > limits_.maxBodyBytes) {
            // A chunked body has no declared length: it is refused once it grows too large, and
            // the rest is read and dropped until it ends or its deadline passes.
            x.refuse = 413;
            return;
        }
        x.request.body.append(data, size);
        if (x.post)
            MHD_post_process(x.post, data, size);
    }

    // The request is whole: a worker answers it while the connection waits suspended.
    MHD_Result Dispatch(Exchange &x)
    {
        x.state = Exchange::State::Working;
        if (x.connection)
            x.connection->phase = Phase::Working;
        MHD_suspend_connection(x.mhd);
        if (t_leading)
            whole_.push_back(&x); // the loop's thread may answer it at the end of its turn
        else
            workers_->Enqueue([this, &x] { Work(x); });
        return MHD_YES;
    }

    void Work(Exchange &x)
    {
        rlimit files{};
        t_shortOfDescriptors = x.fd >= 0 && ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
                               rlim_t(x.fd) + rlim_t(std::max(0, limits_.spareDescriptors)) >= files.rlim_cur;
        try {
            if (server_.stopping_ || !server_.Handler)
                Error(x.response, 503);
            else
                server_.Handler(x.request, x.response);
        } catch (const std::exception &e) {
            Log(std::string("handler ") + e.what(), std::string("request failed: ") + e.what());
            x.response = HttpResponse();
            Error(x.response, 500);
        } catch (...) {
            x.response = HttpResponse();
            Error(x.response, 500);
        }
        t_shortOfDescriptors = false;
        x.state = Exchange::State::Ready;
        // x is the library's again once its connection is resumed: gone once the answer is sent.
        MHD_Connection *const mhd = x.mhd;
        // While the loop sleeps in poll, this thread sends the answer itself rather than wait for
        // the loop's thread to be woken and run (on a busy machine that wait was a good part of a
        // page's time). The turn is taken before the resume, whose signal wakes the loop.
        if (turn_.try_lock()) {
            MHD_resume_connection(mhd);
            // The first run takes the answer (Access), a second one writes it when the first
            // left the writing for the next.
            MHD_run(daemon_);
            MHD_UNSIGNED_LONG_LONG libraryMs = 0;
            if (MHD_get_timeout(daemon_, &libraryMs) == MHD_YES && libraryMs == 0)
                MHD_run(daemon_);
            turn_.unlock();
        } else {
            MHD_resume_connection(mhd);
        }
        // The loop does what is left (a kept connection watched for its next request, an answer
        // not taken whole) at its next turn.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    void Error(HttpResponse &response, int status) const
    {
        response.status = status;
        response.body = server_.ErrorBody ? server_.ErrorBody(status) : std::string();
    }

    MHD_Result Refuse(Exchange &x, const Refusal &refusal)
    {
        const int status = refusal.status;
        // Keyed by cause as well as address: one cause repeating says nothing new, another one does.
        Log("refused " + std::to_string(status) + " " + refusal.cause + " " +
                (x.connection ? x.connection->key : std::string()),
            "request of " + x.request.remoteAddr + " refused (" + std::to_string(status) + ", " + refusal.cause +
                "); its connection is closed");
        HttpResponse response;
        Error(response, status);
        if (status == 405)
            response.SetHeader("Allow", "GET, HEAD, POST");
        x.state = Exchange::State::Ready;
        x.refused = status;
        return Answer(x, response, true);
    }

    // The library could not build the answer's head for want of memory and is closing the
    // connection: the short error page goes out on the socket before the library shuts it, with
    // the status the library meant, else the refusal's, else 431 (the head took the room).
    void AnswerLost(const Exchange &x, int libraryStatus)
    {
        if (!x.connection || x.connection->cut || x.connection->fd < 0)
            return;
        const int status = libraryStatus ? libraryStatus : x.refused ? x.refused : 431;
        SendClosingPage(x.connection->fd, status);
        Log("lost " + std::to_string(status) + " " + x.connection->key,
            "request of " + x.connection->address + " refused (" + std::to_string(status) +
                ", head too large for the memory of a connection); its connection is closed");
    }

    // The short error page, with the head the library would give it, written straight to a
    // connection on which nothing else was sent: a fresh connection's send buffer takes it whole.
    void SendClosingPage(int fd, int status) const
    {
        HttpResponse page;
        Error(page, status);
        const std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
                                  "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                  std::to_string(page.body.size()) + "\r\nConnection: close\r\n\r\n" + page.body;
        [[maybe_unused]] const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    }

    MHD_Result Answer(Exchange &x, const HttpResponse &r, bool close)
    {
        MHD_Response *response = MHD_create_response_from_buffer(r.body.size(), const_cast<char *>(r.body.data()),
                                                                  MHD_RESPMEM_MUST_COPY);
        if (!response)
            return MHD_NO;
        for (const auto &h : r.headers)
            MHD_add_response_header(response, h.first.c_str(), h.second.c_str());
        if (!r.contentType.empty())
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.contentType.c_str());
        const int maxRequests = std::max(1, limits_.keepAliveMaxRequests);
        if (close || (x.connection && x.connection->requests >= maxRequests)) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        } else {
            const std::string keepAlive = "timeout=" + std::to_string(limits_.keepAliveSeconds) +
                                          ", max=" + std::to_string(maxRequests);
            MHD_add_response_header(response, "Keep-Alive", keepAlive.c_str());
        }
        const MHD_Result queued = MHD_queue_response(x.mhd, unsigned(r.status), response);
        MHD_destroy_response(response);
        if (x.connection) {
            x.connection->phase = Phase::Sending;
            x.connection->since = Clock::SteadyNow();
        }
        return queued;
    }

    void Log(const std::string &key, const std::string &text) const
    {
        if (server_.Log)
            server_.Log(key, text);
    }

    static void LibraryLog(void *cls, const char *format, va_list ap)
    {
        char line[512];
        std::vsnprintf(line, sizeof line, format, ap);
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // The line before the one that says the answer could not be built names the library's own
        // status, when it was answering an error of its own.
        if (text.rfind("Closing connection (failed to create response header)", 0) == 0) {
            t_answerLost = true;
            t_lostStatus = t_libraryStatus;
        }
        const auto code = text.find("HTTP response code is ");
        t_libraryStatus = code == std::string::npos ? 0 : std::atoi(text.c_str() + code + 22);
        auto *self = static_cast<Engine *>(cls);
        if (text.rfind("Failed to parse `Content-Length' header", 0) == 0)
            return self->AnswerInPlaceOfLibrary(400);
        if (text.rfind("Too large value of 'Content-Length' header", 0) == 0)
            return self->AnswerInPlaceOfLibrary(413);
        self->Log("library " + text, "http: " + text);
    }

    QuorbisHttpServer &server_;
    const HttpLimits &limits_;
    const int maxConnections_;
    // Held by the thread that runs the library or touches the connections' records: the loop
    // between two polls, or a worker sending its answer while the loop sleeps.
    std::mutex turn_;
    // The loop's state, under turn_: the requests given whole during its present turn, its ending
    // (the stop, or a failure: ok_ false), its times, the library's epoll descriptor.
    std::vector<Exchange *> whole_;
    bool loopEnded_ = false;
    bool ok_ = true;
    std::condition_variable ended_;
    SteadyClock::time_point lastSweep_, acceptAgain_;
    int epollFd_ = -1;
    MHD_Daemon *daemon_ = nullptr;
    int wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::unique_ptr<WorkerPool> workers_;
    int listen_ = -1;
    int screen_ = ::epoll_create1(EPOLL_CLOEXEC); // connections whose first bytes are awaited
    int idle_ = ::epoll_create1(EPOLL_CLOEXEC);   // kept connections waiting for their next request
    int hangup_ = ::epoll_create1(EPOLL_CLOEXEC); // the library's connections, for the client's half-close
    Connection *handing_ = nullptr;               // the one MHD_add_connection is taking
    std::unordered_set<Connection *> connections_;
    std::unordered_set<Connection *> hungUp_; // the library's connections half-closed by their client
    std::unordered_set<Exchange *> heads_; // request line read, head not yet handed to Begin
    std::unordered_map<std::string, int> perAddress_;
    int cutPending_ = 0;
};

QuorbisHttpServer::QuorbisHttpServer(const HttpLimits &limits)
    : limits_(limits), stopWake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

QuorbisHttpServer::~QuorbisHttpServer()
{
    engine_.reset();
    if (stopWake_ >= 0)
        ::close(stopWake_);
}

int QuorbisHttpServer::BindAndListen(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
    const int on = 1;
    if (fd >= 0)
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The listen backlog holds a burst of phones instead of sending them into SYN retries.
    if (fd >= 0 && (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, limits_.backlog) != 0)) {
        ::close(fd);
        fd = -1;
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return -1;
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
    const int boundPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                                                      : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    // Every connection takes a descriptor: the total stays below the open-file limit, with the
    // spare ones and as many again left for sessions' attachments and files.
    int maxConnections = std::max(1, limits_.maxConnections);
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const long long fit = (long long)files.rlim_cur - 4LL * std::max(64, limits_.spareDescriptors);
        maxConnections = int(std::min<long long>(maxConnections, std::max(16LL, fit)));
    }
    engine_ = std::make_unique<Engine>(*this, limits_, fd, maxConnections);
    if (!engine_->Started()) {
        engine_.reset();
        ::close(fd);
        return -1;
    }
    return boundPort;
}

bool QuorbisHttpServer::Serve()
{
    if (!engine_)
        return false;
    const bool ok = engine_->Run(stopping_);
    engine_.reset();
    return ok;
}

void QuorbisHttpServer::Stop()
{
    stopping_ = true;
    // The loop may be waiting for a slice with nothing to do.
    const uint64_t one = 1;
    if (stopWake_ >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(stopWake_, &one, sizeof one);
    }
}

bool QuorbisHttpServer::ShortOfDescriptors() { return t_shortOfDescriptors; }
