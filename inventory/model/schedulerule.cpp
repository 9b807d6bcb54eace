#include "inventory/model/schedulerule.h"

#include <QList>

namespace {

// A whole number, or 0 for any other text.
int WholeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

QDate Daily(int days, const QDate &last, const QDate &today)
{
    if (days <= 0)
        return {};
    const QDate next = (last.isValid() ? last : today).addDays(days);
    return next < today ? today : next;
}

QDate Weekly(const QString &day, const QDate &last, const QDate &today)
{
    const QDate base = (!last.isValid() || last < today) ? today : last;
    for (int i = 1; i <= 7; ++i) {
        const QDate d = base.addDays(i);
        if (day.contains(QChar(u'0' + ScheduleWeekday(d))))
            return d;
    }
    return {};
}

QDate Monthly(const QString &day, const QDate &last, const QDate &today)
{
    QList<int> days;
    for (const QString &entry : day.split(u';')) {
        bool ok = false;
        const int n = entry.toInt(&ok);
        if (ok && n >= 1 && n <= 31)
            days.append(n);
    }
    if (days.isEmpty())
        return {};
    // A last service in the past is kept as the base: the date found may lie in the past too.
    const QDate base = last.isValid() ? last : today;
    // Any selected day comes round within two months (the 31st skips February and one more).
    for (QDate d = base.addDays(1); d <= base.addDays(62); d = d.addDays(1))
        if (days.contains(d.day()))
            return d;
    return {};
}

} // namespace

int ScheduleWeekday(const QDate &date) { return date.dayOfWeek() % 7 + 1; }

TScheduleColumns ScheduleNextDate(int type, const QString &day, const QDate &start, const QDate &last,
                                  const QDate &today)
{
    TScheduleColumns c;
    if (type < 1 || type > 4)
        return c; // no schedule: the four columns empty
    c.Type = type;
    c.Day = day;
    switch (static_cast<TScheduleType>(type)) {
    case TScheduleType::Daily:
        c.Next = Daily(WholeNumber(day), last, today);
        break;
    case TScheduleType::Weekly:
        c.Next = Weekly(day, last, today);
        break;
    case TScheduleType::Monthly:
        c.Next = Monthly(day, last, today);
        break;
    case TScheduleType::Yearly:
        // Without a start date there is nothing to count from: no next date rather than one
        // computed from the zero date. A start day the target month lacks gives its last day.
        if (start.isValid()) {
            c.Start = start;
            c.Next = today < start ? start : start.addMonths(WholeNumber(day));
        }
        break;
    case TScheduleType::None:
        break;
    }
    return c;
}
