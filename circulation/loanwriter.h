#pragma once
// The writing of the desk's check-out, apart from the window: the copy's loaned flag, its loan
// rows, the kit's flag and whatever else belongs to the same check-out go to the database in one
// transaction on the connection given, so that a failure leaves nothing half written and two
// desks never lend one copy twice. The desk asks every question first and only then calls here;
// tests and the benchmark call it on connections of their own. No widgets, no dialogs.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

class DbConnection;

// One copy of a check-out: its key, the loaned flag the desk read before it asked its questions
// (the flag is changed only while it still holds that value), and the LOAN row as columns under
// their current names with their values (the desk leaves out columns the table lacks and empty
// values).
struct LoanCopy {
    QString copyId;
    QString expectedLoaned;
    QList<QPair<QString, QVariant>> loanColumns;
};

struct CheckOutBatch {
    QString loanedColumn = QStringLiteral("LOANED"); // the copies' loaned flag column
    QList<LoanCopy> copies;
    // The kit lent as a whole: its members carry its key in KIT_ID_LOAN and the kit is marked.
    QString kitId;
    // One-step service: the copy is back at once, its flag emptied again.
    bool backAtOnce = false;
    // Further writes of the same check-out (the reservation the operator chose to close, the
    // service steps), run after the rows above inside the same transaction.
    std::function<void(DbConnection &)> extraWrites;
};

enum class LoanWriteResult {
    Written,
    ItemNotFound, // "ERROR! Item not found."
    NotMarked,    // "ERROR! Item could not be marked as Loaned/Returned."
    Failed,       // any other database error (Error holds the database's text)
};

struct LoanWriteOutcome {
    LoanWriteResult Result = LoanWriteResult::Written;
    QString Error;
    QString CopyId; // the copy that stopped it
    // The messages of the desk for the result ("" when written).
    QString Message() const;
};

// Writes the check-out in one transaction: per copy first its flag (which also holds the copy's
// row against other desks until the end), then its LOAN row; then the kit's flag and the extra
// writes. Anything that fails rolls everything back.
LoanWriteOutcome WriteCheckOut(DbConnection &connection, const CheckOutBatch &batch);

// The flag of one copy: loaned column = value, MISSING emptied, KIT_ID_LOAN set to kitId (or
// cleared), the flag emptied again when backAtOnce; changed only when the flag still holds
// expected (an empty text also matches a copy without flag). Runs in the caller's transaction on the connection (or one of its own). Returns
// Written, ItemNotFound or NotMarked; a database error (the engine's update conflict while
// another desk holds the row included) throws DbError.
LoanWriteResult SetItemLoanState(DbConnection &connection, const QString &loanedColumn, const QString &copyId,
                                 const QString &expected, const QString &value, const QString &kitId,
                                 bool backAtOnce = false);

// Closes every open loan of a copy with the return date and time given and "fixed return" in the
// notes column, and empties the copy's loaned flag, in one transaction. Returns the loans closed;
// throws DbError (nothing written) on failure.
int WriteFixedReturn(DbConnection &connection, const QString &loanedColumn, const QString &returnDateColumn,
                     const QString &returnTimeColumn, const QString &notesColumn, const QString &copyId,
                     const QDate &date, const QString &time);
