// The loans window's record actions over the sample library, offscreen: Edit through a recording
// record editor, Delete, Delete ALL, Move Loan and Move ALL Loans both ways, the moves' failures
// (a refused copy, a row gone meanwhile, a process killed mid-way) and Edit Borrower.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "circulation/deskdialogs.h"
#include "circulation/model/loanmover.h"
#include "circulation/loansform.h"
#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/moverun.h"
#include "tablewindow/recordbuttons.h"
#include "support/child_write.h"
#include "support/dialog_answers.h"
#include "support/embedded_db.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"
#include "support/total_count_standins.h"
#include "loans_fixture.h"

namespace {

using testsupport::DialogAnswers;

// Fixture for the record actions. It fills the loan tables with known rows, reads them and the log
// back as text, and scripts the answers to the dialogs. The edit and check-in fixtures further
// down derive from it, so a change to a helper here reaches their tests too.
class LoansRecordsTest : public LoansWindowTest {
protected:
    // LOAN holds n loans of Dana (BOR_IDNO 4) on copy 200 with IDs 1001.., the first `open` of
    // them not returned, each with its own note.
    void Loans(int n, int open, const QString &table = "LOAN")
    {
        // LOAN is emptied whatever `table` says, and rows already in another target stay. A test
        // that fills OLD_LOANS therefore starts with an empty LOAN as well.
        Sql("DELETE FROM LOAN");
        // One server-side block inserts the rows, which keeps even the 5000 of the kill test to a
        // single call. The table name goes in as text because an identifier cannot be a parameter.
        // Loans(3, 1) gives 1001 open with 'loan 0', then 1002 and 1003 returned on 2024-01-10
        // with 'loan 1' and 'loan 2'.
        Sql(QString("EXECUTE BLOCK (N INTEGER = ?, O INTEGER = ?) AS DECLARE I INTEGER = 0; BEGIN WHILE (I < N) DO "
                    "BEGIN INSERT INTO %1 (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, B_BARCODE, LOANDATE, LOANTIME, "
                    "DUEDATE, DUETIME, RETURNDATE, RETURNTIME, NOTES, EXTRA1) VALUES (1001 + :I, 4, 200, 20, 'I00200', "
                    "'B00004', '2024-01-02', '09:15', '2024-01-16', '17:00', IIF(:I < :O, NULL, DATE '2024-01-10'), "
                    "IIF(:I < :O, NULL, '10:30'), 'loan ' || :I, 'x' || :I); I = I + 1; END END")
                .arg(table),
            {n, open});
    }
    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }
    // Gives the log entries of one operation in the order written, as table name, a space and the
    // note. COALESCE is needed because joining a NULL note would make the whole text NULL and hide
    // the table name.
    QStringList LogNotes(const QString &operation)
    {
        QStringList notes;
        for (const QVariantList &r : Rows("SELECT TABLE_NAME || ' ' || COALESCE(NOTES, '') FROM LOG WHERE OPERATION = ? "
                                          "ORDER BY ID",
                                          {operation}))
            notes << r.value(0).toString();
        return notes;
    }
    // The rows of a loan table as text, by their notes (the keys change with a move).
    QStringList Contents(const QString &table)
    {
        // ORDER BY NOTES sorts as text, so entry i is 'loan i' only while there are at most ten
        // rows; with more, 'loan 10' comes before 'loan 2'. A NULL, such as an open loan's return
        // date, becomes an empty field between two bars.
        QStringList rows;
        for (const QVariantList &r :
             Rows(QString("SELECT BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, B_BARCODE, LOANDATE, LOANTIME, DUEDATE, "
                          "DUETIME, RETURNDATE, RETURNTIME, NOTES, EXTRA1 FROM %1 ORDER BY NOTES")
                      .arg(table))) {
            QStringList values;
            for (const QVariant &v : r)
                values << v.toString();
            rows << values.join('|');
        }
        return rows;
    }

    // Answers the confirmation and login forms in place of a user. Tests set Confirm or Login to
    // false to refuse, and read confirmPrompts and shown to see what was asked.
    DialogAnswers dialogs;
};

// The button stays enabled on an open loan, so the check happens on the click. The warning
// replaces the confirmation: no prompt is recorded and both tables keep their counts.
TEST_F(LoansRecordsTest, MoveLoanOfAnOpenLoanWarnsAndChangesNothing)
{
    Loans(3, 1);
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_TRUE(w.BitBtn11->isEnabled());
    // With one open loan of three, 1001 is the row without a return date.
    ASSERT_TRUE(w.LocateKey("1001"));
    w.BitBtn11->click();
    EXPECT_EQ(messages.texts,
              QStringList{"WARNING! This loan transaction is not completed (item not returned) and cannot be moved!"});
    EXPECT_TRUE(dialogs.confirmPrompts.isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 0);
}

// Follows one returned loan through the move: the confirmation, the message, the log entry, the
// copied columns, the row's removal from LOAN and the place of the grid afterwards.
TEST_F(LoansRecordsTest, MoveLoanMovesTheReturnedRowWithItsColumnsUnderANewKey)
{
    Loans(3, 1);
    // Taken before the move, as the row is gone from LOAN afterwards. Entry 1 is 'loan 1', the
    // loan with ID 1002.
    const QStringList before = Contents("LOAN");
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_TRUE(w.LocateKey("1002"));
    const int row = DM->ClientDataSet1.RecNo();
    w.BitBtn11->click();
    EXPECT_EQ(dialogs.confirmPrompts, QStringList{"Are you sure you want to MOVE the selected loan transaction to OLD_LOANS table?"});
    EXPECT_EQ(messages.texts, QStringList{"Loan moved to OLD_LOANS database."});
    EXPECT_EQ(LogNotes("Move Record to OLD_LOANS"), QStringList{"LOAN ID :1002"});
    EXPECT_EQ(Contents("OLD_LOANS"), QStringList{before[1]});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE ID = 1002"), 0);
    EXPECT_NE(Count("SELECT ID FROM OLD_LOANS"), 1002); // the archive's own generator
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 2);
    // The grid keeps its position number, so the row that followed the moved one becomes current.
    // Had the moved row been the third, only two would be left and position 2 is expected.
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), std::min(row, 2));
}

