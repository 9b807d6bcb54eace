/*
 * Works out a copy's next service date from its schedule and writes service check-outs and
 * check-ins to the items table and the MAIN_CAL history. A check-in reads the stored schedule,
 * passes it to SetNextServiceDate, updates the copy and then inserts the history row that came
 * with the service result. ServiceHistoryRow prepares such a row from the page's boxes, and
 * AddServiceRecord turns it into an INSERT. The writers work on the connection they are given and
 * neither begin nor commit a transaction.
 */
#include "circulation/model/servicewriter.h"

#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/values/money.h"
#include "core/values/sqlutil.h"

namespace {

// Text that is no whole number counts as 0, such as "12.5" or a number beyond the int range.
// EveryNDays takes 0 as no schedule, EveryNMonths as a shift by nothing.
int WholeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Qt counts Monday as 1 to Sunday as 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 6 + 1 = 7.
int Weekday(const QDate &date) { return date.dayOfWeek() % 7 + 1; } // 1 Sunday ... 7 Saturday

// Counts from the last service, or from today when there was none. With n = 30 and a last service
// 40 days ago the sum lies ten days back, so tomorrow is given instead; a sum that falls on today
// is kept. A count of 0 or less gives a null date.
QDate EveryNDays(const QString &value, const QDate &last, const QDate &today)
{
    const int n = WholeNumber(value);
    if (n <= 0)
        return {};
    const QDate next = (last.isValid() ? last : today).addDays(n);
    return next < today ? today.addDays(1) : next;
}

// Looks through the seven days after the later of today and the last service, so the base day
// itself is never given. With "26" and a Wednesday as base, Thursday (5) fails and Friday (6)
// matches. A value without a digit from 1 to 7 gives a null date.
QDate DaysOfWeek(const QString &value, const QDate &last, const QDate &today)
{
    const QDate base = (!last.isValid() || last < today) ? today : last;
    for (int i = 1; i <= 7; ++i) {
        const QDate d = base.addDays(i);
        if (value.contains(QChar(u'0' + Weekday(d))))
            return d;
    }
    return {};
}

QDate DaysOfMonth(const QString &value, const QDate &next, const QDate &last, const QDate &today)
{
    // Only a date due within ten days (or none) moves on.
    if (next.isValid() && next > today.addDays(10))
        return next;
    // Entries that are no number or lie outside 1 to 31 are dropped one by one, so "5;x;40" still
    // means the 5th. Only when none is left does the schedule give a null date.
    QList<int> days;
    for (const QString &entry : value.split(u';')) {
        bool ok = false;
        const int n = entry.trimmed().toInt(&ok);
        if (ok && n >= 1 && n <= 31)
            days << n;
    }
    if (days.isEmpty())
        return {};
    // The search begins after the last service but never before tomorrow, so a check-in cannot
    // make the copy due again the same day.
    QDate from = last.isValid() ? last.addDays(1) : today.addDays(1);
    if (from <= today)
        from = today.addDays(1);
    // A service done ahead of its due date uses that date up. With days "1;15", today 10 March and
    // next 15 March, the search starts on 16 March and gives 1 April, not 15 March again.
    if (next.isValid() && next > today)
        from = next.addDays(1);
    // Any marked day comes round within two months (the 31st skips February and one more).
    for (QDate d = from; d <= from.addDays(62); d = d.addDays(1))
        if (days.contains(d.day()))
            return d;
    return {};
}

// Steps from the due date and not from today, so a slightly late service keeps the rhythm: due 10
// May, n = 3 and today 14 May give 10 August.
QDate EveryNMonths(const QString &value, const QDate &start, QDate next, const QDate &today)
{
    if (!next.isValid())
        next = start;
    // A date more than 30 days ahead is not yet being served and stays. The same return hands back
    // the null date when there is neither a next date nor a start.
    if (!next.isValid() || next > today.addDays(30))
        return next;
    // QDate::addMonths gives the month's last day when the day is missing from it.
    return next.addMonths(WholeNumber(value));
}

} // namespace

