// "Synchronize Loans" over a real embedded database: the flags rebuilt from the open loans in one
// transaction (also when a statement fails or the process is killed half-way), the guard of the
// statistics grid, and the figures of the status window.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "admin/adminform.h"
#include "admin/synchronizeloans.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "database_actions_fixture.h"
#include "support/child_write.h"
#include "support/schema_db.h"
#include "support/screenshot.h"

using testsupport::ChildWrite;
using testsupport::DialogAnswers;

namespace {

// Synchronizes the test's database and stops for good once half the rows are set.
VESTAREL_CHILD_WRITE(SynchronizeHalfWay)
{
    // The child is a process of its own, so it needs its own data module, and the global DM has to
    // point to it before the run.
    TDM dm;
    DM = &dm;
    testsupport::AttachDataModule(dm, ctx.database, ctx.database);
    SynchronizeLoanFlags(dm, [&ctx](qint64 processed, qint64 total) {
        // Without the check on total, a run with no open loans would match at once, as 0 == 0 / 2.
        // With four loans the report comes at 2, the number the parent waits for.
        if (total > 0 && processed == total / 2) {
            ctx.Report(processed);
            // Holding inside the progress callback keeps the run from ever reaching its end, so
            // the kill finds its transaction open.
            ctx.Hold();
        }
    });
}

TEST(SynchronizeProgress, PercentRoundsHalvesToEvenAndTimesAreHms)
{
    // 1 of 8 is 12.5 and goes down to the even 12; 3 of 8 is 37.5 and goes up to the even 38.
    // Nothing to do (0 of 0) counts as finished.
    EXPECT_EQ(SyncPercentText(1, 8), "12%");
    EXPECT_EQ(SyncPercentText(3, 8), "38%");
    EXPECT_EQ(SyncPercentText(0, 0), "100%");
    EXPECT_EQ(SyncPercentText(2, 3), "67%");
    // 3,723,000 ms are 3,723 seconds: one hour, two minutes and three seconds.
    EXPECT_EQ(HmsText(3723000), "01:02:03");
    EXPECT_EQ(HmsText(0), "00:00:00");
    // One row of four took 10 seconds, so the three left are put at 30. With no row done there is
    // no pace to reckon from, and the result is 0.
    EXPECT_EQ(SyncRemainingMs(1, 4, 10000), 30000);
    EXPECT_EQ(SyncRemainingMs(0, 4, 10000), 0);
}

// The fixture writes copies and loans straight into db.fdb, runs the action through the admin
// window and reads the flags back as text. The clock stands still, so elapsed times are known.
class SynchronizeTest : public testsupport::DatabaseActionsFixture {
protected:
    void SetUp() override
    {
        DatabaseActionsFixture::SetUp();
        Clock::SetFixedNow(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        // One row is enough to get past the guard, which refuses to run over an empty statistics
        // grid.
        grid_.setRowCount(1);
        grid_.setColumnCount(1);
    }
    void TearDown() override
    {
        // An empty source ends the fixed time, which would otherwise reach later tests of the
        // process.
        Clock::SetNowSource({});
        DatabaseActionsFixture::TearDown();
    }
    // Copies 1..n, those in flagged 'Y', the others NULL or 'N' as given.
    void Copies(const QList<QVariant> &flags)
    {
        // IDs start at 1, so flags[0] belongs to copy 1.
        for (int i = 0; i < flags.size(); ++i)
            Sql("db.fdb", "INSERT INTO ITEMS (ID, LOANED) VALUES (?, ?)", {i + 1, flags[i]});
    }
    void OpenLoan(int id, int item) { Sql("db.fdb", "INSERT INTO LOAN (ID, ITEM_ID) VALUES (?, ?)", {id, item}); }
    QStringList Flags()
    {
        QStringList s;
        // NULL is spelled "null" to keep it apart from 'N', since the run has to leave a NULL
        // without a loan alone.
        for (const auto &r : Rows("db.fdb", "SELECT ID, LOANED FROM ITEMS ORDER BY ID"))
            s << r.value(0).toString() + "=" + (r.value(1).isNull() ? QString("null") : r.value(1).toString());
        return s;
    }
    TAdminForm &WithStatistics()
    {
        TAdminForm &f = Form();
        f.StatGrid->setModel(&grid_);
        return f;
    }
    // Null when the window has no status window, which is how the tests see that none was opened
    // or that it is gone.
    TSynStatForm *Status(TAdminForm &f) { return f.findChild<TSynStatForm *>(); }

    QStandardItemModel grid_;
};

TEST_F(SynchronizeTest, FlagsFollowTheOpenLoansAndARunIsLogged)
{
    // Copy 1 loses its 'Y' for want of a loan, copy 2 keeps it, copy 3 gets one in place of NULL
    // and copy 4 stays 'N'.
    Copies({"Y", "Y", QVariant(), "N"});
    OpenLoan(1, 2);
    OpenLoan(2, 3);
    OpenLoan(3, 3); // two open loans of one copy count twice
    // A return date closes the loan, so copy 4 must neither be flagged nor counted.
    Sql("db.fdb", "INSERT INTO LOAN (ID, ITEM_ID, RETURNDATE) VALUES (4, 4, '2026-01-01')");
    TAdminForm &f = WithStatistics();
    DialogAnswers dialogs;
    messages.QueueAnswer(MbYes);
    // During the run the main window is disabled, its status window is not (it paints enabled).
    bool looked = false, statusEnabled = false;
    QImage during;
    // The run keeps RunButton from returning, so this timer can look at the windows only while the
    // run lets events through. It skips every tick until the status window is visible and the main
    // window disabled, then looks once.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        TSynStatForm *status = Status(f);
        if (looked || !status || !status->isVisible() || f.isEnabled())
            return;
        looked = true;
        statusEnabled = status->isEnabled() && status->TotalLabel->isEnabled();
        during = status->grab().toImage();
    });
    watcher.start(0);
    f.RunButton(f.SynchronizeLoansBtn);
    watcher.stop();
    ASSERT_TRUE(looked);
    EXPECT_TRUE(statusEnabled);
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to Synchronize LOANED field?\rIt can take several minutes."});
    EXPECT_EQ(Flags(), (QStringList{"1=N", "2=Y", "3=Y", "4=N"}));
    TSynStatForm *status = Status(f);
    ASSERT_TRUE(status);
    // The total counts open loans and not copies: loans 1, 2 and 3 make 3, though only two copies
    // end as 'Y'.
    EXPECT_EQ(status->TotalLabel->text(), "3");
    EXPECT_EQ(status->ProcessedLabel->text(), "3");
    EXPECT_EQ(status->PercentLabel->text(), "100%");
    // The fixed clock does not move during the run, so no time passes.
    EXPECT_EQ(status->ElapsedLabel->text(), "00:00:00");
    EXPECT_TRUE(status->CloseBtn->isEnabled());
    EXPECT_TRUE(f.isEnabled());
    EXPECT_EQ(LogOperations().value(0), "Synchronize LOAN Field|");
    EXPECT_EQ(Rows("db.fdb", "SELECT TABLE_NAME FROM LOG").value(0).value(0).toString(), "INVENTORY");

    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(status->grab(), dir + "synchronize_loans_status.png"));
    EXPECT_TRUE(during.save(dir + "synchronize_loans_status_running.png"));
    status->CloseBtn->click();
    // Deferred deletes wait for an event loop, which the test does not run, so they are delivered
    // by hand before looking for the window again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(Status(f));
}

