#pragma once
// Rows of one query read on a thread of their own, for a dataset that shows them while they
// arrive (a table window's whole result with paging off): the reader packs each row as Open
// would and hands them over in batches, which the dataset takes without copying (Feed). The
// reader runs on the connection it is given, never on the dataset's.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/db/fbapi.h"

class DbConnection;
class RowStore;

// Rows packed for a dataset: their memory (Store) goes with them into the dataset.
struct RowBatch {
    RowBatch();
    ~RowBatch();
    RowBatch(RowBatch &&) noexcept;
    RowBatch &operator=(RowBatch &&) noexcept;

    std::vector<fbapi::Column> Columns; // the query's output columns (the same in every batch)
    std::unique_ptr<RowStore> Store;
    std::vector<const unsigned char *> Rows;
    bool Last = false; // no rows follow
};

class RowFeed {
public:
    // Prepares and opens sql on conn in a read-only transaction of its own; a statement that is
    // not a query is refused. Throws DbError.
    RowFeed(DbConnection &conn, const QString &sql);
    ~RowFeed();
    RowFeed(const RowFeed &) = delete;
    RowFeed &operator=(const RowFeed &) = delete;

    // Reads up to maxRows rows, or fewer when maxMs milliseconds have passed (0: no time limit)
    // or wanted (asked every few rows, when given) says the rows are no longer wanted; the batch
    // is marked Last when the result has ended. Throws DbError.
    RowBatch Next(int maxRows, int maxMs = 0, const std::function<bool()> &wanted = {});
    bool AtEnd() const { return ended_; }

private:
    std::unique_ptr<fbapi::ReadOnlyQuery> query_;
    std::vector<unsigned char> msg_;
    bool ended_ = false;
};
