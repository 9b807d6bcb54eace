// The window of new items moving its staging rows into the inventory ("Move Items") and filling
// them from the text import ("Add Items"), offscreen against a database of the program's schema.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/radiogroup.h"
#include "inventory/model/newitemmover.h"
#include "reports/model/exportwriter.h"
#include "reports/model/importconvert.h"
#include "reports/model/textimport.h"
#include "tablewindow/importtab.h"
#include "tablewindow/movetab.h"
#include "support/child_write.h"
#include "support/schema_db.h"
#include "support/screenshot.h"
#include "tablewindow/tablewindow_fixture.h"

namespace {

using testsupport::AnswerConfirm;
using testsupport::TableWindowTest;

// Seeds staging, inventory and copy rows over separate connections, opens the window on that
// database, clicks the real buttons and reads the tables back with SQL. Rows are normally staged
// before Open(), because the window loads its page when it opens. RunMove() needs an open form and
// returns once the move has ended, so a test can check the grid, the tables and LastResult
// straight after it.
class NewItemsMoveTest : public TableWindowTest {
protected:
    void SetUp() override
    {
        TableWindowTest::SetUp();
        DM->IsAdminLoggedIn = true;
    }
    void TearDown() override
    {
        // The flag is undone before the base class tears down, the reverse of the order in
        // SetUp().
        DM->IsAdminLoggedIn = false;
        TableWindowTest::TearDown();
    }
    // The key an INSERT ... RETURNING gives back.
    int Returning(const QString &sql, const QVariantList &params)
    {
        auto c = testsupport::ConnectTo(db);
        // The insert passes 0 as key, so the key the row really got is known only from the first
        // column that comes back.
        const int key = c->ExecuteReturning(sql, params).value(0).toInt();
        c->Close();
        return key;
    }
    // A staging row; returns its ID.
    int Stage(const QString &title, const QString &model = {}, const QString &barcode = {}, const QString &serial = {})
    {
        // The title is bound twice, as ITEM_NAME and inside NOTES, so a row staged as SAW carries
        // "note of SAW" and its note can be traced after the move.
        return Returning("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, MODELNR, BARCODE, SERIAL, NOTES) VALUES "
                         "(0, ?, ?, ?, ?, 'note of ' || ?) RETURNING ID",
                         {title, model, barcode, serial, title});
    }
    int Item(const QString &title, const QString &model)
    {
        return Returning("INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODELNR) VALUES (0, ?, ?) RETURNING IDNO", {title, model});
    }
    int Copy(int idno, const QString &barcode)
    {
        return Returning("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (0, ?, ?) RETURNING ID", {idno, barcode});
    }
    // A query without rows gives an invalid QVariant, since value(0) falls back to an empty row
    // and then to an empty value. Count() then yields 0 and toString() an empty string, so neither
    // tells a missing row from a NULL.
    QVariant Value(const QString &sql, const QVariantList &params = {}) { return Rows(sql, params).value(0).value(0); }
    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }
    // The prefix is not counted in the padding: with a length of 6, id 42 gives the prefix
    // followed by 000042. An id longer than the length is kept whole, as rightJustified() does not
    // truncate by default.
    QString Generated(int id) { return DM->ItemBarcodePrefix + QString::number(id).rightJustified(DM->ItemBarcodeLength, '0'); }

    // The tab is looked up on the form at each call, so the form must be open; a reference taken
    // earlier must not be used after form.reset().
    TMoveTab &Move() { return *form->Module<TMoveTab>(); }
    // Chooses "If ITEM Exists" and "Move", and presses "Move Items" with the question answered.
    void RunMove(TIfItemExists ifExists, bool all)
    {
        // The enum value is used directly as the button index, so the order of TIfItemExists has
        // to match the order of the radio buttons.
        form->RadioGroup1->SetItemIndex(int(ifExists));
        Move().RadioGroup2->SetItemIndex(all ? 1 : 0);
        // The answer is arranged before the click, because click() does not come back until the
        // question has been answered and the run is over.
        AnswerConfirm();
        Move().BitBtn8->click();
    }
    // The highest ID is the latest entry. The result is empty when that entry has no notes and
    // also when no such entry exists.
    QString LastLogNotes() { return Value("SELECT FIRST 1 NOTES FROM LOG WHERE OPERATION='Move Record(s) to LIBRARY db' ORDER BY ID DESC").toString(); }
};

