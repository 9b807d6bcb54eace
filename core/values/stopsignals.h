#pragma once
// The stop signals (SIGTERM, SIGINT, and SIGHUP, as when the terminal a program was started from
// closes) of a program are taken by one thread of its own, so no handler ever runs inside a
// library call and the database engine's own handler (which would shut the engine down under the
// program) never sees them. Made first in main, before the engine is loaded and before any other
// thread starts: the threads made later inherit the blocked signals.
//
// A stop always ends the program: the first signal asks for the program's clean end (onSignal),
// and from then on the program ends at once (_exit) when a second stop signal comes or when it
// has not ended its grace time (kStopGrace unless the program chose another) after the first,
// e.g. because one of its threads waits in the engine for a lock that is not coming. What that thread's unfinished call held is lost, as in a
// kill; the engine's lock table survives it (core/values/robustmutex.h).
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

class StopSignals {
public:
    // How long a program may take to end after its first stop signal.
    static constexpr std::chrono::milliseconds kStopGrace{8000};

    explicit StopSignals(std::chrono::milliseconds grace = kStopGrace);
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Starts the thread that waits for the first stop signal and calls onSignal with its number,
    // in that thread (so onSignal only passes the news on, safely across threads). Once.
    void Watch(std::function<void(int)> onSignal);
    // No call of onSignal from now on (what it would reach is going away; a call under way is
    // waited for): a stop signal that comes later still ends the program within the grace time.
    // The signals stay blocked.
    void EndWatch();

    // Where a stop signal has come: the moment by which long work under way (a backup) must have
    // ended, so that the program's own end still fits in its grace; none before a stop signal.
    static std::optional<std::chrono::steady_clock::time_point> WorkMustEndBy();

    // What must not outlive the program however it ends, while this lives: a file that other
    // programs read as a sign (a marker) or that would be taken for a whole one (half a backup),
    // and a child that works on them. When the program ends at once after a stop signal (its grace
    // ran out, or a second one came), the child is killed and the file removed first; otherwise
    // the code that made them removes them as it ends.
    class Leftover {
    public:
        static Leftover File(const std::string &path);
        static Leftover Child(pid_t pid);
        Leftover() = default;
        Leftover(Leftover &&other) noexcept;
        Leftover &operator=(Leftover &&other) noexcept;
        ~Leftover();

    private:
        int slot_ = -1;
    };

private:
    enum State { kWatching, kCalling, kQuiet, kSignalled, kClosing };
    // Waits while onSignal runs.
    int Settled();
    sigset_t signals_;
    std::chrono::milliseconds grace_;
    std::atomic<int> state_{kWatching};
    std::thread watcher_;
};
