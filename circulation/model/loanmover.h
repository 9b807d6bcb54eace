#pragma once
// Moves returned loans between LOAN and its archive OLD_LOANS (either way): the row is copied
// column by column in column order into the other table under a new key, and deleted from its
// own, the two in the same transaction, so that a failure or a crash neither loses nor doubles a
// loan. No widgets: the loans window drives it through the move run (tablewindow/moverun.h), whose
// transaction every statement here joins; its statements are prepared once per run.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "tablewindow/model/moverows.h"

class DbConnection;
class PreparedStatement;

class TLoanMover : public TRowMover {
public:
    // Why the last row was not moved.
    enum class Failure {
        None,
        Insert, // the copy was refused, or the row (returned) is no longer in the source
        Delete, // the copy went in, but the source row could not be deleted (both undone)
    };

    // source, destination: LOAN and OLD_LOANS, either way round; returnDateColumn: the source's
    // current name of its return date. currentRow gives the ID and the return date of the row to
    // move next (the grid's current row); a row without a return date is passed over.
    TLoanMover(DbConnection &connection, const QString &source, const QString &destination,
               const QString &returnDateColumn, std::function<std::pair<QVariant, QVariant>()> currentRow);
    ~TLoanMover() override;

    // The key the next copy gets: 0, then one lower for every row moved (the database gives the
    // real key to any key not above 0).
    int PlaceholderKey = 0;
    bool CountsDownKeys = false; // Move ALL: 0, -1, -2 ...
    Failure LastFailure = Failure::None;

    // Moves the source row of that ID (Moved), or leaves it (NotMoved: LastFailure says why).
    TMoveOutcome MoveLoan(const QVariant &id);

    TMoveOutcome MoveRow() override;
    // The rows moved so far (an undone transaction takes its rows back off).
    int Moved() const { return moved_; }
    std::array<int, 3> Counters() const override { return {moved_, 0, 0}; }
    void SetCounters(const std::array<int, 3> &c) override { moved_ = c[0]; }

    // The columns paired by position: the i-th column of the source goes into the i-th of the
    // destination, for the positions both tables have with the same type (the key excepted).
    static QString CopySql(DbConnection &connection, const QString &source, const QString &destination,
                           const QString &returnDateColumn);

private:
    DbConnection &conn_;
    QString source_, destination_, returnDateColumn_;
    std::function<std::pair<QVariant, QVariant>()> currentRow_;
    std::unique_ptr<PreparedStatement> copy_, delete_;
    int moved_ = 0;
};

// The copies (ITEM_ID) that the open loans among these LOAN rows hold, read in the caller's
// transaction before the rows are deleted.
QStringList OpenLoanCopies(DbConnection &connection, const QString &returnDateColumn, const QStringList &loanIds);
// Empties the loaned flag of each of these copies that no open loan holds any more, in the
// caller's transaction (after deleting loans).
void FreeLoanedCopies(DbConnection &connection, const QString &loanedColumn, const QString &returnDateColumn,
                      const QStringList &copyIds);
