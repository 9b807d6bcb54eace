#pragma once
// Taking a saved query apart: the report and label templates carry the query of the window that
// opened them and need it without its sort order, without its column list, or just its sort
// columns.
#include <QString>

// Removes " ORDER BY ..." up to a following " ROWS " (kept) or to the end (a blank is left).
void RemoveOrderByFromSQL(QString &s);
// Removes "SELECT ..." up to (not including) the " FROM " that follows it.
void RemoveSelectFromSQL(QString &s);
// The sort columns of the ORDER BY clause, upper case, joined by "; " and without DESC; "" when
// there is no ORDER BY. Only the first " DESC" of the whole text is skipped over, so a DESC
// earlier in the text (inside a column name) makes the copy stop after the first sort column.
QString GetOrderByFieldFromSQL(const QString &s);

// The query with each "--" comment outside quoted text and block comments made a block comment
// ("*/" inside it becomes "* /"), so that the query keeps its meaning when its line breaks become
// blanks, as in a catalogue's one-line value.
QString SQLForOneLine(const QString &sql);
