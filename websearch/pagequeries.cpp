#include "websearch/pagequeries.h"

#include <algorithm>

#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/datamodule/searchlog.h"

namespace {

QString N(const char *name) { return QString::fromLatin1(name); }

// ITEMS joined with the inventory table: one row per copy with the columns of its record.
QString CopiesFrom(const PageQueryNames &n)
{
    return QStringLiteral("SELECT * FROM ") + N(names::Items) + QStringLiteral(" A JOIN ") + n.inventoryTable +
           QStringLiteral(" B ON A.") + N(names::Idno) + QStringLiteral("=B.") + N(names::Idno);
}

QString ByTitle(const PageQueryNames &n) { return QStringLiteral(" ORDER BY ") + n.titleField + QStringLiteral(" ROWS 100;"); }

QString WideText() { return QStringLiteral("CAST(? AS VARCHAR(%1) CHARACTER SET UTF8)").arg(WideTextChars); }

// The text bound about as wide as it is: the engine keeps a value of the declared width for the
// marker and for every expression over it, and fills them all for each row it tests. Room for
// three characters a character, the most that upper-casing one can give.
QString FittedText(const QString &text)
{
    const qsizetype chars = std::clamp<qsizetype>(3 * text.size(), 1, WideTextChars);
    return QStringLiteral("CAST(? AS VARCHAR(%1) CHARACTER SET UTF8)").arg(chars);
}

QString Contains(const QString &column, const QString &marker)
{
    return QStringLiteral("UPPER(") + column + QStringLiteral(") LIKE '%' || UPPER(") + marker + QStringLiteral(") || '%'");
}

// Each searched column (the title alone when there are none) contains the text, joined by OR.
void AppendCondition(BoundQuery &q, const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                     const QString &marker = WideText())
{
    const QStringList columns = searchFields.isEmpty() ? QStringList{n.titleField} : searchFields;
    for (int i = 0; i < columns.size(); ++i) {
        q.sql += (i == 0 ? QString() : QStringLiteral(" OR ")) + Contains(columns.at(i), marker);
        q.params << text;
    }
}

// The records of the keys (B.IDNO among them).
void AppendKeys(BoundQuery &q, const std::vector<qint32> &keys)
{
    if (keys.empty()) {
        // An empty result that the key's index answers at once (a constant false condition, or
        // a look-up of a null key, has the engine read every copy).
        q.sql += QStringLiteral("B.") + N(names::Idno) + QStringLiteral("=0 AND B.") + N(names::Idno) + QStringLiteral("=1");
        return;
    }
    // The engine takes at most 1500 values in one list; the keys are numbers, written as such.
    constexpr size_t kListMax = 1000;
    q.sql += QLatin1Char('(');
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i % kListMax == 0)
            q.sql += (i == 0 ? QStringLiteral("B.") : QStringLiteral(") OR B.")) + N(names::Idno) +
                     QStringLiteral(" IN (");
        else
            q.sql += QLatin1Char(',');
        q.sql += QString::number(keys[i]);
    }
    q.sql += QStringLiteral("))");
}

// The title of the record of a bound key, as a value the engine computes once before its walk.
QString TitleOfKey(const PageQueryNames &n)
{
    return QStringLiteral("(SELECT K.") + n.titleField + QStringLiteral(" FROM ") + n.inventoryTable +
           QStringLiteral(" K WHERE K.") + N(names::Idno) + QStringLiteral("=?)");
}

// The records of the keys whose searched columns contain the text (the memory's candidates).
void AppendKeyedCondition(BoundQuery &q, const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                          const std::vector<qint32> &keys)
{
    AppendKeys(q, keys);
    q.sql += QStringLiteral(" AND (");
    AppendCondition(q, n, searchFields, text, FittedText(text));
    // Sorted as the title sorts, but not along the title's index: a walk of that index in order
    // would read record after record looking for the few keys.
    q.sql += QStringLiteral(") ORDER BY B.") + n.titleField + QStringLiteral(" || '' ROWS 100");
}

} // namespace

BoundQuery InitialListQuery(const PageQueryNames &n) { return {CopiesFrom(n) + ByTitle(n), {}}; }

BoundQuery SearchQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text)
{
    BoundQuery q{CopiesFrom(n) + QStringLiteral(" WHERE "), {}};
    AppendCondition(q, n, searchFields, text);
    q.sql += ByTitle(n);
    return q;
}

BoundQuery KeyedSearchQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                            const std::vector<qint32> &keys)
{
    BoundQuery q{CopiesFrom(n) + QStringLiteral(" WHERE "), {}};
    AppendKeyedCondition(q, n, searchFields, text, keys);
    q.sql += QLatin1Char(';');
    return q;
}

BoundQuery KeyedSearchSortedKeysQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                                      const std::vector<qint32> &keys)
{
    const QString items = N(names::Items), id = N(names::Id), idno = N(names::Idno);
    BoundQuery q{QStringLiteral("SELECT A.*, B.* FROM (SELECT A.") + id + QStringLiteral(" FROM ") + items +
                     QStringLiteral(" A JOIN ") + n.inventoryTable + QStringLiteral(" B ON A.") + idno +
                     QStringLiteral("=B.") + idno + QStringLiteral(" WHERE "),
                 {}};
    AppendKeyedCondition(q, n, searchFields, text, keys);
    q.sql += QStringLiteral(") K JOIN ") + items + QStringLiteral(" A ON A.") + id + QStringLiteral("=K.") + id +
             QStringLiteral(" JOIN ") + n.inventoryTable + QStringLiteral(" B ON A.") + idno + QStringLiteral("=B.") +
             idno + QLatin1Char(';');
    return q;
}