// Three of the ten loans are open. They are passed over without counting as errors, which is why
// the message reads 7 moved and 0 errors.
TEST_F(LoansRecordsTest, MoveAllMovesTheReturnedRowsAndPassesOverTheOpenOnes)
{
    Loans(10, 3);
    const QStringList before = Contents("LOAN");
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_EQ(DM->ClientDataSet1.RecordCount(), 10);
    w.BitBtn34->click();
    EXPECT_EQ(dialogs.confirmPrompts,
              QStringList{"Are you sure you want to MOVE ALL displayed loan transactions to OLD_LOANS table?\n"
                          "NOTE: Only loan transactions that have ReturnDate set will be moved."});
    EXPECT_EQ(messages.texts, QStringList{"7 loan transactions moved; 0 errors."});
    EXPECT_EQ(LogNotes("Move Records to OLD_LOANS"), QStringList{"LOAN 7 records; 0 errors."});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE RETURNDATE IS NULL"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 3);
    // The first three entries of `before` are the open loans, which must still be in LOAN; the
    // other seven must be in OLD_LOANS. Joining the tables in that order checks both halves in one
    // comparison, and ten rows still sort the same by text as by number.
    EXPECT_EQ(Contents("OLD_LOANS") + Contents("LOAN"), QStringList(before.mid(3) + before.mid(0, 3)));
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 3);
    // The window must accept input again once the run has ended.
    EXPECT_TRUE(w.isEnabled());
}

// The same two buttons work in the other direction when the window lists OLD_LOANS: label,
// tooltips, prompt, messages and log all name LOAN as the target.
TEST_F(LoansRecordsTest, OldLoansModeMovesBackIntoLoanAndSaysSo)
{
    // Clears the sample's loans out of LOAN, so that its contents at the end are just the four
    // rows moved back.
    Loans(0, 0);
    Loans(4, 0, "OLD_LOANS");
    const QStringList before = Contents("OLD_LOANS");
    TLoansForm &w = Open(TLoansMode::OldLoans);
    // The move controls sit on a tab page, which has to be the current one, with pending events
    // handled, before the screenshot can show them.
    w.PageControl1->setCurrentWidget(w.ToolTab(loantabs::MoveLoans));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.MoveLoansLabel->text(), "Reactivate old loans.");
    EXPECT_EQ(w.BitBtn11->toolTip(), "Move to LOAN table");
    EXPECT_EQ(w.BitBtn34->toolTip(), "Move ALL to LOAN table");
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "loans_old_move.png"));

    // No row is located first, so the button moves whichever loan is current. One of four goes
    // here, which leaves the three that the second button reports.
    w.BitBtn11->click();
    EXPECT_EQ(messages.texts.value(0), "Loan moved to LOAN database.");
    w.BitBtn34->click();
    // Entry 0 is the prompt of the single move, so the prompt for moving them all is entry 1; the
    // messages are counted the same way.
    EXPECT_TRUE(dialogs.confirmPrompts.value(1).startsWith("Are you sure you want to MOVE ALL displayed loan transactions to LOAN "
                                                    "table?"));
    EXPECT_EQ(messages.texts.value(1), "3 loan transactions moved; 0 errors.");
    EXPECT_EQ(LogNotes("Move Records to LOAN"), QStringList{"OLD_LOANS 3 records; 0 errors."});
    // Contents sorts by note and leaves out the ID, so neither the order of the two moves nor the
    // new keys matter here.
    EXPECT_EQ(Contents("LOAN"), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 0);
}

// A database trigger makes the insert into OLD_LOANS fail for one loan. The delete from LOAN must
// not happen without the copy, and the log must record the failure.
TEST_F(LoansRecordsTest, ARefusedCopyLeavesTheLoanWhereItWasAndLogsErrors)
{
    Loans(3, 0);
    Sql("CREATE EXCEPTION NO_ARCHIVE 'the archive is closed'");
    // Only 'loan 1', the loan with ID 1002, is refused; the other two can be archived, which the
    // second half of the test relies on.
    Sql("CREATE TRIGGER OLD_LOANS_REFUSE FOR OLD_LOANS BEFORE INSERT AS BEGIN "
        "IF (NEW.NOTES = 'loan 1') THEN EXCEPTION NO_ARCHIVE; END");
    const QStringList before = Contents("LOAN");
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_TRUE(w.LocateKey("1002"));
    w.BitBtn11->click();
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Could not move selected loan to OLD_LOANS database."});
    EXPECT_EQ(LogNotes("Move Record to OLD_LOANS"), QStringList{"LOAN errors"});
    EXPECT_EQ(Contents("LOAN"), before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 0);

    // Move ALL goes on after the refused row.
    messages.texts.clear();
    // The trigger is still in place. Of the three loans 1001 and 1003 move and 1002 fails again,
    // so 2 are moved with 1 error and 'loan 1' alone is left in LOAN.
    w.BitBtn34->click();
    EXPECT_EQ(messages.texts, QStringList{"2 loan transactions moved; 1 errors."});
    EXPECT_EQ(Contents("LOAN"), QStringList{before[1]});
}

// The window works from the rows it loaded, so it can come to a loan that is no longer in the
// table. That row must count as an error and must not end the run.
TEST_F(LoansRecordsTest, ARowGoneMeanwhileCountsAsAnErrorAndTheRunGoesOn)
{
    Loans(5, 0);
    TLoansForm &w = Open(TLoansMode::Loans);
    // This has to come after Open: the window still lists five loans, one of which no longer
    // exists. Four are moved and one is an error.
    Sql("DELETE FROM LOAN WHERE ID = 1003"); // another workstation
    w.BitBtn34->click();
    EXPECT_EQ(messages.texts, QStringList{"4 loan transactions moved; 1 errors."});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 0);
}

