#include "core/datamodule/fixedreturn.h"

#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/db/transaction.h"

int WriteFixedReturn(DbConnection &connection, const QString &loanedColumn, const QString &returnDateColumn,
                     const QString &returnTimeColumn, const QString &notesColumn, const QString &copyId,
                     const QDate &date, const QString &time)
{
    TransactionScope scope(connection);
    QString sql = QStringLiteral("UPDATE %1 SET %2=?").arg(names::Loan, returnDateColumn);
    QVariantList params{date};
    if (!returnTimeColumn.isEmpty()) {
        sql += QStringLiteral(", %1=?").arg(returnTimeColumn);
        params << time;
    }
    if (!notesColumn.isEmpty())
        sql += QStringLiteral(", %1='fixed return'").arg(notesColumn);
    sql += QStringLiteral(" WHERE %1=? AND %2 IS NULL").arg(names::ItemId, returnDateColumn);
    params << copyId;
    const int closed = connection.Execute(sql, params);
    connection.Execute(QStringLiteral("UPDATE %1 SET %2='' WHERE %3=?").arg(names::Items, loanedColumn, names::Id),
                       {copyId});
    scope.Commit();
    return closed;
}
