#pragma once
// The text of a custom view as "Custom View Assistant" builds it, without its widgets: the window
// hands over what the user chose and shows what comes back, so that tests give choices and read
// the text.
#include <QList>
#include <QString>
#include <QStringList>

// One filter condition of the assistant, with the AND/OR choice made when it was added.
struct TViewCondition {
    QString Text;
    bool IsOr = false;
};
using TViewConditions = QList<TViewCondition>;

// What the five tabs hold when "Update View" is clicked.
struct TViewChoices {
    bool Join = false;
    QString Table1, Table2;         // the checked tables; empty when none is checked
    QString JoinField1, JoinField2; // the selected join fields; empty when none is selected
    QStringList CheckedFields;      // the checked field entries in list order
    QString WhereText;              // the conditions box
    QString OrderField;             // the checked order entry; empty when none
    bool Descending = false;
    bool RecordRange = false;
    QString FirstRecord, LastRecord;
};

// The condition on a field: "FIELD LIKE '%value%'" with LIKE, "FIELD<op>'value'" otherwise; the
// value's single quotes doubled, so that a name like O'Brien stays a literal.
QString ViewConditionText(const QString &field, const QString &op, const QString &value);

// Adds a condition: the first one whose text contains the field's name goes first (a field has
// one condition; an earlier condition that merely mentions the name goes too).
void AddViewCondition(TViewConditions &conditions, const QString &field, const QString &text, bool isOr);

// The conditions box: the first condition, then one line each beginning "AND " or "OR ".
QString ViewConditionsText(const TViewConditions &conditions);

// The proposed join field: the first column of the first table whose name contains "ID" and
// that the second table has under the same name; empty when there is none.
QString ProposeJoinField(const QStringList &columns1, const QStringList &columns2);

// The view's SQL text; empty for a join without both join fields or second table, or without a
// first table.
QString BuildViewSQL(const TViewChoices &choices);
