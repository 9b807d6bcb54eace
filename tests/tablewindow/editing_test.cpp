// Editing rows in place in the window of new items: the "Quick Edit" and "Quick Add" panes, "Add
// Copy", and the record buttons "Add", "Edit" and "Delete" with a recording item editor.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <utility>

#include "core/widgets/childwindows.h"
#include "core/widgets/dbeditgrid.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/recordbuttons.h"
#include "tablewindow_fixture.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

using testsupport::TableWindowTest;

// Shared by the tests of the panes and, through RecordButtonsTest, of the record buttons. The
// tests act on the window's controls and then check the table with SQL of their own, apart from
// what the window shows.
class EditingTest : public TableWindowTest {
protected:
    TQuickPanes &Panes() { return *form->Module<TQuickPanes>(); }
    TRecordButtons &Buttons() { return *form->Module<TRecordButtons>(); }
    // The panel row of a column, found by its caption.
    static int RowOf(TDbEditGrid *panel, const QString &column) { return panel->GetLabelNdx(column); }
    // First value of the first row as text. A missing row also gives an empty text, so a check for
    // "" alone does not prove that the row exists.
    QString Column(const QString &sql, const QVariantList &params = {})
    {
        const auto rows = Rows(sql, params);
        return rows.isEmpty() ? QString() : rows.first().value(0).toString();
    }
    // COUNT(*) gives one row even for an empty table, so first() has something to return.
    int CountRows() { return Rows("SELECT COUNT(*) FROM INVENTORY_NEW").first().value(0).toInt(); }
    // Record numbers count from 1 and TextAt counts rows from 0: KeyAt(2) reads row 1.
    QString KeyAt(int recNo)
    {
        ClientDataSet &ds = DM->ClientDataSet1;
        return ds.TextAt(recNo - 1, ds.FieldIndex("ID"));
    }
    // Calls the window's row-move handler directly, so the panes already show the new row when
    // this returns.
    void MoveTo(int recNo)
    {
        DM->ClientDataSet1.SetRecNo(recNo);
        form->GridTimerTimer();
    }
};

TEST_F(EditingTest, QuickEditFollowsTheCurrentRowAndEmptiesWithoutOne)
{
    AddStagingRows(3);
    // Only the second row is marked for printing, so the check box has to change when the row
    // does.
    Sql("UPDATE INVENTORY_NEW SET PRINT='Y' WHERE ITEM_NAME='ITEM 0002'");
    Open();
    TDbEditGrid *panel = Panes().EditDbEdit;
    ASSERT_TRUE(Panes().QuickPanesBuilt());
    // The panel starts at the third column: no key, no date added; the divider follows CUSTOM9.
    EXPECT_EQ(panel->GetLabel(0), DM->LibTitleField);
    EXPECT_EQ(RowOf(panel, "ID"), -1);
    EXPECT_EQ(RowOf(panel, "DATE_ADDED"), -1);
    ASSERT_EQ(panel->DividerLabels().size(), 1);
    EXPECT_EQ(panel->DividerLabels().first()->text(), "=== Copy Information ===");
    EXPECT_EQ(panel->GetText(0), "ITEM 0001");
    EXPECT_FALSE(Panes().PrintMarkerCB->isChecked());

    MoveTo(2);
    EXPECT_EQ(panel->GetText(0), "ITEM 0002");
    EXPECT_EQ(panel->GetText(RowOf(panel, "BARCODE")), "B00002");
    EXPECT_TRUE(Panes().PrintMarkerCB->isChecked());
    EXPECT_EQ(Log("Change Item"), QStringList()) << "filling the marker saves nothing";

    // The rows go without the window's knowledge; DisplayPageAgain then reads the page and finds
    // no current row.
    Sql("DELETE FROM INVENTORY_NEW");
    form->DisplayPageAgain();
    EXPECT_EQ(panel->GetText(0), "");
    EXPECT_FALSE(Panes().PrintMarkerCB->isChecked());
    // Without a row there is nothing to save, copy or mark, so all three controls are off.
    EXPECT_FALSE(Panes().BitBtn20->isEnabled());
    EXPECT_FALSE(Panes().BitBtn17->isEnabled());
    EXPECT_FALSE(Panes().PrintMarkerCB->isEnabled());
}

