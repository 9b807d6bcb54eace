#pragma once
// A copy's open loans closed by hand: the desk's override and the kits window both free a copy
// this way before lending or moving it; the inventory closes them, fined, before the copy goes to
// the lost items.
#include <QDate>
#include <QString>
#include <functional>

class DbConnection;

// Closes every open loan of a copy with the return date and time given and "fixed return" in the
// notes column, and empties the copy's loaned flag, in one transaction. Returns the loans closed;
// throws DbError (nothing written) on failure.
int WriteFixedReturn(DbConnection &connection, const QString &loanedColumn, const QString &returnDateColumn,
                     const QString &returnTimeColumn, const QString &notesColumn, const QString &copyId,
                     const QDate &date, const QString &time);

// One FINES row in the caller's transaction, its columns by position (ID from the trigger,
// BOR_IDNO, FINEDATE, AMOUNT, WHAT, NOTE). A database error throws DbError.
void InsertFineRow(DbConnection &connection, const QString &borrower, const QDate &date, double amount,
                   const QString &what, const QString &note);

// "ERROR! Fine could not be saved in FINES table." with the database's reason (a trigger's
// exception, a constraint) on the next line: the user can only act on the cause.
QString FineNotSavedText(const QString &reason);

// Where a loan's dates are kept (the current names of LOAN's columns).
struct LoanCloseColumns {
    QString dueDate = QStringLiteral("DUEDATE");
    QString returnDate = QStringLiteral("RETURNDATE");
    QString returnTime = QStringLiteral("RETURNTIME"); // empty: the table keeps no time
};

// The fine of a loan of record idno held by borrower and due on due (negative: owed).
using LoanFineOf = std::function<double(const QString &borrower, const QString &idno, const QDate &due)>;

// Closes every open loan of the copy with the date and time given, and stores the fine that each
// owes as "fine" with the note "overdue item: " and its barcode, in the caller's transaction (the
// copy's flag is left alone: the caller deletes or marks the copy). Returns the loans closed; a
// database error throws DbError.
int CloseLoansWithFines(DbConnection &connection, const LoanCloseColumns &columns, const QString &copyId,
                        const QDate &date, const QString &time, const LoanFineOf &fine);
