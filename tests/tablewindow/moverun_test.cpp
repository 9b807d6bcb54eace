// The move run shared by the staging windows and the transfer tool, with a mover of the tests'
// own (staging rows into INVENTORY by title), and its progress window: batches that stand or fall
// whole, a failing row undone alone, "Abort", and the figures and buttons of "Moving Items -
// Status".
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "tablewindow/moverun.h"
#include "support/library_fixture.h"

namespace {

using testsupport::SchemaDataModuleTest;

// TwoDigitText pads but does not cut, so 100 stays "100". TwoDigits takes milliseconds and drops
// the part below a second: 3723999 is 3600 + 120 + 3 seconds and 999 ms, hence "01:02:03". Hours
// go on past 99.
TEST(TwoDigitTextTest, PutsAZeroBeforeOneDigit)
{
    const std::pair<int, const char *> cases[] = {{0, "00"}, {7, "07"}, {12, "12"}, {99, "99"}, {100, "100"},
                                                  {65535, "65535"}};
    for (const auto &[n, text] : cases)
        EXPECT_EQ(TwoDigitText(n), text) << n;
    EXPECT_EQ(TwoDigits(0), "00:00:00");
    EXPECT_EQ(TwoDigits(3723999), "01:02:03");
    EXPECT_EQ(TwoDigits(100 * 3600 * 1000LL), "100:00:00");
}

// Moves a staging row into INVENTORY under its title and deletes it. A title with "REFUSE" is
// refused after the item was written, one with "KEEP" too but keeping the item, one with "BREAK"
// throws a database error after it, one with "CRASH" ends the run with an error that is not the
// row's.
class TitleMover : public TRowMover {
public:
    // Both statements are prepared on SQLQueryConnection1, the connection the tests also give to
    // TMoveRun, so that what they write falls inside the run's transactions and can be undone by
    // it. The dataset is held by reference and must outlive the mover.
    explicit TitleMover(ClientDataSet &grid)
        : grid_(grid), insert_(DM->SQLQueryConnection1.Prepare(
                           "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, ?) RETURNING IDNO")),
          remove_(DM->SQLQueryConnection1.Prepare("DELETE FROM INVENTORY_NEW WHERE ID=?"))
    {
    }
    // Works on whatever row the dataset stands on; bringing it there is the job of the run and its
    // row source.
    TMoveOutcome MoveRow() override
    {
        const QString title = grid_.FieldByName("ITEM_NAME").AsString();
        if (title.contains("CRASH"))
            throw std::runtime_error("the connection is gone");
        // Written before the title is checked for the refusals, so that a refused or failing row
        // leaves something for the run to undo.
        insert_->ExecuteReturning({title});
        if (title.contains("REFUSE"))
            return TMoveOutcome::NotMoved;
        if (title.contains("KEEP"))
            return TMoveOutcome::Refused;
        if (title.contains("BREAK"))
            DM->SQLQueryConnection1.Execute("INSERT INTO NO_SUCH_TABLE VALUES (1)");
        // Reached only by rows that really move, so the delete and the counter stay in step. The
        // other two counters remain 0.
        remove_->Execute({grid_.FieldByName("ID").AsInteger()});
        ++counters_[1];
        return TMoveOutcome::Moved;
    }
    QString RowText() const override { return grid_.FieldByName("ITEM_NAME").AsString(); }
    std::array<int, 3> Counters() const override { return counters_; }
    // Lets the run put back earlier figures when it undoes rows that were already counted.
    void SetCounters(const std::array<int, 3> &c) override { counters_ = c; }

private:
    ClientDataSet &grid_;
    std::unique_ptr<PreparedStatement> insert_, remove_;
    std::array<int, 3> counters_{};
};

// Stages rows and reads the outcome from two sides: Column() asks the database, GridTitles() the
// rows the dataset holds in memory. Both are needed, as a run has to keep the two in agreement.
class MoveRunTest : public SchemaDataModuleTest {
protected:
    // Staging rows with these titles, loaded into the grid's dataset in key order.
    void Stage(const QStringList &titles)
    {
        // The tests rely on the keys following the order of the list, since the grid is opened in
        // ID order.
        for (const QString &t : titles)
            DM->SQLQueryConnection1.Execute("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (0, ?)", {t});
        DM->ClientDataSet1.SetConnection(&DM->SQLConnection1);
        DM->ClientDataSet1.Open("SELECT * FROM INVENTORY_NEW ORDER BY ID");
    }
    QStringList Column(const QString &sql)
    {
        QStringList out;
        for (const QVariantList &r : DM->SQLQueryConnection1.QueryRows(sql))
            out << r.value(0).toString();
        return out;
    }
    QStringList GridTitles()
    {
        QStringList out;
        ClientDataSet &ds = DM->ClientDataSet1;
        for (int r = 0; r < ds.RecordCount(); ++r)
            out << ds.TextAt(r, ds.FieldIndex("ITEM_NAME"));
        return out;
    }
};

// With batches of three, the two bad rows have moving rows on both sides, so undoing a whole batch
// instead of one row would lose some of the five good ones.
TEST_F(MoveRunTest, ARefusedOrFailingRowIsUndoneAloneAndStaysWhileTheRowsAroundItMove)
{
    Stage({"A1", "A2 REFUSE", "A3", "A4 BREAK", "A5", "A6", "A7"});
    TitleMover mover(DM->ClientDataSet1);
    TMoveRun run(DM->SQLQueryConnection1);
    run.BatchRows = 3;
    TGridRowSource rows = TGridRowSource::AllRows(DM->ClientDataSet1);
    const TMoveRunResult r = run.Run(rows, mover);

    EXPECT_EQ(r.Total, 7);
    EXPECT_EQ(r.Processed, 7);
    EXPECT_EQ(r.NotMoved, 2);
    // Processed less NotMoved: 7 - 2.
    EXPECT_EQ(r.Moved(), 5);
    EXPECT_FALSE(r.Aborted);
    // The run goes on after a row's database error, but its text is kept in the result.
    EXPECT_TRUE(r.Error.contains("NO_SUCH_TABLE")) << r.Error.toStdString();
    EXPECT_EQ(mover.Counters()[1], 5);
    // A2 and A4 had been inserted here before they were refused or failed, so their absence shows
    // that those inserts were undone.
    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY ORDER BY ITEM_NAME"),
              QStringList({"A1", "A3", "A5", "A6", "A7"}));
    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY_NEW ORDER BY ID"), QStringList({"A2 REFUSE", "A4 BREAK"}));
    EXPECT_EQ(GridTitles(), QStringList({"A2 REFUSE", "A4 BREAK"}));
}

