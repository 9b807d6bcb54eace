#pragma once
// Writes that belong together (a loan and its copy's flag, a move between twin tables) run in
// one transaction: while a scope is alive on this thread, every statement, prepared statement,
// ApplyUpdates and read (a dataset's Open, QueryRows, QueryValue) against the same database joins
// it, so a batch sees its own rows, and nothing is kept unless Commit() is called. A read-only
// scope lets several reads share one transaction: starting a transaction writes the database's
// header page, which every other attachment must then read again.
#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <vector>

namespace Firebird {
class ITransaction;
class IAttachment;
} // namespace Firebird
class DbConnection;

class TransactionScope {
public:
    enum class Access { ReadWrite, ReadOnly };
    explicit TransactionScope(DbConnection &connection, Access access = Access::ReadWrite);
    // Joins a transaction that the caller started on the connection's attachment and ends
    // itself: Commit and Rollback only leave it.
    TransactionScope(DbConnection &connection, Firebird::ITransaction *joined);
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

    // Runs when the scope's work is undone (Rollback, or leaving without Commit), so that what
    // was marked as written in memory becomes pending again. Dropped on Commit.
    void OnRollback(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
    // A statement of the scope changed the schema: cached column lists are forgotten again when
    // the scope ends, since other connections could not see the change before.
    void NoteSchemaChange() { schemaChanged_ = true; }

    // For tests: runs after a commit that kept its context has committed, before the transaction
    // is kept for the next scope or ended (a test takes the server away there). Returns the
    // previous one; an empty one runs nothing.
    static std::function<void()> SetRetainedCommitHook(std::function<void()> hook);

private:
    void Finish(bool committed);

    DbConnection &conn_;
    Firebird::ITransaction *tx_ = nullptr;
    bool owned_ = true;
    TransactionScope *outer_ = nullptr;
    std::vector<std::function<void()>> undo_;
    bool schemaChanged_ = false;
    // A read-write scope of its own: where the next one's transaction starts when it ends.
    Firebird::IAttachment *spareAfter_ = nullptr;
    QElapsedTimer born_; // since the transaction first started (RetainsCommits)
};
