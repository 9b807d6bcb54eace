/*
 * Measures gaps in an event loop by timing a 1 ms timer against a monotonic clock. Each Tick
 * compares the time and the thread's running usage totals with those of the tick before, records
 * the gap, and keeps the differences for long ones. Start must come first, since it sets the
 * baseline for both; Stop closes the last gap.
 */
#include "stall_probe.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

StallProbe::StallProbe(QObject *parent) : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

// Reads totals for the calling thread alone, so it has to run on the thread being measured. A
// source that cannot be read leaves its fields at 0.
StallProbe::Usage StallProbe::Now()
{
    Usage u;
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    u.cpuMs = ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    rusage r{};
    if (getrusage(RUSAGE_THREAD, &r) == 0) {
        u.voluntary = r.ru_nvcsw;
        u.involuntary = r.ru_nivcsw;
        u.minor = r.ru_minflt;
        u.major = r.ru_majflt;
    }
    // The second figure: nanoseconds spent runnable on a run queue, waiting for a core.
    if (std::FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long running = 0, waiting = 0;
        if (std::fscanf(f, "%llu %llu", &running, &waiting) == 2)
            u.runQueueMs = waiting / 1e6;
        std::fclose(f);
    }
    return u;
}

void StallProbe::Start()
{
    gaps_.clear();
    stalls_.clear();
    doing_.clear();
    doingMs_ = 0;
    longest_ = longestAt_ = 0;
    lastUsage_ = Now();
    clock_.start();
    last_ = 0;
    timer_.start();
}

void StallProbe::Stop()
{
    Tick(); // a stall that lasts until now counts too
    timer_.stop();
}

// On equal times the earlier note stays, and one of 0 ms is never kept.
void StallProbe::Doing(const QString &what, double wallMs)
{
    if (wallMs > doingMs_) {
        doingMs_ = wallMs;
        doing_ = what;
    }
}

// With last_ at 100 and now at 180, the gap is 80 ms and is kept as a stall at 100. If the
// thread's CPU total rose from 12 to 20 meanwhile, CpuMs is 8.
void StallProbe::Tick()
{
    const double now = clock_.nsecsElapsed() / 1e6;
    const Usage usage = Now();
    const double gap = now - last_;
    gaps_.push_back(float(gap));
    if (gap > longest_) {
        longest_ = gap;
        longestAt_ = last_;
    }
    if (gap >= KeepOverMs) {
        Stall s;
        s.AtMs = last_;
        s.Ms = gap;
        s.CpuMs = usage.cpuMs - lastUsage_.cpuMs;
        s.RunQueueMs = usage.runQueueMs - lastUsage_.runQueueMs;
        s.Voluntary = usage.voluntary - lastUsage_.voluntary;
        s.Involuntary = usage.involuntary - lastUsage_.involuntary;
        s.MinorFaults = usage.minor - lastUsage_.minor;
        s.MajorFaults = usage.major - lastUsage_.major;
        if (!doing_.isEmpty())
            s.During = QStringLiteral("%1 (%2 ms)").arg(doing_).arg(doingMs_, 0, 'f', 1);
        stalls_.push_back(s);
    }
    // Cleared after short gaps too, so that a note is never credited to a later stall.
    doing_.clear();
    doingMs_ = 0;
    last_ = now;
    lastUsage_ = usage;
}

int StallProbe::GapsOver(double ms) const
{
    // Strictly greater, unlike the test in Tick: a gap of exactly KeepOverMs is kept as a stall
    // but not counted here for that limit.
    return int(std::count_if(gaps_.begin(), gaps_.end(), [ms](float g) { return g > ms; }));
}

QString StallProbe::StallLines() const
{
    QString out;
    // Each arg() fills the lowest marker left, so the run queue time, numbered %9, is passed last
    // though it is printed fourth.
    for (const Stall &s : stalls_)
        out += QStringLiteral("  stall %1 ms at %2 ms: CPU %3 ms, waiting for a core %9 ms, context switches %4 "
                              "voluntary %5 involuntary, page faults %6 minor %7 major%8\n")
                   .arg(s.Ms, 0, 'f', 1)
                   .arg(s.AtMs, 0, 'f', 0)
                   .arg(s.CpuMs, 0, 'f', 1)
                   .arg(s.Voluntary)
                   .arg(s.Involuntary)
                   .arg(s.MinorFaults)
                   .arg(s.MajorFaults)
                   .arg(s.During.isEmpty() ? QString() : QStringLiteral("; longest event ") + s.During)
                   .arg(s.RunQueueMs, 0, 'f', 1);
    return out;
}
