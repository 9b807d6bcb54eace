#pragma once
// A small table of two copies on a real embedded database, two connections of this program to it,
// and another program that changes its metadata: what the tests of the main thread's shared reads
// and kept statements start from.
#include <QCoreApplication>
#include <memory>

#include "core/db/dbconnection.h"
#include "support/embedded_db.h"

namespace testsupport {

// ITEMS (ID, BARCODE, LOANED) with the copies 1 'A1' 'N' and 2 'A2' 'Y'; conn_ and other_ are
// open, and the turn that opened them has ended.
class TwoItemsDbTest : public EmbeddedDbTest {
protected:
    void SetUp() override;
    void TearDown() override { EndOfTurn(); }
    // The main thread's turn of the event loop ends here.
    static void EndOfTurn() { QCoreApplication::processEvents(); }

    QString path_;
    std::unique_ptr<DbConnection> conn_, other_;
};

} // namespace testsupport

// The child write "ChangeMetadata" (support/child_write.h): another program attaches to the
// database, reports 1, runs its first argument (a DDL statement) and reports 2.
