#pragma once
// The next-service rule of a copy's maintenance or calibration schedule, as the inventory window
// writes it when a schedule is set: from the schedule (type, day text, start date) and the copy's
// last service date it gives the four schedule columns. No database and no clock: the caller
// passes today (Clock::Today()). The circulation desk recomputes next dates by a rule of its own
// after a service; the two differ and stay apart.
#include <QDate>
#include <QString>

// The schedule types, as stored in X_TYPE (0 is stored as NULL).
enum class TScheduleType { None = 0, Daily = 1, Weekly = 2, Monthly = 3, Yearly = 4 };

// What the rule writes into the copy's X_TYPE, X_DAY, X_DATE and X_NEXT. A null type, empty day
// text or null date is written as NULL.
struct TScheduleColumns {
    int Type = 0;  // 0 for none: written as NULL
    QString Day;   // the day text as typed (daily N, weekly "2;4;6;", monthly "1;14;30", yearly N)
    QDate Start;   // yearly only
    QDate Next;    // null when the rule finds no date
};

// The columns for schedule type (0-4; any other reads as none), day text day, start date start
// (yearly), the copy's last service date last (null: none) and today.
TScheduleColumns ScheduleNextDate(int type, const QString &day, const QDate &start, const QDate &last,
                                  const QDate &today);

// The weekday number the day texts use: 1 Sunday, 2 Monday ... 7 Saturday.
int ScheduleWeekday(const QDate &date);