// The record view and the panes share ClientDataSet3. When the view has read the row already, the
// panes take it from there instead of running the query again.
TEST_F(EditingTest, QuickEditShowsTheRowTheRecordViewRead)
{
    AddStagingRows(3);
    Open();
    const QString key = KeyAt(2);
    DM->ClientDataSet1.SetRecNo(2);
    // What the record view does on a row move: read the row into ClientDataSet3 and tell.
    DM->ExecQuery3("SELECT * FROM INVENTORY_NEW WHERE ID=?", {key});
    // Changed only in the dataset, while the table still says "ITEM 0002"; the text in the panel
    // therefore tells which of the two was used.
    DM->ClientDataSet3.SetRowValue(0, DM->ClientDataSet3.FieldIndex("ITEM_NAME"), "AS THE VIEW READ IT");
    form->NotifyRecordRead(true);
    EXPECT_EQ(Panes().EditDbEdit->GetText(0), "AS THE VIEW READ IT");
    // The row move that follows reads nothing again.
    Panes().RowMoved(true);
    // The view's notice holds for one row move. The first RowMoved uses it up, and the second
    // reads the table again.
    EXPECT_EQ(Panes().EditDbEdit->GetText(0), "AS THE VIEW READ IT");
    // Without the record view's word the panes read the row themselves.
    Panes().RowMoved(true);
    EXPECT_EQ(Panes().EditDbEdit->GetText(0), "ITEM 0002");

    // A notice of false means that the view has no row, and the panel is emptied.
    form->NotifyRecordRead(false);
    EXPECT_EQ(Panes().EditDbEdit->GetText(0), "");
}

TEST_F(EditingTest, ARowMoveReadsTheRowOnce)
{
    AddStagingRows(3);
    Open();
    // Counted from here on, so reads made while the window opens are left out. Each opening of
    // ClientDataSet3 counts as one read of the row.
    int reads = 0;
    QObject::connect(&DM->ClientDataSet3, &ClientDataSet::opened, [&] { ++reads; });
    MoveTo(2);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(Panes().EditDbEdit->GetText(0), "ITEM 0002");
}

// The marker is no save of its own: ticking it also writes what was typed into the panel before,
// here MODEL, without the save button.
TEST_F(EditingTest, TickingPrintMarkerSavesTheWholePanel)
{
    AddStagingRows(3);
    Open();
    MoveTo(2);
    const QString key = KeyAt(2);
    TDbEditGrid *panel = Panes().EditDbEdit;
    panel->SetText(RowOf(panel, "MODEL"), "X-200");
    // click() acts as the user does and emits clicked; setting the box from code, as on a row
    // move, must save nothing.
    Panes().PrintMarkerCB->click();

    EXPECT_EQ(Column("SELECT PRINT FROM INVENTORY_NEW WHERE ID=?", {key}), "Y");
    EXPECT_EQ(Column("SELECT MODEL FROM INVENTORY_NEW WHERE ID=?", {key}), "X-200");
    EXPECT_EQ(form->StatusText(), "Item Changes saved.");
    EXPECT_EQ(Log("Change Item"), QStringList{"ID: " + key});
    // The window is still on the edited row after the save.
    EXPECT_EQ(form->CurrentKey(), key);

    Panes().PrintMarkerCB->click();
    // COALESCE lets the test accept an unticked marker stored either as NULL or as an empty text.
    EXPECT_EQ(Column("SELECT COALESCE(PRINT, '') FROM INVENTORY_NEW WHERE ID=?", {key}), "");
}

// The title has 260 characters, 200 "a" and 60 "b". The stored one keeps 200 "a" and 47 "b" and
// adds three dots, 250 in all. Both panes must cut in the same way.
TEST_F(EditingTest, AnOverlongTitleIsCutTo247CharactersAndDots)
{
    AddStagingRows(1);
    Open();
    const QString key = KeyAt(1);
    const QString title = QString(200, 'a') + QString(60, 'b');
    const QString stored = title.left(247) + "...";

    // Quick Edit.
    Panes().EditDbEdit->SetText(0, title);
    Panes().BitBtn20->click();
    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY_NEW WHERE ID=?", {key}), stored);

    // Quick Add (the same title now exists once: the question is answered Yes).
    messages.QueueAnswer(MbYes);
    Panes().AddDbEdit->SetText(0, title);
    Panes().BitBtn22->click();
    // One row is the edited one, the other the added one; the log, too, names the title as cut.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY_NEW WHERE ITEM_NAME=?", {stored}).first().value(0).toInt(), 2);
    EXPECT_EQ(Log("Add Record"), QStringList{"TITLE: " + stored});
}