BoundQuery TitleRangeSearchQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                                 qint32 firstKey, qint32 lastKey)
{
    BoundQuery q{CopiesFrom(n) + QStringLiteral(" WHERE ("), {}};
    AppendCondition(q, n, searchFields, text, FittedText(text));
    q.sql += QStringLiteral(") AND B.") + n.titleField + QStringLiteral(" >= ") + TitleOfKey(n) +
             QStringLiteral(" AND B.") + n.titleField + QStringLiteral(" <= ") + TitleOfKey(n) + ByTitle(n);
    q.params << firstKey << lastKey;
    return q;
}

BoundQuery MatchOutsideTitlesQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                                   const std::vector<qint32> &keys, qint32 firstKey, std::optional<qint32> lastKey)
{
    BoundQuery q{QStringLiteral("SELECT FIRST 1 B.") + N(names::Idno) + QStringLiteral(" FROM ") + n.inventoryTable +
                     QStringLiteral(" B WHERE "),
                 {}};
    AppendKeys(q, keys);
    q.sql += QStringLiteral(" AND (");
    AppendCondition(q, n, searchFields, text, FittedText(text));
    q.sql += QStringLiteral(") AND (B.") + n.titleField + QStringLiteral(" IS NULL OR B.") + n.titleField +
             QStringLiteral(" < ") + TitleOfKey(n);
    q.params << firstKey;
    if (lastKey) {
        q.sql += QStringLiteral(" OR B.") + n.titleField + QStringLiteral(" > ") + TitleOfKey(n);
        q.params << *lastKey;
    }
    q.sql += QStringLiteral(");");
    return q;
}

BoundQuery SearchChangesQuery(const QString &text, qint64 from, int limit)
{
    return {QStringLiteral("SELECT UPPER(") + FittedText(text) +
                QStringLiteral(") AS FOLDED, CURRENT_TRANSACTION AS NOW_TX, (SELECT MIN(TX) FROM ") +
                QLatin1String(searchlog::Marks) + QStringLiteral(" WHERE TX <= CURRENT_TRANSACTION) AS BOUNDARY, (SELECT MIN(TX) FROM ") +
                QLatin1String(searchlog::Marks) + QStringLiteral(") AS FIRST_MARK, L.TX, L.") +
                QLatin1String(searchlog::LoggedKey) + QStringLiteral(", L.") + QLatin1String(searchlog::LastKey) +
                QStringLiteral(" FROM RDB$DATABASE LEFT JOIN ") +
                QLatin1String(searchlog::Table) + QStringLiteral(" L ON L.TX >= ? ROWS %1").arg(limit),
            {text, from}};
}

BoundQuery BorrowerQuery(const PageQueryNames &n, const QString &barcode)
{
    return {QStringLiteral("SELECT * FROM ") + N(names::Borrowers) + QStringLiteral(" WHERE ") + n.patronBarcodeField +
                QStringLiteral("=") + WideText() + QStringLiteral(";"),
            {barcode}};
}

BoundQuery OpenLoansQuery(const PageQueryNames &n, const QVariant &borrowerKey)
{
    return {QStringLiteral("SELECT B.") + n.titleField + QStringLiteral(", A.") + n.loanDateField +
                QStringLiteral(" AS LOAN, A.") + n.dueDateField + QStringLiteral(" AS DUE, A.") + n.returnDateField +
                QStringLiteral(" AS \"RETURN\" FROM ") + N(names::Loan) + QStringLiteral(" A JOIN ") + n.inventoryTable +
                QStringLiteral(" B ON A.") + N(names::ItemIdno) + QStringLiteral("=B.") + N(names::Idno) +
                QStringLiteral(" JOIN ") + N(names::Borrowers) + QStringLiteral(" C ON A.") + N(names::BorIdno) +
                QStringLiteral("=C.") + N(names::BorIdno) + QStringLiteral(" WHERE A.") + N(names::BorIdno) +
                QStringLiteral("=? AND ") + IsNullWithoutIndex(QStringLiteral("A.") + n.returnDateField) +
                QStringLiteral(";"),
            {borrowerKey}};
}

BoundQuery ReservationsQuery(const PageQueryNames &n, const QVariant &borrowerKey, const QDate &today)
{
    const QString until = QStringLiteral("A.") + N(names::ReservedUntil);
    return {QStringLiteral("SELECT B.") + n.titleField + QStringLiteral(", A.") + N(names::ReservedOn) +
                QStringLiteral(" AS RESERVED, A.") + N(names::AvailableFrom) + QStringLiteral(" AS \"FROM\", ") + until +
                QStringLiteral(" AS \"UNTIL\" FROM ") + N(names::Reserve) + QStringLiteral(" A JOIN ") +
                n.inventoryTable + QStringLiteral(" B ON A.") + N(names::Idno) + QStringLiteral("=B.") +
                N(names::Idno) + QStringLiteral(" JOIN ") + N(names::Borrowers) + QStringLiteral(" C ON A.") +
                N(names::BorIdno) + QStringLiteral("=C.") + N(names::BorIdno) + QStringLiteral(" WHERE A.") +
                N(names::BorIdno) + QStringLiteral("=? AND (") + until + QStringLiteral(" IS NULL OR ") + until +
                QStringLiteral(">=?) ;"),
            {borrowerKey, today}};
}