TEST_F(NewItemsMoveTest, TheTabShowsTheNewItemsChoicesAndIsOnWithACurrentRow)
{
    TLibNewForm &w = Open();
    ASSERT_NE(w.RadioGroup1, nullptr);
    EXPECT_EQ(w.RadioGroup1->title(), "If ITEM Exists");
    EXPECT_EQ(w.RadioGroup1->Item(1)->text(), "Add New Tool");
    EXPECT_EQ(w.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(Move().RadioGroup2->Item(0)->text(), "Selected Item(s)");
    EXPECT_EQ(Move().RadioGroup2->ItemIndex(), 0);
    EXPECT_EQ(Move().NoteLabel->text(), "Use this function to add new Items to main INVENTORY table.");
    EXPECT_FALSE(Move().BitBtn8->isEnabled()); // an empty grid

    Stage("DRILL", "D1");
    // The row was staged behind the open window, so the page is read again and the timer's handler
    // is called by hand instead of waiting for it to fire.
    w.DisplayPage();
    w.GridTimerTimer();
    EXPECT_TRUE(Move().BitBtn8->isEnabled());
    // With the question declined the click must leave the row staged.
    AnswerConfirm(false);
    Move().BitBtn8->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW"), 1);
}

TEST_F(NewItemsMoveTest, SelectedItemMovesTheCurrentRowAloneWithoutAProgressWindow)
{
    Stage("AXE", "A1", "B100", "S-A");
    const int saw = Stage("SAW", "S1", "B200", "S-S");
    Stage("VICE", "V1", "B300", "S-V");
    TLibNewForm &w = Open();
    // SAW is made the current row because it lies between two others: a move that took a
    // neighbour, or everything from the current row on, would show in the titles left.
    ASSERT_TRUE(w.LocateKey(QString::number(saw)));
    RunMove(TIfItemExists::AddAnotherCopy, false);

    EXPECT_EQ(Move().MoveStatusForm, nullptr);
    EXPECT_EQ(GridTitles(), QStringList({"AXE", "VICE"}));
    EXPECT_EQ(w.GridData().RecNo(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW"), 2);
    const QList<QVariantList> item = Rows("SELECT IDNO, MODELNR, NOTES FROM INVENTORY WHERE ITEM_NAME='SAW'");
    ASSERT_EQ(item.size(), 1);
    EXPECT_EQ(item[0][1].toString(), "S1");
    EXPECT_EQ(item[0][2].toString(), "note of SAW");
    // The copy is looked up by the IDNO of the new item, which also proves that the two are
    // linked.
    const QList<QVariantList> copy = Rows("SELECT BARCODE, SERIAL, LOANED, ITEM_NOTES FROM ITEMS WHERE IDNO=?", {item[0][0]});
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy[0][0].toString(), "B200");
    EXPECT_EQ(copy[0][1].toString(), "S-S");
    EXPECT_EQ(copy[0][2].toString(), "");
    // The staged NOTES went to the inventory item, so the copy's own note has to stay NULL.
    EXPECT_TRUE(copy[0][3].isNull());
    EXPECT_EQ(Move().LastResult.Moved(), 1);
    EXPECT_EQ(LastLogNotes(), "");
    EXPECT_FALSE(w.MovingItems);
}

TEST_F(NewItemsMoveTest, AllItemsMovesThePageShownWithTheProgressWindow)
{
    // The page size has to be set before Open(), which reads the first page. With five rows and a
    // page of three, A, B and C are moved and D and E stay staged, although "all" was chosen.
    DM->PageSize = 3;
    for (const char *t : {"A", "B", "C", "D", "E"})
        Stage(t, "M");
    TLibNewForm &w = Open();
    RunMove(TIfItemExists::AddAnotherCopy, true);

    ASSERT_NE(Move().MoveStatusForm, nullptr);
    TMoveStatusForm &status = *Move().MoveStatusForm;
    EXPECT_EQ(status.L1->text(), "3");
    EXPECT_EQ(status.L2->text(), "3");
    EXPECT_EQ(status.L3->text(), "100%");
    EXPECT_EQ(status.L8->text(), "3");
    EXPECT_EQ(status.L9->text(), "3");
    EXPECT_TRUE(GridTitles().isEmpty());
    // The inner query sorts the rows before LIST joins them, so that the text can be compared as a
    // whole.
    EXPECT_EQ(Value("SELECT LIST(ITEM_NAME) FROM (SELECT ITEM_NAME FROM INVENTORY_NEW ORDER BY ITEM_NAME)").toString(), "D,E");
    // The grid stays disabled after the run has ended, until the progress window is closed with
    // its button.
    EXPECT_FALSE(w.DBGrid1->isEnabled());
    EXPECT_TRUE(status.BitBtn2->isEnabled());
    // The click removes the progress window, so the reference status must not be used after it.
    status.BitBtn2->click();
    EXPECT_EQ(Move().MoveStatusForm, nullptr);
    EXPECT_TRUE(w.DBGrid1->isEnabled());
}

// Four codes are generated here: for both staged DRILL rows, for the copy that was in the
// inventory without one, and for PLANE, whose B7 went to LEVEL just before. DRILL matches by title
// and model and stays one item, while LEVEL and PLANE become new ones.
TEST_F(NewItemsMoveTest, BarcodesTakenOrMissingAreGeneratedWithTheNoteAndThePrintMarker)
{
    const int drill = Item("DRILL", "D1");
    const int taken = Copy(drill, "B1");
    const int bare = Copy(drill, "");
    Stage("DRILL", "D1", "B1");   // a copy has its barcode
    Stage("DRILL", "D1", "");     // none: it and the item's other copy without one get theirs
    Stage("PLANE", "P1", "B7");
    Stage("LEVEL", "L1", "B7");   // the same barcode, in the same batch; the grid's order moves LEVEL first
    Open();
    RunMove(TIfItemExists::AddAnotherCopy, true);

    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='DRILL'"), 1);
    EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=?", {taken}).toString(), "B1");
    // Only the copy that had B1 from the start is left out. The older copy without a barcode is
    // included, as it must get the same code, note and print marker as the two moved in.
    for (const QVariantList &c : Rows("SELECT ID, BARCODE, COPY_NOTES, PRINT_ITEM FROM ITEMS WHERE IDNO=? AND ID<>?", {drill, taken})) {
        SCOPED_TRACE(c[0].toInt());
        EXPECT_EQ(c[1].toString(), Generated(c[0].toInt()));
        EXPECT_EQ(c[2].toString(), "new barcode");
        EXPECT_EQ(c[3].toString(), "Y");
    }
    // Two copies existed and two staged rows joined them.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=?", {drill}), 4);
    EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=?", {bare}).toString(), Generated(bare));
    const QList<QVariantList> b7 = Rows("SELECT I.BARCODE, I.ITEM_NOTES, I.ID FROM ITEMS I JOIN INVENTORY V ON V.IDNO=I.IDNO "
                                        "WHERE V.ITEM_NAME IN ('PLANE','LEVEL') ORDER BY V.ITEM_NAME");
    ASSERT_EQ(b7.size(), 2);
    EXPECT_EQ(b7[0][0].toString(), "B7"); // LEVEL
    EXPECT_EQ(b7[1][0].toString(), Generated(b7[1][2].toInt()));
    EXPECT_EQ(Move().MoveStatusForm->L7->text(), "4");
    EXPECT_EQ(Move().MoveStatusForm->L8->text(), "2");
    EXPECT_EQ(Move().MoveStatusForm->L9->text(), "4");
}

TEST_F(NewItemsMoveTest, AGeneratedBarcodeKeepsEveryNoteTheRowBrought)
{
    Copy(Item("DRILL", "D1"), "TW-0001-X");
    // Adding "; new barcode" would take 13 more characters, 263 in all, which the LEVEL case
    // expects not to fit.
    const QString full = QString(250, 'n');
    // An empty copy note becomes the bare marker text, while an existing one keeps its text and
    // gets the marker after a semicolon. The item note must come through unchanged in each case.
    struct Case {
        const char *title, *barcode;
        QString itemNote, copyNote, copyNoteAfter;
    } cases[] = {
        {"CALIPER", "", "Calibrated by lab X, cert 4711", "", "new barcode"},
        {"GAUGE", "", "", "kept in drawer 3", "kept in drawer 3; new barcode"},
        {"LEVEL", "", "", full, full}, // no room left: the note stays whole
        {"SCALE", "tw-0001-x", "bought 2024", "", "new barcode"}, // a case twin of a copy's code
    };
    // Stage() fills neither ITEM_NOTES nor COPY_NOTES, so these rows are inserted directly. None
    // of the titles is in the inventory yet, which gives each a new item with exactly one copy.
    for (const Case &c : cases)
        Returning("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, MODELNR, BARCODE, ITEM_NOTES, COPY_NOTES) "
                  "VALUES (0, ?, 'M', ?, ?, ?) RETURNING ID",
                  {QString(c.title), QString(c.barcode), c.itemNote, c.copyNote});
    Open();
    RunMove(TIfItemExists::AddAnotherCopy, true);

    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW"), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        const QList<QVariantList> copy = Rows("SELECT I.ID, I.BARCODE, I.ITEM_NOTES, I.COPY_NOTES, I.PRINT_ITEM FROM ITEMS I "
                                              "JOIN INVENTORY V ON V.IDNO=I.IDNO WHERE V.ITEM_NAME=?",
                                              {QString(c.title)});
        ASSERT_EQ(copy.size(), 1);
        EXPECT_EQ(copy[0][1].toString(), Generated(copy[0][0].toInt()));
        EXPECT_EQ(copy[0][2].toString(), c.itemNote);
        EXPECT_EQ(copy[0][3].toString(), c.copyNoteAfter);
        EXPECT_EQ(copy[0][4].toString(), "Y");
    }
}