// Between showing the row and saving it another workstation changes a column: Quick Edit writes
// what the user changed and leaves that column as the other one wrote it.
TEST_F(EditingTest, QuickEditWritesOnlyTheColumnsTheUserChanged)
{
    AddStagingRows(1);
    Open();
    const QString key = KeyAt(1);
    TDbEditGrid *panel = Panes().EditDbEdit;
    panel->SetText(RowOf(panel, "SERIAL"), "S-9");
    // Written after the panel was filled, so the panel still holds the older MODEL and ITEM_NOTES.
    // A save of all columns would put those back.
    Sql("UPDATE INVENTORY_NEW SET MODEL='from another desk', ITEM_NOTES='checked' WHERE ID=?", {key});
    Panes().BitBtn20->click();
    EXPECT_EQ(form->StatusText(), "Item Changes saved.");
    EXPECT_EQ(Column("SELECT SERIAL FROM INVENTORY_NEW WHERE ID=?", {key}), "S-9");
    EXPECT_EQ(Column("SELECT MODEL FROM INVENTORY_NEW WHERE ID=?", {key}), "from another desk");
    EXPECT_EQ(Column("SELECT ITEM_NOTES FROM INVENTORY_NEW WHERE ID=?", {key}), "checked");
}

// Both panes refuse a row without a title, and neither the table nor the log changes.
TEST_F(EditingTest, AnEmptyTitleWarnsAndWritesNothing)
{
    AddStagingRows(1);
    Open();
    const QString key = KeyAt(1);
    Panes().EditDbEdit->SetText(0, "");
    Panes().BitBtn20->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! The TITLE field cannot be empty."});
    EXPECT_EQ(Column("SELECT ITEM_NAME FROM INVENTORY_NEW WHERE ID=?", {key}), "ITEM 0001");
    EXPECT_TRUE(Log("Change Item").isEmpty());

    // Emptied so that the warning of the second pane is compared alone.
    messages.texts.clear();
    Panes().AddDbEdit->SetText(RowOf(Panes().AddDbEdit, "TYPE"), "LATHE");
    Panes().BitBtn22->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! The TITLE field cannot be empty."});
    EXPECT_EQ(CountRows(), 1);
    EXPECT_EQ(form->StatusText(), "ERROR! Item could not be added.");
    // What was typed stays in the panel, so that the user need only add the title and save again.
    EXPECT_EQ(Panes().AddDbEdit->GetText(RowOf(Panes().AddDbEdit, "TYPE")), "LATHE");
}

// The two panes differ here: Quick Edit refuses the whole save because of one bad value, while
// Quick Add drops that value and still adds the row.
TEST_F(EditingTest, AValueItsColumnDoesNotTakeIsShownAndNothingIsSaved)
{
    AddStagingRows(1);
    Open();
    TDbEditGrid *panel = Panes().EditDbEdit;
    // A good value beside the bad one: it must not be saved alone, as the check of MODEL shows.
    panel->SetText(RowOf(panel, "MODEL"), "M-9");
    panel->SetText(RowOf(panel, "TOTAL_QTY"), "lots");
    Panes().BitBtn20->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.kinds.first(), MsgKind::Error);
    // The table has a single row, so no key is needed.
    EXPECT_EQ(Column("SELECT COALESCE(MODEL, '') FROM INVENTORY_NEW"), "");

    // Quick Add leaves such a value out and adds the row.
    Panes().AddDbEdit->SetText(0, "Bench Vice");
    Panes().AddDbEdit->SetText(RowOf(Panes().AddDbEdit, "TOTAL_QTY"), "lots");
    Panes().BitBtn22->click();
    EXPECT_EQ(form->StatusText(), "Item Added.");
    // The column is NULL, not 0: the text was left out and not turned into a number.
    EXPECT_EQ(Rows("SELECT TOTAL_QTY FROM INVENTORY_NEW WHERE ITEM_NAME='Bench Vice'").first().value(0), QVariant());
}

