/*
 * Applies the user's import settings to a found record. Mapping lines are split by
 * ParseMappingLine, their expressions filled in by MappingValue, and the outcome fitted to a
 * column by MappedColumnText. Separately, ImportAllowed evaluates the rule lines one by one
 * through EvaluateRule and combines the answers into a yes or no. The functions keep no state, and
 * table values come in through a callback.
 */
#include "items/model/fieldmapping.h"

#include <QLocale>

#include "core/values/htmldecode.h"

namespace lookup {

// Captions and Values run in parallel; an unknown caption or a missing value gives an empty
// string.
QString FoundRecord::Value(const QString &caption) const
{
    const qsizetype i = Captions.indexOf(caption);
    return i >= 0 ? Values.value(i) : QString();
}

// Splits "[Size]=> {Width}" into the expression "[Size]" and the target "Width". Spaces before the
// operator stay in the expression and so end up in the value.
MappingLine ParseMappingLine(const QString &line, const QStringList &fieldLabels)
{
    MappingLine m;
    qsizetype op = line.indexOf(QLatin1String("=>"));
    // "=>" is looked for first, so "+>" counts as the operator only in a line without "=>".
    if (op < 0) {
        op = line.indexOf(QLatin1String("+>"));
        m.Append = op >= 0;
    }
    if (op < 0)
        return m;
    m.Expression = line.left(op);
    QString target = line.mid(op + 2);
    qsizetype start = 0;
    while (start < target.size() && target[start] == ' ')
        ++start;
    target = target.mid(start);
    // Text after the closing brace is ignored, and a missing brace takes the rest of the line.
    if (target.startsWith('{')) {
        const qsizetype close = target.indexOf('}');
        target = close < 0 ? target.mid(1) : target.mid(1, close - 1);
    }
    // The target takes the label's own spelling, whatever case the line uses; without a match the
    // line is not marked valid.
    for (const QString &label : fieldLabels) {
        if (label.compare(target, Qt::CaseInsensitive) == 0) {
            m.Target = label;
            m.Valid = true;
            break;
        }
    }
    return m;
}

// Copies plain text and replaces bracket groups: with Size "10", "No. [Size][$]x" gives "No. 10",
// a line break and "x".
QString MappingValue(const QString &expression, const FoundRecord &record)
{
    QString out;
    for (qsizetype i = 0; i < expression.size();) {
        if (expression[i] != '[') {
            out += expression[i++];
            continue;
        }
        // An unclosed group runs to the end of the expression, and the step past close then ends
        // the loop.
        qsizetype close = expression.indexOf(']', i + 1);
        if (close < 0)
            close = expression.size();
        const QString group = expression.mid(i + 1, close - i - 1);
        if (group.startsWith('$'))
            out += QLatin1String("\r\n");
        else if (group.startsWith('^'))
            out += record.SourceName;
        else
            out += record.Value(group);
        i = close + 1;
    }
    return out;
}

bool MappingNamesColumns(const QStringList &lines)
{
    for (const QString &line : lines)
        if (line.contains('{'))
            return true;
    return false;
}

QString MappedColumnText(const QString &current, const QString &value, bool append, bool isMemo, int maxChars)
{
    QString v = value;
    if (!isMemo)
        v.replace(QLatin1String("\r\n"), QLatin1String(" "));
    // Decoding touches only the new value, so text already in the column is not decoded a second
    // time.
    v = DecodeHtmlText(v);
    QString text = append ? current + v : v;
    // The limit covers the joined text: "abcd" plus "ef" with a limit of 5 gives "abcde". Zero or
    // less means no limit.
    if (maxChars > 0 && text.size() > maxChars)
        text.truncate(maxChars);
    return text;
}

namespace {

bool IsOperatorChar(QChar c) { return c == '<' || c == '=' || c == '>' || c == '@'; }

// A number in the program's format: "." always, and the locale's own separator.
bool ReadNumber(const QString &text, double *value)
{
    bool ok = false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    *value = QLocale::c().toDouble(t, &ok);
    if (!ok)
        *value = QLocale().toDouble(t, &ok);
    return ok;
}

} // namespace

// Resolves one side of a rule: "[x]" reads the record, "{x}" asks the callback, and other text
// stands for itself, as does an opening bracket that is not closed.
QString RuleOperandValue(const QString &operand, const FoundRecord &record, const TableValue &tableValue)
{
    if (operand == QLatin1String("\"\""))
        return {};
    qsizetype start = 0;
    while (start < operand.size() && operand[start] == ' ')
        ++start;
    const QString o = operand.mid(start);
    if (o.startsWith('[')) {
        const qsizetype close = o.indexOf(']');
        if (close > 0)
            return record.Value(o.mid(1, close - 1));
    } else if (o.startsWith('{')) {
        const qsizetype close = o.indexOf('}');
        if (close > 0)
            return tableValue ? tableValue(o.mid(1, close - 1)) : QString();
    }
    return o;
}

// "[Size]>=10" with Size "9.5" compares as numbers and is false; as text, "9.5" would sort after
// "10". A line without a known operator counts as true.
bool EvaluateRule(const QString &line, const FoundRecord &record, const TableValue &tableValue)
{
    if (line.isEmpty())
        return true;
    qsizetype op = 0;
    while (op < line.size() && !IsOperatorChar(line[op]))
        ++op;
    // Takes the whole run of operator characters, so ">=" is not mistaken for ">".
    qsizetype end = op;
    while (end < line.size() && IsOperatorChar(line[end]))
        ++end;
    const QString oper = line.mid(op, end - op);
    static const QStringList known = {"<", "<=", ">", ">=", "=", "<>", "@"};
    if (!known.contains(oper))
        return true;
    const QString left = RuleOperandValue(line.left(op), record, tableValue);
    const QString right = RuleOperandValue(line.mid(end), record, tableValue);
    // True when the left side occurs within the right; an empty left side therefore matches.
    if (oper == QLatin1String("@"))
        return right.contains(left, Qt::CaseSensitive);
    int cmp = 0;
    double a = 0, b = 0;
    // Both sides must read as numbers; otherwise, also when one is empty, they compare as text.
    if (ReadNumber(left, &a) && ReadNumber(right, &b))
        cmp = a < b ? -1 : (a > b ? 1 : 0);
    else
        cmp = left.compare(right, Qt::CaseSensitive);
    if (oper == QLatin1String("<"))
        return cmp < 0;
    if (oper == QLatin1String("<="))
        return cmp <= 0;
    if (oper == QLatin1String(">"))
        return cmp > 0;
    if (oper == QLatin1String(">="))
        return cmp >= 0;
    if (oper == QLatin1String("="))
        return cmp == 0;
    return cmp != 0;
}

bool ImportAllowed(const QStringList &rules, RuleChoice choice, const FoundRecord &record,
                   const TableValue &tableValue)
{
    if (rules.isEmpty())
        return true;
    // Blank rules are not counted. If all are blank, both counts are 0, so AllTrue and NoneTrue
    // allow the import and OneTrue refuses it, unlike an empty list, which allows it at once.
    int considered = 0, trueCount = 0;
    for (const QString &rule : rules) {
        if (rule.isEmpty())
            continue;
        ++considered;
        if (EvaluateRule(rule, record, tableValue))
            ++trueCount;
    }
    switch (choice) {
    case RuleChoice::AllTrue:
        return trueCount == considered;
    case RuleChoice::OneTrue:
        return trueCount > 0;
    case RuleChoice::NoneTrue:
        return trueCount == 0;
    }
    return false;
}

} // namespace lookup