TEST_F(NewItemsMoveTest, IfItemExistsDecidesBetweenACopyANewItemAndNoMove)
{
    // The numbers follow from two equal rows in an empty inventory. Adding a copy gives one item
    // with two copies, adding a new tool gives two items with one copy each, and not adding moves
    // the first row and leaves the second staged.
    struct Case {
        TIfItemExists choice;
        int items, copies, left;
        const char *notes;
    } cases[] = {
        {TIfItemExists::AddAnotherCopy, 1, 2, 0, ""},
        {TIfItemExists::AddNewTool, 2, 2, 0, ""},
        {TIfItemExists::DoNotAdd, 1, 1, 1, "some items not moved."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.choice));
        // The copies go before the inventory rows they point to by IDNO.
        Sql("DELETE FROM ITEMS");
        Sql("DELETE FROM INVENTORY");
        Sql("DELETE FROM INVENTORY_NEW");
        // Two rows of one title and model in one batch: with "Do not Add" the first makes the item,
        // the second finds it.
        Stage("HAMMER", "H1");
        Stage("HAMMER", "H1");
        Open();
        RunMove(c.choice, true);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='HAMMER'"), c.items);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), c.copies);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW"), c.left);
        EXPECT_EQ(GridTitles().size(), c.left);
        EXPECT_EQ(LastLogNotes(), c.notes);
        Move().MoveStatusForm->BitBtn2->click();
        // The window is destroyed so that the next round's Open() starts from the newly staged
        // rows and not from this round's grid and choices.
        form.reset();
    }
}