TEST_F(EditingTest, SaveNewOnAnExistingTitleAsksFirst)
{
    AddStagingRows(2);
    Open();
    TDbEditGrid *panel = Panes().AddDbEdit;
    panel->SetText(0, "ITEM 0002");
    panel->SetText(RowOf(panel, "TYPE"), "LATHE");

    // Queued before the click, because the question is asked and answered while click() runs.
    messages.QueueAnswer(MbNo);
    Panes().BitBtn22->click();
    EXPECT_EQ(messages.texts, QStringList{"Item already exists! Do you still want to add it?"});
    EXPECT_EQ(CountRows(), 2);
    EXPECT_EQ(form->StatusText(), "ERROR! Item could not be added.");
    EXPECT_EQ(panel->GetText(0), "ITEM 0002") << "the panel keeps its values";
    EXPECT_TRUE(Log("Add Record").isEmpty());

    // The panel still holds the title and type, so the same click now adds the row without typing
    // them again.
    messages.QueueAnswer(MbYes);
    Panes().BitBtn22->click();
    EXPECT_EQ(CountRows(), 3);
    // ID > 0 makes sure that the added row was given a key, and TYPE tells it from the row that
    // had the title before.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY_NEW WHERE ITEM_NAME='ITEM 0002' AND TYPE='LATHE' AND ID > 0")
                  .first().value(0).toInt(), 1);
    EXPECT_EQ(form->StatusText(), "Item Added.");
    EXPECT_EQ(panel->GetText(0), "") << "a saved panel is emptied";
    EXPECT_EQ(Log("Add Record"), QStringList{"TITLE: ITEM 0002"});
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 3) << "the grid shows the new row";
}

// The copy takes each compared value from its source, the date added included, and differs in the
// key. The window stays on the source row, not on the copy.
TEST_F(EditingTest, AddCopyAddsTheSameValuesUnderANewKeyAndKeepsTheSourceCurrent)
{
    AddStagingRows(3);
    // Fills a text, a memo and a number column, so that the copy is tried with different kinds of
    // values.
    Sql("UPDATE INVENTORY_NEW SET MODEL='M-1', NOTES='long notes', TOTAL_QTY=4 WHERE ITEM_NAME='ITEM 0002'");
    Open();
    MoveTo(2);
    const QString key = KeyAt(2);
    Panes().BitBtn17->click();

    const auto copies = Rows("SELECT ID, MODEL, NOTES, TOTAL_QTY, BARCODE, DATE_ADDED FROM INVENTORY_NEW "
                             "WHERE ITEM_NAME='ITEM 0002' ORDER BY ID");
    // Ordered by ID, the source comes first, since the copy gets the higher key.
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0][0].toString(), key);
    EXPECT_NE(copies[1][0].toString(), key);
    EXPECT_GT(copies[1][0].toInt(), 0);
    // Starts at 1, because column 0 is the key, which has to differ.
    for (int c = 1; c < copies[0].size(); ++c)
        EXPECT_EQ(copies[1][c].toString(), copies[0][c].toString()) << c;
    EXPECT_EQ(form->StatusText(), "Copy added.");
    EXPECT_EQ(Log("Add Copy"), QStringList{"TITLE: ITEM 0002"});
    EXPECT_EQ(form->CurrentKey(), key);
    // The temporary dataset is closed again once the copy is made.
    EXPECT_FALSE(DM->TmpClientDataSet.Active());
}

TEST_F(EditingTest, DeleteLogsTheKeyOfTheDeletedRowAndKeepsThePage)
{
    AddStagingRows(3);
    Open();
    MoveTo(2);
    // Kept before the deletion, since afterwards record 2 is another row.
    const QString key = KeyAt(2);
    // First the answer No: the row must stay. The same button is then pressed again with Yes.
    messages.QueueAnswer(MbNo);
    Buttons().BitBtn5->click();
    EXPECT_EQ(CountRows(), 3);

    messages.QueueAnswer(MbYes);
    Buttons().BitBtn5->click();
    EXPECT_EQ(messages.texts.last(), "Are you sure you want to DELETE the selected Item(s)?");
    EXPECT_EQ(CountRows(), 2);
    EXPECT_TRUE(Rows("SELECT ID FROM INVENTORY_NEW WHERE ID=?", {key}).isEmpty());
    EXPECT_EQ(form->StatusText(), "Record deleted.");
    EXPECT_EQ(Log("Delete Record"), QStringList{"ID: " + key});
    // The deleted key is no longer current; the window has moved to one of the two rows left.
    EXPECT_NE(form->CurrentKey(), key);
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 2);
}

