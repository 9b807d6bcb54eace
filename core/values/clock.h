#pragma once
// The program's one source of "now". Tests set a fixed time and a short minute so that nothing
// waits on the wall clock; production code never calls QDateTime::currentDateTime() directly.
#include <QDateTime>
#include <chrono>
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

// The monotonic time that deadlines of a minute or more count in (a kept-alive connection's idle
// time): the steady clock, moved on by a test that must not wait a minute to see one pass.
std::chrono::steady_clock::time_point SteadyNow();
void AdvanceSteady(std::chrono::milliseconds by);

} // namespace Clock