// With an administrator name and password set, the two move buttons and the two delete buttons ask
// for a login first. Refusing it must stop the action before any message appears or any row
// changes.
TEST_F(LoansRecordsTest, ARefusedLoginMovesAndDeletesNothing)
{
    Loans(3, 0);
    DM->Adminid = "boss";
    DM->AdminPass = "secret";
    dialogs.Login = false;
    TLoansForm &w = Open(TLoansMode::Loans);
    for (QPushButton *b : {w.BitBtn11, w.BitBtn34, w.RecordButtons->BitBtn5, w.Module<TDeleteAll>()->BitBtn26})
        b->click();
    // Four clicks give four login forms and nothing else in the list, so no confirmation followed
    // a refused login.
    EXPECT_EQ(dialogs.shown, QStringList(4, "TLoginForm"));
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OLD_LOANS"), 0);
}

// Deleting an open loan also updates the LOANED flag of its copy, but only when no other open loan
// is left on that copy. Both outcomes are tried in turn, then a refused confirmation.
TEST_F(LoansRecordsTest, DeletingAnOpenLoanFreesItsCopyUnlessAnotherOpenLoanHoldsIt)
{
    // Copy 100 has two open loans (an old fault left one behind); copy 101 one (Ben's loan 5).
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, DUEDATE) VALUES (77, 4, 100, 10, "
        "'2024-03-01', '2024-03-30')");
    const int ben101 = 5;
    TLoansForm &w = Open(TLoansMode::Loans);
    ASSERT_TRUE(w.LocateKey("77"));
    w.RecordButtons->BitBtn5->click();
    EXPECT_EQ(dialogs.confirmPrompts, QStringList{"Are you sure you want to delete selected record?"});
    EXPECT_EQ(messages.texts, QStringList{"Record Deleted."});
    EXPECT_EQ(LogNotes("Delete Record"), QStringList{"LOAN ID :77"});
    // Loan 1 still has copy 100 out after loan 77 is deleted, so the flag must stay Y.
    EXPECT_EQ(Value("SELECT LOANED FROM ITEMS WHERE ID = 100").toString(), "Y");

    ASSERT_TRUE(w.LocateKey(QString::number(ben101)));
    w.RecordButtons->BitBtn5->click();
    // Loan 5 was the only open loan on copy 101, so the flag is cleared. A NULL reads as empty
    // text here too, whereas a check-in leaves N in the same column.
    EXPECT_EQ(Value("SELECT LOANED FROM ITEMS WHERE ID = 101").toString(), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE ID = ?", {ben101}), 0);

    // A refused confirmation deletes nothing.
    dialogs.Confirm = false;
    // Counted after the two deletions, so the comparison is with the table as it stands just
    // before the refused click.
    const int rows = Count("SELECT COUNT(*) FROM LOAN");
    w.RecordButtons->BitBtn5->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), rows);
}

// The Delete button acts on the table that the mode lists: key 2 is here an ID of RESERVE, and the
// log entry names RESERVE as well.
TEST_F(LoansRecordsTest, DeleteInManageReservationsDeletesTheReservation)
{
    TLoansForm &w = Open(TLoansMode::ManageReservations);
    ASSERT_TRUE(w.LocateKey("2"));
    w.RecordButtons->BitBtn5->click();
    EXPECT_EQ(Rows("SELECT ID FROM RESERVE"), (QList<QVariantList>{{1}}));
    EXPECT_EQ(LogNotes("Delete Record"), QStringList{"RESERVE ID :2"});
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 1);
}

// Delete ALL removes the rows displayed, not the whole table, and afterwards decides for each copy
// concerned whether an open loan remains. Copy 101 is freed; copy 200 stays out because of loan
// 78, although that loan is not in the filtered list.
TEST_F(LoansRecordsTest, DeleteAllUnderAFilterFreesOnlyTheCopiesOfTheDeletedOpenLoans)
{
    // Copy 200 is also out on a loan due next week, which the Overdue list does not show.
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, DUEDATE) VALUES (78, 4, 200, 20, "
        "'2024-03-18', '2024-03-27')");
    DM->IsMainCaliSystem = false;
    TLoansForm &w = Open(TLoansMode::ManageLoans);
    w.ShowRG->SetItemIndex(2); // Overdue: loans 2 (copy 200) and 5 (copy 101)
    ASSERT_EQ(DM->ClientDataSet1.RecordCount(), 2);
    // This question comes through the message box rather than the confirmation form, so
    // dialogs.Confirm has no say in it. The answer must be queued before the click, which returns
    // only when the whole deletion is done.
    messages.QueueAnswer(MbYes);
    w.Module<TDeleteAll>()->BitBtn26->click();
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to DELETE ALL displayed/selected Records?");
    EXPECT_EQ(Rows("SELECT ID FROM LOAN ORDER BY ID"), (QList<QVariantList>{{1}, {3}, {4}, {78}}));
    EXPECT_EQ(Rows("SELECT ID, LOANED FROM ITEMS WHERE ID IN (100, 101, 200, 300) ORDER BY ID"),
              (QList<QVariantList>{{100, "Y"}, {101, ""}, {200, "Y"}, {300, "Y"}}));
    EXPECT_EQ(LogNotes("Delete ALL Records"), QStringList{"LOAN 2 records deleted"});
}

// Deleting the loans and freeing their copies stand or fall together. If one copy cannot be
// updated, the loans must be back in the table and the list must still show them.
TEST_F(LoansRecordsTest, DeleteAllUndoesTheDeletionsWhenACopyCannotBeFreed)
{
    Sql("CREATE EXCEPTION NO_FREE 'the copy is locked'");
    // Refuses an update of copy 101 alone, the copy of loan 5. Copy 200, of loan 2, could be
    // freed, so the failure concerns just one of the two displayed loans.
    Sql("CREATE TRIGGER ITEMS_REFUSE FOR ITEMS BEFORE UPDATE AS BEGIN IF (OLD.ID = 101) THEN EXCEPTION NO_FREE; END");
    DM->IsMainCaliSystem = false;
    TLoansForm &w = Open(TLoansMode::ManageLoans);
    w.ShowRG->SetItemIndex(2);
    messages.QueueAnswer(MbYes);
    w.Module<TDeleteAll>()->BitBtn26->click();
    EXPECT_TRUE(messages.texts.last().contains("the copy is locked")) << messages.texts.last().toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN"), 5);
    // Nothing refuses an update of copy 200, so the Y here shows that no half of the work was
    // kept.
    EXPECT_EQ(Value("SELECT LOANED FROM ITEMS WHERE ID = 200").toString(), "Y");
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 2);
}

