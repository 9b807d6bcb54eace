#pragma once
// Rules that the panels of labelled field controls share (the table windows' field panel and the
// item editor): a numeric edit and the keys it takes, the sorted items of a drop-down, and the
// two-decimal display of a number.
#include <QString>
#include <QStringList>

class DbConnection;
class QComboBox;
class QLineEdit;
class QWidget;

// The tag of a numeric edit, by which the windows tell it from a text edit.
inline constexpr int NumericEditTag = 99;

// Tags the edit as numeric and lets only what a number is typed with through: backspace, "-",
// the digits 0-9 and the locale's decimal separator; keys without text (arrows, Delete) and the
// dialog keys pass, any other character is dropped.
void MakeNumericEdit(QLineEdit *edit);
bool IsNumericEdit(const QWidget *w);

// Inserts text at its sorted place unless the combo already holds it (same case).
void AddSortedItem(QComboBox *cb, const QString &text);
// The items sorted without regard to case, each once.
void FillSortedCombo(QComboBox *cb, const QStringList &items);

// A number shown in a numeric edit: with the decimal separator and fewer than two characters after
// it, written with exactly two decimals (12.5 becomes 12.50, 12. becomes 12.00); otherwise as is.
QString TwoDecimalText(const QString &s);

// The text a field control holds: a combo box's (also a date picker's) current text, a memo's, an
// edit's or a label's; "" for any other widget.
QString FieldControlText(const QWidget *w);

// The texts of a window's value controls (FieldControlText of each; a blank date picker's is
// empty). A window keeps them when it has filled its controls from the row, so that closing can
// tell the boxes the user changed since.
QStringList FieldControlTexts(const QList<QWidget *> &controls);

// Shows text in a field control: a date picker takes a short date (blank clears it, other text is
// left in its edit for the user to mend), a combo box selects the item with that text (an
// editable one also shows text that is no item), a memo, an edit (two decimals when numeric) or a
// label shows it; any other widget is left alone.
void SetFieldControlText(QWidget *w, const QString &text);

// A box bound to a column takes at most what the column holds: an edit, an editable combo box or a
// memo (plain or rich) is limited to length characters, and text past the limit that arrives by
// typing or pasting is refused with the message beep. A length of 0 or less leaves the box free.
void LimitToLength(QWidget *box, int length);
// The same with the column's length as the open database has it (table and column as stored).
// Returns the length applied, 0 when the column is no text column.
int LimitToColumn(QWidget *box, DbConnection &conn, const QString &table, const QString &column);
