#pragma once
// Dates shown or parsed as text: the locale's short date format with a four-digit year (Qt's
// short formats use two-digit years in several locales, which would lose the century).
#include <QDate>
#include <QString>

QString ShortDateFormat();
QString DateToShortStr(const QDate &date);
// The short format with day and month at two digits ("MM/dd/yyyy" in en_US): a fixed layout, so
// that overwrite typing in the date picker meets the separators at the same places every day.
// Always digits: a locale that names its months takes "yyyy-MM-dd".
QString ShortDateEditFormat();
QString DateToShortEditStr(const QDate &date);
// Parses a date typed in the short format or its edit form (also accepts ISO yyyy-MM-dd);
// invalid QDate if not.
QDate ShortStrToDate(const QString &text);
