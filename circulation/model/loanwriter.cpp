#include "circulation/model/loanwriter.h"

#include <utility>

#include "core/datamodule/fixedreturn.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/datamodule/openloan.h"
#include "core/db/transaction.h"

namespace {

// What the desk says of a write the database did not take. A connection lost while the commit was
// on its way is told as such (the engine's words go to the log); whether the commit reached the
// server is unknown, so the write is never repeated: the desk shows the item as it stands and the
// user does it again, on an attachment made afresh. A connection lost before the commit is thrown
// on instead (see PassOnLostConnection).
QString WriteFailureText(const DbError &e)
{
    if (!IsConnectionFault(e))
        return e.Message();
    LogDbError(e, QStringLiteral("Writing a loan"));
    // Named as every other word of the desk's names the lost database.
    return UnreachableText(CurrentDatabaseLocation());
}

// A connection lost before the commit was sent (the transaction started ahead died with a server
// that restarted, say) kept nothing of the write: the caller may offer Retry, which writes it
// afresh on a new attachment.
void PassOnLostConnection(const DbError &e, bool committing)
{
    if (!committing && IsConnectionFault(e))
        throw e;
}

// How often a write meets another desk's committed change on its rows before it gives up.
constexpr int kConflictAttempts = 5;

QString KeyList(const QStringList &keys)
{
    QStringList marks;
    for (qsizetype i = 0; i < keys.size(); ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QVariantList KeyValues(const QStringList &keys)
{
    QVariantList values;
    for (const QString &k : keys)
        values << k;
    return values;
}

} // namespace

bool LostCheckOutKept(DbConnection &connection, const LostCommit &lost)
{
    if (lost.loanIds.isEmpty())
        return false;
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3)").arg(names::Loan, names::Id, KeyList(lost.loanIds));
    return connection.QueryValue(sql, KeyValues(lost.loanIds)).toInt() == lost.loanIds.size();
}

bool LostReturnKept(DbConnection &connection, const LostCommit &lost, const LoanDateColumns &c)
{
    if (lost.loanIds.isEmpty())
        return false;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IN (%3) AND %4=?")
                      .arg(names::Loan, names::Id, KeyList(lost.loanIds), c.returnDate);
    QVariantList params = KeyValues(lost.loanIds);
    params << lost.returnDate;
    if (!c.returnTime.isEmpty()) {
        sql += QStringLiteral(" AND %1=?").arg(c.returnTime);
        params << lost.returnTime;
    }
    return connection.QueryValue(sql, params).toInt() == lost.loanIds.size();
}

namespace {
BeforeLoanCommitHook gBeforeCommit;
} // namespace

BeforeLoanCommitHook SetBeforeLoanCommitHook(BeforeLoanCommitHook hook)
{
    return std::exchange(gBeforeCommit, std::move(hook));
}

QString BusyText()
{
    return QStringLiteral("Another desk was writing the same items at the same moment, so nothing was written.\r"
                          "Choose Retry to write it again.");
}

QString LoanWriteOutcome::Message() const
{
    switch (Result) {
    case LoanWriteResult::Written:
        return {};
    case LoanWriteResult::ItemNotFound:
        return QStringLiteral("ERROR! Item not found.");
    case LoanWriteResult::NotMarked:
        return QStringLiteral("ERROR! Item could not be marked as Loaned/Returned.");
    case LoanWriteResult::AlreadyLoaned:
        return QStringLiteral("WARNING! This item cannot be checked out.");
    case LoanWriteResult::Busy:
        return BusyText();
    case LoanWriteResult::Failed:
        break;
    }
    return Error;
}

LoanWriteResult SetItemLoanState(DbConnection &connection, const QString &loanedColumn, const QString &copyId,
                                 const std::optional<QString> &expected, const QString &value, const QString &kitId,
                                 bool backAtOnce)
{
    const QStringList columns = connection.TableColumns(names::Items);
    QString sql = QStringLiteral("UPDATE %1 SET %2=").arg(names::Items, loanedColumn);
    QVariantList params;
    // A one-step service brings the copy back at once: its flag reads as a return's does.
    sql += QLatin1Char('?');
    params << (backAtOnce ? QStringLiteral("N") : value);
    if (columns.contains(QLatin1String(names::Missing)))
        sql += QStringLiteral(", %1=''").arg(names::Missing);
    if (columns.contains(QLatin1String("KIT_ID_LOAN"))) {
        sql += QStringLiteral(", KIT_ID_LOAN=?");
        params << (kitId.isEmpty() ? QVariant() : QVariant(kitId));
    }
    // The flag as the desk read it (no flag reads as empty): a desk that read it before another
    // desk changed it changes nothing, and so lends nothing twice.
    sql += QStringLiteral(" WHERE %1=?").arg(names::Id);
    params << copyId;
    if (expected) {
        sql += QStringLiteral(" AND COALESCE(%1, '')=?").arg(loanedColumn);
        params << (expected->isNull() ? QStringLiteral("") : *expected);
    }
    // The key comes back with the update (null when no row changed), in the update's own round
    // trip through a server; a count of the changed rows would cost one more.
    sql += QStringLiteral(" RETURNING %1").arg(names::Id);
    if (!connection.ExecuteReturning(sql, params).value(0).isNull())
        return LoanWriteResult::Written;
    const bool exists =
        connection.QueryValue(QStringLiteral("SELECT 1 FROM %1 WHERE %2=?").arg(names::Items, names::Id), {copyId}).isValid();
    return exists ? LoanWriteResult::NotMarked : LoanWriteResult::ItemNotFound;
}

namespace {

// Returns the new row's key.
QString InsertLoanRow(DbConnection &connection, const LoanCopy &copy)
{
    QString cols = QStringLiteral("INSERT INTO %1 (%2").arg(names::Loan, names::Id);
    QString values = QStringLiteral(" VALUES (0");
    QVariantList params;
    for (const auto &[column, value] : copy.loanColumns) {
        cols += QStringLiteral(", ") + column;
        values += QStringLiteral(", ?");
        params << value;
    }
    return connection
        .ExecuteReturning(cols + QLatin1Char(')') + values + QStringLiteral(") RETURNING ") + QLatin1String(names::Id), params)
        .value(0)
        .toString();
}

CopyLoanColumns CopyColumns(const CheckOutBatch &batch)
{
    CopyLoanColumns c;
    c.loanedColumn = batch.loanedColumn;
    c.returnDateColumn = batch.returnDateColumn;
    return c;
}

} // namespace

LoanWriteOutcome WriteCheckOut(DbConnection &connection, const CheckOutBatch &batch, LostCommit &lost)
{
    if (lost.pending) {
        const bool kept = LostCheckOutKept(connection, lost);
        lost = {};
        if (kept)
            return {};
    }
    LoanWriteOutcome outcome;
    for (int attempt = 1;; ++attempt) {
        outcome = {};
        QString current;
        QStringList written;
        bool flagStep = false;
        bool committing = false;
        try {
            TransactionScope scope(connection);
            for (const LoanCopy &copy : batch.copies) {
                current = copy.copyId;
                flagStep = true;
                const LoanWriteResult flag = SetItemLoanState(connection, batch.loanedColumn, copy.copyId,
                                                              copy.expectedLoaned, QStringLiteral("Y"), batch.kitId,
                                                              batch.backAtOnce);
                if (flag == LoanWriteResult::Written) {
                    // The flag's update holds the copy's row already.
                    if (const std::optional<QString> holder =
                            OpenLoanHolder(connection, CopyColumns(batch), copy.copyId, {}, false)) {
                        outcome.Result = LoanWriteResult::AlreadyLoaned;
                        outcome.CopyId = copy.copyId;
                        outcome.Borrower = *holder;
                        return outcome; // the scope rolls back
                    }
                }
                flagStep = false;
                if (flag != LoanWriteResult::Written) {
                    outcome.Result = flag;
                    outcome.CopyId = copy.copyId;
                    break;
                }
                written << InsertLoanRow(connection, copy);
            }
            if (outcome.Result == LoanWriteResult::Written) {
                current.clear();
                if (!batch.kitId.isEmpty())
                    connection.Execute(QStringLiteral("UPDATE %1 SET LOANED='Y' WHERE KIT_ID=?").arg(names::Kits),
                                       {batch.kitId});
                if (batch.extraWrites)
                    batch.extraWrites(connection);
                if (gBeforeCommit)
                    gBeforeCommit(connection);
                committing = true;
                lost = LostCommit{true, written, {}, {}, {}};
                scope.Commit();
                lost = {};
            }
        } catch (const DbError &e) {
            if (committing && IsConnectionFault(e)) {
                // The commit went out: what the database kept is read back before anything is said.
                LogDbError(e, QStringLiteral("Writing a loan"));
                const bool kept = LostCheckOutKept(connection, lost);
                lost = {};
                if (kept)
                    return {};
                if (attempt < kConflictAttempts)
                    continue;
            }
            lost = {};
            PassOnLostConnection(e, committing);
            if (IsWriteConflict(e)) {
                // Another desk changed a row this write waited for: its change is read by the next try.
                if (attempt < kConflictAttempts)
                    continue;
                LogDbError(e, QStringLiteral("Writing a loan"));
                outcome.Result = LoanWriteResult::Busy;
            } else {
                outcome.Result = flagStep && !IsConnectionFault(e) ? LoanWriteResult::NotMarked : LoanWriteResult::Failed;
                outcome.Error = WriteFailureText(e);
            }
            outcome.CopyId = current;
        }
        break;
    }
    if (outcome.Result == LoanWriteResult::NotMarked) {
        // Mostly another desk lent the copy meanwhile: say to whom, as it stands now.
        try {
            outcome.Borrower = OpenLoanHolder(connection, CopyColumns(batch), outcome.CopyId, {}, false).value_or(QString());
        } catch (const DbError &) {
        }
    }
    return outcome;
}

LoanWriteOutcome WriteCheckOut(DbConnection &connection, const CheckOutBatch &batch)
{
    LostCommit lost;
    try {
        return WriteCheckOut(connection, batch, lost);
    } catch (const DbError &e) {
        if (!lost.pending)
            throw;
        LoanWriteOutcome outcome;
        outcome.Result = LoanWriteResult::Failed;
        outcome.Error = WriteFailureText(e);
        return outcome;
    }
}

// ---- check-in -------------------------------------------------------------------------------------

QString ReturnOutcome::Message(const QString &title) const
{
    switch (Result) {
    case ReturnResult::Returned:
        return {};
    case ReturnResult::LoanNotFound:
        return QStringLiteral("ERROR! Item: ") + title + QStringLiteral(" not found in LOAN database.");
    case ReturnResult::FineNotSaved:
        return FineNotSavedText(Error);
    case ReturnResult::NotMarked:
        return LoanWriteOutcome{LoanWriteResult::NotMarked}.Message();
    case ReturnResult::BeforeLoanDate:
        return QStringLiteral("ERROR! The return date is before the loan date of ") + title + QStringLiteral(".");
    case ReturnResult::Busy:
        return BusyText();
    case ReturnResult::Failed:
        break;
    }
    return Error;
}

QString ReturnedLoan::GoneMessage() const
{
    if (!copyGone)
        return {};
    return QStringLiteral("The loan is closed. The item (Item Id: ") + copyId + QStringLiteral(") no longer exists.");
}

namespace {

// A step whose failure has its own message.
struct StepFailed {
    ReturnResult result;
    QString error;
};

QDate DateValue(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toDate() : QDate(); }

// The hand-over under a savepoint: when the database refuses it, only it is undone. The line is
// read first, which changes nothing: most returned items have no reservation, and those need no
// savepoint.
ReservationHandOver HandOverSaved(DbConnection &connection, const ReservationScope &scope, const QDate &today)
{
    if (scope.record.isEmpty() && !scope.Kit())
        return {};
    QList<Reservation> line;
    try {
        line = ReservationsOf(connection, scope);
    } catch (const DbError &e) {
        if (IsWriteConflict(e))
            throw;
        return {};
    }
    if (line.isEmpty())
        return {};
    connection.Execute(QStringLiteral("SAVEPOINT HAND_OVER"));
    try {
        ReservationHandOver done = HandOverReservation(connection, std::move(line), today);
        connection.Execute(QStringLiteral("RELEASE SAVEPOINT HAND_OVER"));
        return done;
    } catch (const DbError &e) {
        if (IsWriteConflict(e))
            throw; // the whole return runs again
        connection.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT HAND_OVER"));
        return {};
    }
}

ReturnedLoan ReturnOne(DbConnection &connection, const ReturnBatch &batch, const LoanReturn &loan)
{
    const LoanDateColumns &c = batch.columns;
    QString sql = QStringLiteral("UPDATE %1 SET %2=?").arg(names::Loan, c.returnDate);
    QVariantList params{batch.date};
    if (!c.returnTime.isEmpty()) {
        sql += QStringLiteral(", %1=?").arg(c.returnTime);
        params << batch.time;
    }
    sql += QStringLiteral(" WHERE %1=? AND %2 IS NULL").arg(names::Id, c.returnDate);
    params << loan.loanId;
    // The loan's values come back with the update itself; the key comes back null when no open
    // loan had that key.
    const bool kits = connection.TableColumns(names::Loan).contains(QLatin1String("KIT_ID"));
    const auto column = [](const QString &name) { return name.isEmpty() ? QStringLiteral("NULL") : name; };
    sql += QStringLiteral(" RETURNING %1, %2, %3, %4, %5, %6, %7, %8, %9, %10")
               .arg(names::ItemId, names::ItemIdno, names::BorIdno, names::IBarcode, column(c.loanDate), column(c.loanTime),
                    column(c.dueDate), column(c.dueTime), kits ? QStringLiteral("KIT_ID") : QStringLiteral("NULL"))
               .arg(names::Id);
    const QVariantList row = connection.ExecuteReturning(sql, params);
    if (row.value(9).isNull())
        throw StepFailed{ReturnResult::LoanNotFound, {}};
    ReturnedLoan done;
    done.loanId = loan.loanId;
    done.copyId = row.value(0).toString();
    done.itemIdno = row.value(1).toString();
    done.borrower = row.value(2).toString();
    done.barcode = row.value(3).toString();
    done.loanDate = DateValue(row.value(4));
    done.loanTime = row.value(5).toString();
    done.dueDate = DateValue(row.value(6));
    done.dueTime = row.value(7).toString();
    done.kitId = row.value(8).toString();
    // A back-dated return cannot end a loan before it began.
    if (done.loanDate.isValid() && batch.date < done.loanDate)
        throw StepFailed{ReturnResult::BeforeLoanDate, {}};

    // The kit's row first: a second desk returning a member of the same kit waits here and then
    // runs again, so that one of the two always sees the last member back.
    if (!done.kitId.isEmpty())
        connection.Execute(QStringLiteral("UPDATE %1 SET LOANED=LOANED WHERE KIT_ID=?").arg(names::Kits), {done.kitId});

    if (loan.fine) {
        const qint64 cents = qRound64(loan.fine(done.dueDate, done.dueTime) * 100);
        if (cents < 0) {
            try {
                InsertFineRow(connection, done.borrower, batch.date, double(cents) / 100.0, QStringLiteral("fine"),
                              loan.fineNote);
            } catch (const DbError &e) {
                if (IsWriteConflict(e))
                    throw;
                throw StepFailed{ReturnResult::FineNotSaved, e.Message()};
            }
            done.fine = double(cents) / 100.0;
        }
    }

    const std::optional<QString> expected = loan.checkFlag ? std::optional<QString>(loan.expectedLoaned) : std::nullopt;
    const LoanWriteResult flag =
        SetItemLoanState(connection, batch.loanedColumn, done.copyId, expected, batch.returnedValue, {});
    // A copy moved to the lost items while out has no row left to mark; its loan must still end.
    done.copyGone = flag == LoanWriteResult::ItemNotFound;
    if (flag == LoanWriteResult::NotMarked)
        throw StepFailed{ReturnResult::NotMarked, {}};
    if (batch.extraWrites)
        batch.extraWrites(connection, done);

    if (!done.kitId.isEmpty())
        done.kitCleared = ClearKitLoanedFlag(connection, batch.loanedColumn, done.kitId);
    if (loan.handOver)
        done.handOver = HandOverSaved(connection, ReservationScope{done.itemIdno, {}}, batch.date);
    return done;
}

} // namespace

ReturnOutcome WriteReturn(DbConnection &connection, const ReturnBatch &batch, LostCommit &lost)
{
    ReturnOutcome outcome;
    if (lost.pending) {
        const bool kept = LostReturnKept(connection, lost, batch.columns);
        outcome = lost.returned;
        lost = {};
        if (kept)
            return outcome;
    }
    for (int attempt = 1;; ++attempt) {
        outcome = ReturnOutcome{};
        bool committing = false;
        try {
            TransactionScope scope(connection);
            for (const LoanReturn &loan : batch.loans) {
                outcome.LoanId = loan.loanId;
                outcome.Loans << ReturnOne(connection, batch, loan);
            }
            outcome.LoanId.clear();
            if (!batch.kitId.isEmpty()) {
                // Also a kit marked loaned without a member out under it is free again.
                ClearKitLoanedFlag(connection, batch.loanedColumn, batch.kitId);
                outcome.KitHandOver = HandOverSaved(connection, ReservationScope{{}, batch.kitId}, batch.date);
            }
            if (gBeforeCommit)
                gBeforeCommit(connection);
            committing = true;
            lost = LostCommit{true, {}, batch.date, batch.time, outcome};
            for (const LoanReturn &loan : batch.loans)
                lost.loanIds << loan.loanId;
            scope.Commit();
            lost = {};
            return outcome;
        } catch (const StepFailed &f) {
            outcome.Result = f.result;
            outcome.Error = f.error;
        } catch (const DbError &e) {
            if (committing && IsConnectionFault(e)) {
                // The commit went out: what the database kept is read back before anything is said.
                LogDbError(e, QStringLiteral("Returning a loan"));
                const bool kept = LostReturnKept(connection, lost, batch.columns);
                lost = {};
                if (kept)
                    return outcome;
                if (attempt < kConflictAttempts)
                    continue;
            }
            lost = {};
            PassOnLostConnection(e, committing);
            if (IsWriteConflict(e) && attempt < kConflictAttempts)
                continue;
            if (IsWriteConflict(e)) {
                LogDbError(e, QStringLiteral("Returning a loan"));
                outcome.Result = ReturnResult::Busy;
            } else {
                outcome.Result = ReturnResult::Failed;
                outcome.Error = WriteFailureText(e);
            }
        }
        outcome.Loans.clear();
        outcome.KitHandOver = {};
        return outcome;
    }
}

ReturnOutcome WriteReturn(DbConnection &connection, const ReturnBatch &batch)
{
    LostCommit lost;
    try {
        return WriteReturn(connection, batch, lost);
    } catch (const DbError &e) {
        if (!lost.pending)
            throw;
        ReturnOutcome outcome;
        outcome.Result = ReturnResult::Failed;
        outcome.Error = WriteFailureText(e);
        return outcome;
    }
}

bool ClearKitLoanedFlag(DbConnection &connection, const QString &loanedColumn, const QString &kitId)
{
    // "N" as a returned copy's flag reads, not an empty one: a kit back is a kit not out.
    return connection.Execute(QStringLiteral("UPDATE %1 SET LOANED='N' WHERE KIT_ID=? AND NOT EXISTS "
                                             "(SELECT 1 FROM %2 WHERE KIT_ID=? AND %3='Y' AND KIT_ID_LOAN=?)")
                                  .arg(names::Kits, names::Items, loanedColumn),
                              {kitId, kitId, kitId}) == 1;
}

// ---- renewal --------------------------------------------------------------------------------------

QStringList ExtendLoans(DbConnection &connection, const QString &dueDateColumn, const QString &returnDateColumn,
                        const QList<LoanExtension> &loans)
{
    QStringList notOpen;
    TransactionScope scope(connection);
    const QString sql = QStringLiteral("UPDATE %1 SET %2=? WHERE %3=? AND %4 IS NULL")
                            .arg(names::Loan, dueDateColumn, names::Id, returnDateColumn);
    for (const LoanExtension &loan : loans)
        if (connection.Execute(sql, {loan.newDueDate, loan.loanId}) != 1)
            notOpen << loan.loanId;
    scope.Commit();
    return notOpen;
}
