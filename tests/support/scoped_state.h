#pragma once
// What a test changes in its process for its own run, put back when the test ends however it
// ends (a failed ASSERT_ returns from the test's body at once): the tests of one program run one
// after another in one process, and the next one must not inherit a fixed clock or an emptied PATH.
#include <QByteArray>

#include "core/values/clock.h"

namespace testsupport {

// The program's clock is the system's again at the end of the scope, whatever the test fixed.
class ScopedSystemClock {
public:
    ScopedSystemClock() = default;
    ~ScopedSystemClock() { Clock::SetNowSource({}); }
    ScopedSystemClock(const ScopedSystemClock &) = delete;
    ScopedSystemClock &operator=(const ScopedSystemClock &) = delete;
};

// Sets an environment variable for the scope and puts back its value (or its absence).
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace testsupport
