#pragma once
// The stop signals (SIGTERM, SIGINT, and SIGHUP, as when the terminal a program was started from
// closes) of a program are taken by one thread of its own, so no handler ever runs inside a
// library call and the database engine's own handler (which would shut the engine down under the
// program) never sees them. A program the default action ended at a random point could die
// inside the embedded engine holding its lock table's mutex, which the engine never frees: every
// other program of the database would wait for ever. Made first in main, before the engine is
// loaded and before any other thread starts: the threads made later inherit the blocked signals.
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Starts the thread that waits for the first stop signal and calls onSignal with its number,
    // in that thread (so onSignal only passes the news on, safely across threads). Once.
    void Watch(std::function<void(int)> onSignal);
    // Wakes and ends the watching thread without a call of onSignal (also done by the destructor);
    // the signals stay blocked.
    void EndWatch();

private:
    sigset_t signals_;
    std::atomic<bool> ending_{false};
    std::thread watcher_;
};
