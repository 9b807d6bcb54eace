/*
 * Closes the open loans of a copy, where open means that the return date is NULL. WriteFixedReturn
 * closes them with one UPDATE in its own transaction and also empties the copy's loaned flag.
 * CloseLoansWithFines goes loan by loan, because each may owe a different fine, and stores the
 * fines through InsertFineRow; both of these rely on a transaction that the caller holds.
 */
#include "core/datamodule/fixedreturn.h"

#include <QtGlobal>

#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/db/transaction.h"

int WriteFixedReturn(DbConnection &connection, const QString &loanedColumn, const QString &returnDateColumn,
                     const QString &returnTimeColumn, const QString &notesColumn, const QString &copyId,
                     const QDate &date, const QString &time)
{
    TransactionScope scope(connection);
    QString sql = QStringLiteral("UPDATE %1 SET %2=?").arg(names::Loan, returnDateColumn);
    // The parameters must follow the order of the question marks: date, then the time if there is
    // a time column, then the copy.
    QVariantList params{date};
    if (!returnTimeColumn.isEmpty()) {
        sql += QStringLiteral(", %1=?").arg(returnTimeColumn);
        params << time;
    }
    if (!notesColumn.isEmpty())
        sql += QStringLiteral(", %1='fixed return'").arg(notesColumn);
    // The NULL test keeps loans returned earlier from getting a new date.
    sql += QStringLiteral(" WHERE %1=? AND %2 IS NULL").arg(names::ItemId, returnDateColumn);
    params << copyId;
    const int closed = connection.Execute(sql, params);
    // Runs even when no loan was open, so a flag left set without a loan is emptied too.
    connection.Execute(QStringLiteral("UPDATE %1 SET %2='' WHERE %3=?").arg(names::Items, loanedColumn, names::Id),
                       {copyId});
    scope.Commit();
    return closed;
}

void InsertFineRow(DbConnection &connection, const QString &borrower, const QDate &date, double amount,
                   const QString &what, const QString &note)
{
    // Columns are taken by position because they may have been renamed. value() gives "" for a
    // missing one, so a table with fewer than six columns makes the INSERT fail.
    const QStringList f = connection.TableColumns(names::Fines);
    connection.Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (0, ?, ?, ?, ?, ?)")
                           .arg(names::Fines, f.value(0), f.value(1), f.value(2), f.value(3), f.value(4), f.value(5)),
                       {borrower, date, amount, what, note});
}

int CloseLoansWithFines(DbConnection &connection, const LoanCloseColumns &columns, const QString &copyId,
                        const QDate &date, const QString &time, const LoanFineOf &fine)
{
    // The order of the selected columns matters: the loop reads them by index, 0 the loan's ID, 1
    // borrower, 2 record, 3 barcode, 4 due date.
    const QList<QVariantList> open = connection.QueryRows(
        QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6 WHERE %7=? AND %8 IS NULL")
            .arg(names::Id, names::BorIdno, names::ItemIdno, names::IBarcode, columns.dueDate, names::Loan,
                 names::ItemId, columns.returnDate),
        {copyId});
    QString close = QStringLiteral("UPDATE %1 SET %2=?").arg(names::Loan, columns.returnDate);
    if (!columns.returnTime.isEmpty())
        close += QStringLiteral(", %1=?").arg(columns.returnTime);
    close += QStringLiteral(" WHERE %1=? AND %2 IS NULL").arg(names::Id, columns.returnDate);
    int closed = 0;
    for (const QVariantList &loan : open) {
        QVariantList params{date};
        if (!columns.returnTime.isEmpty())
            params << time;
        params << loan.value(0);
        // The UPDATE repeats the NULL test, so its row count shows whether this call closed the
        // loan. The fine comes only after that, which keeps a loan from being fined twice.
        if (connection.Execute(close, params) != 1)
            continue; // closed meanwhile by another desk
        ++closed;
        const QVariant due = loan.value(4);
        // Without a fine function or a due date the loan is still closed and counted.
        if (!fine || due.isNull())
            continue;
        // In whole cents, as every fine is stored.
        const qint64 cents = qRound64(fine(loan.value(1).toString(), loan.value(2).toString(), due.toDate()) * 100);
        // Only a negative amount is owed. -2.499 rounds to -250 cents and is stored as -2.5;
        // -0.004 rounds to 0 and leaves no row.
        if (cents < 0)
            InsertFineRow(connection, loan.value(1).toString(), date, double(cents) / 100.0, QStringLiteral("fine"),
                          QStringLiteral("overdue item: ") + loan.value(3).toString());
    }
    return closed;
}

QString FineNotSavedText(const QString &reason)
{
    const QString text = QStringLiteral("ERROR! Fine could not be saved in FINES table.");
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}
