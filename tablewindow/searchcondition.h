#pragma once
// One condition of the advanced search as SQL text, appended to the conditions already in the
// memo. Kept apart from the widgets so that every case of the condition table is tested as text.
// The value is the user's and reaches the text only with its single quotes doubled; the column is
// SQL text the window has already checked (a name of its table, VALUE and DATE in double quotes).
#include <QString>
#include <QStringList>

// "Condition :" of the advanced search, in the order of its list.
enum class TSearchOp { Contains, LessThan, EqualTo, NotEqualTo, GreaterThan, IsEmpty, IsNotEmpty };

// The captions of "Condition :", in TSearchOp order.
QStringList SearchOpCaptions();

struct TConditionInput {
    QString Memo;            // the conditions so far
    QString Column;          // the column as SQL text
    bool TextColumn = false; // a string or memo column: compared upper-cased
    TSearchOp Op = TSearchOp::Contains;
    QString Value;           // the typed text, or a date already in the SQL date form; "" for none
    bool OrJoin = false;     // "OR" chosen instead of "AND"
};

// The memo's new text (IncludeBtnClick): unchanged when a comparison has no value.
QString IncludeCondition(const TConditionInput &in);