TEST_F(NewItemsMoveTest, NoModelNumberMakesANewItemAndATitleLikeTheOldMarkerIsLeftAlone)
{
    // This item has neither copy nor notes. If the staged row of the same title were taken as
    // belonging to it, one of the two checks at the end would see the change.
    const int marker = Item("new_5", "");
    Item("FILE", "");
    Stage("FILE", "");
    Stage("new_5", "");
    Open();
    RunMove(TIfItemExists::AddAnotherCopy, true);
    // Title and model are equal here, but an empty model number never counts as a match, so even
    // "add another copy" makes a second item.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='FILE'"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='new_5'"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=?", {marker}), 0);
    EXPECT_TRUE(Value("SELECT NOTES FROM INVENTORY WHERE IDNO=?", {marker}).isNull());
}

TEST_F(NewItemsMoveTest, AbortOnTheButtonStopsAfterTheRowInWork)
{
    // The numbers are padded to two digits because the grid sorts titles as text: without the zero
    // T10 would come before T2, and the first title left could not be foretold.
    for (int i = 1; i <= 10; ++i)
        Stage(QString("T%1").arg(i, 2, 10, QChar('0')), "M");
    TLibNewForm &w = Open();
    // The hook receives the run before it starts, so it must be set before RunMove(). RowDone is
    // then called between rows, while the click on the move button is still being handled.
    Move().PrepareRun = [this](TMoveRun &run) {
        run.RowDone = [this](int processed) {
            // The abort is pressed when the second row is reported. That row is complete, no third
            // one is started, and of ten rows eight stay, the first being T03.
            if (processed == 2)
                Move().MoveStatusForm->BitBtn1->click();
            if (processed == 1) {
                EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "newitems-move-window.png"));
            }
        };
    };
    RunMove(TIfItemExists::AddAnotherCopy, true);

    TMoveStatusForm &status = *Move().MoveStatusForm;
    EXPECT_EQ(GridTitles().size(), 8);
    EXPECT_EQ(GridTitles().first(), "T03");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW"), 8);
    EXPECT_EQ(status.L2->text(), "2");
    EXPECT_TRUE(status.BitBtn2->isEnabled());
    EXPECT_FALSE(status.BitBtn1->isEnabled());
    // Only the page control is locked while the progress window is open; the window itself stays
    // enabled.
    EXPECT_FALSE(w.PageControl1->isEnabled());
    EXPECT_TRUE(w.isEnabled());

    // The window and its progress window, as the user sees them during a run.
    QImage shot(w.width() + status.width() / 2, std::max(w.height(), status.height()), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, w.grab());
    painter.drawPixmap(w.width() - status.width() / 2, (w.height() - status.height()) / 2, status.grab());
    // The painter has to be finished with the image before the image is saved.
    painter.end();
    EXPECT_TRUE(shot.save(ScreenshotDir() + "newitems-move.png"));

    status.BitBtn2->click();
    EXPECT_TRUE(w.PageControl1->isEnabled());
    EXPECT_TRUE(w.DBGrid1->isEnabled());
}

