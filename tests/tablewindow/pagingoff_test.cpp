// The table window with paging off over a few thousand rows of new items, offscreen against a
// database of the program's schema: the rows are read on a worker, the first screen shows before
// the last row has arrived and the window answers meanwhile; sorting restarts the load, closing
// gives it up, and what needs every row waits for it. A function of the database slows each row
// down, so that a load lasts long enough to act during it; once a test has acted, it lets the
// rest of the rows come at the engine's speed (Hurry).
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/db/clientdataset.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/rowloader.h"
#include "tablewindow_fixture.h"
#include "support/screenshot.h"

namespace {

using testsupport::AddTestSearch;
using testsupport::TestSearch;

constexpr int kRows = 3000;

class PagingOffTest : public testsupport::TableWindowTest {
protected:
    void SetUp() override
    {
        TableWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        AddStagingRows(kRows);
        // About a millisecond of the engine's work for each row it passes, until the test hurries
        // it: a sequence, which every attachment sees at once whatever its transaction.
        Sql("CREATE SEQUENCE SLOW_ROWS_HURRIED");
        Sql("CREATE FUNCTION SLOW_ROW (I INTEGER) RETURNS INTEGER AS DECLARE J INTEGER = 0; "
            "BEGIN IF (GEN_ID(SLOW_ROWS_HURRIED, 0) = 0) THEN WHILE (J < 3000) DO J = J + 1; RETURN I; END");
        DM->PageSize = 0;
    }

    // The window with its rows slowed down (its search adds the slow condition), in batches of
    // 200 rows after the first screen's 100; Timer1's load started, nothing of it arrived yet.
    TLibNewForm &StartLoading()
    {
        TLibNewForm &w = Make();
        search = &AddTestSearch(w);
        search->Memo = " SLOW_ROW(ID) = ID";
        w.RowLoader().BatchRows = 200;
        w.show();
        w.Timer1Timer();
        return w;
    }
    // Runs the event loop until rows are on screen (or the load has ended).
    void UntilRowsShow(TTableWindow &w)
    {
        QElapsedTimer t;
        t.start();
        while (DM->ClientDataSet1.RecordCount() == 0 && w.RowsArriving() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    // The rows not yet read come without the slowing (or again with it).
    void Hurry(bool hurried = true)
    {
        Rows(QString("SELECT GEN_ID(SLOW_ROWS_HURRIED, %1 - GEN_ID(SLOW_ROWS_HURRIED, 0)) FROM RDB$DATABASE")
                 .arg(hurried ? 1 : 0));
    }
    // The number of attachments to the test's database (the window's workers' among them).
    int Attachments() { return Rows("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0").value(0).value(0).toInt(); }

    TestSearch *search = nullptr;
};

TEST_F(PagingOffTest, TheFirstScreenShowsBeforeTheLastRowAndTheWindowAnswersMeanwhile)
{
    TLibNewForm &w = StartLoading();
    EXPECT_TRUE(w.RowsArriving());
    EXPECT_EQ(w.LoadingLabel->text(), "Reading rows...");
    UntilRowsShow(w);

    // The first screen: the first rows in the query's order, the title column marked, the panes
    // of the first row shown, while the rest is still being read.
    ASSERT_TRUE(w.RowsArriving());
    EXPECT_GE(DM->ClientDataSet1.RecordCount(), 100);
    EXPECT_LT(DM->ClientDataSet1.RecordCount(), kRows);
    EXPECT_EQ(GridTitles().first(), "ITEM 0001");
    EXPECT_EQ(w.Grid->BoldFields(), QStringList{"ITEM_NAME"});
    EXPECT_TRUE(w.LoadingLabel->isVisibleTo(&w));
    EXPECT_TRUE(w.LoadingLabel->text().startsWith("Rows are still arriving: "));
    EXPECT_EQ(search->Pages, 0); // the page is complete only with its last row
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); // the status bar makes room first
    testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "tablewindow-pagingoff-arriving.png");

    // The window answers: timers run while rows still arrive, the user moves down two rows and
    // the counter follows. (Only the ticks before the last row count: on a busy machine a stalled
    // event loop delivers a late timer once, however many times it came due.)
    int ticksWhileArriving = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (w.RowsArriving() && ++ticksWhileArriving == 1)
            Hurry();
    });
    tick.start(5);
    w.BitBtn25Click();
    w.BitBtn25Click();
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), 3);
    EXPECT_TRUE(w.RecNoLabel->text().startsWith("3/"));
    WaitForRows(w);
    EXPECT_GT(ticksWhileArriving, 0);

    EXPECT_FALSE(w.RowsArriving());
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), kRows);
    EXPECT_EQ(w.RecNoLabel->text(), QString("3/%1").arg(kRows)); // the user's row stays current
    EXPECT_EQ(GridTitles().last(), "ITEM 3000");
    EXPECT_EQ(w.Pager.TotRecCount, kRows);
    EXPECT_FALSE(w.LoadingLabel->isVisibleTo(&w));
    EXPECT_EQ(search->Pages, 1);
    EXPECT_EQ(w.DBGrid1->model()->rowCount(), kRows);
    w.DBGrid1->scrollToBottom();
    testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "tablewindow-pagingoff.png");
}

