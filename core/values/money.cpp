/*
 * Rounds amounts to whole cents before writing them in the default locale, and reads typed amounts
 * back by turning each accepted decimal point into a dot for the C locale.
 */
#include "core/values/money.h"

#include <QLocale>

namespace {
// "-0.00" is nothing owed: shown without its sign.
double Rounded(double amount)
{
    const double r = qRound64(amount * 100) / 100.0;
    return r == 0 ? 0.0 : r;
}
} // namespace

QString CurrencyText(double amount) { return QLocale().toCurrencyString(Rounded(amount), QString(), 2); }

QString GroupedAmountText(double amount) { return QLocale().toString(Rounded(amount), 'f', 2); }

QString FixedAmountText(double amount)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(Rounded(amount), 'f', 2);
}

QString AmountDecimalPoints()
{
    QString points = QStringLiteral(".");
    const QString local = QLocale().decimalPoint();
    points += local == points ? QStringLiteral(",") : local;
    return points;
}

bool TryAmountToFloat(const QString &s, double &value)
{
    QString t = s.trimmed();
    for (const QChar point : AmountDecimalPoints())
        t.replace(point, QLatin1Char('.'));
    // With an English locale "1,234.50" has become "1.234.50" by now and is refused for its two
    // dots.
    if (t.isEmpty() || t.count(QLatin1Char('.')) > 1)
        return false;
    for (const QChar c : t)
        if (c != QLatin1Char('.') && !c.isDigit())
            return false;
    bool ok = false;
    // A lone "." gets this far and fails here.
    const double v = QLocale::c().toDouble(t, &ok);
    if (ok)
        value = v;
    return ok;
}
