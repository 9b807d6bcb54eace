/*
 * Gives a dataset its columns alone: the prepared statement's output columns go into a batch
 * without rows, which starts the dataset's feed and ends it at once.
 */
#include "core/db/querycolumns.h"

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/rowfeed.h"

void OpenColumnsOnly(ClientDataSet &ds, const QString &sql)
{
    DbConnection *connection = ds.Connection();
    if (!connection)
        throw DbError(QString("%1: no connection").arg(ds.Name()));
    // Declared outside the block because the columns must outlive the statement, which is gone
    // before ds takes them.
    RowBatch columns;
    {
        // Prepared, described and dropped: the engine neither opens a cursor nor reads a row.
        std::unique_ptr<fbapi::ReadOnlyQuery> read = connection->Read(sql);
        fbapi::Statement &stmt = read->Stmt();
        const unsigned type = stmt.Type();
        if ((type != isc_info_sql_stmt_select && type != isc_info_sql_stmt_select_for_upd) || !stmt.HasOutput())
            throw DbError("Only a query (SELECT) can fill a dataset; the statement was not run");
        columns.Columns = stmt.OutputColumns();
        read->Finish();
    }
    columns.Last = true;
    ds.BeginFeed(sql, columns);
}
