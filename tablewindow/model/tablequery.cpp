/*
 * Turns a window's search values and sort state into the text of one SELECT. BuildTableQuery joins
 * the select list and FROM with what BuildWhere and BuildOrderBy return, and PagedQuery can then
 * add the row range. Both builders pass field names through ColumnText, where an empty result
 * means the name was refused and its term is dropped. Nothing here keeps state, so the same input
 * gives the same text.
 */
#include "tablewindow/model/tablequery.h"

#include "core/values/sqlutil.h"

TColumnSql ColumnsOf(const QStringList &columns)
{
    // The list is captured by value, so the check outlives the caller's list. It answers with the
    // list's spelling, not the caller's: "title" against a column TITLE gives TITLE.
    return [columns](const QString &field) -> QString {
        for (const QString &c : columns)
            if (c.compare(field, Qt::CaseInsensitive) == 0)
                return ColumnNameText(c);
        return {};
    };
}

QString ColumnNameText(const QString &c)
{
    // A name the engine keeps in another case or with other characters was made as a delimited
    // identifier and is only reached in double quotes.
    if (!IsPlainIdentifier(c) || c != c.toUpper())
        return QuoteIdentifier(c);
    QString name = c;
    QuoteReservedName(name);
    return name;
}

namespace {

QString ColumnText(const TColumnSql &column, const QString &field)
{
    if (field.isEmpty())
        return {};
    if (column)
        return column(field);
    QString name = field;
    QuoteReservedName(name);
    return name;
}

// The operator text carries the opening quote of the date literal; DateCondition adds the closing
// one.
const char *DateComparison(TDateFilter op)
{
    switch (op) {
    case TDateFilter::LessThan: return "<'";
    case TDateFilter::EqualTo: return "='";
    case TDateFilter::GreaterThan: return ">'";
    case TDateFilter::All: break;
    }
    return "";
}

} // namespace

QString DateCondition(const QString &column, TDateFilter op, const QDate &date)
{
    if (op == TDateFilter::All || column.isEmpty())
        return {};
    return column + QLatin1String(DateComparison(op)) + DateToSQLStr(date) + QLatin1Char('\'');
}

QString ContainsCondition(const QString &column, const QString &text)
{
    return UpperLike(column, ContainsLiteral(text));
}

QString BuildWhere(const TSearchConditions &search, const TColumnSql &column)
{
    QStringList conditions;
    if (!search.QuickField.isEmpty() && !search.QuickText.isEmpty()) {
        const QString field = ColumnText(column, search.QuickField);
        if (!field.isEmpty())
            conditions << ContainsCondition(field, search.QuickText);
    }
    if (search.DateOp != TDateFilter::All)
        if (const QString c = DateCondition(ColumnText(column, search.DateField), search.DateOp, search.Date);
            !c.isEmpty())
            conditions << c;
    QStringList extra = search.Extra;
    // Empty entries go first, since one left in would put the memo in parentheses for nothing and
    // leave an AND with no condition beside it.
    extra.removeAll(QString());
    if (!search.Memo.isEmpty())
        conditions << (extra.isEmpty() ? search.Memo : QLatin1Char('(') + search.Memo + QLatin1Char(')'));
    conditions << extra;
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

QString SortLineField(const QString &line)
{
    // "NAME=Type~" is cut at the equals sign, which takes the tilde along; "NAME~" has no equals
    // sign, so its tilde is removed separately.
    const int eq = line.indexOf(QLatin1Char('='));
    QString name = eq >= 0 ? line.left(eq) : line;
    if (eq < 0 && name.endsWith(QLatin1Char('~')))
        name.chop(1);
    return name.trimmed();
}

bool SortLineDesc(const QString &line) { return line.endsWith(QLatin1Char('~')); }

QString BuildOrderBy(const TSortState &sort, const QString &titleField, const QString &keyField,
                     const TColumnSql &column, bool newestFirst)
{
    QStringList parts;
    if (sort.SortFLstActive && !sort.SortFieldsLst.isEmpty()) {
        for (const QString &line : sort.SortFieldsLst) {
            const QString field = ColumnText(column, SortLineField(line));
            if (!field.isEmpty())
                parts << field + (SortLineDesc(line) ? QStringLiteral(" DESC") : QString());
        }
    } else if (!sort.MenuSortFieldsLst.isEmpty()) {
        for (const TSortEntry &e : sort.MenuSortFieldsLst) {
            const QString field = ColumnText(column, e.Field);
            if (!field.isEmpty())
                parts << field + (e.Desc ? QStringLiteral(" DESC") : QString());
        }
    }
    // This is also reached when a sort list was set but each of its names was refused, so the
    // clicked column or the title still orders the rows.
    if (parts.isEmpty()) {
        const QString key = ColumnText(column, keyField);
        const QString sorted = ColumnText(column, sort.SortColumnField);
        if (!sorted.isEmpty())
            parts << sorted + (sort.IsSortDesc ? QStringLiteral(" DESC") : QString());
        else if (newestFirst && !key.isEmpty())
            return QStringLiteral(" ORDER BY ") + key + QStringLiteral(" DESC");
        else if (const QString title = ColumnText(column, titleField); !title.isEmpty())
            parts << title;
        // The key breaks ties between rows with equal values, which keeps pages cut by ROWS
        // consistent. Sorting TITLE descending with key ID gives "TITLE DESC, ID"; a first part
        // that is just ID is not repeated.
        if (!key.isEmpty() && (parts.isEmpty() || parts.first() != key))
            parts << key;
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

TBuiltQuery BuildTableQuery(const TQueryInput &input)
{
    TBuiltQuery q;
    q.Where = BuildWhere(input.Search, input.Column);
    q.OrderBy = BuildOrderBy(input.Sort, input.TitleField, input.KeyField, input.Column, input.NewestFirst);
    q.Text = QStringLiteral("SELECT ") + input.SelectList + input.From + q.Where + q.OrderBy;
    return q;
}

QString PagedQuery(const QString &query, int pageSize, int first, int last)
{
    // The page size only switches paging on; the caller works out the bounds, which are 1-based
    // and inclusive. With size 50, first 51 and last 100 the text ends in " ROWS 51 TO 100".
    if (pageSize <= 0)
        return query;
    return query + QStringLiteral(" ROWS ") + QString::number(first) + QStringLiteral(" TO ") + QString::number(last);
}
