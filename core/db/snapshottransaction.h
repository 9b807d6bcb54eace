#pragma once
// Work that must read the database as of one moment and write in that same moment (a copy of a
// table kept elsewhere, and the marks of what that copy already holds): one snapshot transaction,
// read-write and waiting, whose reads stream row by row. Nothing is kept unless Commit() is called.
#include <QString>
#include <QVariantList>
#include <functional>

namespace Firebird {
class ITransaction;
} // namespace Firebird
class DbConnection;

class SnapshotTransaction {
public:
    explicit SnapshotTransaction(DbConnection &connection); // attaches when needed; DbError
    ~SnapshotTransaction();                                 // rolls back unless committed
    SnapshotTransaction(const SnapshotTransaction &) = delete;
    SnapshotTransaction &operator=(const SnapshotTransaction &) = delete;

    // Calls row with each row of a SELECT (blobs as their stored bytes) until it returns false.
    void ForEachRow(const QString &sql, const QVariantList &params, const std::function<bool(const QVariantList &)> &row);
    // Runs a statement; returns the rows it changed.
    int Execute(const QString &sql, const QVariantList &params = {});
    void Commit();

private:
    DbConnection &conn_;
    Firebird::ITransaction *tx_ = nullptr;
};