TEST_F(NewItemsMoveTest, ACopyTheDatabaseRefusesLeavesItsRowAndNoItemWhileTheOthersMove)
{
    Sql("CREATE EXCEPTION NO_COPY 'no copy of this title'");
    // The trigger fires on the insert of the copy, when the new inventory row is already there for
    // it to find. The item therefore has to be undone together with the refused copy, or CURSED
    // would remain in the inventory without one.
    Sql("CREATE TRIGGER REFUSE_COPY FOR ITEMS BEFORE INSERT AS BEGIN "
        "IF (EXISTS (SELECT 1 FROM INVENTORY WHERE IDNO = NEW.IDNO AND ITEM_NAME = 'CURSED')) THEN EXCEPTION NO_COPY; END");
    Stage("ANVIL", "A");
    Stage("CURSED", "C");
    Stage("DOLLY", "D");
    Open();
    RunMove(TIfItemExists::AddAnotherCopy, true);
    // The refused row lies between the other two, so DOLLY shows that the run goes on after an
    // error.
    EXPECT_EQ(GridTitles(), QStringList({"CURSED"}));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='CURSED'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 2);
    EXPECT_EQ(Move().MoveStatusForm->L6->text(), "1");
    EXPECT_EQ(Move().MoveStatusForm->L8->text(), "2");
    EXPECT_TRUE(Move().LastResult.Error.contains("no copy of this title")) << Move().LastResult.Error.toStdString();
    EXPECT_EQ(LastLogNotes(), "some items not moved.");
}

// Moves every staging row of the database through the mover and the run, reporting each row.
VESTAREL_CHILD_WRITE(MoveNewItemsUntilKilled)
{
    // This runs in a child process with a data module of its own. The global DM points at the
    // local object, so it is valid only until this function ends.
    TDM dm;
    DM = &dm;
    testsupport::AttachDataModule(dm, ctx.database, ctx.database);
    dm.LoadBlankDbFields();
    dm.LoadFields();
    // The whole table is opened without paging, since one run has to go through all the rows.
    dm.ClientDataSet1.Open("SELECT * FROM INVENTORY_NEW ORDER BY ID");
    // The mover asks for the key of the row the dataset stands on through this function. It refers
    // to dm, which is declared first and so outlives the mover.
    TNewItemMover mover(dm.SQLQueryConnection1, TIfItemExists::AddAnotherCopy,
                        [&dm] { return dm.ClientDataSet1.FieldByName("ID").Value(); });
    TMoveRun run(dm.SQLQueryConnection1);
    run.BatchRows = 100; // the kill after a few hundred rows finds batches committed
    // These reports are what the parent process waits for before it kills this one.
    run.RowDone = [&ctx](int processed) { ctx.Report(processed); };
    TGridRowSource rows = TGridRowSource::AllRows(dm.ClientDataSet1);
    run.Run(rows, mover);
}