// Sets the two refusals side by side. Refused keeps what the row wrote, so "C2 KEEP" ends up in
// INVENTORY and stays in the grid as well; NotMoved undoes the write of "C3 REFUSE". Both add to
// NotMoved.
TEST_F(MoveRunTest, ARowRefusedWithAMarkKeepsItsWriteAndCountsAsNotMoved)
{
    Stage({"C1", "C2 KEEP", "C3 REFUSE"});
    TitleMover mover(DM->ClientDataSet1);
    TMoveRun run(DM->SQLQueryConnection1);
    TGridRowSource rows = TGridRowSource::AllRows(DM->ClientDataSet1);
    const TMoveRunResult r = run.Run(rows, mover);

    EXPECT_EQ(r.NotMoved, 2);
    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY ORDER BY ITEM_NAME"), QStringList({"C1", "C2 KEEP"}));
    EXPECT_EQ(GridTitles(), QStringList({"C2 KEEP", "C3 REFUSE"}));
}

// B1 to B3 fill the first batch and stay moved. B4 had moved in the second batch when B5 threw, so
// it is undone, is in the grid again, and the mover's counter goes from 4 back to 3.
TEST_F(MoveRunTest, ARunThatFailsUndoesOnlyItsOpenBatchAndTakesItBackFromTheCounters)
{
    Stage({"B1", "B2", "B3", "B4", "B5 CRASH", "B6"});
    TitleMover mover(DM->ClientDataSet1);
    TMoveRun run(DM->SQLQueryConnection1);
    run.BatchRows = 3;
    TGridRowSource rows = TGridRowSource::AllRows(DM->ClientDataSet1);
    EXPECT_THROW(run.Run(rows, mover), std::runtime_error);

    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY ORDER BY ITEM_NAME"), QStringList({"B1", "B2", "B3"}));
    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY_NEW ORDER BY ID"), QStringList({"B4", "B5 CRASH", "B6"}));
    EXPECT_EQ(GridTitles(), QStringList({"B4", "B5 CRASH", "B6"}));
    EXPECT_EQ(mover.Counters()[1], 3);
}

