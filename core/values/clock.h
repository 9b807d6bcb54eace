#pragma once
// The program's one source of "now". Tests set a fixed time and a short minute so that nothing
// waits on the wall clock; production code never calls QDateTime::currentDateTime() directly.
#include <QDateTime>
#include <functional>

namespace Clock {

QDateTime Now();
// The same instant as Now(), as milliseconds since the epoch: cheap enough to be read once per row
// of a long run (a local QDateTime goes through the time zone each time it is compared).
qint64 NowMSecs();
QDate Today();
QTime Time();

// Replaces the time source; an empty function restores the system clock.
void SetNowSource(std::function<QDateTime()> source);
// Fixes "now" at one instant (tests).
void SetFixedNow(const QDateTime &now);

// Length of one minute in milliseconds for timers counted in minutes (60000 unless a test
// shortens it).
int MinuteMs();
void SetMinuteMs(int ms);

} // namespace Clock
