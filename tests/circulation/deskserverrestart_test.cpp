// The desk on a Firebird server that is stopped and started again while the program runs (a
// server of the test's own; the shared one is never stopped): scans, check-outs and check-ins
// after the restart attach again by themselves, before and after the desk is closed and opened,
// and the only thing the user hears of it is that the server could not be reached, with Retry.
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

#include "circulation/model/loanwriter.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/db/sharedreads.h"
#include "desk_fixture.h"
#include "support/firebird_server.h"
#include "support/schema_db.h"
#include "support/screenshot.h"
#include "support/tcp_relay.h"

namespace {

class DeskServerRestartTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        if (HasFatalFailure())
            return;
        server_ = std::make_unique<testsupport::PrivateFirebirdServer>();
        ASSERT_TRUE(server_->Valid()) << server_->Error().toStdString();
        // The sample library from now on goes through the server, for the desk and the test.
        own_->Close();
        dm_->CloseAllConnections();
        const QString location = server_->Location(db_);
        testsupport::AttachDataModule(*dm_, location, location);
        for (DbConnection *c : {&dm_->SQLConnection1, &dm_->SQLQueryConnection1, &dm_->TmpSQLConnection,
                                &dm_->BlankSQLConnection, own_.get()})
            testsupport::PointAt(*c, location);
        DbLocation = server_->Location(Path());
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (501, 20, 'I00501', '')");
        DM->DefaultDueDatePeriod = 14;
    }
    void TearDown() override
    {
        DeskTest::TearDown();
        server_.reset();
    }
    int OpenLoans(const QString &copy)
    {
        return Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = ? AND RETURNDATE IS NULL", {copy}).toInt();
    }
    // Scans the borrower (check-out) and the copy, and presses the desk's button.
    void Transaction(int op, const QString &copy)
    {
        Open(op);
        if (op == 0)
            Scan("B00004");
        Scan(copy);
        ASSERT_TRUE(desk->BitBtn1->isEnabled()) << copy.toStdString() << ": " << messages.texts.join("|").toStdString();
        desk->BitBtn1->click();
    }
    void Restart()
    {
        ASSERT_TRUE(server_->Kill()) << server_->Error().toStdString();
        ASSERT_TRUE(server_->Start()) << server_->Error().toStdString();
    }

    std::unique_ptr<testsupport::PrivateFirebirdServer> server_;
};

TEST_F(DeskServerRestartTest, LendsAndReturnsAcrossAServerRestartWithoutAProgramRestart)
{
    Transaction(0, "I00500");
    ASSERT_EQ(OpenLoans("500"), 1);

    // The desk stays open across the restart: a scan meets the lost attachment first.
    Restart();
    messages.texts.clear();
    for (int i = 0; i < 4; ++i)
        messages.QueueAnswer(MbRetry);
    Scan("B00004");
    Scan("I00501");
    ASSERT_TRUE(desk->BitBtn1->isEnabled()) << messages.texts.join("|").toStdString();
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("501"), 1) << messages.texts.join("|").toStdString();
    desk.reset();
    Transaction(1, "I00500");
    EXPECT_EQ(OpenLoans("500"), 0) << messages.texts.join("|").toStdString();

    // Closed during the restart and opened again.
    Restart();
    Transaction(1, "I00501");
    EXPECT_EQ(OpenLoans("501"), 0) << messages.texts.join("|").toStdString();
    Transaction(0, "I00500");
    EXPECT_EQ(OpenLoans("500"), 1) << messages.texts.join("|").toStdString();

    // Nothing but the lost server was said, and never the engine's own words.
    for (const QString &text : messages.texts)
        EXPECT_EQ(text, "The database server 127.0.0.1 cannot be reached.");
}

