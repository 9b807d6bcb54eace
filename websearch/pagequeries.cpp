/*
 * Assembles statement texts and, where the values are at hand, the list bound to them; no
 * statement is run here. A BoundQuery carries its params in the order the question marks stand in
 * the text, while the public functions returning a plain QString leave one marker for the caller
 * to bind. The list, search and detail queries start from CopiesFrom and so give the same columns.
 * The two queries for changed keys use KeyList, which writes the numbers into the text instead of
 * binding them.
 */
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

// Has to be appended last: the limit counts rows after the sort, and the semicolon ends the
// statement.
QString ByTitle(const PageQueryNames &n) { return QStringLiteral(" ORDER BY ") + n.titleField + QStringLiteral(" ROWS 100;"); }

// 8191 characters at up to four bytes each are 32764 bytes, just within Firebird's limit of 32765
// for a VARCHAR.
QString WideText() { return QStringLiteral("CAST(? AS VARCHAR(%1) CHARACTER SET UTF8)").arg(WideTextChars); }

QString Contains(const QString &column, const QString &marker)
{
    // An empty text becomes '%%' and matches every value except NULL; a NULL column never matches,
    // so such a row needs another column to match.
    return QStringLiteral("UPPER(") + column + QStringLiteral(") LIKE '%' || UPPER(") + marker + QStringLiteral(") || '%'");
}

// Each searched column (the title alone when there are none) contains the text, joined by OR.
void AppendCondition(BoundQuery &q, const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                     const QString &marker = WideText())
{
    const QStringList columns = searchFields.isEmpty() ? QStringList{n.titleField} : searchFields;
    for (int i = 0; i < columns.size(); ++i) {
        q.sql += (i == 0 ? QString() : QStringLiteral(" OR ")) + Contains(columns.at(i), marker);
        // Markers are bound by position, so the text is added once per column: two columns give
        // two markers and the text twice. The OR chain has no parentheses around it, so a further
        // AND condition would bind to its last column alone.
        q.params << text;
    }
}

// The keys as a list of numbers (B.IDNO among them); the engine takes at most 1500 values in one
// list.
QString KeyList(const QString &column, const std::vector<qint32> &keys)
{
    constexpr size_t kListMax = 1000;
    QString sql = QStringLiteral("(");
    for (size_t i = 0; i < keys.size(); ++i) {
        // A new list opens at every 1000th key: 2500 keys give three lists of 1000, 1000 and 500,
        // joined by OR inside one outer pair of parentheses. At least one key is needed, as the
        // column and its IN are written only together with a key.
        if (i % kListMax == 0)
            sql += (i == 0 ? QString() : QStringLiteral(") OR ")) + column + QStringLiteral(" IN (");
        else
            sql += QLatin1Char(',');
        sql += QString::number(keys[i]);
    }
    return sql + QStringLiteral("))");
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

QString ChangeLogQuestion()
{
    const QString marks = QLatin1String(searchlog::Marks), log = QLatin1String(searchlog::Table);
    // RDB$DATABASE holds a single row, so one row comes back even when both tables are empty:
    // BOUNDARY and OLDEST_ENTRY are then NULL and ENTRIES is 0.
    return QStringLiteral("SELECT CURRENT_TRANSACTION AS NOW_TX, (SELECT MIN(TX) FROM ") + marks +
           QStringLiteral(" WHERE TX <= CURRENT_TRANSACTION) AS BOUNDARY, (SELECT MIN(TX) FROM ") + log +
           QStringLiteral(") AS OLDEST_ENTRY, (SELECT COUNT(*) FROM ") + log +
           QStringLiteral(" WHERE TX >= CAST(? AS BIGINT)) AS ENTRIES FROM RDB$DATABASE");
}

QString ChangeLogEntriesQuery()
{
    // The same inclusive bound as ENTRIES in ChangeLogQuestion, so within one snapshot the same
    // bound value gives as many rows as were counted there.
    return QStringLiteral("SELECT TX, ") + QLatin1String(searchlog::LoggedKey) + QStringLiteral(", ") +
           QLatin1String(searchlog::LastKey) + QStringLiteral(" FROM ") + QLatin1String(searchlog::Table) +
           QStringLiteral(" WHERE TX >= CAST(? AS BIGINT)");
}

BoundQuery ChangedRecordsQuery(const QString &table, const QString &keyField, const QString &titleField,
                               const QStringList &columns, const std::vector<qint32> &keys)
{
    // The select list follows the one SearchIndexes::Fill reads: key, title as stored, then the
    // folded columns from position 2 on. A key whose record is gone gives no row.
    QString sql = QStringLiteral("SELECT B.") + keyField + QStringLiteral(", B.") + titleField;
    for (const QString &column : columns)
        sql += QStringLiteral(", UPPER(B.") + column + QLatin1Char(')');
    sql += QStringLiteral(" FROM ") + table + QStringLiteral(" B WHERE ") + KeyList(QStringLiteral("B.") + keyField, keys);
    return {sql, {}};
}

BoundQuery ChangedCopiesQuery(const std::vector<qint32> &keys)
{
    const QString key = QLatin1String(searchlog::LoggedKey);
    // One row per copy, in no set order; a record without copies gives no row.
    return {QStringLiteral("SELECT A.") + key + QStringLiteral(", A.") + QLatin1String(searchlog::CopyKey) +
                QStringLiteral(" FROM ") + QLatin1String(searchlog::CopiesTable) + QStringLiteral(" A WHERE ") +
                KeyList(QStringLiteral("A.") + key, keys),
            {}};
}

QString FoldTextQuery() { return QStringLiteral("SELECT UPPER(") + WideText() + QStringLiteral(") FROM RDB$DATABASE"); }

QString CopyByKeyQuery(const PageQueryNames &n)
{
    return CopiesFrom(n) + QStringLiteral(" WHERE A.") + N(names::Id) + QStringLiteral("=?");
}

BoundQuery BorrowerQuery(const PageQueryNames &n, const QString &barcode)
{
    return {QStringLiteral("SELECT * FROM ") + N(names::Borrowers) + QStringLiteral(" WHERE ") + n.patronBarcodeField +
                QStringLiteral("=") + WideText() + QStringLiteral(";"),
            {barcode}};
}

BoundQuery OpenLoansQuery(const PageQueryNames &n, const QVariant &borrowerKey)
{
    // Both joins are inner: a loan whose item has no inventory record, or whose borrower is gone,
    // is not listed. C adds no columns and serves only as that check.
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
    // The parentheses around the two until-date tests matter: AND binds tighter than OR, so
    // without them other borrowers' reservations would come through. With today the 10th, an
    // until-date of the 10th stays and one of the 9th drops out.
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
