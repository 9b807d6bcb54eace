/*
 * Runs reads and writes in one transaction that starts in the constructor. The connection opens
 * first, because the transaction starts on its attachment. ForEachRow and Execute share tx_, so a
 * read also sees the object's own earlier writes.
 */
#include "core/db/snapshottransaction.h"

#include <cstring>

#include "core/db/dbconnection.h"
#include "core/db/dbprobe.h"
#include "core/db/fbapi.h"

using namespace Firebird;

SnapshotTransaction::SnapshotTransaction(DbConnection &connection, Access access) : conn_(connection)
{
    conn_.Open();
    // isc_tpb_concurrency hides what others commit after the start; with isc_tpb_wait a
    // conflicting write waits for the other transaction to end instead of failing at once.
    const unsigned char tpb[] = {isc_tpb_version3,
                                 static_cast<unsigned char>(access == Access::ReadOnly ? isc_tpb_read : isc_tpb_write),
                                 isc_tpb_concurrency, isc_tpb_wait};
    fbapi::Status st;
    try {
        const dbprobe::EngineCall call(dbprobe::EngineCall::Begin);
        tx_ = conn_.Attachment()->startTransaction(&st, sizeof tpb, tpb);
    } catch (const FbException &e) {
        throw fbapi::ToDbError(e);
    }
}

SnapshotTransaction::~SnapshotTransaction() { fbapi::Rollback(tx_); }

void SnapshotTransaction::ForEachRow(const QString &sql, const QVariantList &params,
                                     const std::function<bool(const QVariantList &)> &row)
{
    IAttachment *att = conn_.Attachment();
    fbapi::ReadOnlyQuery query(att, tx_, sql);
    query.Open(params);
    const std::vector<fbapi::Column> &columns = query.Stmt().OutputColumns();
    std::vector<unsigned char> buf(query.Stmt().OutputLength());
    QVariantList values;
    while (query.Fetch(buf.data())) {
        // The list and buf are reused for each row, so a callback must copy what it keeps.
        values.clear();
        for (const fbapi::Column &c : columns) {
            // For a blob the row buffer holds only an id, so its bytes are read separately; a null
            // one has none to read.
            if (c.IsBlob() && !fbapi::IsNull(c, buf.data()))
                values.append(query.Blob(buf.data(), c.offset));
            else
                values.append(fbapi::Decode(c, buf.data()));
        }
        // Stopping early still reaches Finish().
        if (!row(values))
            break;
    }
    query.Finish();
}

int SnapshotTransaction::Execute(const QString &sql, const QVariantList &params)
{
    fbapi::Statement statement(conn_.Attachment(), tx_, sql);
    return statement.Execute(tx_, params);
}

void SnapshotTransaction::Commit() { fbapi::Commit(tx_); }

qint64 SnapshotTransaction::Number() const { return fbapi::TransactionInfo(tx_, isc_info_tra_id); }

qint64 SnapshotTransaction::OldestActive() const { return fbapi::TransactionInfo(tx_, isc_info_tra_oldest_active); }