// The operator has a borrower and a copy on the desk when the server restarts, then presses the
// button. When nothing in the program has met the lost server since, the write's first call
// meets it: the desk says the server cannot be reached, and Retry (the answer given) writes the
// loan once on a new attachment. When something else in the program met it first (a worker, a
// transaction started ahead), every connection checks its attachment before its next call and
// attaches again by itself: the write is written once and nothing is said. For a check-out and
// for a check-in.
TEST_F(DeskServerRestartTest, TheFirstWriteAfterARestartOffersRetryOrWritesOnceOnANewAttachment)
{
    struct Case {
        int op;
        bool metBefore; // another connection of the program met the lost server before the click
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << (c.metBefore ? ", met before" : ""));
        Open(c.op);
        if (c.op == 0)
            Scan("B00004");
        Scan("I00500");
        ASSERT_TRUE(desk->BitBtn1->isEnabled()) << messages.texts.join("|").toStdString();
        const int loans = Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = 500").toInt();
        // The desk has written before: its write connection holds an attachment from before the
        // restart, checked since the last fault the program met.
        dm_->SQLQueryConnection1.Open();
        DbConnection other("db.fdb");
        testsupport::PointAt(other, server_->Location(db_));
        other.Open();
        // The click comes in a later turn than the scans: their shared read transaction has ended
        // and the next one was started ahead. The server restarts once no start or end of such a
        // transaction is on its way to it, so nothing meets the lost server before the click unless
        // the case has a worker meet it.
        EndSharedReadsTurn();
        {
            std::vector<std::unique_ptr<SpareCallsKeptOff>> idle;
            for (DbConnection *conn : {&dm_->SQLConnection1, &dm_->SQLQueryConnection1, &dm_->TmpSQLConnection,
                                       &dm_->BlankSQLConnection, own_.get(), &other})
                idle.push_back(std::make_unique<SpareCallsKeptOff>(*conn));
            Restart();
        }
        if (c.metBefore)
            // A worker of the program, on its own connection.
            std::thread([&other] { EXPECT_THROW(other.QueryValue("SELECT 1 FROM RDB$DATABASE"), DbError); }).join();
        messages.texts.clear();
        if (!c.metBefore)
            messages.QueueAnswer(MbRetry);
        desk->BitBtn1->click();
        const QStringList said =
            c.metBefore ? QStringList() : QStringList({"The database server 127.0.0.1 cannot be reached."});
        EXPECT_EQ(messages.texts, said) << messages.texts.join("|").toStdString();
        EXPECT_EQ(OpenLoans("500"), c.op == 0 ? 1 : 0);
        EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = 500").toInt(), loans + (c.op == 0 ? 1 : 0));
        EXPECT_EQ(desk->ItemStatusL->text(), c.op == 0 ? "Checked Out" : "Checked In");
        desk.reset();
    }
}

// The server did the write's commit and its answer was lost with the connection (the relay cuts
// it there, as a server that died right after the commit): the desk reads back what the server
// kept before it says anything. With the server back at once nothing is said; with the server
// still away it says that the server cannot be reached, and Retry (the server back by then) reads
// back and writes nothing twice. Never a failure box for a loan that was written.
TEST_F(DeskServerRestartTest, ACheckOutWhoseCommitAnswerIsLostIsReadBackNotToldAsFailed)
{
    testsupport::TcpRelay relay(server_->Port());
    ASSERT_TRUE(relay.Open());
    dm_->SQLQueryConnection1.Close();
    testsupport::PointAt(dm_->SQLQueryConnection1, relay.Location(db_));
    for (const bool away : {false, true}) {
        SCOPED_TRACE(away ? "away until Retry" : "back at once");
        const QString copy = away ? "501" : "500";
        Open(0);
        Scan("B00004");
        Scan("I00" + copy);
        ASSERT_TRUE(desk->BitBtn1->isEnabled()) << messages.texts.join("|").toStdString();
        // The write's last step before its commit.
        desk->Session.PendingReservationWrite = [&relay, away](DbConnection &) { relay.CutAtNextAnswer(away); };
        messages.texts.clear();
        messages.onMessage = [&relay](const QString &) { relay.Open(); };
        if (away)
            messages.QueueAnswer(MbRetry);
        desk->BitBtn1->click();
        messages.onMessage = {};
        // Said with what is not known yet, which Retry then read back.
        const QStringList said =
            away ? QStringList({"The database server 127.0.0.1 cannot be reached.\rWhether the check-out of \"" +
                                desk->Session.I_Title +
                                "\" was written is not known yet: the desk checks it as soon as the database "
                                "answers again."})
                 : QStringList();
        EXPECT_EQ(messages.texts, said) << messages.texts.join("|").toStdString();
        EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = ?", {copy}).toInt(), 1);
        EXPECT_EQ(OpenLoans(copy), 1);
        EXPECT_EQ(desk->ItemStatusL->text(), "Checked Out");
        desk.reset();
    }
}