// A table of the seven modes with the buttons expected in each. The move tab belongs only to the
// two modes that list LOAN and OLD_LOANS outside the desk's Manage modes; a new mode needs its own
// row here.
TEST_F(LoansRecordsTest, TheRecordButtonsFollowTheMode)
{
    struct Case {
        TLoansMode mode;
        bool edit, del, moveTab;
    } cases[] = {
        {TLoansMode::Loans, true, true, true},           {TLoansMode::OldLoans, true, true, true},
        {TLoansMode::Fines, true, true, false},          {TLoansMode::Reservations, true, true, false},
        {TLoansMode::ManageLoans, false, false, false},  {TLoansMode::ManageReservations, false, true, false},
        {TLoansMode::ManageFines, false, false, false},
    };
    for (const Case &c : cases) {
        // Prints the mode's number with a failure, as the expectations are the same lines for
        // every case.
        SCOPED_TRACE(int(c.mode));
        TLoansForm &w = Open(c.mode);
        // isHidden tells whether the button itself was hidden. isVisible would also be false when
        // only a parent, such as a tab page not in front, is not shown.
        EXPECT_EQ(!w.RecordButtons->BitBtn4->isHidden(), c.edit);
        EXPECT_EQ(!w.RecordButtons->BitBtn5->isHidden(), c.del);
        EXPECT_TRUE(w.RecordButtons->BitBtn21->isHidden());
        EXPECT_EQ(w.ToolTab(loantabs::MoveLoans) != nullptr, c.moveTab);
        EXPECT_EQ(w.Module<TDeleteAll>()->BitBtn26->text(), "Delete ALL Records");
        // Destroys the window before the next mode opens, so that no button state is carried from
        // one case into the next.
        form.reset();
    }
}

// ---- Edit and Edit Borrower with recording editors -------------------------------------------

class LoansEditTest : public LoansRecordsTest {
protected:
    // RegisterChildWindow returns the opener it replaces. Both are kept for TearDown, and empty
    // ones take their place until a test registers its own.
    void SetUp() override
    {
        LoansRecordsTest::SetUp();
        previousEditor_ = RegisterChildWindow(ChildWindow::TEditNewLibForm, {});
        previousPatron_ = RegisterChildWindow(ChildWindow::TPatronForm, {});
    }
    // The registered openers outlast a test, and those set by the tests capture the fixture or its
    // locals. They must be replaced before these are gone.
    void TearDown() override
    {
        RegisterChildWindow(ChildWindow::TEditNewLibForm, previousEditor_);
        RegisterChildWindow(ChildWindow::TPatronForm, previousPatron_);
        LoansRecordsTest::TearDown();
    }
    // What the window passed to the editor, one entry for each opening. These are copies, but the
    // dataset pointers in them still lead to the live datasets.
    std::vector<TChildModes> modes;

private:
    ChildOpener previousEditor_, previousPatron_;
};

// The editor can move on through the grid while it is open, so the row saved and the row shown
// last differ. The test starts on row 1, steps to row 3, and expects the edit in row 1 and the
// window on row 3.
TEST_F(LoansEditTest, EditWithSaveAndNextTwiceReturnsToTheRowShownLast)
{
    Loans(5, 2);
    // The editor saves a note, then walks its grid two rows on as "Save && Next" does.
    RegisterChildWindow(ChildWindow::TEditNewLibForm, [this](QWidget *owner, const TChildModes &m) {
        modes.push_back(m);
        auto *d = new QDialog(owner);
        // The opener has to return the dialog before it is run, so the work is queued and starts
        // in the dialog's own event loop. The modes are captured by value because the reference
        // may be gone by then.
        QTimer::singleShot(0, d, [d, m] {
            ClientDataSet *row = m.ADataset;
            row->Edit();
            row->FieldByName("NOTES").SetAsString("edited");
            row->Post();
            // Starts as the edited row and becomes ClientDataSet11 once a step has been taken,
            // which holds the loan loaded for the row the grid has reached.
            ClientDataSet *shown = row;
            for (int step = 0; step < 2; ++step) {
                m.GridDS->Next();
                DM->ExecQuery11("SELECT * FROM LOAN WHERE ID = ?", {m.GridDS->FieldByName("ID").AsString()});
                shown = &DM->ClientDataSet11;
            }
            // Hands back the dataset of the row shown last; its ID tells the window where to put
            // the grid after closing.
            ChildResultOf(d).ADataset = shown;
            d->accept();
        });
        return d;
    });
    TLoansForm &w = Open(TLoansMode::Loans);
    EXPECT_TRUE(w.RecordButtons->BitBtn4->isEnabled());
    // The keys of rows 1 and 3 are read beforehand, as the order of the list is not fixed by the
    // test. The grid must be back on row 1 before the click, since Edit takes the current row.
    DM->ClientDataSet1.SetRecNo(1);
    const QString first = w.CurrentKey();
    DM->ClientDataSet1.SetRecNo(3);
    const QString third = w.CurrentKey();
    DM->ClientDataSet1.SetRecNo(1);
    w.RecordButtons->BitBtn4->click();

    ASSERT_EQ(modes.size(), 1u);
    const TChildModes &m = modes[0];
    EXPECT_EQ(m.Caption, "Edit Loan");
    EXPECT_EQ(m.DbName, "LOAN");
    EXPECT_TRUE(m.IsLoansFinesOrReservationsDb);
    EXPECT_FALSE(m.IsLibDb);
    EXPECT_EQ(m.GridDS, &DM->ClientDataSet1);
    EXPECT_EQ(m.GridKeyField, "ID");
    EXPECT_EQ(m.ReadOnlyFields, QStringList({"ID", "ITEM_ID", "ITEM_IDNO", "BOR_IDNO", "I_BARCODE", "B_BARCODE"}));
    // The editor writes to a dataset of its own, separate from the grid's, so stepping through the
    // grid does not disturb the row being edited.
    EXPECT_EQ(m.ADataset, &DM->ClientDataSet3);
    EXPECT_EQ(w.StatusText(), "Changes saved.");
    EXPECT_EQ(Value("SELECT NOTES FROM LOAN WHERE ID = ?", {first}).toString(), "edited");
    EXPECT_EQ(w.CurrentKey(), third);
}