TEST_F(NewItemsMoveTest, AKilledMoveLeavesEveryRowEitherStagedOrMovedOnce)
{
    // 5,000 rows, half of them copies of 100 existing items; each carries its marker in SERIAL.
    Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100) DO BEGIN "
        "INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODELNR) VALUES (0, 'OLD ' || :I, 'M'); "
        "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (0, GEN_ID(INVENTORY_GEN, 0), 'OLD' || :I); I = I + 1; END END");
    // An odd number makes a new title, such as NEW 1. An even one names an existing item: 2 gives
    // OLD 3 and 100 gives OLD 1, so the 2,500 even rows fall on the odd-numbered old items, 50
    // rows on each.
    Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 5000) DO BEGIN "
        "INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, MODELNR, BARCODE, SERIAL) VALUES (0, "
        "IIF(MOD(:I, 2) = 0, 'OLD ' || (MOD(:I, 100) + 1), 'NEW ' || :I), 'M', 'N' || :I, 'MARK' || :I); "
        "I = I + 1; END END");
    // This process lets go of the database before the child starts to write to it.
    DM->CloseAllConnections();

    testsupport::ChildWrite child("MoveNewItemsUntilKilled", db);
    child.Start();
    ASSERT_TRUE(child.WaitForProgress(300)) << child.Errors().toStdString();
    child.Kill();

    const int staged = Count("SELECT COUNT(*) FROM INVENTORY_NEW");
    // The copies that were there before have no SERIAL, so the marker picks out just the moved
    // ones.
    const int moved = Count("SELECT COUNT(*) FROM ITEMS WHERE SERIAL STARTING WITH 'MARK'");
    EXPECT_EQ(staged + moved, 5000);
    // Rows left in staging prove that the kill came during the run; after a finished run the other
    // checks would say nothing about an interruption.
    EXPECT_GT(staged, 0);
    // SERIAL has no index: a join (hashed) rather than a look-up of every staged row in every copy.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW N JOIN ITEMS I ON I.SERIAL = N.SERIAL"), 0);
    // A marker found on two copies would mean that a row was moved twice.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM (SELECT SERIAL FROM ITEMS WHERE SERIAL STARTING WITH 'MARK' GROUP BY SERIAL HAVING COUNT(*) > 1)"), 0);
    // An item without a copy would mean that a commit had separated the two inserts of one row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY V WHERE NOT EXISTS (SELECT 1 FROM ITEMS I WHERE I.IDNO = V.IDNO)"), 0);
    // Each NEW row brings one item with one copy, and the OLD rows bring only copies. With 300
    // rows moved, half of them NEW, the inventory would hold 100 + 150 items.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 100 + Count("SELECT COUNT(*) FROM ITEMS I JOIN INVENTORY V ON V.IDNO = I.IDNO WHERE V.ITEM_NAME STARTING WITH 'NEW '"));
}

// ---- the import tab ----------------------------------------------------------------------------

