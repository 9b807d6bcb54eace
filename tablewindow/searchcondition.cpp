/*
 * Turns a column, an operator and a value into SQL text and joins it to the memo's conditions.
 * Text columns compare upper-cased and count as empty when equal to ''; other columns compare as
 * they stand and count as empty when NULL.
 */
#include "tablewindow/searchcondition.h"

#include "core/values/sqlutil.h"

QStringList SearchOpCaptions()
{
    return {QStringLiteral("Contains"),        QStringLiteral("Is Less Than"), QStringLiteral("Is Equal To"),
            QStringLiteral("Is Not Equal To"), QStringLiteral("Is Greater Than"), QStringLiteral("Is Empty"),
            QStringLiteral("Is Not Empty")};
}

namespace {

const char *Comparison(TSearchOp op)
{
    switch (op) {
    case TSearchOp::LessThan: return "<";
    case TSearchOp::EqualTo: return "=";
    case TSearchOp::NotEqualTo: return "<>";
    case TSearchOp::GreaterThan: return ">";
    // Not reached from IncludeCondition, whose switches handle the other three operators before
    // asking for a sign.
    default: return "";
    }
}

} // namespace

QString IncludeCondition(const TConditionInput &in)
{
    const bool needsValue = in.Op != TSearchOp::IsEmpty && in.Op != TSearchOp::IsNotEmpty;
    if ((needsValue && in.Value.isEmpty()) || in.Column.isEmpty())
        return in.Memo;

    // A memo of blanks and line breaks only holds no condition yet: no AND or OR may lead.
    QString memo = in.Memo.trimmed().isEmpty() ? QString() : in.Memo;
    if (!memo.isEmpty())
        memo += in.OrJoin ? QStringLiteral(" OR ") : QStringLiteral(" AND ");

    const QString v = EscapeQuotes(in.Value);
    const QString f = in.Column;
    if (in.TextColumn) {
        // Both sides folded by the engine, which keeps letters such as "ß" that Qt would expand.
        switch (in.Op) {
        case TSearchOp::Contains: return memo + QLatin1Char(' ') + UpperLike(f, ContainsLiteral(in.Value));
        case TSearchOp::IsEmpty: return memo + f + QStringLiteral("=''");
        case TSearchOp::IsNotEmpty: return memo + f + QStringLiteral("<>''");
        default:
            // With the memo "QTY>'5'", OR, column NAME, "Is Equal To" and O'Neil, the result is
            // "QTY>'5' OR  UPPER(NAME)=UPPER('O''Neil')"; the second blank is harmless.
            return memo + QStringLiteral(" UPPER(") + f + QLatin1Char(')') + QLatin1String(Comparison(in.Op))
                   + QStringLiteral("UPPER('") + v + QStringLiteral("')");
        }
    }
    switch (in.Op) {
    case TSearchOp::Contains: return memo + f + QStringLiteral(" LIKE '%") + v + QStringLiteral("%'");
    case TSearchOp::IsEmpty: return memo + f + QStringLiteral(" IS NULL");
    case TSearchOp::IsNotEmpty: return memo + f + QStringLiteral(" IS NOT NULL");
    // The value is quoted whatever the column's type, so 5 in a number column gives QTY>'5' and
    // the engine converts it.
    default: return memo + f + QLatin1String(Comparison(in.Op)) + QLatin1Char('\'') + v + QLatin1Char('\'');
    }
}
