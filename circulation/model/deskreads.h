#pragma once
// The reads that refresh the desk after a scan or a processed loan run in one transaction: on a
// busy disk starting and ending a transaction for each of them costs more than the reads
// themselves. Only reads run inside; a write that joins it anyway is committed with it.
#include <optional>

#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/db/transaction.h"

class DeskReads {
public:
    DeskReads()
    {
        // Inside another batch (or a transaction of the caller) the reads join that one.
        if (TransactionScope::CurrentFor(DM->SQLConnection1.AttachedDatabase()))
            return;
        try {
            scope_.emplace(DM->SQLConnection1);
        } catch (const DbError &) {
            // Without it each read runs in a transaction of its own, as it would anyway.
        }
    }
    ~DeskReads()
    {
        try {
            if (scope_)
                scope_->Commit();
        } catch (const DbError &) {
            // Nothing was written that could be lost.
        }
    }
    DeskReads(const DeskReads &) = delete;
    DeskReads &operator=(const DeskReads &) = delete;

private:
    std::optional<TransactionScope> scope_;
};
