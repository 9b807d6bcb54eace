#include "stall_probe.h"

#include <algorithm>

StallProbe::StallProbe(QObject *parent) : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

void StallProbe::Start()
{
    gaps_.clear();
    longest_ = longestAt_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
}

void StallProbe::Stop()
{
    Tick(); // a stall that lasts until now counts too
    timer_.stop();
}

void StallProbe::Tick()
{
    const double now = clock_.nsecsElapsed() / 1e6;
    const double gap = now - last_;
    gaps_.push_back(float(gap));
    if (gap > longest_) {
        longest_ = gap;
        longestAt_ = last_;
    }
    last_ = now;
}

int StallProbe::GapsOver(double ms) const
{
    return int(std::count_if(gaps_.begin(), gaps_.end(), [ms](float g) { return g > ms; }));
}