// A library exported to a text file with its column names, imported into the new items of
// another library and moved into its inventory: each copy comes back as it left, the date it was
// added included.
TEST_F(NewItemsMoveTest, AnExportImportedAndMovedKeepsEveryCopyAsItWasItsDateIncluded)
{
    const QString columns = "B.ITEM_NAME, B.TYPE, B.MODELNR, B.AUTHOR, A.DATE_ADDED, A.BARCODE, A.SERIAL, A.CALL, "
                            "A.COPY_NOTES, A.MAINT_NEXT";
    for (int i = 1; i <= 12; ++i) {
        // The author contains a non-ASCII letter, a comma and quotes, and the copy note has a line
        // break, so the file comes back right only if separator, delimiter and encoding are
        // handled alike on both sides.
        const int idno = Returning("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODELNR, AUTHOR) VALUES "
                                   "(0, ?, ?, ?, ?) RETURNING IDNO",
                                   {QString("TOOL %1").arg(i), i % 2 ? "SAW" : "DRILL", QString("M%1").arg(i),
                                    QString::fromUtf8("Åsa, \"%1\"").arg(i)});
        // A copy added on a day of its own.
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL, CALL, COPY_NOTES, MAINT_NEXT, DATE_ADDED) VALUES "
            "(0, ?, ?, ?, ?, ?, ?, ?)",
            {idno, QString("T%1").arg(i, 3, 10, QChar('0')), QString("S-%1").arg(i), QString("C%1").arg(i),
             QString("note %1\nsecond line").arg(i), QDate(2025, 6, i), QDate(2020 + i % 5, i, 3)});
    }
    // The same columns and order serve for the rows before, the export and the rows after, so the
    // two lists can be compared by position.
    const QString order = " FROM ITEMS A JOIN INVENTORY B ON A.IDNO = B.IDNO ORDER BY A.BARCODE";
    const QList<QVariantList> before = Rows("SELECT " + columns + order);
    ASSERT_EQ(before.size(), 12);

    const QString file = Path() + "library.txt";
    {
        auto c = testsupport::ConnectTo(db);
        ClientDataSet ds("export");
        ds.SetConnection(c.get());
        ds.Open("SELECT " + columns + order);
        TExportTextSettings text;
        text.Header = true;
        text.Separator = u',';
        text.Delimiter = u'"';
        text.Utf8 = true;
        ASSERT_TRUE(WriteExportText(ds, ds.FieldNames(), text, file).Finished());
    }
    // The other library: its inventory empty, the file read into its new items.
    Sql("DELETE FROM LOAN");
    Sql("DELETE FROM ITEMS");
    Sql("DELETE FROM INVENTORY");
    {
        auto c = testsupport::ConnectTo(db);
        ClientDataSet staging("staging");
        staging.SetConnection(c.get());
        // ROWS 0 opens the dataset with the table's columns but no rows, which is enough because
        // the import only appends.
        staging.Open("SELECT * FROM INVENTORY_NEW ROWS 0");
        TTextImport import(staging, "INVENTORY_NEW");
        import.Settings.FirstLineNames = true;
        import.Settings.Options.Format.Separator = u',';
        import.Settings.Options.Format.Delimiter = u'"';
        import.Settings.Options.Format.MemoDelimiter = u'"';
        import.Settings.Options.Format.Utf8 = true;
        import.Settings.Options.DateFormat = ImportDateFormatOfLocale();
        import.Today = QDate::currentDate();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(import.Read(f.readAll()), TTextImport::ReadResult::Read);
        ASSERT_EQ(import.Append(), TTextImport::AppendResult::Appended);
        // A line that could not be read is listed here, so an empty list is needed before the
        // number of rows means anything.
        ASSERT_TRUE(import.BadLines().isEmpty()) << import.BadLinesText().toStdString();
    }
    ASSERT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_NEW"), 12);
    Open();
    RunMove(TIfItemExists::AddAnotherCopy, true);
    ASSERT_EQ(Move().LastResult.Moved(), 12);

    const QList<QVariantList> after = Rows("SELECT " + columns + order);
    ASSERT_EQ(after.size(), 12);
    for (int r = 0; r < 12; ++r) {
        SCOPED_TRACE(before[r][5].toString().toStdString());
        for (int c = 0; c < before[r].size(); ++c)
            EXPECT_EQ(after[r][c], before[r][c]) << c;
    }
}

TEST_F(NewItemsMoveTest, TheImportButtonIsOffWithoutTheWizardAndTheOnlyButtonOfAddItems)
{
    // The call hands back the opener registered so far. It is registered for the whole process, so
    // it is put back at the end or later tests would find the wizard missing.
    const ChildOpener before = RegisterChildWindow(ChildWindow::TExpImpDlg, {});
    TLibNewForm &w = Open(true);
    auto *import = w.Module<TImportTab>();
    EXPECT_EQ(w.PageControl1->currentWidget(), w.ToolTab(tabkeys::Add));
    EXPECT_EQ(import->BitBtn18->text(), "Add Items From Text File");
    EXPECT_FALSE(import->BitBtn18->isEnabled());
    // "Auto Catalog" and "Add Items From MARC File" (with their note) are hidden.
    QStringList shown;
    // isHidden() tells whether the widget itself was hidden, whereas isVisible() would also depend
    // on its parents.
    for (QWidget *c : w.ToolTab(tabkeys::Add)->findChildren<QWidget *>())
        if (!c->isHidden() && (qobject_cast<QPushButton *>(c) || qobject_cast<QLabel *>(c)))
            shown << c->objectName();
    EXPECT_EQ(shown, QStringList({"BitBtn18"}));
    EXPECT_EQ(w.BitBtn15->text(), "Auto Catalog");
    EXPECT_EQ(w.BitBtn6->text(), "Add Items From MARC File");
    EXPECT_EQ(w.AddNoteLabel->text(), "Items will be added to LIBRARY_NEW table.");
    RegisterChildWindow(ChildWindow::TExpImpDlg, before);
}

