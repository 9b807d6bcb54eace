#include "circulation/model/loanmover.h"

#include <QList>
#include <QStringList>

#include "core/db/dbconnection.h"
#include "core/values/names.h"

namespace {

struct Column {
    QString name;
    int type = 0, subType = 0;
};

// The table's columns in their order, with the engine's type of each.
QList<Column> ColumnsOf(DbConnection &connection, const QString &table)
{
    QList<Column> columns;
    for (const QVariantList &r : connection.QueryRows(
             QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0) "
                            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                            "WHERE RF.RDB$RELATION_NAME = ? ORDER BY RF.RDB$FIELD_POSITION"),
             {table}))
        columns << Column{r.value(0).toString(), r.value(1).toInt(), r.value(2).toInt()};
    return columns;
}

QString Quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

} // namespace

QString TLoanMover::CopySql(DbConnection &connection, const QString &source, const QString &destination,
                            const QString &returnDateColumn)
{
    const QList<Column> from = ColumnsOf(connection, source), to = ColumnsOf(connection, destination);
    if (from.isEmpty() || to.isEmpty())
        return {};
    // The key first: it takes the placeholder, and the database gives the row its own.
    QStringList into{Quoted(to.first().name)}, values{QStringLiteral("?")};
    for (int i = 1; i < from.size() && i < to.size(); ++i) {
        // A column of another type at the same place would fail every row: it is left out.
        if (from[i].type != to[i].type || from[i].subType != to[i].subType)
            continue;
        into << Quoted(to[i].name);
        values << Quoted(from[i].name);
    }
    // Only a returned loan moves, whatever the grid showed when it was read.
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 = ? AND %6 IS NOT NULL")
        .arg(destination, into.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), source,
             QLatin1String(names::Id), Quoted(returnDateColumn));
}

TLoanMover::TLoanMover(DbConnection &connection, const QString &source, const QString &destination,
                       const QString &returnDateColumn, std::function<std::pair<QVariant, QVariant>()> currentRow)
    : conn_(connection), source_(source), destination_(destination), returnDateColumn_(returnDateColumn),
      currentRow_(std::move(currentRow))
{
}

TLoanMover::~TLoanMover() = default;

TMoveOutcome TLoanMover::MoveRow()
{
    const auto [id, returnDate] = currentRow_();
    // An open loan is passed over: it is neither moved nor an error.
    if (returnDate.isNull() || returnDate.toString().isEmpty())
        return TMoveOutcome::Skipped;
    return MoveLoan(id);
}

TMoveOutcome TLoanMover::MoveLoan(const QVariant &id)
{
    LastFailure = Failure::Insert;
    if (!copy_) {
        copy_ = conn_.Prepare(CopySql(conn_, source_, destination_, returnDateColumn_));
        delete_ = conn_.Prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(source_, QLatin1String(names::Id)));
    }
    // A row gone from the source (deleted or moved at another workstation) copies nothing.
    if (copy_->Execute({PlaceholderKey, id}) != 1)
        return TMoveOutcome::NotMoved;
    LastFailure = Failure::Delete;
    if (delete_->Execute({id}) != 1)
        return TMoveOutcome::NotMoved; // the run undoes the copy
    LastFailure = Failure::None;
    ++moved_;
    if (CountsDownKeys)
        --PlaceholderKey;
    return TMoveOutcome::Moved;
}

QStringList OpenLoanCopies(DbConnection &connection, const QString &returnDateColumn, const QStringList &loanIds)
{
    QStringList copies;
    if (loanIds.isEmpty())
        return copies;
    const std::unique_ptr<PreparedStatement> read = connection.Prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND %4 IS NULL AND %1 IS NOT NULL")
            .arg(QLatin1String(names::ItemId), QLatin1String(names::Loan), QLatin1String(names::Id), Quoted(returnDateColumn)));
    for (const QString &id : loanIds)
        for (const QVariantList &r : read->QueryRows({id}))
            if (const QString copy = r.value(0).toString(); !copies.contains(copy))
                copies << copy;
    return copies;
}

void FreeLoanedCopies(DbConnection &connection, const QString &loanedColumn, const QString &returnDateColumn,
                      const QStringList &copyIds)
{
    if (copyIds.isEmpty())
        return;
    const std::unique_ptr<PreparedStatement> free = connection.Prepare(
        QStringLiteral("UPDATE %1 SET %2 = '' WHERE %3 = ? AND NOT EXISTS (SELECT 1 FROM %4 L WHERE L.%5 = %1.%3 "
                       "AND L.%6 IS NULL)")
            .arg(QLatin1String(names::Items), Quoted(loanedColumn), QLatin1String(names::Id), QLatin1String(names::Loan),
                 QLatin1String(names::ItemId), Quoted(returnDateColumn)));
    for (const QString &copy : copyIds)
        free->Execute({copy});
}