// A delete that the database refuses must leave nothing pending. Otherwise the next delete would
// send the refused one again and fail with it.
TEST_F(EditingTest, ARefusedDeleteKeepsTheRowAndDoesNotRideAlongWithTheNext)
{
    AddStagingRows(3);
    Sql("CREATE EXCEPTION KEEP_IT 'kept'");
    // The trigger refuses only "ITEM 0002", the row at record 2, so that the later delete of
    // another row can succeed.
    Sql("CREATE TRIGGER KEEP_SECOND FOR INVENTORY_NEW BEFORE DELETE AS BEGIN "
        "IF (OLD.ITEM_NAME = 'ITEM 0002') THEN EXCEPTION KEEP_IT; END");
    Open();
    MoveTo(2);
    messages.QueueAnswer(MbYes);
    Buttons().BitBtn5->click();
    EXPECT_EQ(form->StatusText(), "ERROR! Record could not be deleted.");
    // The log has an entry for the failed attempt too, with "error" in place of the key.
    EXPECT_EQ(Log("Delete Record"), QStringList{"error"});
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 3);

    form->LocateKey(KeyAt(1));
    const QString first = form->CurrentKey();
    messages.QueueAnswer(MbYes);
    Buttons().BitBtn5->click();
    EXPECT_EQ(form->StatusText(), "Record deleted.");
    // Three rows less one: the first row is gone and the refused one is still in the table.
    EXPECT_EQ(CountRows(), 2);
    EXPECT_EQ(Log("Delete Record").last(), "ID: " + first);
}

// ---- the record buttons with a recording item editor ----------------------------------------

class RecordButtonsTest : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // Registers an empty opener, so each test begins without an editor, and keeps the one that
        // was there before.
        previous_ = RegisterChildWindow(ChildWindow::TEditNewLibForm, {});
    }
    void TearDown() override
    {
        // The openers registered by the tests hold a pointer to this fixture and must not stay
        // registered after it is gone.
        RegisterChildWindow(ChildWindow::TEditNewLibForm, previous_);
        EditingTest::TearDown();
    }
    // An editor that records its modes, lets the test act while it is open, and closes with the
    // result given.
    void RegisterEditor(int modal, std::function<void(QDialog *, const TChildModes &)> whileOpen = {})
    {
        // Called by the window each time it needs an editor. The modes are copied, so a test can
        // check them after the dialog has closed.
        RegisterChildWindow(ChildWindow::TEditNewLibForm, [this, modal, whileOpen](QWidget *owner, const TChildModes &m) {
            modes.push_back(m);
            auto *d = new QDialog(owner);
            // Fires once the dialog's event loop runs, lets the test act and then closes the
            // dialog with the result given. With d as its context, the timer does nothing if the
            // dialog is destroyed first.
            QTimer::singleShot(0, d, [d, m, modal, whileOpen] {
                if (whileOpen)
                    whileOpen(d, m);
                d->done(modal);
            });
            return d;
        });
    }
    std::vector<TChildModes> modes;
    // Set from inside an open editor, because the state it records has changed back by the time
    // the button's click returns.
    bool gridControlsOff = false;

private:
    ChildOpener previous_;
};

// Add and Edit depend on a registered editor; Delete works without one and stays enabled.
TEST_F(RecordButtonsTest, WithoutAnEditorAddAndEditStayDisabled)
{
    AddStagingRows(2);
    Open();
    EXPECT_FALSE(Buttons().BitBtn21->isEnabled());
    EXPECT_FALSE(Buttons().BitBtn4->isEnabled());
    EXPECT_TRUE(Buttons().BitBtn5->isEnabled());
}

// The editor leaves a new row begun but not stored and reports that it was cancelled. The window
// itself has to drop that row and return to the row that was current before.
TEST_F(RecordButtonsTest, AddCancelledAddsNothingAndKeepsTheRememberedRow)
{
    AddStagingRows(4);
    RegisterEditor(QDialog::Rejected, [this](QDialog *, const TChildModes &m) {
        gridControlsOff = m.GridDS->ControlsDisabled();
        // Append starts a new row in the dataset only; without a post it does not reach the table.
        m.ADataset->Append();
        m.ADataset->FieldByName("ITEM_NAME").SetAsString("Never saved");
    });
    Open();
    EXPECT_TRUE(Buttons().BitBtn21->isEnabled());
    MoveTo(3);
    const QString key = KeyAt(3);
    Buttons().BitBtn21->click();

    ASSERT_EQ(modes.size(), 1u);
    const TChildModes &m = modes[0];
    EXPECT_EQ(m.ADataset, &DM->ClientDataSet11);
    EXPECT_EQ(m.GridDS, &DM->ClientDataSet1);
    EXPECT_EQ(m.GridKeyField, "ID");
    EXPECT_EQ(m.ReadOnlyFields, QStringList({"ID", "DATE_ADDED"}));
    EXPECT_TRUE(m.IsNewRecord);
    EXPECT_EQ(m.DropDownLists, form->Settings.DropDownLists);
    EXPECT_EQ(m.LastLibField, "CUSTOM9");
    EXPECT_EQ(m.LastLibFieldText, "Copy Info");
    // The grid's controls are off while the editor is open and must be on again afterwards, or the
    // grid would no longer follow its dataset.
    EXPECT_TRUE(gridControlsOff);
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());

    // Back in browse state: the row begun by Append has been cancelled.
    EXPECT_EQ(DM->ClientDataSet11.GetState(), ClientDataSet::State::Browse);
    EXPECT_EQ(CountRows(), 4);
    EXPECT_EQ(form->CurrentKey(), key);
}

