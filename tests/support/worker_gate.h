#pragma once
// Holds a report's worker thread at its first step (connecting the temporary connection) until the
// test lets it go, so that the test can act while the worker owns the temporary dataset.
#include <QSemaphore>
#include <functional>

#include "core/datamodule/datamod.h"

namespace testsupport {

class WorkerGate {
public:
    WorkerGate() : connection_(DM->TmpSQLConnection), previous_(connection_.BeforeConnect)
    {
        connection_.Close();
        connection_.BeforeConnect = [this](DbConnection &c) {
            gate_.tryAcquire(1, 30000);
            if (previous_)
                previous_(c);
        };
    }
    ~WorkerGate()
    {
        Release();
        connection_.BeforeConnect = previous_;
    }
    WorkerGate(const WorkerGate &) = delete;
    WorkerGate &operator=(const WorkerGate &) = delete;

    // Lets the worker (and any later one) go on.
    void Release() { gate_.release(1000); }

private:
    DbConnection &connection_;
    std::function<void(DbConnection &)> previous_;
    QSemaphore gate_;
};

} // namespace testsupport
