/*
 * Runs a query and hands its rows out in batches. The constructor opens the cursor, and each Next
 * call fetches on from where the previous one stopped, through one reused row buffer.
 */
#include "core/db/rowfeed.h"

#include <QElapsedTimer>
#include <ibase.h>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/rowstore.h"

RowBatch::RowBatch() = default;
RowBatch::~RowBatch() = default;
RowBatch::RowBatch(RowBatch &&) noexcept = default;
RowBatch &RowBatch::operator=(RowBatch &&) noexcept = default;

RowFeed::RowFeed(DbConnection &conn, const QString &sql) : query_(conn.Read(sql))
{
    fbapi::Statement &stmt = query_->Stmt();
    const unsigned type = stmt.Type();
    if ((type != isc_info_sql_stmt_select && type != isc_info_sql_stmt_select_for_upd) || !stmt.HasOutput())
        throw DbError("Only a query (SELECT) can fill a dataset; the statement was not run");
    msg_.assign(stmt.OutputLength(), 0);
    query_->Open({});
}

RowFeed::~RowFeed() = default;

RowBatch RowFeed::Next(int maxRows, int maxMs, const std::function<bool()> &wanted)
{
    RowBatch batch;
    const std::vector<fbapi::Column> &cols = query_->Stmt().OutputColumns();
    batch.Columns = cols;
    batch.Store = std::make_unique<RowStore>();
    batch.Store->SetColumns(cols);
    QElapsedTimer clock;
    clock.start();
    // With maxRows 100 and exactly 100 rows, the first batch is full but not Last; the next call
    // finds the end and returns no rows with Last set. maxMs and wanted are looked at only after
    // rows 64, 128 and so on.
    while (!ended_ && int(batch.Rows.size()) < maxRows) {
        if (!query_->Fetch(msg_.data())) {
            query_->Finish();
            // Later calls skip the loop and never fetch from the finished query.
            ended_ = true;
            break;
        }
        batch.Rows.push_back(batch.Store->Add(msg_.data(), *query_));
        // The clock is read every few rows only: a row is read in about a microsecond.
        if ((batch.Rows.size() & 63) == 0 && ((maxMs > 0 && clock.elapsed() >= maxMs) || (wanted && !wanted())))
            break;
    }
    batch.Last = ended_;
    return batch;
}
