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
