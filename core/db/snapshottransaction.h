#pragma once
// Work that must read the database as of one moment (a copy of a table kept elsewhere): one
// snapshot transaction, read-only or read-write and waiting, whose reads stream row by row.
// Nothing is kept unless Commit() is called.
#include <QString>
#include <QVariantList>
#include <functional>

namespace Firebird {
class ITransaction;
} // namespace Firebird
class DbConnection;

class SnapshotTransaction {
public:
    enum class Access { ReadOnly, ReadWrite };
    // Attaches when needed; DbError.
    explicit SnapshotTransaction(DbConnection &connection, Access access = Access::ReadWrite);
    ~SnapshotTransaction();                                 // rolls back unless committed
    SnapshotTransaction(const SnapshotTransaction &) = delete;
    SnapshotTransaction &operator=(const SnapshotTransaction &) = delete;

    // Calls row with each row of a SELECT (blobs as their stored bytes) until it returns false.
    void ForEachRow(const QString &sql, const QVariantList &params, const std::function<bool(const QVariantList &)> &row);
    // Runs a statement; returns the rows it changed.
    int Execute(const QString &sql, const QVariantList &params = {});
    void Commit();
    // The transaction's number, and the oldest transaction that still ran when it began: every
    // write this snapshot does not see was made by that one or a later one. DbError.
    qint64 Number() const;
    qint64 OldestActive() const;

private:
    DbConnection &conn_;
    Firebird::ITransaction *tx_ = nullptr;
};
