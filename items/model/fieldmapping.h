#pragma once
// The field mapping and the import rules through which a found record becomes a row of the table
// of new items. A mapping line builds one column's text from the record's values ("[title245]=>
// {ITEM_NAME}"); the rule lines decide whether a checked record is imported at all. Both are typed
// by the user, so they are parsed here once, for the lookup window and the single-item lookups
// alike, and nothing in them reaches SQL: the target must be one of the table's column names.
#include <QString>
#include <QStringList>
#include <functional>

namespace lookup {

// A found record as the mapping and the rules read it: its values by column caption (letter case
// significant) and the name of the source it came from (the site, or the MARC file's path).
struct FoundRecord {
    QStringList Captions;
    QStringList Values;
    QString SourceName;
    // The value in the column of exactly that caption; empty when there is none.
    QString Value(const QString &caption) const;
};

// One mapping line: the expression, "=>" (assign) or "+>" (append) and the target column.
struct MappingLine {
    bool Valid = false;   // an operator and a target naming one of the table's columns
    bool Append = false;  // "+>"
    QString Target;       // the column's name as the table spells it
    QString Expression;
};

// Splits a line; fieldLabels are the table's column names (matched without regard to case).
MappingLine ParseMappingLine(const QString &line, const QStringList &fieldLabels);
// The expression's text for a record: "[$]" a line break (CR LF), "[^]" the source name, any
// other "[caption]" that column's value (nothing when there is none), every other character itself.
QString MappingValue(const QString &expression, const FoundRecord &record);
// Whether the mapping can import anything: some line holds a "{".
bool MappingNamesColumns(const QStringList &lines);

// The text a column gets from one mapping line: line breaks become one blank outside memo
// columns, the value is decoded as web text, appended to or replacing the current text, and cut
// to maxChars characters when that is above 0 (the column's length).
QString MappedColumnText(const QString &current, const QString &value, bool append, bool isMemo, int maxChars);

// A column of the table by name (letter case ignored) in the row the rules compare with; empty
// when the table has no such column.
using TableValue = std::function<QString(const QString &column)>;

// The value of a rule operand: two double quotes are the empty text; else, after leading blanks,
// "[caption]" a found-record column, "{name}" a table column, anything else literal text.
QString RuleOperandValue(const QString &operand, const FoundRecord &record, const TableValue &tableValue);
// One rule line: left operand, an operator made of "<", "=", ">" and "@", right operand. An empty
// line, and a line whose operator is none of <, <=, >, >=, =, <>, @, is true. Operands that both
// read as numbers compare as numbers, others as texts (letter case significant); "@" asks whether
// the left value occurs in the right one.
bool EvaluateRule(const QString &line, const FoundRecord &record, const TableValue &tableValue);

// The choice "Import Item if :".
enum class RuleChoice { AllTrue = 0, OneTrue = 1, NoneTrue = 2 };
// Whether a checked record is imported: no rule lines import every record; empty lines take no
// part in the choice (so only empty lines import nothing under "One of the rules is TRUE").
bool ImportAllowed(const QStringList &rules, RuleChoice choice, const FoundRecord &record,
                   const TableValue &tableValue);

} // namespace lookup