TEST_F(PagingOffTest, TheFirstScreenDoesNotWaitForThePanesWhichFollowWhileTheRowsArrive)
{
    TLibNewForm &w = StartLoading();
    // What the panes had done when the first rows came into the grid (a busy machine may let the
    // grid timer run before the test looks).
    int movesAtFirstRows = -1;
    bool waitingAtFirstRows = false;
    QObject::connect(&DM->ClientDataSet1, &ClientDataSet::afterScroll, &w, [&] {
        if (movesAtFirstRows < 0 && DM->ClientDataSet1.RecordCount() > 0) {
            movesAtFirstRows = search->RowMoves;
            waitingAtFirstRows = w.GridTimer->isActive();
        }
    });
    UntilRowsShow(w);
    ASSERT_TRUE(w.RowsArriving());
    // The first rows are in the grid before the panes of the first row have run their queries...
    EXPECT_EQ(movesAtFirstRows, 0);
    EXPECT_TRUE(waitingAtFirstRows);
    // ...which come as after any move, while the rest still arrives; later batches move no row.
    QTRY_COMPARE(search->RowMoves, 1);
    EXPECT_TRUE(w.RowsArriving());
    Hurry();
    WaitForRows(w);
    EXPECT_EQ(search->RowMoves, 1);
    EXPECT_EQ(w.RecNoLabel->text(), QString("1/%1").arg(kRows));
}

TEST_F(PagingOffTest, ATitleClickDuringTheLoadStartsItAgainInTheNewOrder)
{
    TLibNewForm &w = StartLoading();
    UntilRowsShow(w);
    ASSERT_TRUE(w.RowsArriving());
    const int title = w.Grid->ColumnOfField("ITEM_NAME");
    w.DBGrid1TitleClick(title); // the title column again: descending
    EXPECT_TRUE(w.RowsArriving());
    EXPECT_TRUE(w.FOldQuery.endsWith("ORDER BY ITEM_NAME DESC, ID"));
    Hurry();
    WaitForRows(w);

    QStringList expected;
    for (int i = kRows; i >= 1; --i)
        expected << QString("ITEM %1").arg(i, 4, 10, QChar('0'));
    EXPECT_EQ(GridTitles(), expected); // every row once, none of the first load left
    EXPECT_EQ(w.RecNoLabel->text(), QString("1/%1").arg(kRows));
}

TEST_F(PagingOffTest, ClosingDuringTheLoadGivesItUpAndLeavesNoWorkerBehind)
{
    DM->SQLConnection1.Open(); // the data module's, which the window attaches and keeps
    const int before = Attachments();
    TLibNewForm &w = StartLoading();
    UntilRowsShow(w);
    ASSERT_TRUE(w.RowsArriving());
    EXPECT_GT(Attachments(), before); // the worker's own connection
    w.reject();
    EXPECT_FALSE(w.RowsArriving());
    EXPECT_FALSE(DM->ClientDataSet1.Active());
    // Nothing of the load arrives afterwards.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(DM->ClientDataSet1.Active());
    form.reset();
    EXPECT_EQ(Attachments(), before);
}

TEST_F(PagingOffTest, ARowLocatedBeforeItArrivesIsMadeCurrentWhenItComes)
{
    TLibNewForm &w = StartLoading();
    UntilRowsShow(w);
    const QString key = Rows("SELECT ID FROM INVENTORY_NEW WHERE ITEM_NAME = 'ITEM 2500'").value(0).value(0).toString();
    EXPECT_FALSE(w.LocateKey(key));
    Hurry();
    WaitForRows(w);
    EXPECT_EQ(w.CurrentValue("ITEM_NAME"), "ITEM 2500");
    EXPECT_EQ(w.RecNoLabel->text(), QString("2500/%1").arg(kRows));
}

TEST_F(PagingOffTest, AnActionOnEveryRowWaitsForTheLastOne)
{
    TLibNewForm &w = StartLoading();
    UntilRowsShow(w);
    ASSERT_TRUE(w.RowsArriving());
    // The rows that follow reach this window only through its event loop, which the wait runs.
    Hurry();
    EXPECT_TRUE(w.WaitForAllRows());
    EXPECT_FALSE(w.RowsArriving());
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), kRows);
    EXPECT_TRUE(w.isEnabled());

    // A close while waiting ends the wait, and the action is not done.
    Hurry(false);
    w.RefreshWithNewQuery();
    UntilRowsShow(w);
    QTimer::singleShot(0, &w, [&w] { w.reject(); });
    EXPECT_FALSE(w.WaitForAllRows());
}

TEST_F(PagingOffTest, ARefusedSearchIsReadAgainWithoutTheSearchTexts)
{
    TLibNewForm &w = Make();
    TestSearch &s = AddTestSearch(w);
    s.Memo = " NO_SUCH_COLUMN = 1";
    Load();
    EXPECT_EQ(s.Failures, 1);
    EXPECT_TRUE(s.Memo.isEmpty());
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), kRows);
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY ITEM_NAME, ID");
    EXPECT_TRUE(messages.texts.isEmpty());
}

} // namespace
