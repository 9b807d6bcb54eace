#pragma once
// The run of a move: rows of a staging or archive table go one by one into the main table (new
// items into the inventory, lost items back, new and old borrowers, the transfer tool's files).
// Each caller gives only where its rows come from (TMoveRowSource) and how one row moves
// (TRowMover); the run does the rest the same way for all of them:
// - rows are moved in batches, one transaction per BatchRows rows or BatchMs milliseconds,
//   whichever comes first (BatchRows 1 makes a transaction per row), with a savepoint per row: a
//   row that fails leaves nothing behind and stays where it was, the rows around it move;
// - a batch stands or falls whole: a process killed mid-way undoes only the open batch, and a
//   batch whose commit fails is taken back from the counters and its rows stay in the source;
// - "Abort" of the progress window (when one is given) ends the run after the row in work, and
//   the rows done are committed;
// - after every row the progress window is brought up to date (by the caller's own update when
//   it gives one) and pending events run.
// Nothing in a run asks the user anything: a question is answered before the run starts, so that
// no dialog waits while a batch transaction is open.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "tablewindow/model/moverows.h"
#include "tablewindow/movestatusform.h"

class ClientDataSet;
class DbConnection;
class PreparedStatement;
class TransactionScope;

// The rows of a grid's dataset (0-based, ascending), each made current in turn. Moved rows leave
// the dataset once their batch is committed, many at a time (a row-by-row removal would take time
// growing with the square of the rows); rows not moved, and the rows of an undone batch, stay.
class TGridRowSource : public TMoveRowSource {
public:
    TGridRowSource(ClientDataSet &dataset, std::vector<int> rows);
    // Every row of the dataset.
    static TGridRowSource AllRows(ClientDataSet &dataset);
    // The current row alone (none on an empty dataset).
    static TGridRowSource CurrentRow(ClientDataSet &dataset);

    int Count() const override { return int(rows_.size()); }
    bool Next() override;
    void MarkMoved() override;
    void BatchCommitted() override;
    void BatchUndone() override { moved_.clear(); }

private:
    ClientDataSet &ds_;
    std::vector<int> rows_;
    size_t pos_ = 0;
    std::vector<int> moved_;
};

// What a run came to.
struct TMoveRunResult {
    int Total = 0;
    int Processed = 0;
    int NotMoved = 0;      // processed and still in the source (refused rows and an undone batch's rows included)
    bool Aborted = false;  // "Abort" ended the run
    QString Error;         // the first error met ("" for none): a row's, or a commit's
    int Moved() const { return Processed - NotMoved; }
};

class TMoveRun {
public:
    // connection: where the batches' transactions are opened; every statement against the same
    // database on this thread joins them (the movers' prepared statements and look-ups included).
    explicit TMoveRun(DbConnection &connection);
    ~TMoveRun();

    int BatchRows = 1000;
    int BatchMs = 500;
    // The progress window, or null for a run without one (a single row). The run shows its
    // figures; opening and closing it is the caller's.
    QPointer<TMoveStatusForm> Status;
    // The run ends once this many rows were processed (-1: no limit).
    int RowLimit = -1;
    // Called after each row with the rows processed so far (tests choose a moment with it).
    std::function<void(int processed)> RowDone;
    // The caller's own update of the progress window's figures, called instead of the window's
    // UpdateMoveStatus after each row (last: the run's final figures).
    std::function<void(const TMoveProgress &progress, bool last)> ShowProgress;
    // When an error that is not a row's ends the run, the row in work is undone and the rows done
    // before it in the open batch are kept (committed) instead of undone with the batch.
    bool KeepDoneOnError = false;

    // The figures so far; after a run that ended in an error, those it reached.
    const TMoveRunResult &Result() const { return result_; }

    TMoveRunResult Run(TMoveRowSource &source, TRowMover &mover);

private:
    void BeginBatch(TRowMover &mover);
    void EndBatch(TMoveRowSource &source, TRowMover &mover, bool commit);

    DbConnection &conn_;
    std::unique_ptr<TransactionScope> scope_;
    std::unique_ptr<PreparedStatement> savepoint_, rollbackToSavepoint_;
    QElapsedTimer batchTime_;
    int batchRows_ = 0;
    int batchMoved_ = 0;
    std::array<int, 3> batchCounters_{};
    TMoveRunResult result_;
};