// Emptying a return date opens the loan again: refused while its copy is out on another loan (the
// laptop 101, out to Ben), saved when the copy is free (a camera's loan returned earlier).
TEST_F(LoansEditTest, ALoanOpenedAgainIsRefusedWhileItsCopyIsOutOnAnother)
{
    // A returned loan on copy 400, which has no other open loan, so clearing its return date can
    // be accepted.
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, DUEDATE, RETURNDATE) "
        "VALUES (40, 4, 400, 40, '2024-03-01', '2024-03-15', '2024-03-14')");
    // The dialog accepts in both cases. Whether the loan may be opened again shows only in the
    // window's status, the message and the stored row.
    RegisterChildWindow(ChildWindow::TEditNewLibForm, [](QWidget *owner, const TChildModes &m) {
        auto *d = new QDialog(owner);
        QTimer::singleShot(0, d, [d, m] {
            m.ADataset->Edit();
            m.ADataset->FieldByName("RETURNDATE").Clear();
            m.ADataset->Post();
            d->accept();
        });
        return d;
    });
    TLoansForm &w = Open(TLoansMode::Loans);
    for (const auto &[loan, refused] : {std::pair{"4", true}, std::pair{"40", false}}) {
        SCOPED_TRACE(loan);
        // Drops the refusal of loan 4, so that the pass with loan 40 can expect an empty list.
        messages.texts.clear();
        ASSERT_TRUE(w.LocateKey(loan));
        w.RecordButtons->BitBtn4->click();
        EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE ID = ? AND RETURNDATE IS NULL", {loan}).toInt(), refused ? 0 : 1);
        EXPECT_EQ(w.StatusText(), refused ? "ERROR! Changes could not be saved." : "Changes saved.");
        EXPECT_EQ(messages.texts, refused ? QStringList{"ERROR! The item (Item Id: 101) is on an open loan already "
                                                        "(BOR_IDNO: 2). A copy can have one open loan only."}
                                          : QStringList());
    }
}

// Edit pressed within the side panes' delay after a row change (a slow machine, a quick hand): the
// panes' refresh that comes due while the editor is open waits for the editor, which keeps its own
// row, and the loan edited is the one written.
TEST_F(LoansEditTest, AnEditorOpenedAsTheSidePanesComeDueKeepsItsRow)
{
    // The opener is registered before the window exists, so it captures this pointer by reference
    // and the address is filled in after Open.
    TLoansForm *window = nullptr;
    bool paneTimeDelivered = false;
    RegisterChildWindow(ChildWindow::TEditNewLibForm, [&](QWidget *owner, const TChildModes &m) {
        auto *d = new QDialog(owner);
        // The locals are captured by reference, which works because the click below returns only
        // after the dialog has closed. The dialog and the modes are the opener's own, so they are
        // copied.
        QTimer::singleShot(0, d, [&, d, m] {
            // The panes' delay runs out while the editor is open.
            paneTimeDelivered = QTest::qWaitFor([&] { return !window->GridTimer->isActive(); }, 30000);
            m.ADataset->Edit();
            m.ADataset->FieldByName("NOTES").SetAsString("edited");
            m.ADataset->Post();
            d->accept();
        });
        return d;
    });
    TLoansForm &w = Open(TLoansMode::Loans);
    window = &w;
    // The panes' delay, shortened: it still runs out only once the editor is open, as nothing
    // between the row change and the click lets a timer fire.
    EXPECT_EQ(w.GridTimer->interval(), 100);
    w.GridTimer->setInterval(1);
    // Going to loan 1 first makes the next call a real change of row, whichever loan was current
    // after opening; that change starts the timer.
    ASSERT_TRUE(w.LocateKey("1"));
    ASSERT_TRUE(w.LocateKey("3")); // the panes' delay starts
    ASSERT_TRUE(w.GridTimer->isActive());
    w.RecordButtons->BitBtn4->click();
    EXPECT_TRUE(paneTimeDelivered);
    EXPECT_EQ(w.StatusText(), "Changes saved.");
    EXPECT_EQ(Value("SELECT NOTES FROM LOAN WHERE ID = 3").toString(), "edited");
    EXPECT_EQ(w.CurrentKey(), "3");
}

// Fines and reservations use the same editor as loans, told apart by caption and locked columns.
// The editor cancels at once, as only what it was given matters.
TEST_F(LoansEditTest, EachTableHasItsEditorCaptionAndReadOnlyColumns)
{
    RegisterChildWindow(ChildWindow::TEditNewLibForm, [this](QWidget *owner, const TChildModes &m) {
        modes.push_back(m);
        auto *d = new QDialog(owner);
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return d;
    });
    Open(TLoansMode::Fines).RecordButtons->BitBtn4->click();
    Open(TLoansMode::Reservations).RecordButtons->BitBtn4->click();
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].Caption, "Edit Fine");
    EXPECT_EQ(modes[0].ReadOnlyFields, QStringList({"ID", "BOR_IDNO"}));
    EXPECT_EQ(modes[1].Caption, "Edit Reservation");
    EXPECT_EQ(modes[1].ReadOnlyFields, QStringList({"ID", "IDNO", "BOR_IDNO"}));
    // `form` is the window opened last, so this reads the status of the Reservations window.
    EXPECT_EQ(form->StatusText(), ""); // cancelled: nothing reported
}

