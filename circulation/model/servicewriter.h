#pragma once
// The service steps of the desk's maintenance and calibration modes, apart from the window: the
// copy's service state and last date at a service check-out; at a service check-in its result,
// its next service date by its schedule and the row of the service history MAIN_CAL. They run
// inside the check-out or check-in transaction of the loan writer (its extraWrites hooks), so a
// history row the database refuses undoes the loan and the copy's changes too. No widgets.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

class DbConnection;

// The next service date at a service check-in: schedule type (1 every n days, 2 days of the week
// as digits 1 Sunday to 7 Saturday, 3 days of the month separated by ";", 4 every n months from
// the schedule start), its value text, the schedule start, the copy's next and last service dates
// (null when empty) and today. Any other type leaves next as it is. Every n months into a shorter
// month gives that month's last day; with neither next date nor start the date stays empty.
QDate SetNextServiceDate(int type, const QString &value, const QDate &start, const QDate &next, const QDate &last,
                         const QDate &today);

// The current names of the copy's service columns of one kind (maintenance or calibration).
struct ServiceItemColumns {
    QString state = QStringLiteral("MAINT_CAL");
    QString last, next, type, day, start; // MAINT_LAST... or CAL_LAST...
    QString failed = QStringLiteral("FAILED"), result = QStringLiteral("RESULT");
    QString certLink = QStringLiteral("CERTIFICATELINK");
    static ServiceItemColumns Of(bool calibration);
};

// What the technician reports at a service check-in.
struct ServiceResult {
    bool calibration = false;
    bool failed = false;
    QString result;
    QString certLink; // calibration only
    // The MAIN_CAL row as columns under their current names with their values (the key, copy,
    // dates and result included); written as given.
    QList<QPair<QString, QVariant>> history;
};

// The boxes of a service page (or of the service data dialog) as the technician filled them.
struct ServiceEntry {
    bool failed = false;
    QString result, maintType, status, note1, cost, note2, summary;
    QString text[6];
    QDate date1; // null when blank
    QString number1, memo1;
    QString certNo, certLink; // calibration only
};

// Who and what a history row is about.
struct ServiceSubject {
    QString copyId, idno, title, barcode;
    QString technicianIdno, technicianName, technicianBarcode;
    QDate dateOut;
    QString timeOut; // kept only when it begins with a digit
    QDateTime in;    // the check-in
};

// The MAIN_CAL row of a service check-in; nameOf gives the current name of a MAIN_CAL column
// (MAIN_CAL_ID, INVENTORY_IDNO, ITEM_ID and TECHNICIAN_IDNO keep theirs). A calibration is
// typed "CALIBRATION" and carries the certificate; a maintenance the type of its box, an empty
// text when the box was left empty.
QList<QPair<QString, QVariant>> ServiceHistoryRow(const ServiceSubject &subject, const ServiceEntry &entry,
                                                  bool calibration,
                                                  const std::function<QString(const QString &)> &nameOf);

// The condition that keeps the rows of one history over the MAIN_CAL type column given:
// calibrations are typed "CALIBRATION"; everything else is maintenance, a row without type too
// (older rows were stored with none).
QString ServiceHistoryCondition(const QString &typeColumn, bool calibration);

// Service check-out of a copy: its last service date becomes today and its state "M" or "C".
// Runs in the caller's transaction; throws DbError.
void WriteServiceOut(DbConnection &connection, const ServiceItemColumns &columns, const QString &copyId,
                     bool calibration, const QDate &today);

// Service check-in of a copy: state emptied, failed and result (and the certificate link for a
// calibration, when the table has the column), the next date by the copy's schedule, then the
// history row (AddServiceRecord). Runs in the caller's transaction; throws DbError.
void WriteServiceIn(DbConnection &connection, const ServiceItemColumns &columns, const QString &copyId,
                    const ServiceResult &service, const QDate &today);

// Appends the history row (MAIN_CAL_ID -1: the database gives the key). Throws DbError.
void AddServiceRecord(DbConnection &connection, const QList<QPair<QString, QVariant>> &history);