QDate SetNextServiceDate(int type, const QString &value, const QDate &start, const QDate &next, const QDate &last,
                         const QDate &today)
{
    switch (type) {
    case 1:
        return EveryNDays(value, last, today);
    case 2:
        return DaysOfWeek(value, last, today);
    case 3:
        return DaysOfMonth(value, next, last, today);
    case 4:
        return EveryNMonths(value, start, next, today);
    default:
        return next;
    }
}

// The prefix only forms the five schedule columns, for example CAL_NEXT or MAINT_NEXT. State,
// failed, result and certificate link keep their default names for both kinds.
ServiceItemColumns ServiceItemColumns::Of(bool calibration)
{
    ServiceItemColumns c;
    const QString prefix = calibration ? QStringLiteral("CAL_") : QStringLiteral("MAINT_");
    c.last = prefix + QStringLiteral("LAST");
    c.next = prefix + QStringLiteral("NEXT");
    c.type = prefix + QStringLiteral("TYPE");
    c.day = prefix + QStringLiteral("DAY");
    c.start = prefix + QStringLiteral("DATE");
    return c;
}

void WriteServiceOut(DbConnection &connection, const ServiceItemColumns &columns, const QString &copyId,
                     bool calibration, const QDate &today)
{
    connection.Execute(QStringLiteral("UPDATE %1 SET %2=?, %3=? WHERE %4=?")
                           .arg(names::Items, columns.last, columns.state, names::Id),
                       {today, calibration ? QStringLiteral("C") : QStringLiteral("M"), copyId});
}

void WriteServiceIn(DbConnection &connection, const ServiceItemColumns &columns, const QString &copyId,
                    const ServiceResult &service, const QDate &today)
{
    // Read before the update, because the new date depends on the stored ones. The order of the
    // select list fixes the indexes used below: 0 next, 1 last, 2 type, 3 day, 4 start.
    const QList<QVariantList> rows = connection.QueryRows(
        QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE %7=?")
            .arg(columns.next, columns.last, columns.type, columns.day, columns.start, names::Items, names::Id),
        {copyId});
    if (rows.isEmpty())
        return; // the loan writer has reported the missing copy already
    const QVariantList &r = rows.front();
    // A NULL column becomes a null QDate, which is how the schedule functions recognise a missing
    // date.
    const auto date = [](const QVariant &v) { return v.isNull() ? QDate() : v.toDate(); };
    const QDate next =
        SetNextServiceDate(r.value(2).toInt(), r.value(3).toString(), date(r.value(4)), date(r.value(0)),
                           date(r.value(1)), today);

    QString sql = QStringLiteral("UPDATE %1 SET %2=NULL, %3=?, %4=?, %5=?")
                      .arg(names::Items, columns.state, columns.failed, columns.result, columns.next);
    // The values follow the order of the question marks in sql. An item that passed gets NULL in
    // the failed column, not "N", and a schedule without a result empties the next date.
    QVariantList params{service.failed ? QVariant(QStringLiteral("Y")) : QVariant(), service.result,
                        next.isValid() ? QVariant(next) : QVariant()};
    // The clause and its value are added together and before the WHERE part, so the copy id stays
    // the last parameter.
    if (service.calibration && connection.TableColumns(names::Items).contains(columns.certLink)) {
        sql += QStringLiteral(", %1=?").arg(columns.certLink);
        params << (service.certLink.isEmpty() ? QVariant() : QVariant(service.certLink));
    }
    sql += QStringLiteral(" WHERE %1=?").arg(names::Id);
    params << copyId;
    connection.Execute(sql, params);
    AddServiceRecord(connection, service.history);
}

// In SQL a comparison with NULL is not true, so rows without a type would drop out without the IS
// NULL test. The parentheses keep the OR together when the condition is joined to others with AND.
QString ServiceHistoryCondition(const QString &typeColumn, bool calibration)
{
    if (calibration)
        return typeColumn + QStringLiteral("='CALIBRATION'");
    return QStringLiteral("(%1<>'CALIBRATION' OR %1 IS NULL)").arg(typeColumn);
}

