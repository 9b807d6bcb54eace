#pragma once
// A literal text found in a long one (the search memory's titles, megabytes of them, scanned for
// every search): the candidates are the places where the first and the last character of the text
// both stand, tested eight at a time, and only those are compared in full. Several times faster
// than a Boyer-Moore search over text where every title shares its first word.
#include <QStringView>

// Where needle first stands in haystack at or after from, or -1 (as QStringView::indexOf, case
// sensitive, code unit by code unit).
qsizetype FindText(QStringView haystack, QStringView needle, qsizetype from);
