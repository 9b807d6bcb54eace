#include "core/values/stopsignals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <utility>
#include <ctime>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

// When the first stop signal came (the steady clock's nanoseconds), 0 before; and the grace then.
std::atomic<long long> gStopAt{0};
std::atomic<long long> gGraceMs{StopSignals::kStopGrace.count()};

struct LeftoverSlot {
    bool used = false;
    pid_t pid = 0;
    char path[4096] = {};
};
// Guards only the slots' filling and emptying: no one blocks while holding it.
std::mutex gLeftoverMutex;
LeftoverSlot gLeftovers[16];

int TakeLeftoverSlot(pid_t pid, const std::string &path)
{
    if (path.size() >= sizeof gLeftovers[0].path)
        return -1;
    std::lock_guard<std::mutex> lock(gLeftoverMutex);
    for (int i = 0; i < int(std::size(gLeftovers)); ++i) {
        LeftoverSlot &slot = gLeftovers[i];
        if (slot.used)
            continue;
        slot.used = true;
        slot.pid = pid;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        return i;
    }
    return -1;
}

// Just before an end at once: the children first, so that none writes again what is removed.
void ClearLeftovers()
{
    std::lock_guard<std::mutex> lock(gLeftoverMutex);
    for (const LeftoverSlot &slot : gLeftovers)
        if (slot.used && slot.pid > 0)
            ::kill(slot.pid, SIGKILL);
    for (const LeftoverSlot &slot : gLeftovers)
        if (slot.used && slot.path[0])
            ::unlink(slot.path);
}

void Say(const char *text)
{
    // Another thread may hold standard error's stream: straight to the descriptor.
    const size_t length = std::strlen(text);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

// After the first stop signal: ends the process at the second one, or when the grace time is up.
[[noreturn]] void EndWithin(sigset_t stopSet, int first, std::chrono::milliseconds grace)
{
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long graceNs = deadline.tv_nsec + grace.count() * 1000000LL;
    deadline.tv_sec += time_t(graceNs / 1000000000LL);
    deadline.tv_nsec = long(graceNs % 1000000000LL);
    char text[200];
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        long long left = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        if (left <= 0)
            break;
        const timespec wait{time_t(left / 1000000000LL), long(left % 1000000000LL)};
        const int sig = ::sigtimedwait(&stopSet, nullptr, &wait);
        if (sig > 0) {
            std::snprintf(text, sizeof text, "second stop signal (%d): ending at once\n", sig);
            Say(text);
            ClearLeftovers();
            ::_exit(128 + sig);
        }
        if (errno != EINTR && errno != EAGAIN)
            break;
    }
    char graceText[32];
    if (grace.count() % 1000 == 0)
        std::snprintf(graceText, sizeof graceText, "%lld s", static_cast<long long>(grace.count() / 1000));
    else
        std::snprintf(graceText, sizeof graceText, "%lld ms", static_cast<long long>(grace.count()));
    std::snprintf(text, sizeof text,
                  "not ended %s after stop signal %d (a database call did not return): ending at once, "
                  "without finishing that call\n",
                  graceText, first);
    Say(text);
    ClearLeftovers();
    ::_exit(128 + first);
}

} // namespace

StopSignals::StopSignals(std::chrono::milliseconds grace) : grace_(grace)
{
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    gGraceMs.store(grace.count());
}

StopSignals::~StopSignals()
{
    if (!watcher_.joinable())
        return;
    int state = Settled();
    while ((state == kWatching || state == kQuiet) && !state_.compare_exchange_weak(state, kClosing)) {
    }
    if (state == kCalling)
        state = Settled();
    if (state == kSignalled) {
        // Its count of the grace time goes on until the process has ended; it uses nothing of this.
        watcher_.detach();
        return;
    }
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}

int StopSignals::Settled()
{
    int state = state_.load();
    while (state == kCalling) {
        std::this_thread::yield();
        state = state_.load();
    }
    return state;
}

void StopSignals::EndWatch()
{
    int watching = kWatching;
    if (!state_.compare_exchange_strong(watching, kQuiet) && watching == kCalling)
        Settled();
}

void StopSignals::Watch(std::function<void(int)> onSignal)
{
    const sigset_t stopSet = signals_;
    const std::chrono::milliseconds grace = grace_;
    watcher_ = std::thread([this, stopSet, grace, onSignal = std::move(onSignal)] {
        int sig = 0;
        sigwait(&stopSet, &sig);
        int state = state_.load();
        if (state != kClosing) {
            long long none = 0;
            gStopAt.compare_exchange_strong(none, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                      std::chrono::steady_clock::now().time_since_epoch())
                                                      .count());
        }
        // The wake-up of the destructor is no request to stop.
        while (state != kClosing &&
               !state_.compare_exchange_weak(state, state == kWatching ? kCalling : kSignalled)) {
        }
        if (state == kClosing)
            return;
        if (state == kWatching) {
            onSignal(sig);
            state_.store(kSignalled);
        }
        // From here on nothing of this object is used: it may be gone.
        EndWithin(stopSet, sig, grace);
    });
}

std::optional<std::chrono::steady_clock::time_point> StopSignals::WorkMustEndBy()
{
    const long long at = gStopAt.load();
    if (at == 0)
        return std::nullopt;
    // The program's own end (its windows, its connections) gets the rest: three seconds, or half
    // of a short grace.
    const std::chrono::milliseconds grace(gGraceMs.load());
    const std::chrono::milliseconds work = std::max(grace / 2, grace - std::chrono::milliseconds(3000));
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(at)) + work;
}

StopSignals::Leftover StopSignals::Leftover::File(const std::string &path)
{
    Leftover leftover;
    leftover.slot_ = TakeLeftoverSlot(0, path);
    return leftover;
}

StopSignals::Leftover StopSignals::Leftover::Child(pid_t pid)
{
    Leftover leftover;
    if (pid > 0)
        leftover.slot_ = TakeLeftoverSlot(pid, std::string());
    return leftover;
}

StopSignals::Leftover::Leftover(Leftover &&other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

StopSignals::Leftover &StopSignals::Leftover::operator=(Leftover &&other) noexcept
{
    if (this != &other) {
        Leftover gone(std::move(*this));
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

StopSignals::Leftover::~Leftover()
{
    if (slot_ < 0)
        return;
    std::lock_guard<std::mutex> lock(gLeftoverMutex);
    gLeftovers[slot_] = LeftoverSlot();
}