// Paging on, and off: then the rows are read on a worker and the added one comes after the first
// screen's batch.
TEST_F(RecordButtonsTest, AddGoesToTheRowTheEditorAdded)
{
    AddStagingRows(250);
    // With 100 rows to a page "ITEM 0003" is on the first page. With 0, paging is off, and "ITEM
    // 0230" arrives only with a later batch.
    for (const auto &[pageSize, title] : {std::pair{100, "ITEM 0003"}, std::pair{0, "ITEM 0230"}}) {
        SCOPED_TRACE(title);
        DM->PageSize = pageSize;
        QString added;
        RegisterEditor(QDialog::Accepted, [this, &added, title](QDialog *d, const TChildModes &) {
            // Nothing is really added: the editor reports the key of an existing row, which is
            // enough to test where the window goes.
            added = Rows("SELECT ID FROM INVENTORY_NEW WHERE ITEM_NAME=?", {title}).first().value(0).toString();
            ChildResultOf(d).AddedKey = added;
        });
        Open();
        Buttons().BitBtn21->click();
        // With paging off the wanted row may not have been read yet when the click returns, so the
        // check waits for the rows.
        WaitForRows(*form);
        EXPECT_EQ(form->CurrentKey(), added);
        EXPECT_EQ(form->CurrentValue("ITEM_NAME"), title);
        // The window is closed, so that the next round opens a new one with its own page size.
        form.reset();
    }
}

// The user may move to other rows inside the editor. The window goes to the last one reported,
// even though the dialog ends as rejected.
TEST_F(RecordButtonsTest, EditReturnsToTheKeyTheEditorReports)
{
    AddStagingRows(5);
    QString shownLast, editedKey;
    RegisterEditor(QDialog::Rejected, [this, &shownLast, &editedKey](QDialog *d, const TChildModes &m) {
        // Read inside the editor, to show that its dataset stood on the row that was current in
        // the grid.
        editedKey = m.ADataset->FieldByName("ID").AsString();
        shownLast = Rows("SELECT ID FROM INVENTORY_NEW WHERE ITEM_NAME='ITEM 0005'").first().value(0).toString();
        ChildResultOf(d).RowKey = shownLast;
    });
    Open();
    MoveTo(2);
    const QString key = KeyAt(2);
    Buttons().BitBtn4->click();
    ASSERT_EQ(modes.size(), 1u);
    // Edit works on ClientDataSet3, the dataset of the current row, while Add uses
    // ClientDataSet11.
    EXPECT_EQ(modes[0].ADataset, &DM->ClientDataSet3);
    EXPECT_FALSE(modes[0].IsNewRecord);
    EXPECT_EQ(editedKey, key);
    EXPECT_EQ(form->CurrentKey(), shownLast);
    // ClientDataSet3 may be closed or open, but it must not be left in the middle of an edit.
    EXPECT_FALSE(DM->ClientDataSet3.Active() && DM->ClientDataSet3.GetState() != ClientDataSet::State::Browse);
}

TEST_F(EditingTest, ScreenshotsOfTheQuickPanes)
{
    AddStagingRows(12, "Cordless Drill ");
    Open();
    MoveTo(3);
    form->PageControl3->setCurrentWidget(form->SideTab("QuickEdit"));
    // Lets the newly shown tab be laid out and painted before its texts are measured and the
    // picture is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::CutTextReport(form->SideTab("QuickEdit")), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "newitems_quickedit.png"));
    form->PageControl3->setCurrentWidget(form->SideTab("QuickAdd"));
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::CutTextReport(form->SideTab("QuickAdd")), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "newitems_quickadd.png"));
}

} // namespace
