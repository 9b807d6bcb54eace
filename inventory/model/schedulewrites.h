#pragma once
// The writes of a copy's maintenance or calibration schedule and of its next service date,
// without widgets. A schedule is written copy by copy, each copy at once and alone, computed from
// that copy's own last service date (schedulerule.h); a refused copy is counted and the others
// are still written. A next date set or cleared by hand is written for the whole scope in one
// transaction: all of it or nothing. Keys and values are bound; column names are the current
// names of the ITEMS columns.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

// Which of the two schedules: the MAINT_ or the CAL_ columns.
enum class TService { Maintenance, Calibration };

// A schedule as the schedule dialog hands it back.
struct TScheduleRequest {
    int Type = 0;    // 0-4
    QString Day;     // the day text
    QDate Start;     // yearly
};

// What a schedule write did.
struct TScheduleOutcome {
    int Written = 0;
    int Refused = 0;
    QString Error;   // the first refusal's text
    QDate LastNext;  // the next date of the copy written last (null: none, or nothing written)
};

// The current name of a schedule column: X is "TYPE", "DAY", "DATE", "LAST" or "NEXT".
QString ServiceColumn(TService service, const char *x);

// Writes the schedule into copy id, from that copy's own last service date, at once; returns the
// new next date (null: none). Throws DbError when the database refuses the row.
QDate NextScheduleDate(TService service, const TScheduleRequest &schedule, const QVariant &id);

// Writes the schedule into each copy of ids (the keys of ITEMS), in order.
TScheduleOutcome ApplyScheduleToCopies(TService service, const TScheduleRequest &schedule, const QStringList &ids);

// Writes the schedule into every copy of each record of idnos, in order (a record listed twice
// is written twice, with the same result).
TScheduleOutcome ApplyScheduleToRecords(TService service, const TScheduleRequest &schedule,
                                        const QStringList &idnos);

// Sets the next service date (null: NULL) of the copies with the keys ids, or of every copy of
// the records idnos, all in one transaction. False, with the database's text in *error, when
// anything was refused; nothing is then changed.
bool SetNextServiceDateOfCopies(TService service, const QDate &next, const QStringList &ids, QString *error = nullptr);
bool SetNextServiceDateOfRecords(TService service, const QDate &next, const QStringList &idnos,
                                 QString *error = nullptr);
