#pragma once
// How long the main thread keeps the user waiting while something runs: a timer that should fire
// every millisecond on the main thread notes how late each tick comes, so the longest gap between
// two ticks is the longest time no event was handled (a click, a paint, a key would have waited
// as long). Start it before the work, run the event loop, read the figures afterwards.
// Each long gap is kept with what the thread did meanwhile: its own CPU time (a gap far longer
// than it means the thread waited, or the machine gave its core to others), its voluntary context
// switches (it slept: a lock, the disk) and involuntary ones (it was preempted), its page faults
// (major ones read the disk), and how long it was ready to run but waited for a core (the kernel's
// schedstat: a busy machine, not the program).
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

class StallProbe : public QObject {
public:
    explicit StallProbe(QObject *parent = nullptr);

    // Gaps at least this long (ms) are kept in Stalls().
    double KeepOverMs = 50;

    struct Stall {
        double AtMs = 0, Ms = 0, CpuMs = 0, RunQueueMs = 0;
        long Voluntary = 0, Involuntary = 0, MinorFaults = 0, MajorFaults = 0;
        QString During; // what the caller said the thread was doing (Doing), if anything
    };

    void Start();
    void Stop();

    // The longest gap between two ticks (ms), and when it began (ms after Start).
    double LongestMs() const { return longest_; }
    double LongestAtMs() const { return longestAt_; }
    // Gaps longer than ms.
    int GapsOver(double ms) const;
    int Ticks() const { return int(gaps_.size()); }
    const std::vector<Stall> &Stalls() const { return stalls_; }
    // One line per kept stall.
    QString StallLines() const;

    // Notes what the thread is doing (an event being handled), for the stall that includes it: the
    // longest such note since the last tick is kept with the gap.
    void Doing(const QString &what, double wallMs);

private:
    struct Usage {
        double cpuMs = 0, runQueueMs = 0;
        long voluntary = 0, involuntary = 0, minor = 0, major = 0;
    };
    static Usage Now();
    void Tick();

    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0, longest_ = 0, longestAt_ = 0;
    Usage lastUsage_;
    std::vector<float> gaps_;
    std::vector<Stall> stalls_;
    QString doing_;
    double doingMs_ = 0;
};
