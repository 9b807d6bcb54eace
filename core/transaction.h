#pragma once
// Writes that belong together (a loan and its copy's flag, a move between twin tables) run in
// one transaction: while a scope is alive on this thread, every statement and ApplyUpdates
// against the same database joins it, and nothing is kept unless Commit() is called.
#include <QString>

namespace Firebird {
class ITransaction;
class IAttachment;
} // namespace Firebird
class DbConnection;

class TransactionScope {
public:
    explicit TransactionScope(DbConnection &connection);
    ~TransactionScope(); // rolls back unless committed
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return tx_ != nullptr; }

    // The innermost scope of this thread whose connection reaches the given database, or null.
    static TransactionScope *CurrentFor(const QString &database);

    DbConnection &Connection() { return conn_; }
    Firebird::ITransaction *Tx() { return tx_; }

private:
    DbConnection &conn_;
    Firebird::ITransaction *tx_ = nullptr;
    TransactionScope *outer_ = nullptr;
};
