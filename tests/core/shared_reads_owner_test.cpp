// What the main thread's shared reads hold, and for how long: a message box lets go of the reads a
// refresh holds, and the end of the program leaves no transaction started ahead and no thread.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/sharedreads.h"
#include "core/db/transaction.h"
#include "core/values/messages.h"
#include "support/child_write.h"
#include "support/embedded_db.h"
#include "core/two_items_db.h"

using testsupport::ConnectTo;

namespace {

using SharedReadsOwnerTest = testsupport::TwoItemsDbTest;

// The transactions of the attachment, as the engine shows them to another attachment.
int TransactionsOf(const QVariant &attachment, DbConnection &watcher)
{
    return watcher.QueryRows("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?", {attachment})
        .value(0)
        .value(0)
        .toInt();
}

// A program that read, wrote, and ended its turns with the transactions started ahead for the
// next ones; once its application object has ended, nothing of them is left on its attachment,
// which it still holds, and no thread of theirs runs.
VESTAREL_CHILD_WRITE(EndWithTransactionsStartedAhead)
{
    auto conn = ConnectTo(ctx.database);
    auto watcher = ConnectTo(ctx.database);
    const QVariant attachment = conn->QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    conn->QueryValue("SELECT COUNT(*) FROM ITEMS");
    QCoreApplication::processEvents(); // the turn ends: the next one's read transaction is started
    {
        TransactionScope tx(*conn);
        conn->Execute("UPDATE ITEMS SET LOANED='Y' WHERE ID=1");
        tx.Commit(); // the next scope's write transaction is started
    }
    if (SharedReadsThreads() == 0)
        throw DbError("no thread started the transactions ahead");
    ctx.Report(1);
    // The connections outlive the application object, as a program's may.
    ctx.afterApplication = [&ctx, conn = std::shared_ptr<DbConnection>(std::move(conn)),
                            watcher = std::shared_ptr<DbConnection>(std::move(watcher)), attachment] {
        if (SharedReadsThreads() != 0)
            throw DbError("a thread of the transactions started ahead outlived the program");
        if (const int left = TransactionsOf(attachment, *watcher); left != 0)
            throw DbError(QString("%1 transactions started ahead outlived the program").arg(left));
        ctx.Report(2);
    };
}

TEST_F(SharedReadsOwnerTest, TheProgramsEndEndsTheTransactionsStartedAheadAndJoinsTheirThreads)
{
    testsupport::ChildWrite child("EndWithTransactionsStartedAhead", path_);
    child.Start();
    ASSERT_TRUE(child.WaitForEnd()) << qPrintable(child.Errors());
    EXPECT_EQ(child.Progress(), 2);
}

// A refresh holds the turn's read across its reads; an error box shown on the way lets go of it, so
// that another program's DDL on a table the refresh has read goes through while the box is still
// open (with the embedded engine a table read stays locked against a DROP until the read
// transaction ends; the refresh's query of "*" is prepared afresh each time, so no kept statement
// holds it either).
TEST_F(SharedReadsOwnerTest, AMessageBoxDuringARefreshLetsAnotherProgramsDdlThroughWhileItIsOpen)
{
    conn_->Execute("CREATE TABLE SPARE (ID INTEGER)");
    testsupport::ChildWrite drop("ChangeMetadata", path_, {"DROP TABLE SPARE"});
    bool droppedWhileOpen = false;
    const MessageHandler previous = SetMessageHandler([&](MsgKind, const QString &, int) {
        drop.Start();
        droppedWhileOpen = drop.WaitForEnd(60000);
        return int(MbOK);
    });
    {
        const SharedReadsHold refresh(*conn_);
        EXPECT_EQ(conn_->QueryRows("SELECT * FROM SPARE").size(), 0);
        ShowError("ERROR! LOAN table could not be updated.");
        // The refresh reads on after the box, in a transaction of the next turn.
        EXPECT_EQ(conn_->QueryValue("SELECT BARCODE FROM ITEMS WHERE ID=?", {1}).toString(), "A1");
    }
    SetMessageHandler(previous);
    EXPECT_TRUE(droppedWhileOpen) << qPrintable(drop.Errors());
    EXPECT_EQ(conn_->TableNames(), QStringList({"ITEMS"}));
}

} // namespace
