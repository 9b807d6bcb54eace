#pragma once
// Amounts of money as every window shows them: the fine labels in the locale's currency format,
// the grids' "#,##0.00" columns, and the plain two-decimal text the pay dialog proposes and
// reads back. One place, so that the desk, the loans window and the borrower windows agree.
#include <QString>

// The locale's currency format with two decimals ("$12.50", "-$3.00").
QString CurrencyText(double amount);
// Grouped digits and two decimals, as "#,##0.00" writes them ("1,234.50").
QString GroupedAmountText(double amount);
// Fixed notation, two decimals, the locale's decimal separator and no grouping ("1234.50").
QString FixedAmountText(double amount);
// The decimal points an amount box takes (it takes no group separator): ".", the locale's, and
// "," where the locale's is "." (the C locale, English ones): an amount typed "3,75" is 3.75
// there, never 375.
QString AmountDecimalPoints();
// An amount as such a box holds it: digits with at most one of those points. False (value
// unchanged) for anything else, the empty text included.
bool TryAmountToFloat(const QString &s, double &value);