// The same layout as the test before, but KeepDoneOnError saves E4 although its batch was not
// full; only E5, the row in work, is undone.
TEST_F(MoveRunTest, ARunThatKeepsWhatWasDoneUndoesOnlyTheRowInWorkAndTellsHowFarItCame)
{
    Stage({"E1", "E2", "E3", "E4", "E5 CRASH", "E6"});
    TitleMover mover(DM->ClientDataSet1);
    TMoveRun run(DM->SQLQueryConnection1);
    run.BatchRows = 3;
    run.KeepDoneOnError = true;
    TGridRowSource rows = TGridRowSource::AllRows(DM->ClientDataSet1);
    EXPECT_THROW(run.Run(rows, mover), std::runtime_error);

    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY ORDER BY ITEM_NAME"), QStringList({"E1", "E2", "E3", "E4"}));
    EXPECT_EQ(GridTitles(), QStringList({"E5 CRASH", "E6"}));
    // Run() threw and returned nothing, so the figures up to the failure are read from Result().
    EXPECT_EQ(run.Result().Processed, 4);
    EXPECT_EQ(run.Result().Moved(), 4);
}

TEST_F(MoveRunTest, ARowLimitEndsTheRunOnceThatManyRowsWereProcessed)
{
    Stage({"F1", "F2", "F3", "F4"});
    TitleMover mover(DM->ClientDataSet1);
    TMoveRun run(DM->SQLQueryConnection1);
    run.RowLimit = 2;
    TGridRowSource rows = TGridRowSource::AllRows(DM->ClientDataSet1);
    EXPECT_EQ(run.Run(rows, mover).Processed, 2);
    EXPECT_EQ(GridTitles(), QStringList({"F3", "F4"}));
}

TEST_F(MoveRunTest, OneRowATransactionAndTheCurrentRowAlone)
{
    Stage({"C1", "C2", "C3"});
    // Records count from 1, so this is C2; a source that took the first row instead would move C1.
    DM->ClientDataSet1.SetRecNo(2);
    TitleMover mover(DM->ClientDataSet1);
    TMoveRun run(DM->SQLQueryConnection1);
    run.BatchRows = 1;
    TGridRowSource current = TGridRowSource::CurrentRow(DM->ClientDataSet1);
    const TMoveRunResult r = run.Run(current, mover);
    EXPECT_EQ(r.Total, 1);
    EXPECT_EQ(r.Moved(), 1);
    EXPECT_EQ(GridTitles(), QStringList({"C1", "C3"}));
    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY"), QStringList({"C2"}));
}

// Clicks "Abort" from the callback after the second row. The run has to notice it before the third
// row and keep the two already moved, which leaves 8 of 10 in the grid and 20% in the window.
TEST_F(MoveRunTest, AbortEndsTheRunAfterTheRowInWorkAndKeepsTheRowsDone)
{
    QStringList titles;
    for (int i = 1; i <= 10; ++i)
        titles << QString("D%1").arg(i, 2, 10, QChar('0'));
    Stage(titles);
    TitleMover mover(DM->ClientDataSet1);
    QWidget opener;
    // A child of opener, which deletes it if the test ends before the window is closed.
    auto *status = new TMoveStatusForm(&opener);
    status->show();
    TMoveRun run(DM->SQLQueryConnection1);
    run.Status = status;
    run.RowDone = [&](int processed) {
        if (processed == 2)
            status->BitBtn1->click();
    };
    TGridRowSource rows = TGridRowSource::AllRows(DM->ClientDataSet1);
    const TMoveRunResult r = run.Run(rows, mover);

    EXPECT_TRUE(r.Aborted);
    EXPECT_EQ(r.Processed, 2);
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 8);
    EXPECT_EQ(Column("SELECT COUNT(*) FROM INVENTORY"), QStringList({"2"}));
    EXPECT_EQ(status->L1->text(), "10");
    EXPECT_EQ(status->L2->text(), "2");
    EXPECT_EQ(status->L3->text(), "20%");
    EXPECT_EQ(status->L6->text(), "0");
    EXPECT_EQ(status->L9->text(), "0");
    // The mover's middle counter, which rose once for each of the two rows.
    EXPECT_EQ(status->L8->text(), "2");
    EXPECT_EQ(status->StatusBar1->currentMessage(), "Moving Item: D02");
    EXPECT_FALSE(status->BitBtn2->isEnabled()); // "Close" waits for the end of the move
    // The end of Run() does not enable "Close" by itself; whoever started the run has to call
    // this, even after an abort.
    status->MoveFinished();
    EXPECT_TRUE(status->BitBtn2->isEnabled());
    EXPECT_FALSE(status->BitBtn1->isEnabled());
    status->BitBtn2->click();
}