// The edited borrower must reach BORROWERS and the log, and the list must come back to the same
// loan. The apostrophe in the new name checks that such text is stored unchanged.
TEST_F(LoansEditTest, EditBorrowerAppliesTheEditorsRowAndLogsIt)
{
    RegisterChildWindow(ChildWindow::TPatronForm, [this](QWidget *owner, const TChildModes &m) {
        modes.push_back(m);
        auto *d = new QDialog(owner);
        QTimer::singleShot(0, d, [d, m] {
            m.ADataset->Edit();
            m.ADataset->FieldByName("NAME").SetAsString("Ben O'Carter");
            m.ADataset->Post();
            d->accept();
        });
        return d;
    });
    TLoansForm &w = Open(TLoansMode::ManageLoans);
    // Borrower 2 may have several loans, so the key of the row found is kept to check afterwards
    // that the window returned to that very loan.
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {2}));
    const QString loan = w.CurrentKey();
    w.Actions.value("Edit Borrower")();
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_TRUE(modes[0].IsPatronDb);
    EXPECT_EQ(Value("SELECT NAME FROM BORROWERS WHERE BOR_IDNO = 2").toString(), "Ben O'Carter");
    EXPECT_EQ(LogNotes("Edit Record"), QStringList{"BORROWERS BOR_IDNO: 2"});
    EXPECT_EQ(w.CurrentBorrower(), "2");
    EXPECT_EQ(w.CurrentKey(), loan);
}

// ---- Check In and Renew ------------------------------------------------------------------------

class LoansCheckinTest : public LoansRecordsTest {
protected:
    // Fixes the time at 14:05 on the sample's day, 2024-03-20, on which return times, fines and
    // reservation dates depend. The reservations dialog is replaced by one that notes title,
    // borrower, item number and whether the item was returned.
    void SetUp() override
    {
        LoansRecordsTest::SetUp();
        Clock::SetFixedNow(QDateTime(testsupport::kSampleToday, QTime(14, 5)));
        DeskDialogs answers;
        answers.Reservations = [this](TReserveRequest &r) {
            dialogsOpened << r.Title + "|" + r.BorrowerIdNo + "|" + r.ItemIdNo + (r.IsItemReturned ? "|returned" : "");
        };
        previous_ = SetDeskDialogs(answers);
    }
    // The window is destroyed first, while the replaced dialogs are still in place. Then they are
    // put back, because the replacement captures this fixture.
    void TearDown() override
    {
        form.reset();
        SetDeskDialogs(previous_);
        LoansRecordsTest::TearDown();
    }
    TLoansForm &Manage() { return Open(TLoansMode::ManageLoans); }
    // Makes the loan of that ID current, with the panel following.
    void Select(TLoansForm &w, int id)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test would
        // go on with another row current.
        ASSERT_TRUE(w.LocateKey(QString::number(id)));
        w.GridTimerTimer();
    }
    // The reservations of an item as ID, first and last day, where '-' stands for a date not set:
    // "11 - -" is still waiting, "11 2024-03-20 2024-03-23" has been given the item. The number is
    // the item's IDNO, such as 20, not a copy's ID, such as 200.
    QStringList Reservations(int idno)
    {
        QStringList rows;
        for (const QVariantList &r : Rows("SELECT ID, COALESCE(CAST(AVAILABLEFROM AS VARCHAR(10)), '-'), "
                                          "COALESCE(CAST(RESERVEDUNTIL AS VARCHAR(10)), '-') FROM RESERVE WHERE IDNO = ? "
                                          "ORDER BY ID",
                                          {idno}))
            rows << QString("%1 %2 %3").arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString());
        return rows;
    }
    QStringList dialogsOpened;

private:
    DeskDialogs previous_;
};

// The drill was moved to the lost items while out to Anna: its row is gone (in an older database
// its record with it), its loan is still listed and closes with its day's fine, and the window
// says why no copy changed.
TEST_F(LoansCheckinTest, ALoanWhoseCopyWasMovedToLostIsCheckedIn)
{
    for (const bool recordGone : {false, true}) {
        SCOPED_TRACE(recordGone ? "record gone" : "copy gone");
        // The first pass closes loan 2 and adds a fine. Opening the loan again and removing fines
        // above the sample's three gives the second pass the same start.
        Sql("UPDATE LOAN SET RETURNDATE = NULL, RETURNTIME = NULL WHERE ID = 2");
        Sql("DELETE FROM FINES WHERE ID > 3");
        Sql("DELETE FROM ITEMS WHERE ID = 200");
        if (recordGone)
            Sql("DELETE FROM INVENTORY WHERE IDNO = 20");
        messages.texts.clear();
        TLoansForm &w = Manage();
        Select(w, 2);
        w.BitBtn18->click();
        EXPECT_EQ(Value("SELECT RETURNDATE FROM LOAN WHERE ID = 2").toDate(), QDate(2024, 3, 20));
        // Due on the 19th and returned on the 20th makes one day at 0.25. A fine owed is stored as
        // a negative amount.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FINES WHERE AMOUNT = -0.25"), 1);
        // Entry 0 is the question whether to check the item in, so the outcome is entry 1.
        EXPECT_EQ(messages.texts.value(1), "The loan is closed. The item (Item Id: 200) no longer exists.");
        Close();
    }
}

