#pragma once
// The writing of check-out, check-in and renewal, apart from the windows: the copy's loaned flag,
// its loan rows, the fine, the kit's flag, the reservation's hand-over and whatever else belongs
// to the same transaction go to the database together on the connection given, so that a failure
// leaves nothing half written and two desks never lend or return one copy twice. The desk and the
// loans window ask every question first and only then call here; tests and the benchmark call it
// on connections of their own. No widgets, no dialogs.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "circulation/model/reservations.h"
#include "core/datamodule/fixedreturn.h"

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
    QString returnDateColumn = QStringLiteral("RETURNDATE"); // LOAN's, to find a copy's open loan
    QList<LoanCopy> copies;
    // The kit lent as a whole: its members carry its key in KIT_ID_LOAN and the kit is marked.
    QString kitId;
    // One-step service: the copy is back at once, its flag "N" as after a return.
    bool backAtOnce = false;
    // Further writes of the same check-out (the reservation the operator chose to close, the
    // service steps), run after the rows above inside the same transaction.
    std::function<void(DbConnection &)> extraWrites;
};

enum class LoanWriteResult {
    Written,
    ItemNotFound, // "ERROR! Item not found."
    NotMarked,    // "ERROR! Item could not be marked as Loaned/Returned."
    AlreadyLoaned, // the copy has an open loan (Borrower holds it)
    Busy,         // another desk kept writing the same rows at the same moment: nothing written
    Failed,       // any other database error (Error holds the database's text)
};

// Called inside every check-out and return transaction of this file just before its commit,
// with its connection: tests cut the connection there, as a server that dies with the commit
// on its way. None is set outside tests. Returns the hook it replaces.
using BeforeLoanCommitHook = std::function<void(DbConnection &)>;
BeforeLoanCommitHook SetBeforeLoanCommitHook(BeforeLoanCommitHook hook);

// What the desks say when another desk kept writing the same rows through every try.
QString BusyText();

struct LostCommit;

struct LoanWriteOutcome {
    LoanWriteResult Result = LoanWriteResult::Written;
    QString Error{};
    QString CopyId{}; // the copy that stopped it
    // Who has that copy on an open loan (BOR_IDNO), when it has one; also after NotMarked, read
    // once the check-out was undone.
    QString Borrower{};
    // The messages of the desk for the result ("" when written).
    QString Message() const;
};

// Writes the check-out in one transaction: per copy first its flag (which also holds the copy's
// row against other desks until the end), then the look for an open loan of the copy
// (OpenLoanHolder: a copy already out is refused as AlreadyLoaned, whatever its flag said), then
// its LOAN row; then the kit's flag and the extra writes. Anything that fails rolls everything
// back. The engine's update conflict (another desk changed a row this one waited for) is passing:
// the whole check-out runs again, and only when it persists is the outcome Busy. A connection
// lost before the commit was sent throws its DbError (nothing was kept: the caller may offer
// Retry). One lost while committing is read back on a new attachment: kept, it is Written; not
// kept, it is written again; when the database cannot be reached to read it back, lost stays
// pending and the DbError is thrown, and the next call with lost reads back before it writes.
LoanWriteOutcome WriteCheckOut(DbConnection &connection, const CheckOutBatch &batch, LostCommit &lost);
// The same for a caller without Retry: a commit that cannot be read back is a Failed outcome.
LoanWriteOutcome WriteCheckOut(DbConnection &connection, const CheckOutBatch &batch);

// The flag of one copy: loaned column = value, MISSING emptied, KIT_ID_LOAN set to kitId (or
// cleared), the flag "N" at once when backAtOnce (a one-step service); changed only when the flag
// still holds expected (an empty text also matches a copy without flag; no expected: whatever it
// holds).
// Runs in the caller's transaction on the connection (or one of its own). Returns Written,
// ItemNotFound or NotMarked; a database error (the engine's update conflict while another desk
// holds the row included) throws DbError.
LoanWriteResult SetItemLoanState(DbConnection &connection, const QString &loanedColumn, const QString &copyId,
                                 const std::optional<QString> &expected, const QString &value, const QString &kitId,
                                 bool backAtOnce = false);

// ---- check-in -------------------------------------------------------------------------------------

// The current names of LOAN's date and time columns (the user may rename them).
struct LoanDateColumns {
    QString loanDate = QStringLiteral("LOANDATE"), loanTime = QStringLiteral("LOANTIME");
    QString dueDate = QStringLiteral("DUEDATE"), dueTime = QStringLiteral("DUETIME");
    QString returnDate = QStringLiteral("RETURNDATE"), returnTime = QStringLiteral("RETURNTIME");
};