TEST(MoveStatusFormTest, StartsAtZeroAndClosesOnlyThroughCloseTellingItsOpener)
{
    QWidget opener;
    // The QPointer turns null when the form is deleted, which is how the last check sees that
    // closing also destroys it.
    QPointer<TMoveStatusForm> form = new TMoveStatusForm(&opener);
    int closedNotices = 0;
    form->FStatusWinClosed = [&](TMoveStatusForm *f) {
        EXPECT_EQ(f, form.data());
        ++closedNotices;
    };
    // Shown before the checks, because isVisible() on a child is false as long as its window is
    // hidden.
    form->show();
    EXPECT_EQ(form->windowTitle(), "Moving Items - Status");
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(form->L1->text(), "0");
    EXPECT_EQ(form->L2->text(), "0");
    EXPECT_EQ(form->L6->text(), "0");
    EXPECT_EQ(form->L3->text(), "0%");
    EXPECT_EQ(form->L4->text(), "00:00:00");
    EXPECT_EQ(form->L5->text(), "00:00:00");
    EXPECT_TRUE(form->L9->isVisible());
    EXPECT_FALSE(form->BitBtn2->isEnabled());

    TMoveProgress p;
    p.Total = 30;
    p.Processed = 10;
    p.NotMoved = 1;
    p.Counters = {4, 5, 6};
    // 65000 ms is 00:01:05. Ten of thirty rows took 65 s, so the twenty left need about 130 s,
    // shown as 00:02:10. The share of 33.3 is cut to 33%, and L2 shows 10 - 1 = 9 moved rows.
    p.ElapsedMs = 65000;
    form->UpdateMoveStatus(p, true);
    EXPECT_EQ(form->L2->text(), "9");
    EXPECT_EQ(form->L3->text(), "33%");
    EXPECT_EQ(form->L4->text(), "00:01:05");
    EXPECT_EQ(form->L5->text(), "00:02:10");
    EXPECT_EQ(form->L7->text(), "4");

    form->close(); // the move still runs: nothing happens
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(closedNotices, 0);
    form->MoveFinished();
    form->BitBtn2->click();
    EXPECT_EQ(closedNotices, 1);
    // A deferred deletion waits for an event loop, and none runs here, so the event is delivered
    // by hand; otherwise the form would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

TEST(MoveStatusFormTest, TheTransferToolsVariantHidesTheCountersAndAbortEnablesClose)
{
    TMoveStatusTexts texts;
    texts.Caption = "Transfer Items - Status";
    texts.Captions[1] = "Number of Items Already Moved :";
    texts.ShowCounters = false;
    // An empty note hides its label altogether.
    texts.Note.clear();
    texts.AbortEnablesClose = true;
    QWidget opener;
    auto *form = new TMoveStatusForm(&opener, texts);
    form->show();
    EXPECT_EQ(form->windowTitle(), "Transfer Items - Status");
    EXPECT_FALSE(form->L7->isVisible());
    EXPECT_FALSE(form->NoteLabel->isVisible());
    // With AbortEnablesClose set, "Close" becomes usable at once, without MoveFinished(). In the
    // default window it stays disabled after an abort until that call.
    form->BitBtn1->click();
    EXPECT_TRUE(form->AbortRequested());
    EXPECT_TRUE(form->BitBtn2->isEnabled());
    form->BitBtn2->click();
}

} // namespace
