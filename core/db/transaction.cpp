#include "core/db/transaction.h"

#include <utility>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbapi.h"
#include "core/db/sharedreads.h"

namespace {
thread_local TransactionScope *t_top = nullptr;

std::function<void()> &RetainedCommitHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

std::function<void()> TransactionScope::SetRetainedCommitHook(std::function<void()> hook)
{
    return std::exchange(RetainedCommitHook(), std::move(hook));
}

TransactionScope::TransactionScope(DbConnection &connection, Access access) : conn_(connection)
{
    Firebird::IAttachment *att = conn_.Attachment();
    if (access == Access::ReadWrite) {
        tx_ = TakeSpareWrite(conn_, att, &born_);
        spareAfter_ = att;
    }
    if (!tx_) {
        tx_ = fbapi::StartTransaction(att, access == Access::ReadOnly);
        born_.start();
    }
    outer_ = t_top;
    t_top = this;
}

TransactionScope::TransactionScope(DbConnection &connection, Firebird::ITransaction *joined)
    : conn_(connection), tx_(joined), owned_(false)
{
    outer_ = t_top;
    t_top = this;
}

TransactionScope::~TransactionScope()
{
    Rollback();
    // Scopes nest like blocks; unlink this one wherever it stands.
    if (t_top == this) {
        t_top = outer_;
    } else {
        for (TransactionScope *s = t_top; s; s = s->outer_)
            if (s->outer_ == this) {
                s->outer_ = outer_;
                break;
            }
    }
}

void TransactionScope::Commit()
{
    // A commit that keeps its context hands the transaction on as the next write scope's.
    if (owned_ && tx_ && spareAfter_ && RetainsCommits(conn_, born_)) {
        fbapi::CommitRetaining(tx_); // on failure tx_ stays, and is rolled back
        if (RetainedCommitHook())
            RetainedCommitHook()();
        if (KeepSpareWrite(conn_, spareAfter_, tx_, born_)) {
            spareAfter_ = nullptr;
        } else {
            // The work is committed: what ends the context it kept may fail (the server lost in
            // between) without undoing it, and must not be told as the work's failure, which a
            // user would answer by writing it again.
            try {
                fbapi::Commit(tx_);
            } catch (const DbError &) {
                fbapi::Rollback(tx_);
            }
        }
        tx_ = nullptr;
        Finish(true);
        return;
    }
    if (owned_)
        fbapi::Commit(tx_);
    tx_ = nullptr;
    Finish(true);
}

void TransactionScope::Rollback()
{
    if (!tx_)
        return;
    if (owned_)
        fbapi::Rollback(tx_);
    tx_ = nullptr;
    Finish(false);
}

void TransactionScope::Finish(bool committed)
{
    // The next write scope's transaction starts now, off this thread.
    if (Firebird::IAttachment *att = std::exchange(spareAfter_, nullptr))
        StartSpareWrite(conn_, att);
    std::vector<std::function<void()>> undo;
    undo.swap(undo_);
    if (!committed)
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            try {
                (*it)();
            } catch (...) {
                // Runs from the destructor too; one failed undo must not stop the others.
            }
        }
    if (schemaChanged_) {
        schemaChanged_ = false;
        DbConnection::ForgetSchemaEverywhere();
    }
}

TransactionScope *TransactionScope::CurrentFor(const QString &database)
{
    for (TransactionScope *s = t_top; s; s = s->outer_)
        if (s->tx_ && s->conn_.AttachedDatabase() == database)
            return s;
    return nullptr;
}
