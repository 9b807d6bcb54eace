#include "core/values/dates.h"

#include <QLocale>
#include <QRegularExpression>

QString ShortDateFormat()
{
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    // Widen any year field to four digits: "yy" -> "yyyy", leaving "yyyy" alone.
    static const QRegularExpression years("y+");
    f.replace(years, "yyyy");
    return f;
}

QString ShortDateEditFormat()
{
    QString f = ShortDateFormat();
    static const QRegularExpression days("(?<!d)d(?!d)");
    static const QRegularExpression months("(?<!M)M(?!M)");
    f.replace(days, "dd");
    f.replace(months, "MM");
    // A month or weekday written as a name cannot be typed digit by digit ("d MMM yyyy" of the C
    // locale, Debian's default): such a locale edits dates in the numeric ISO form.
    if (f.contains(QLatin1String("MMM")) || f.contains(QLatin1String("ddd")))
        return QStringLiteral("yyyy-MM-dd");
    return f;
}

QString DateToShortEditStr(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QLocale().toString(date, ShortDateEditFormat());
}

QString DateToShortStr(const QDate &date)
{
    if (!date.isValid())
        return {};
    return QLocale().toString(date, ShortDateFormat());
}

QDate ShortStrToDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDate d = QLocale().toDate(t, ShortDateFormat());
    if (!d.isValid())
        d = QLocale().toDate(t, ShortDateEditFormat());
    if (!d.isValid())
        d = QDate::fromString(t, Qt::ISODate);
    return d;
}