TEST_F(NewItemsMoveTest, TheWizardsRowsShowUnderTheSearchInForceAndACancelReloads)
{
    int opened = 0;
    QString tableName;
    bool gridPausedMeanwhile = false;
    bool write = true;
    const ChildOpener before = RegisterChildWindow(ChildWindow::TExpImpDlg, [&](QWidget *owner, const TChildModes &modes) -> QDialog * {
        ++opened;
        tableName = modes.TableName;
        gridPausedMeanwhile = DM->ClientDataSet1.ControlsDisabled();
        if (write)
            Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 50) DO BEGIN "
                "INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE) VALUES (0, 'IMPORTED ' || LPAD(:I, 2, '0'), "
                "IIF(MOD(:I, 2) = 0, 'DRILL', 'SAW')); I = I + 1; END END");
        auto *d = new QDialog(owner);
        // The dialog rejects itself as soon as an event loop runs, so opening it modally does not
        // block the test.
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return d;
    });
    AddStagingRows(4); // every third row is of type DRILL
    TLibNewForm &w = Open(true);
    // The search in force: type DRILL.
    w.LastWhere.clear();
    // This module puts the condition TYPE = DRILL into each query the window builds, as a search
    // typed by the user would.
    struct TypeSearch : TTableModule {
        using TTableModule::TTableModule;
        void AddConditions(TSearchConditions &c) override
        {
            c.QuickField = "TYPE";
            c.QuickText = "DRILL";
        }
    };
    w.AddModule(std::make_unique<TypeSearch>(w));
    w.RefreshWithNewQuery();
    EXPECT_EQ(GridTitles().size(), 1);

    auto *import = w.Module<TImportTab>();
    ASSERT_TRUE(import->BitBtn18->isEnabled());
    import->BitBtn18->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(tableName, "INVENTORY_NEW");
    EXPECT_TRUE(gridPausedMeanwhile);
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
    EXPECT_TRUE(w.Timer1->isActive());
    // Of the 50 imported rows the 25 even ones are of type DRILL, and with the one staged before
    // they make 26.
    EXPECT_EQ(GridTitles().size(), 26);
    EXPECT_EQ(GridTitles().at(0), "IMPORTED 02");

    // Cancelled: nothing written, the grid read again all the same.
    write = false;
    // The title is changed directly in the table, so the grid can show it only if the rows are
    // read again after the cancel.
    Sql("UPDATE INVENTORY_NEW SET ITEM_NAME = 'CHANGED' WHERE ITEM_NAME = 'IMPORTED 02'");
    import->BitBtn18->click();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(GridTitles().size(), 26);
    EXPECT_TRUE(GridTitles().contains("CHANGED"));
    RegisterChildWindow(ChildWindow::TExpImpDlg, before);
}

TEST_F(NewItemsMoveTest, TheLookupOpenersRunWithTheGridDetachedAndShowTheAddedRows)
{
    QList<bool> modesSeen;
    bool gridPausedMeanwhile = false;
    const ChildOpener before = RegisterChildWindow(ChildWindow::THtmlSearchForm, [&](QWidget *owner, const TChildModes &modes) -> QDialog * {
        modesSeen << modes.IsMarc;
        gridPausedMeanwhile = DM->ClientDataSet1.ControlsDisabled();
        // What the look-up window does: closes the data module's datasets and adds rows.
        DM->CloseAllDbs();
        Sql("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME) VALUES (-1, 'LOOKED UP " + QString::number(modesSeen.size()) + "')");
        auto *d = new QDialog(owner);
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return d;
    });
    TLibNewForm &w = Open(true);
    EXPECT_TRUE(w.BitBtn6->isHidden());
    // click() works on a hidden button as long as it is enabled, so both openers can be run
    // although the window does not show them.
    w.BitBtn6->click();
    w.BitBtn15->click();
    EXPECT_EQ(modesSeen, QList<bool>({true, false}));
    EXPECT_TRUE(gridPausedMeanwhile);
    EXPECT_TRUE(w.Timer1->isActive());
    // Each opener closed the datasets, so these titles also show that the grid was opened again
    // afterwards.
    EXPECT_EQ(GridTitles(), QStringList({"LOOKED UP 1", "LOOKED UP 2"}));
    RegisterChildWindow(ChildWindow::THtmlSearchForm, before);
}

} // namespace