TEST_F(SynchronizeTest, NoOpenLoansTurnsEveryYesIntoNo)
{
    Copies({"Y", QVariant(), "Y"});
    TAdminForm &f = WithStatistics();
    DialogAnswers dialogs;
    messages.QueueAnswer(MbYes);
    f.RunButton(f.SynchronizeLoansBtn);
    // A copy never flagged keeps its empty flag.
    EXPECT_EQ(Flags(), (QStringList{"1=N", "2=null", "3=N"}));
    ASSERT_TRUE(Status(f));
    EXPECT_EQ(Status(f)->TotalLabel->text(), "0");
    EXPECT_EQ(Status(f)->PercentLabel->text(), "100%");
}

TEST_F(SynchronizeTest, AnEmptyStatisticsGridDoesAndAsksNothing)
{
    Copies({"Y"});
    TAdminForm &f = Form();
    DialogAnswers dialogs;
    // Both forms of an empty grid are tried: no model at all, then a model without rows.
    f.StatGrid->setModel(nullptr);
    f.RunButton(f.SynchronizeLoansBtn);
    grid_.setRowCount(0);
    f.StatGrid->setModel(&grid_);
    f.RunButton(f.SynchronizeLoansBtn);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(Flags(), QStringList{"1=Y"});
}

TEST_F(SynchronizeTest, NoAnswerChangesNothing)
{
    Copies({"Y"});
    TAdminForm &f = WithStatistics();
    DialogAnswers dialogs;
    messages.QueueAnswer(MbNo);
    f.RunButton(f.SynchronizeLoansBtn);
    EXPECT_EQ(Flags(), QStringList{"1=Y"});
    // The status window comes only after a yes.
    EXPECT_FALSE(Status(f));
}

