#include "core/values/stopsignals.h"

#include <pthread.h>

StopSignals::StopSignals()
{
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
}

StopSignals::~StopSignals()
{
    EndWatch();
}

void StopSignals::EndWatch()
{
    if (!watcher_.joinable())
        return;
    ending_ = true;
    pthread_kill(watcher_.native_handle(), SIGTERM);
    watcher_.join();
}

void StopSignals::Watch(std::function<void(int)> onSignal)
{
    watcher_ = std::thread([this, onSignal = std::move(onSignal)] {
        int sig = 0;
        sigwait(&signals_, &sig);
        // The wake-up of the destructor is no request to stop.
        if (sig != 0 && !ending_)
            onSignal(sig);
    });
}