// Marks the limit of a fine: due on the 20th and returned that day costs nothing, due on the 19th
// costs one day. The fines stay at the sample's three until the second return.
TEST_F(LoansCheckinTest, ALoanDueTodayIsReturnedWithoutAFineAndOneDueYesterdayWithOneDaysFine)
{
    TLoansForm &w = Manage();
    EXPECT_TRUE(w.CheckinPanel->isVisible());
    Select(w, 1); // the laptop, due today
    EXPECT_TRUE(w.BitBtn18->isEnabled());
    EXPECT_TRUE(w.Renew1Btn->isEnabled());
    EXPECT_EQ(w.DueDateEd->text(), DateToShortStr(QDate(2024, 3, 20)));
    w.BitBtn18->click();
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to check in this item:\nLaptop?");
    EXPECT_EQ(Value("SELECT RETURNDATE || ' ' || RETURNTIME FROM LOAN WHERE ID = 1").toString(), "2024-03-20 14:05");
    // The copy's flag as the desk leaves it: a return here and one at the desk read the same.
    EXPECT_EQ(Value("SELECT LOANED FROM ITEMS WHERE ID = 100").toString(), "N");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FINES"), 3);
    // The returned loan stays current, but its panel is emptied and the button disabled, so it
    // cannot be checked in twice from here.
    EXPECT_EQ(w.CurrentKey(), "1");
    EXPECT_FALSE(w.BitBtn18->isEnabled());
    EXPECT_TRUE(w.DueDateEd->text().isEmpty());

    Select(w, 2); // the drill, due yesterday
    w.BitBtn18->click();
    EXPECT_EQ(Rows("SELECT BOR_IDNO, FINEDATE, AMOUNT, WHAT, NOTE FROM FINES WHERE ID > 3"),
              (QList<QVariantList>{{1, QDate(2024, 3, 20), -0.25, "fine", ""}}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOG"), 0); // a return here writes no log entry
    EXPECT_TRUE(dialogsOpened.isEmpty());
}

TEST_F(LoansCheckinTest, AServiceLoanCannotBeReturnedOrRenewedHere)
{
    // Together with the M set on loan 3 this makes it a service loan, which the panel must not
    // offer to return or renew.
    DM->IsMainCaliSystem = true;
    Sql("UPDATE LOAN SET MAINT_CAL = 'M' WHERE ID = 3");
    TLoansForm &w = Manage();
    Select(w, 3);
    EXPECT_FALSE(w.BitBtn18->isEnabled());
    EXPECT_FALSE(w.Renew1Btn->isEnabled());
    EXPECT_TRUE(w.NewDueDateEd->text().isEmpty());
    Select(w, 4); // returned
    EXPECT_FALSE(w.BitBtn18->isEnabled());
    // An ordinary open loan brings the button back, so the state follows the row and does not
    // stick after a service or returned loan.
    Select(w, 5);
    EXPECT_TRUE(w.BitBtn18->isEnabled());
}

// The flag of a kit depends on its other copies: after the first return copy 401 is still out and
// the kit stays Y, after the second no open loan of kit 101 is left and it turns N.
TEST_F(LoansCheckinTest, TheLastKitMemberBackClearsTheKitsFlag)
{
    Sql("UPDATE KITS SET LOANED = 'Y' WHERE KIT_ID = 101");
    Sql("UPDATE ITEMS SET LOANED = 'Y', KIT_ID_LOAN = 101 WHERE ID IN (400, 401)");
    // Integer division gives 40 for both 400 and 401, so both copies belong to item 40, and the
    // barcodes become I00400 and I00401.
    for (int copy : {400, 401})
        Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, LOANDATE, DUEDATE, KIT_ID) VALUES "
            "(?, 4, ?, ?, 'I00' || ?, '2024-03-18', '2024-03-25', 101)",
            {copy, copy, copy / 10, copy});
    TLoansForm &w = Manage();
    Select(w, 400);
    w.BitBtn18->click();
    EXPECT_EQ(messages.texts.value(1), "This item belongs to a kit (KIT_ID: 101).\nDo you still want to return it?");
    EXPECT_EQ(Value("SELECT LOANED FROM KITS WHERE KIT_ID = 101").toString(), "Y"); // 401 is still out
    Select(w, 401);
    w.BitBtn18->click();
    EXPECT_EQ(Value("SELECT LOANED FROM KITS WHERE KIT_ID = 101").toString(), "N");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE ID IN (400, 401) AND LOANED = 'N'"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOAN WHERE KIT_ID = 101 AND RETURNDATE IS NULL"), 0);
}

// Reservations 11 and 12 ended on 10 and 12 March, before the 20th, and are deleted. Number 13 has
// no dates yet, so it gets the item from today for its 5 days, to the 25th.
TEST_F(LoansCheckinTest, ExpiredReservationsGoAndTheWaitingOneIsHandedTheItem)
{
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS) VALUES "
        "(11, 20, 2, '2024-03-01', '2024-03-03', '2024-03-10', 7)");
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS) VALUES "
        "(12, 20, 4, '2024-03-02', '2024-03-05', '2024-03-12', 7)");
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (13, 20, 1, '2024-03-05', 5)");
    TLoansForm &w = Manage();
    Select(w, 2);
    w.BitBtn18->click();
    EXPECT_EQ(Reservations(20), QStringList{"13 2024-03-20 2024-03-25"});
    // The dialog opens even though the borrower next in line is the one who returned it.
    EXPECT_EQ(dialogsOpened, QStringList{"Drill|1|20|returned"});
}

// The reservations are gone through in order until one is waiting. Number 11 gets the item for 3
// days, to the 23rd, and the expired 12 behind it is not reached. Number 21 has expired too but
// was made today, so it stays.
TEST_F(LoansCheckinTest, AWaitingReservationStopsTheLoopAndOneMadeTodayStays)
{
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (11, 20, 2, '2024-03-01', 3)");
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS) VALUES "
        "(12, 20, 4, '2024-03-02', '2024-03-05', '2024-03-12', 7)");
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS) VALUES "
        "(21, 10, 4, '2024-03-20', '2024-03-15', '2024-03-19', 7)");
    TLoansForm &w = Manage();
    Select(w, 2);
    w.BitBtn18->click();
    EXPECT_EQ(Reservations(20), (QStringList{"11 2024-03-20 2024-03-23", "12 2024-03-05 2024-03-12"}));
    Select(w, 1);
    w.BitBtn18->click();
    EXPECT_EQ(Reservations(10), QStringList{"21 2024-03-15 2024-03-19"});
    // The borrower in the note is the one who returned the drill, 1, and not the one next in line,
    // who is 2 here.
    EXPECT_EQ(dialogsOpened, (QStringList{"Drill|1|20|returned", "Laptop|1|10|returned"}));
}