// One loan to close.
struct LoanReturn {
    QString loanId;
    // The copy's flag as the caller read it before its questions: the flag is changed only while
    // it still holds that value. Without checkFlag it is changed whatever it holds.
    QString expectedLoaned = QStringLiteral("Y");
    bool checkFlag = true;
    // The fine of the loan from its due date and time as stored (negative: owed; 0 or more
    // charges nothing). Called inside the transaction; null: no fine.
    std::function<double(const QDate &due, const QString &dueTime)> fine;
    QString fineNote; // "overdue item: " and the barcode at the desk
    // Hand the copy's record over to its next reservation (not for members of a kit returned as
    // a whole: the kit's reservations are handed over once).
    bool handOver = true;
};

// What the return of one loan read and did.
struct ReturnedLoan {
    QString loanId, copyId, itemIdno, borrower, barcode, kitId;
    // The copy's row was gone (moved to the lost items while out): the loan is closed all the
    // same and no flag was changed.
    bool copyGone = false;
    // What the windows tell after the commit when the copy was gone ("" otherwise).
    QString GoneMessage() const;
    QDate loanDate, dueDate;
    QString loanTime, dueTime;
    double fine = 0; // the fine stored (negative), 0 when none
    bool kitCleared = false;
    ReservationHandOver handOver;
};

struct ReturnBatch {
    QString loanedColumn = QStringLiteral("LOANED");
    QString returnedValue = QStringLiteral("N"); // what the flag becomes
    LoanDateColumns columns;
    QDate date;   // the return date (today, or the desk's back-dated return)
    QString time; // the return time, "hh:mm"
    QList<LoanReturn> loans;
    // A kit returned as a whole: its reservations are handed over once, after its members.
    QString kitId;
    // Further writes of the same return (the service steps), per loan, after its flag.
    std::function<void(DbConnection &, const ReturnedLoan &)> extraWrites;
};

enum class ReturnResult {
    Returned,
    LoanNotFound, // "ERROR! Item: <title> not found in LOAN database." (returned meanwhile)
    FineNotSaved, // "ERROR! Fine could not be saved in FINES table."
    NotMarked,    // "ERROR! Item could not be marked as Loaned/Returned."
    BeforeLoanDate, // the return date lies before the loan's date: nothing written
    Busy,         // another desk kept writing the same rows at the same moment: nothing written
    Failed,       // any other database error (Error holds the database's text)
};

struct ReturnOutcome {
    ReturnResult Result = ReturnResult::Returned;
    QString Error;
    QString LoanId; // the loan that stopped it
    QList<ReturnedLoan> Loans; // every loan returned (empty unless Returned)
    ReservationHandOver KitHandOver;
    // The message for the result; title names the item in "not found in LOAN database".
    QString Message(const QString &title = {}) const;
};

// A write whose commit went out and whose answer was lost with the connection: whether the
// database kept it is read back before anything is said or written again. The caller keeps it
// across its tries (Retry after "cannot be reached").
struct LostCommit {
    bool pending = false;
    QStringList loanIds;     // the LOAN rows a check-out inserted, or the loans a return closed
    QDate returnDate;        // what the return wrote into each of them
    QString returnTime;
    ReturnOutcome returned;  // what the return came to, told when it was kept
};

// Whether the database holds what a lost commit wrote: a check-out's LOAN rows, or a return's
// date and time in each of its loans (under the current names of LOAN's columns). Read on an
// attachment made afresh; a database still out of reach throws DbError.
bool LostCheckOutKept(DbConnection &connection, const LostCommit &lost);
bool LostReturnKept(DbConnection &connection, const LostCommit &lost, const LoanDateColumns &columns);

// Returns the loans of the batch in one transaction: per loan its return date and time (only
// while it is open), its fine, the copy's flag (with MISSING and KIT_ID_LOAN emptied; a copy
// whose row is gone has none to change, and its loan is closed all the same), its kit's
// flag cleared once no member is out under the kit, and the hand-over of the next reservation
// under a savepoint (a hand-over the database refuses is undone alone, silently). A kit's row is
// taken first, so two desks returning members of one kit queue there; a desk that meets the
// other's committed change runs its return again (Busy when that persists). Anything else that
// fails rolls all back; a lost connection is handled with lost as for WriteCheckOut.
ReturnOutcome WriteReturn(DbConnection &connection, const ReturnBatch &batch, LostCommit &lost);
ReturnOutcome WriteReturn(DbConnection &connection, const ReturnBatch &batch);

// Sets the kit's loaned flag to "N" when none of its members is out under the kit; true when it did
// (another kit's row is never touched). Runs in the caller's transaction.
bool ClearKitLoanedFlag(DbConnection &connection, const QString &loanedColumn, const QString &kitId);

// ---- renewal --------------------------------------------------------------------------------------

struct LoanExtension {
    QString loanId;
    QDate newDueDate;
};
// Sets the new due dates in one transaction, each only while its loan is open; returns the loans
// left out because they were no longer open. A database error undoes all and throws DbError.
QStringList ExtendLoans(DbConnection &connection, const QString &dueDateColumn, const QString &returnDateColumn,
                        const QList<LoanExtension> &loans);
