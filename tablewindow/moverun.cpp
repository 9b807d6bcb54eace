#include "tablewindow/moverun.h"

#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/db/dberror.h"
#include "core/db/dbconnection.h"
#include "core/db/transaction.h"

// ---- TGridRowSource ---------------------------------------------------------------------------

TGridRowSource::TGridRowSource(ClientDataSet &dataset, std::vector<int> rows) : ds_(dataset), rows_(std::move(rows)) {}

TGridRowSource TGridRowSource::AllRows(ClientDataSet &dataset)
{
    std::vector<int> rows(size_t(dataset.Active() ? dataset.RecordCount() : 0));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    return TGridRowSource(dataset, std::move(rows));
}

TGridRowSource TGridRowSource::CurrentRow(ClientDataSet &dataset)
{
    if (!dataset.Active() || dataset.IsEmpty())
        return TGridRowSource(dataset, {});
    return TGridRowSource(dataset, {dataset.RecNo() - 1});
}

bool TGridRowSource::Next()
{
    if (pos_ >= rows_.size())
        return false;
    ds_.SetRecNo(rows_[pos_++] + 1);
    return true;
}

void TGridRowSource::MarkMoved()
{
    if (pos_ > 0)
        moved_.push_back(rows_[pos_ - 1]);
}

void TGridRowSource::BatchCommitted()
{
    if (moved_.empty())
        return;
    ds_.DropRecords(moved_);
    // Every row still to come lies after the rows just dropped (the walk is ascending).
    const int dropped = int(moved_.size());
    for (size_t k = pos_; k < rows_.size(); ++k)
        rows_[k] -= dropped;
    moved_.clear();
}

// ---- TMoveRun ---------------------------------------------------------------------------------

namespace {
// Re-declaring a savepoint of the same name releases the older one, so a row needs only one
// statement when it succeeds.
const QString kSavepoint = QStringLiteral("SAVEPOINT MOVE_ROW");
const QString kRollbackToSavepoint = QStringLiteral("ROLLBACK TO SAVEPOINT MOVE_ROW");
} // namespace

TMoveRun::TMoveRun(DbConnection &connection) : conn_(connection) {}

TMoveRun::~TMoveRun() = default;

void TMoveRun::BeginBatch(TRowMover &mover)
{
    scope_ = std::make_unique<TransactionScope>(conn_);
    batchTime_.start();
    batchRows_ = 0;
    batchMoved_ = 0;
    batchCounters_ = mover.Counters();
}

void TMoveRun::EndBatch(TMoveRowSource &source, TRowMover &mover, bool commit)
{
    if (!scope_)
        return;
    bool committed = false;
    if (commit) {
        try {
            scope_->Commit();
            committed = true;
        } catch (const DbError &e) {
            if (result_.Error.isEmpty())
                result_.Error = e.Message();
        }
    }
    scope_.reset(); // rolls back what was not committed
    if (committed) {
        source.BatchCommitted();
        return;
    }
    // The batch's rows are all still in the source: none of them counts as moved.
    source.BatchUndone();
    mover.SetCounters(batchCounters_);
    result_.NotMoved += batchMoved_;
}

TMoveRunResult TMoveRun::Run(TMoveRowSource &source, TRowMover &mover)
{
    result_ = {};
    result_.Total = source.Count();
    savepoint_ = conn_.Prepare(kSavepoint);
    rollbackToSavepoint_ = conn_.Prepare(kRollbackToSavepoint);
    // The time shown is the program's clock, so that tests can set it.
    const qint64 start = Clock::NowMSecs();

    auto progress = [&] {
        TMoveProgress p;
        p.Total = result_.Total;
        p.Processed = result_.Processed;
        p.NotMoved = result_.NotMoved;
        p.Counters = mover.Counters();
        p.ElapsedMs = Clock::NowMSecs() - start;
        return p;
    };

    auto showProgress = [&](bool last) {
        if (ShowProgress)
            ShowProgress(progress(), last);
        else if (Status)
            Status->UpdateMoveStatus(progress(), last);
    };

    bool rowOpen = false; // a row's savepoint stands and the row is not finished
    try {
        while (true) {
            if (!scope_)
                BeginBatch(mover);
            if (!source.Next())
                break;
            if (Status)
                Status->SetRowText(mover.RowText());

            savepoint_->Execute();
            rowOpen = true;
            const std::array<int, 3> rowCounters = mover.Counters();
            TMoveOutcome outcome = TMoveOutcome::NotMoved;
            try {
                outcome = mover.MoveRow();
            } catch (const DbError &e) {
                if (result_.Error.isEmpty())
                    result_.Error = e.Message();
                outcome = TMoveOutcome::NotMoved;
            }
            if (outcome == TMoveOutcome::NotMoved) {
                rollbackToSavepoint_->Execute();
                mover.SetCounters(rowCounters); // what the row wrote is gone again
            }
            rowOpen = false;
            if (outcome == TMoveOutcome::Uncounted)
                continue;

            ++result_.Processed;
            ++batchRows_;
            if (outcome == TMoveOutcome::Moved) {
                source.MarkMoved();
                ++batchMoved_;
            } else if (outcome == TMoveOutcome::NotMoved || outcome == TMoveOutcome::Refused) {
                ++result_.NotMoved;
            }
            if (RowDone)
                RowDone(result_.Processed);

            if (batchRows_ >= BatchRows || batchTime_.elapsed() >= BatchMs)
                EndBatch(source, mover, true);
            if (RowLimit >= 0 && result_.Processed >= RowLimit)
                break;

            showProgress(result_.Processed >= result_.Total);
            if (Status && Status->AbortRequested()) {
                result_.Aborted = true;
                break;
            }
        }
        EndBatch(source, mover, true);
    } catch (...) {
        // A failure of the run itself (the connection lost): the open batch is undone, or, when
        // the caller keeps what was done, only the row in work.
        bool keep = KeepDoneOnError && scope_;
        if (keep && rowOpen) {
            try {
                rollbackToSavepoint_->Execute();
            } catch (const DbError &) {
                keep = false;
            }
        }
        EndBatch(source, mover, keep);
        savepoint_.reset();
        rollbackToSavepoint_.reset();
        throw;
    }
    savepoint_.reset();
    rollbackToSavepoint_.reset();
    showProgress(true);
    return result_;
}
