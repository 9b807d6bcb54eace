/*
 * Puts together the text of a custom view's SELECT from the choices made for it. Single conditions
 * are worded by ViewConditionText, kept in a list by AddViewCondition and joined by
 * ViewConditionsText; BuildViewSQL takes a finished WHERE text. Nothing is run here, and an empty
 * result means the choices do not yet make a query.
 */
#include "reports/model/viewbuilder.h"

#include "core/values/sqlutil.h"

QString ViewConditionText(const QString &field, const QString &op, const QString &value)
{
    const QString v = EscapeQuotes(value);
    // LIKE searches for the value anywhere in the field; other operators are set directly against
    // it, so YEAR, ">" and 1990 give YEAR>'1990'.
    if (op == QLatin1String("LIKE"))
        return field + QStringLiteral(" LIKE '%") + v + QStringLiteral("%'");
    return field + op + QLatin1Char('\'') + v + QLatin1Char('\'');
}

void AddViewCondition(TViewConditions &conditions, const QString &field, const QString &text, bool isOr)
{
    for (qsizetype i = 0; i < conditions.size(); ++i) {
        // The first condition mentioning the field gives way to the new one, which goes to the end
        // of the list.
        if (conditions[i].Text.contains(field)) {
            conditions.removeAt(i);
            break;
        }
    }
    conditions.append({text, isOr});
}

QString ViewConditionsText(const TViewConditions &conditions)
{
    QStringList lines;
    for (const TViewCondition &c : conditions) {
        // The first line has no word before it, so the IsOr of the first condition has no effect.
        if (lines.isEmpty())
            lines << c.Text;
        else
            lines << (c.IsOr ? QStringLiteral("OR ") : QStringLiteral("AND ")) + c.Text;
    }
    return lines.join(QLatin1Char('\n'));
}

QString ProposeJoinField(const QStringList &columns1, const QStringList &columns2)
{
    for (const QString &c : columns1)
        if (c.contains(QLatin1String("ID")) && columns2.contains(c))
            return c;
    return {};
}

QString BuildViewSQL(const TViewChoices &choices)
{
    if (choices.Table1.isEmpty())
        return {};
    if (choices.Join && (choices.Table2.isEmpty() || choices.JoinField1.isEmpty() || choices.JoinField2.isEmpty()))
        return {};

    QString sql = QStringLiteral("SELECT ");
    // The star is used only without a join.
    const bool allColumns = !choices.Join && (choices.CheckedFields.isEmpty() ||
                                              choices.CheckedFields.first() == QLatin1String("*"));
    sql += allColumns ? QStringLiteral("*") : choices.CheckedFields.join(QStringLiteral(", "));
    sql += QStringLiteral(" FROM ") + choices.Table1;
    if (choices.Join)
        sql += QStringLiteral(" A JOIN ") + choices.Table2 + QStringLiteral(" B ON A.") + choices.JoinField1 +
               QStringLiteral("=B.") + choices.JoinField2;
    if (!choices.WhereText.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + choices.WhereText;
    if (!choices.OrderField.isEmpty()) {
        sql += QStringLiteral(" ORDER BY ") + choices.OrderField;
        if (choices.Descending)
            sql += QStringLiteral(" DESC");
    }
    // Both ends are needed; 1 and 50 give ROWS 1 TO 50, and it has to follow ORDER BY.
    if (choices.RecordRange && !choices.FirstRecord.isEmpty() && !choices.LastRecord.isEmpty())
        sql += QStringLiteral(" ROWS ") + choices.FirstRecord + QStringLiteral(" TO ") + choices.LastRecord;
    return sql;
}