TEST_F(SynchronizeTest, AStatementFailingMidRunLeavesEveryFlagAndEnablesTheWindows)
{
    Copies({"Y", "N", "N", "Y"});
    OpenLoan(1, 2);
    OpenLoan(2, 3);
    Sql("db.fdb", "CREATE EXCEPTION NO_LOAN 'refused'");
    // The trigger refuses the 'Y' of copy 3 alone. The other changes, 'N' for copies 1 and 4 and
    // 'Y' for copy 2, would go through, so any of them that outlived the failure would show in the
    // flags.
    Sql("db.fdb", "CREATE TRIGGER ITEMS_BU_TEST FOR ITEMS BEFORE UPDATE AS BEGIN "
                  "IF (NEW.ID = 3 AND NEW.LOANED = 'Y') THEN EXCEPTION NO_LOAN; END");
    TAdminForm &f = WithStatistics();
    DialogAnswers dialogs;
    messages.QueueAnswer(MbYes);
    // The action is called directly instead of through the button, so that the exception reaches
    // the test.
    EXPECT_THROW(SynchronizeLoans(f), DbError);
    EXPECT_TRUE(f.isEnabled());
    ASSERT_TRUE(Status(f));
    EXPECT_TRUE(Status(f)->CloseBtn->isEnabled());
    // Closing the connections drops whatever was left uncommitted on them, so the flags read next
    // are the stored ones.
    dm->CloseAllConnections();
    EXPECT_EQ(Flags(), (QStringList{"1=Y", "2=N", "3=N", "4=Y"}));
    EXPECT_TRUE(LogOperations().isEmpty());
}

TEST_F(SynchronizeTest, AKillHalfWayThroughTheRowsLeavesEveryFlag)
{
    // The loans below are for copies 2 to 5. A full run would change all six flags, so any part of
    // it that was stored shows up.
    Copies({"Y", "N", "N", "N", "N", "Y"});
    for (int i = 1; i <= 4; ++i)
        OpenLoan(i, i + 1);
    // The test lets go of the database file before the child process opens it.
    dm->CloseAllConnections();
    const QStringList before = Flags();
    ChildWrite child("SynchronizeHalfWay", dbs + "db.fdb");
    child.Start();
    // Half of the four open loans, the point at which the child reports and holds.
    ASSERT_TRUE(child.WaitForProgress(2)) << child.Errors().toStdString();
    child.Kill();
    EXPECT_EQ(Flags(), before);
}

} // namespace
