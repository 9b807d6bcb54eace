#include "core/db/transaction.h"

#include "core/db/dbconnection.h"
#include "core/db/fbapi.h"

namespace {
thread_local TransactionScope *t_top = nullptr;
}

TransactionScope::TransactionScope(DbConnection &connection, Access access) : conn_(connection)
{
    tx_ = fbapi::StartTransaction(conn_.Attachment(), access == Access::ReadOnly);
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
