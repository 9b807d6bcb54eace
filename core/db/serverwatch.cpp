#include "core/db/serverwatch.h"

#include <QDebug>
#include <QDir>
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/db/fbapi.h"

using Firebird::IAttachment;

namespace serverwatch {

namespace {

qint64 NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "host/port" of a server location ("host:/path", "host/port:/path"), "" for a local path.
QString ServerKey(const QString &location)
{
    if (location.startsWith(QLatin1Char('/')))
        return {};
    const int colon = int(location.indexOf(QLatin1Char(':')));
    return colon <= 0 ? QString() : location.left(colon);
}

// A thread's call into the engine: since when (0 while none), and how deep.
struct Slot {
    std::atomic<qint64> since{0};
    int depth = 0;
};

struct Watched {
    IAttachment *attachment;
    QString server;
    bool closed = false;
};

struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<Slot *> calls; // every thread's slot
    std::vector<Watched> watched;
    std::set<QString> servers; // every server the process has reached or is reaching
    std::map<QString, qint64> lastAsked; // server -> when it was last asked
    std::set<QString> silent; // servers whose last probe went unanswered
    bool running = false;
    int reaching = 0; // attaches under way to a server
    Timing timing;
};

// Never destroyed: the watch's thread may still look while the program's statics go at its end.
State &Shared()
{
    static State *state = new State;
    return *state;
}

std::atomic<int> g_answers{0}, g_closed{0}, g_refused{0};

// Registers the thread's slot at its first call and takes it away when the thread ends.
struct ThreadSlot {
    Slot slot;
    ThreadSlot()
    {
        State &s = Shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.calls.push_back(&slot);
    }
    ~ThreadSlot()
    {
        State &s = Shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.calls.erase(std::remove(s.calls.begin(), s.calls.end(), &slot), s.calls.end());
    }
};

Slot &ThisThread()
{
    thread_local ThreadSlot mine;
    return mine.slot;
}

// The addresses of a server key ("host/port"); empty when the host cannot be looked up.
std::vector<sockaddr_storage> AddressesOf(const QString &server, std::vector<socklen_t> *lengths)
{
    const QString host = server.section(QLatin1Char('/'), 0, 0);
    QString service = server.section(QLatin1Char('/'), 1);
    if (service.isEmpty())
        service = QStringLiteral("3050");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // A service name the machine does not list is Firebird's port.
    if (::getaddrinfo(host.toUtf8().constData(), service.toUtf8().constData(), &hints, &found) != 0 &&
        ::getaddrinfo(host.toUtf8().constData(), "3050", &hints, &found) != 0)
        return {};
    std::vector<sockaddr_storage> out;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        sockaddr_storage address{};
        std::memcpy(&address, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof address));
        out.push_back(address);
        lengths->push_back(a->ai_addrlen);
    }
    ::freeaddrinfo(found);
    return out;
}

bool SamePeer(const sockaddr_storage &a, const sockaddr_storage &b)
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto &x = reinterpret_cast<const sockaddr_in &>(a), &y = reinterpret_cast<const sockaddr_in &>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto &x = reinterpret_cast<const sockaddr_in6 &>(a), &y = reinterpret_cast<const sockaddr_in6 &>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

// Shuts down every socket of the process connected to server; returns how many.
int ShutDownSocketsTo(const QString &server)
{
    std::vector<socklen_t> lengths;
    const std::vector<sockaddr_storage> addresses = AddressesOf(server, &lengths);
    if (addresses.empty())
        return 0;
    int cut = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &name : fds) {
        bool number = false;
        const int fd = name.toInt(&number);
        if (!number)
            continue;
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        for (const sockaddr_storage &address : addresses) {
            if (SamePeer(peer, address)) {
                if (::shutdown(fd, SHUT_RDWR) == 0)
                    ++cut;
                break;
            }
        }
    }
    return cut;
}

// Closes the process's attachments to server that are still open. cancelOperation with
// fb_cancel_abort is the client library's way of ending a remote attachment from another thread:
// it shuts the socket down, which wakes the call waiting in poll with a network error, and the
// engine's own external data sources use it so on calls in progress. Each attachment is held by
// a reference of the watch's own, so its owner letting go of it meanwhile frees nothing.
void CloseAttachmentsTo(const QString &server, qint64 waitedMs)
{
    State &s = Shared();
    std::vector<IAttachment *> toClose;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Watched &w : s.watched) {
            if (w.server != server || w.closed)
                continue;
            w.closed = true;
            w.attachment->addRef();
            toClose.push_back(w.attachment);
        }
    }
    for (IAttachment *attachment : toClose) {
        fbapi::Status st;
        try {
            attachment->cancelOperation(&st, fb_cancel_abort);
        } catch (const Firebird::FbException &) {
        }
        attachment->release();
    }
    // An attach under way has no attachment to end yet: past the server's first answer it waits
    // without a time limit. Its socket, like every socket of the process to that server, is shut
    // down (never closed: the client library keeps its descriptor and closes it itself).
    const int cut = ShutDownSocketsTo(server);
    if (toClose.empty() && cut == 0)
        return;
    g_closed += int(toClose.size());
    qWarning().noquote() << QStringLiteral("The database server %1 did not answer while a call waited on it for %2 s: "
                                           "%3 connection(s) to it closed")
                                .arg(server)
                                .arg(waitedMs / 1000.0, 0, 'f', 1)
                                .arg(std::max(toClose.size(), size_t(cut)));
}