void AddServiceRecord(DbConnection &connection, const QList<QPair<QString, QVariant>> &history)
{
    QString cols = QStringLiteral("INSERT INTO MAIN_CAL (MAIN_CAL_ID");
    QString values = QStringLiteral(" VALUES (-1");
    QVariantList params;
    for (const auto &[column, value] : history) {
        // The key column already stands in the statement with -1; taking it from the history as
        // well would name it twice.
        if (column == QLatin1String("MAIN_CAL_ID"))
            continue;
        cols += QStringLiteral(", ") + column;
        values += QStringLiteral(", ?");
        params << value;
    }
    connection.Execute(cols + QLatin1Char(')') + values + QLatin1Char(')'), params);
}

QList<QPair<QString, QVariant>> ServiceHistoryRow(const ServiceSubject &subject, const ServiceEntry &entry,
                                                  bool calibration,
                                                  const std::function<QString(const QString &)> &nameOf)
{
    QList<QPair<QString, QVariant>> row;
    const auto text = [](const QString &t) { return t.isEmpty() ? QVariant() : QVariant(t); };
    // An amount that cannot be read is stored as NULL and not as 0, so it does not look like a
    // real cost of nothing.
    const auto number = [](const QString &t) {
        double n = 0;
        const bool ok = TryAmountToFloat(t, n); // read as the amount boxes take it
        return ok ? QVariant(n) : QVariant();
    };
    // Columns added through this helper get their current name from nameOf; the three pushed
    // directly below keep fixed names.
    const auto add = [&](const char *column, const QVariant &value) {
        row << qMakePair(nameOf(QLatin1String(column)), value);
    };
    row << qMakePair(QStringLiteral("INVENTORY_IDNO"), text(subject.idno))
        << qMakePair(QStringLiteral("ITEM_ID"), text(subject.copyId))
        << qMakePair(QStringLiteral("TECHNICIAN_IDNO"), text(subject.technicianIdno));
    add("INVENTORY_NAME", text(subject.title));
    add("I_BARCODE", text(subject.barcode));
    add("TECHNICIAN_NAME", text(subject.technicianName));
    add("T_BARCODE", text(subject.technicianBarcode));
    add("DATE_OUT", subject.dateOut.isValid() ? QVariant(subject.dateOut) : QVariant());
    add("TIME_OUT", !subject.timeOut.isEmpty() && subject.timeOut.front().isDigit() ? QVariant(subject.timeOut) : QVariant());
    add("DATE_IN", subject.in.date());
    add("TIME_IN", subject.in.time().toString(QStringLiteral("HH:mm")));
    // Bypasses the text helper, which would turn an empty box into NULL. A null QString is
    // replaced by an empty one for the same reason.
    add("MAINT_TYPE", QVariant(calibration ? QStringLiteral("CALIBRATION") : entry.maintType.isNull() ? QStringLiteral("") : entry.maintType));
    add("USER1", text(entry.status));
    add("COST", number(entry.cost));
    add("NOTE1", text(entry.note1));
    add("NOTE2", text(entry.note2));
    add("SUMMARY", text(entry.summary));
    // A maintenance row leaves these two columns out altogether instead of setting them to NULL.
    if (calibration) {
        add("CERTIFICATENO", text(entry.certNo));
        add("CERTIFICATELINK", text(entry.certLink));
    }
    add("FAILED", entry.failed ? QVariant(QStringLiteral("Y")) : QVariant());
    add("RESULT", text(entry.result));
    static const char *const texts[] = {"TEXT1", "TEXT2", "TEXT3", "TEXT4", "TEXT5", "TEXT6"};
    for (int i = 0; i < 6; ++i)
        add(texts[i], text(entry.text[i]));
    add("DATE1", entry.date1.isValid() ? QVariant(entry.date1) : QVariant());
    add("NUMBER1", number(entry.number1));
    add("MEMO1", text(entry.memo1));
    return row;
}