// Loan, fine, copy and reservation are written together. The trigger refuses the copy, so the
// return date, the fine and the reservation's dates must all be absent, and the dialog that would
// follow a return must not open.
TEST_F(LoansCheckinTest, ARefusedCopyUpdateWritesNothingAndOpensNoDialog)
{
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (11, 20, 2, '2024-03-01', 3)");
    Sql("CREATE EXCEPTION NO_RETURN 'the copy is locked'");
    Sql("CREATE TRIGGER ITEMS_REFUSE FOR ITEMS BEFORE UPDATE AS BEGIN IF (OLD.ID = 200) THEN EXCEPTION NO_RETURN; END");
    TLoansForm &w = Manage();
    Select(w, 2);
    w.BitBtn18->click();
    EXPECT_TRUE(messages.texts.last().contains("the copy is locked")) << messages.texts.last().toStdString();
    EXPECT_TRUE(Value("SELECT RETURNDATE FROM LOAN WHERE ID = 2").isNull());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FINES"), 3);
    EXPECT_EQ(Reservations(20), QStringList{"11 - -"});
    EXPECT_TRUE(dialogsOpened.isEmpty());
    EXPECT_EQ(w.CurrentKey(), "2"); // the panel refreshed on the same row
}

TEST_F(LoansCheckinTest, ALoanReturnedElsewhereIsNotReturnedOrFinedAgain)
{
    TLoansForm &w = Manage();
    Select(w, 2);
    // Done after the row was selected, so the window still takes the loan as open. The check-in
    // must find out from the table, keep the other return's date and time, and add no second fine.
    Sql("UPDATE LOAN SET RETURNDATE = '2024-03-19', RETURNTIME = '09:00' WHERE ID = 2"); // another workstation
    w.BitBtn18->click();
    EXPECT_EQ(messages.texts.last(), "ERROR! Item: Drill not found in LOAN database.");
    EXPECT_EQ(Value("SELECT RETURNDATE || ' ' || RETURNTIME FROM LOAN WHERE ID = 2").toString(), "2024-03-19 09:00");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FINES"), 3);
}

// The new date counts from the due date and not from today: 1 March plus 3 days is 4 March, even
// though that is already past on the 20th.
TEST_F(LoansCheckinTest, RenewAddsTheExtraDaysToTheDueDateAndWritesOnce)
{
    Sql("UPDATE LOAN SET DUEDATE = '2024-03-01' WHERE ID = 5");
    TLoansForm &w = Manage();
    Select(w, 5);
    EXPECT_EQ(w.RenewDaysEd->value(), 1);
    EXPECT_EQ(w.RenewDaysEd->maximum(), 100);
    w.RenewDaysEd->setValue(3);
    EXPECT_EQ(w.NewDueDateEd->text(), DateToShortStr(QDate(2024, 3, 4)));
    w.Renew1Btn->click();
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 5").toDate(), QDate(2024, 3, 4));
    EXPECT_EQ(Value("SELECT DUETIME FROM LOAN WHERE ID = 5").toString(), "17:00");
    EXPECT_EQ(DM->ClientDataSet1.FieldByName("DUEDATE").AsDate(), QDate(2024, 3, 4));
    // The grid's row shows the new date without a pending change, so a later save cannot write the
    // renewal a second time.
    EXPECT_EQ(DM->ClientDataSet1.ChangeCount(), 0);
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "loans_manage_checkin.png"));

    // A loan returned meanwhile is not extended.
    Sql("UPDATE LOAN SET RETURNDATE = '2024-03-19' WHERE ID = 5");
    // The window still shows loan 5 as open. Had this click gone through, the due date would be 7
    // March.
    w.Renew1Btn->click();
    EXPECT_EQ(messages.texts.last(), "ERROR! Could not extend the loan.");
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 5").toDate(), QDate(2024, 3, 4));
}

// ---- a move killed mid-way ---------------------------------------------------------------------

// Moves every returned loan of LOAN into OLD_LOANS as Move ALL does, reporting each row.
VESTAREL_CHILD_WRITE(MoveAllLoans)
{
    // This runs in the child process, which needs a connection of its own to the test's database.
    const std::unique_ptr<DbConnection> own = testsupport::ConnectTo(ctx.database);
    DbConnection &conn = *own;
    ClientDataSet rows("Rows");
    rows.SetConnection(&conn);
    rows.Open("SELECT ID, RETURNDATE FROM LOAN ORDER BY ID");
    // The mover asks for the key and the return date of the row at hand. The dataset is captured
    // by reference, so it has to be declared before the mover and outlive it.
    TLoanMover mover(conn, "LOAN", "OLD_LOANS", "RETURNDATE", [&rows] {
        return std::pair{rows.FieldByName("ID").Value(), rows.FieldByName("RETURNDATE").Value()};
    });
    mover.CountsDownKeys = true;
    TMoveRun run(conn);
    run.BatchRows = 1;
    // Tells the parent how many rows are done; the parent waits for this count before it kills the
    // process.
    run.RowDone = [&ctx](int done) { ctx.Report(done); };
    TGridRowSource source = TGridRowSource::AllRows(rows);
    run.Run(source, mover);
}

// Kills the process between or within two rows of a long move, then checks that every loan is in
// exactly one of the two tables.
TEST_F(LoansRecordsTest, AMoveKilledMidWayNeitherLosesNorDoublesALoan)
{
    Loans(5000, 0);
    const QStringList before = Contents("LOAN");
    // Both connections of this process are closed before the child opens the same embedded
    // database.
    own_->Close();
    DM->CloseAllConnections();
    testsupport::ChildWrite child("MoveAllLoans", db_);
    child.Start();
    ASSERT_TRUE(child.WaitForProgress(300)) << child.Errors().toStdString();
    child.Kill();
    const int moved = Count("SELECT COUNT(*) FROM OLD_LOANS");
    EXPECT_GE(moved, 299); // the row reported last may still have been in its transaction
    // With all 5000 moved the kill would have come too late and the test would prove nothing.
    EXPECT_LT(moved, 5000);
    // A lost loan would make this list shorter and a doubled one longer. The two parts are sorted
    // separately, so the joined list has to be sorted again, and `before` in the same way, since
    // the database may order text differently.
    QStringList after = Contents("LOAN") + Contents("OLD_LOANS");
    after.sort();
    QStringList expected = before;
    expected.sort();
    EXPECT_EQ(after, expected);
}

} // namespace
