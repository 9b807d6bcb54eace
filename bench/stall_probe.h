#pragma once
// How long the main thread keeps the user waiting while something runs: a timer that should fire
// every millisecond on the main thread notes how late each tick comes, so the longest gap between
// two ticks is the longest time no event was handled (a click, a paint, a key would have waited
// as long). Start it before the work, run the event loop, read the figures afterwards.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

class StallProbe : public QObject {
public:
    explicit StallProbe(QObject *parent = nullptr);

    void Start();
    void Stop();

    // The longest gap between two ticks (ms), and when it began (ms after Start).
    double LongestMs() const { return longest_; }
    double LongestAtMs() const { return longestAt_; }
    // Gaps longer than ms.
    int GapsOver(double ms) const;
    int Ticks() const { return int(gaps_.size()); }

private:
    void Tick();

    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0, longest_ = 0, longestAt_ = 0;
    std::vector<float> gaps_;
};
