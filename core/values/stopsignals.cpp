#include "core/values/stopsignals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace {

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
