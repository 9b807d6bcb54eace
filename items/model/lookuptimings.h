#pragma once
// The waits and bounds of the lookup window's downloads in one place, so that tests can shorten
// them: the pause before each request (longer for the Z39.50 gateway, which limits how often it
// may be asked), the pause after each search, the stall time-out that restarts with every byte
// received, the bounds of a whole request, and the attempts a search makes.
#include <QtGlobal>

struct LookupTimings {
    int WaitMs = 1010;
    int GatewayWaitMs = 2100;
    int PauseMs = 200;
    int StallMs = 5000;
    int TimeLimitMs = 60000;
    qint64 MaxBytes = 16 * 1024 * 1024;
    int Attempts = 5;
};

// The timings a new lookup window takes (tests change them).
inline LookupTimings &DefaultLookupTimings()
{
    static LookupTimings timings;
    return timings;
}