void Look()
{
    State &s = Shared();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.watched.empty() || s.reaching > 0) {
        s.wake.wait_for(lock, std::chrono::milliseconds(s.timing.lookMs));
        const qint64 now = NowMs();
        qint64 oldest = 0;
        for (const Slot *slot : s.calls) {
            const qint64 since = slot->since.load(std::memory_order_relaxed);
            if (since != 0 && (oldest == 0 || since < oldest))
                oldest = since;
        }
        const Timing timing = s.timing;
        if (oldest == 0 || now - oldest < timing.waitMs)
            continue;
        const std::set<QString> servers = s.servers;
        for (const QString &server : servers) {
            // A long statement on a live server is asked about once a wait, not at every look.
            qint64 &asked = s.lastAsked[server];
            if (asked != 0 && now - asked < timing.waitMs)
                continue;
            asked = now;
            lock.unlock();
            const bool answered = ServerAnswers(server + QLatin1Char(':'), timing.answerMs);
            lock.lock();
            // Marked before the calls are ended: a program whose call fails attaches again at once.
            if (answered)
                s.silent.erase(server);
            else
                s.silent.insert(server);
            lock.unlock();
            if (answered)
                ++g_answers;
            else
                CloseAttachmentsTo(server, NowMs() - oldest);
            lock.lock();
        }
    }
    s.running = false;
}

// Waits until fd is ready for events or the deadline passes; true when ready.
bool WaitFor(int fd, short events, qint64 deadline)
{
    for (;;) {
        const qint64 left = deadline - NowMs();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// op_connect of the wire protocol offering no protocol version: a server that runs answers it
// with op_reject at once, from its listener, without opening a database or logging anything.
bool AskOnce(const sockaddr_storage &address, socklen_t length, qint64 deadline)
{
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 ||
        (errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline))) {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
            // op_connect, op_attach, CONNECT_VERSION3, arch_generic, an empty file name, no
            // protocols, an empty user identification: XDR words, big-endian.
            const uint32_t words[] = {1, 19, 3, 1, 0, 0, 0};
            uint32_t packet[std::size(words)];
            for (size_t i = 0; i < std::size(words); ++i)
                packet[i] = htonl(words[i]);
            if (::send(fd, packet, sizeof packet, MSG_NOSIGNAL) == ssize_t(sizeof packet) &&
                WaitFor(fd, POLLIN, deadline)) {
                char answer[64];
                answered = ::recv(fd, answer, sizeof answer, 0) > 0;
            }
        }
    }
    ::close(fd);
    return answered;
}

} // namespace

bool ServerAnswers(const QString &location, int ms)
{
    const QString server = ServerKey(location);
    if (server.isEmpty())
        return true;
    std::vector<socklen_t> lengths;
    const std::vector<sockaddr_storage> addresses = AddressesOf(server, &lengths);
    // A host that cannot be looked up says nothing of the server the attachments already reach.
    if (addresses.empty())
        return true;
    const qint64 deadline = NowMs() + ms;
    bool answered = false;
    for (size_t i = 0; i < addresses.size() && !answered && NowMs() < deadline; ++i)
        answered = AskOnce(addresses[i], lengths[i], deadline);
    return answered;
}

void Watch(IAttachment *attachment, const QString &location)
{
    const QString server = ServerKey(location);
    if (!attachment || server.isEmpty())
        return;
    attachment->addRef();
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.watched.push_back(Watched{attachment, server});
    s.servers.insert(server);
    if (!s.running) {
        s.running = true;
        std::thread(Look).detach();
    }
}

Reaching::Reaching(const QString &location) : server_(ServerKey(location))
{
    if (server_.isEmpty())
        return;
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.servers.insert(server_);
    ++s.reaching;
    if (!s.running) {
        s.running = true;
        std::thread(Look).detach();
    }
}

Reaching::~Reaching()
{
    if (server_.isEmpty())
        return;
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.reaching;
}

void Forget(IAttachment *attachment)
{
    State &s = Shared();
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = std::find_if(s.watched.begin(), s.watched.end(),
                                     [&](const Watched &w) { return w.attachment == attachment; });
        if (it != s.watched.end()) {
            s.watched.erase(it);
            found = true;
        }
        if (s.watched.empty())
            s.wake.notify_all();
    }
    if (found)
        attachment->release();
}

Call::Call()
{
    Slot &slot = ThisThread();
    if (slot.depth++ == 0)
        slot.since.store(NowMs(), std::memory_order_relaxed);
}

Call::~Call()
{
    Slot &slot = ThisThread();
    if (--slot.depth == 0)
        slot.since.store(0, std::memory_order_relaxed);
}

void SetTiming(const Timing &timing)
{
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.timing = timing;
    s.lastAsked.clear();
    s.wake.notify_all();
}

Timing CurrentTiming()
{
    State &s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.timing;
}

Timing DefaultTiming() { return Timing{}; }

int AnswersHeard() { return g_answers; }
int AttachmentsClosed() { return g_closed; }

int AttachesRefused() { return g_refused; }

bool MayAttach(const QString &location)
{
    const QString server = ServerKey(location);
    if (server.isEmpty())
        return true;
    State &s = Shared();
    int answerMs = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.silent.count(server) == 0)
            return true;
        answerMs = std::min(s.timing.answerMs, 2000);
    }
    // A live server's listener answers in milliseconds; the short deadline only bounds the wait
    // on one that is still stopped.
    const bool answered = ServerAnswers(location, answerMs);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (answered)
        s.silent.erase(server);
    else
        ++g_refused;
    return answered;
}

} // namespace serverwatch
