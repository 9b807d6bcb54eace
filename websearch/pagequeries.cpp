#include "websearch/pagequeries.h"

#include "core/values/names.h"
#include "core/values/sqlutil.h"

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

QString Contains(const QString &column)
{
    return QStringLiteral("UPPER(") + column + QStringLiteral(") LIKE '%' || UPPER(") + WideText() + QStringLiteral(") || '%'");
}

} // namespace

BoundQuery InitialListQuery(const PageQueryNames &n) { return {CopiesFrom(n) + ByTitle(n), {}}; }

BoundQuery SearchQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text)
{
    BoundQuery q{CopiesFrom(n), {}};
    const QStringList columns = searchFields.isEmpty() ? QStringList{n.titleField} : searchFields;
    for (int i = 0; i < columns.size(); ++i) {
        q.sql += (i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" OR ")) + Contains(columns.at(i));
        q.params << text;
    }
    q.sql += ByTitle(n);
    return q;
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