// A check-out or a return whose commit went out as the server went away, the server still away
// when the desk tried to read back whether it was kept: the desk says the server cannot be
// reached and that it checks the write once the database answers, and the operator gives up
// (Cancel). With the server back, the desk's next action reads the write back before anything
// else. Done: the item shows it done (the button pressed again writes nothing twice, a scan of
// the same label asks no question), or, when another code comes, it is said in words before
// that code is taken. Not done (the commit never reached the server): the button pressed again
// writes it once; a scan is told that it was not written. Never a failure box for a write that
// was done, never a second write.
TEST_F(DeskServerRestartTest, AWriteGivenUpWhileTheServerIsAwayIsReadBackByTheNextAction)
{
    testsupport::TcpRelay relay(server_->Port());
    ASSERT_TRUE(relay.Open());
    dm_->SQLQueryConnection1.Close();
    testsupport::PointAt(dm_->SQLQueryConnection1, relay.Location(db_));
    enum Next { PressAgain, ScanSame, ScanOther };
    struct Case {
        const char *name;
        int op;
        bool committed; // the server did the commit (else the way to it was cut before it)
        Next next;
    };
    const Case cases[] = {
        {"check-out, pressed again", 0, true, PressAgain},
        {"check-out, scanned again", 0, true, ScanSame},
        {"check-out, another copy scanned", 0, true, ScanOther},
        {"check-in, scanned again", 1, true, ScanSame},
        {"check-in, pressed again", 1, true, PressAgain},
        {"check-out not committed, pressed again", 0, false, PressAgain},
        {"check-out not committed, scanned again", 0, false, ScanSame},
        {"check-in not committed, scanned again", 1, false, ScanSame},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.op == 1) {
            Transaction(0, "I00500");
            desk.reset();
        }
        ASSERT_EQ(OpenLoans("500"), c.op == 1 ? 1 : 0);
        const int loans = Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = 500").toInt();
        Open(c.op);
        if (c.op == 0)
            Scan("B00004");
        Scan("I00500");
        ASSERT_TRUE(desk->BitBtn1->isEnabled()) << messages.texts.join("|").toStdString();
        const QString title = desk->Session.I_Title;
        const QString what = c.op == 0 ? "check-out" : "return";

        // The server goes away with the commit: after doing it, or before it arrived.
        const BeforeLoanCommitHook previous = SetBeforeLoanCommitHook([&relay, &c](DbConnection &) {
            if (c.committed)
                relay.CutAtNextAnswer(true);
            else
                relay.Close();
        });
        messages.texts.clear();
        desk->BitBtn1->click(); // the box's answer: Cancel
        SetBeforeLoanCommitHook(previous);
        EXPECT_EQ(
            messages.texts,
            QStringList({"The database server 127.0.0.1 cannot be reached.\rWhether the " + what + " of \"" + title +
                         "\" was written is not known yet: the desk checks it as soon as the database answers "
                         "again."}));
        EXPECT_EQ(desk->Session.I_WasReturnedOrLoaned, false);

        // The server answers again; the desk's next action.
        ASSERT_TRUE(relay.Open());
        messages.texts.clear();
        checkOutWarnings.clear();
        checkInWarnings = 0;
        switch (c.next) {
        case PressAgain:
            ASSERT_TRUE(desk->BitBtn1->isEnabled());
            desk->BitBtn1->click();
            break;
        case ScanSame:
            Scan("I00500");
            break;
        case ScanOther:
            Scan("I00501");
            break;
        }
        QStringList said;
        if (c.next == ScanOther)
            said << "The " + what + " of \"" + title + "\" was written.";
        if (!c.committed && c.next != PressAgain)
            said << "ERROR! The " + what + " of \"" + title +
                        "\" was not written: the database went away before it was done.\rScan the item again to " +
                        (c.op == 0 ? "check it out." : "check it in.");
        EXPECT_EQ(messages.texts, said) << messages.texts.join("|").toStdString();
        EXPECT_TRUE(checkOutWarnings.isEmpty()) << checkOutWarnings.join("|").toStdString();
        EXPECT_EQ(checkInWarnings, 0);
        // Written once, or not at all when it was not committed and not pressed again.
        const bool done = c.committed || c.next == PressAgain;
        EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = 500").toInt(), loans + (c.op == 0 && done ? 1 : 0));
        EXPECT_EQ(OpenLoans("500"), (c.op == 0) == done ? 1 : 0);
        if (c.next == ScanOther) {
            EXPECT_EQ(desk->Session.I_Barcode, "I00501");
        } else {
            EXPECT_EQ(desk->Session.I_Barcode, "I00500");
            const QString status = done ? (c.op == 0 ? "Checked Out" : "Checked In")
                                        : (c.op == 0 ? "Available" : "Checked Out");
            EXPECT_EQ(desk->ItemStatusL->text(), status);
            // Done, it is not offered again.
            EXPECT_EQ(desk->BitBtn1->isEnabled(), !done);
        }
        EXPECT_FALSE(desk->Session.Unconfirmed.Pending());
        if (c.op == 0 && c.committed && c.next == ScanSame) {
            Settle();
            EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-write-read-back.png"));
        }
        desk.reset();
        // Copy 500 back on the shelf for the next case.
        if (OpenLoans("500") > 0) {
            Transaction(1, "I00500");
            desk.reset();
        }
        ASSERT_EQ(OpenLoans("500"), 0) << messages.texts.join("|").toStdString();
    }
}

// The server goes away right after it answered the write's commit, before the desk read its lists
// again (the reads go through a relay of their own, closed at the commit): the desk says the
// server cannot be reached, and the operator gives up. The item shows what was written, "Checked
// Out" or "Checked In", and is not offered again: the words of the lost server are not taken for
// a write that failed.
TEST_F(DeskServerRestartTest, AWriteDoneBeforeTheServerWentAwayIsShownDone)
{
    testsupport::TcpRelay writes(server_->Port()), reads(server_->Port());
    ASSERT_TRUE(writes.Open());
    ASSERT_TRUE(reads.Open());
    dm_->CloseAllConnections();
    testsupport::PointAt(dm_->SQLQueryConnection1, writes.Location(db_));
    for (DbConnection *c : {&dm_->SQLConnection1, &dm_->TmpSQLConnection})
        testsupport::PointAt(*c, reads.Location(db_));
    for (const int op : {0, 1}) {
        SCOPED_TRACE(op == 0 ? "check-out" : "check-in");
        ASSERT_TRUE(reads.Open());
        Open(op);
        if (op == 0)
            Scan("B00004");
        Scan("I00500");
        ASSERT_TRUE(desk->BitBtn1->isEnabled()) << messages.texts.join("|").toStdString();
        const BeforeLoanCommitHook previous = SetBeforeLoanCommitHook([&reads](DbConnection &) { reads.Close(); });
        messages.texts.clear();
        desk->BitBtn1->click(); // the box's answer: Cancel
        SetBeforeLoanCommitHook(previous);
        EXPECT_EQ(messages.texts, QStringList{"The database server 127.0.0.1 cannot be reached."});
        EXPECT_EQ(OpenLoans("500"), op == 0 ? 1 : 0);
        EXPECT_EQ(desk->ItemStatusL->text(), op == 0 ? "Checked Out" : "Checked In");
        EXPECT_FALSE(desk->BitBtn1->isEnabled());
        if (op == 1) {
            Settle();
            EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-return-done-server-lost.png"));
        }
        desk.reset();
    }
}

} // namespace
