// The window of lost items, offscreen against a database of the program's schema: its values on
// the shared design, moving a lost copy back into the inventory, and the places where it edits,
// deletes and pages otherwise than the window of new items.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/dbeditgrid.h"
#include "core/widgets/loginform.h"
#include "core/widgets/radiogroup.h"
#include "inventory/liblostform.h"
#include "inventory/model/lostitemmover.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/movetab.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/recordbuttons.h"
#include "tablewindow/recordtools.h"
#include "tablewindow/searchpanel.h"
#include "support/message_recorder.h"
#include "support/screenshot.h"
#include "support/table_window_db.h"

namespace {

using testsupport::MessageRecorder;

// The OPERATION text of a move in LOG. Log() compares it exactly.
const QString kMoveLog = QStringLiteral("Move Record(s) back to INVENTORY");

// Rows are written through a separate connection, normally before Open() so that the first load
// shows them. MoveRow and AnswerLogin then drive the window, while messages collects its questions
// and reports.
class LostItemsTest : public testsupport::TableWindowDbTest {
protected:
    void TearDown() override
    {
        // The window goes first, while the database it reads is still there. The administrator is
        // cleared because DM is shared, and a name left behind would make a later test ask for a
        // login.
        form.reset();
        DM->Adminid.clear();
        DM->AdminPass.clear();
        testsupport::TableWindowDbTest::TearDown();
    }

    // Builds a new window over whatever is in the table at that moment. Rows added afterwards show
    // only once the page is displayed again.
    TLibLostForm &Open()
    {
        form = std::make_unique<TLibLostForm>();
        CountAtOnce(*form);
        return ShowLoaded(*form);
    }
    // Runs an INSERT with a RETURNING clause on a connection of its own and gives the first
    // returned value, the new key.
    int Returning(const QString &sql, const QVariantList &params)
    {
        auto c = testsupport::ConnectTo(db);
        const int key = c->ExecuteReturning(sql, params).value(0).toInt();
        c->Close();
        return key;
    }
    // A lost copy; returns its ID.
    int Lost(const QString &title, const QString &barcode = {}, const QString &loaned = {}, const QString &serial = {},
             const QDate &lostOn = QDate(2024, 5, 1))
    {
        // The ID is given as 0 and the real one comes back through RETURNING. The title is bound
        // twice, the second time to build the model text, so DRILL gets "model of DRILL". A null
        // barcode is stored as SQL NULL, not as empty text.
        return Returning("INSERT INTO INVENTORY_LOST (ID, DATE_LOST, IDNO, ITEM_NAME, MODEL, BARCODE, LOANED, SERIAL, "
                         "ITEM_ID, DATE_ADDED) VALUES (0, ?, 77, ?, 'model of ' || ?, ?, ?, ?, 5, '2020-01-01') RETURNING ID",
                         {lostOn, title, title, barcode.isNull() ? QVariant() : QVariant(barcode), loaned, serial});
    }
    int Item(const QString &title)
    {
        return Returning("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, ?) RETURNING IDNO", {title});
    }
    // A null barcode makes a copy without one, which the move tests use to see such copies receive
    // a generated barcode.
    int Copy(int idno, const QString &barcode)
    {
        return Returning("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (0, ?, ?) RETURNING ID",
                         {idno, barcode.isNull() ? QVariant() : QVariant(barcode)});
    }
    // When the query finds no row, this gives an invalid QVariant, which reads as 0 in Count and
    // as empty text.
    QVariant Value(const QString &sql, const QVariantList &params = {}) { return Rows(sql, params).value(0).value(0); }
    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }
    // The expected automatic barcode: the prefix, then the ID filled with zeros on the left. With
    // a length of 6, ID 42 gives 000042 after the prefix; an ID longer than the length is not cut.
    QString Generated(int id) { return DM->ItemBarcodePrefix + QString::number(id).rightJustified(DM->ItemBarcodeLength, '0'); }
    // The notes of the log lines of that operation on INVENTORY_LOST, oldest first.
    QStringList Log(const QString &operation)
    {
        // A line without a note still counts as an entry, so a list holding one empty string means
        // one log line, while an empty list means that nothing was logged.
        QStringList notes;
        for (const auto &r : Rows("SELECT NOTES FROM LOG WHERE OPERATION=? AND TABLE_NAME='INVENTORY_LOST' ORDER BY ID",
                                  {operation}))
            notes << r.value(0).toString();
        return notes;
    }

    TMoveTab &Move() { return *form->Module<TMoveTab>(); }
    // Makes the row of that key current, chooses "If ITEM Exists" and presses "Move Item"; the
    // question is answered Yes and no administrator is set, so the login passes.
    void MoveRow(int key, TIfLostItemExists ifExists = TIfLostItemExists::AddAnotherTool)
    {
        ASSERT_TRUE(form->LocateKey(QString::number(key)));
        // Calls the grid's timer handler directly, so the window catches up with the new current
        // row without waiting for the timer.
        form->GridTimerTimer();
        // The enum value is used as the index of the radio button, so the enum has to keep the
        // order of the items: Add Another Tool is 0, Do not Add is 1.
        form->RadioGroup1->SetItemIndex(int(ifExists));
        Move().BitBtn8->click();
    }
    // The next administrator login is answered: the right password, or Cancel.
    bool AnswerLogin(bool pass)
    {
        // Setting an administrator is what makes the window ask for a login; with none set the
        // login passes unasked.
        DM->Adminid = "admin";
        DM->AdminPass = "secret";
        // Shared between the fixture and the timer's lambda, because the lambda runs after this
        // function has returned.
        auto shown = std::make_shared<bool>(false);
        // A zero timer fires at the next turn of an event loop, which is the login dialog's own
        // loop once it is open. So this is called right before the action that asks for the login.
        QTimer::singleShot(0, [pass, shown] {
            // No login is open when the timer fires: nothing is answered and the flag stays false.
            if (!LoginForm)
                return;
            *shown = true;
            if (pass) {
                LoginForm->UseridEdit->setText("admin");
                LoginForm->PassEdit->setText("secret");
                LoginForm->OKBtn->click();
            } else {
                LoginForm->CancelBtn->click();
            }
        });
        // Every call brings a new flag, so LoginWasShown() speaks of the latest expected login and
        // not of an earlier one.
        loginShown_ = shown;
        return true;
    }
    bool LoginWasShown() const { return loginShown_ && *loginShown_; }

    std::unique_ptr<TLibLostForm> form;
    MessageRecorder messages;

private:
    std::shared_ptr<bool> loginShown_;
};

TEST_F(LostItemsTest, TheWindowCarriesTheLostItemsValues)
{
    Lost("DRILL", "B1");
    TLibLostForm &w = Open();
    EXPECT_TRUE(w.windowTitle().startsWith("INVENTORY_LOST Table")) << w.windowTitle().toStdString();
    QStringList tabs;
    for (int i = 0; i < w.PageControl1->count(); ++i)
        tabs << w.PageControl1->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Search", "Advanced Search", "Move Items", "Replace", "Miscellaneous"}));
    EXPECT_TRUE(w.PageControl1->isTabVisible(2)) << "no administrator logged in, the tab is still there";
    QStringList side;
    for (int i = 0; i < w.PageControl3->count(); ++i)
        side << w.PageControl3->tabText(i);
    EXPECT_EQ(side, QStringList({"View", "Quick Edit", "Miscellaneous"}));

    EXPECT_EQ(w.Module<TSearchPanel>()->DateLabel->text(), "Date Lost :");
    EXPECT_EQ(Move().NoteLabel->text(), "Use this function to move items back to INVENTORY table.");
    EXPECT_EQ(Move().BitBtn8->text(), "Move Item");
    // isVisibleTo asks whether the control would show if its ancestors up to the window did. A
    // plain isVisible() would also be false for controls on a tab that is not in front.
    EXPECT_FALSE(Move().RadioGroup2->isVisibleTo(&w));
    EXPECT_EQ(w.RadioGroup1->title(), "If ITEM Exists");
    EXPECT_EQ(w.RadioGroup1->Item(0)->text(), "Add Another Tool");
    EXPECT_EQ(w.RadioGroup1->Item(1)->text(), "Do not Add");
    EXPECT_EQ(w.RadioGroup1->ItemIndex(), 0);

    TRecordButtons &buttons = *w.Module<TRecordButtons>();
    EXPECT_FALSE(buttons.BitBtn21->isVisibleTo(&w)) << "no Add";
    EXPECT_TRUE(buttons.BitBtn4->isVisibleTo(&w));
    EXPECT_TRUE(buttons.BitBtn5->isEnabled());
    EXPECT_FALSE(w.Module<TQuickPanes>()->BitBtn17->isVisibleTo(&w)) << "no Add Copy";
    EXPECT_EQ(w.Module<TDeleteAll>()->BitBtn26->text(), "Delete ALL Items");
    QStringList actions;
    for (int i = 0; i < w.Module<TRecordTools>()->ActionLB->count(); ++i)
        actions << w.Module<TRecordTools>()->ActionLB->item(i)->text();
    EXPECT_EQ(actions, QStringList({"Number of Tools by Item Name", "Print Item Info", "Barcode Verify"}));
    EXPECT_EQ(w.DBGrid1->toolTip(), "Use SHIFT+UP and DOWN arrow\nkeys to select multiple rows");
    // ID, DATE_LOST and IDNO have no panel row: the title is the first.
    EXPECT_EQ(w.Module<TQuickPanes>()->EditDbEdit->GetText(0), "DRILL");
}

// One table of moves of a single lost row.
struct MoveCase {
    // Becomes the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    bool itemExists;       // INVENTORY has an item of the row's title (with one copy without barcode)
    TIfLostItemExists choice;
    const char *barcode;   // the lost row's barcode (nullptr: none)
    // Whether the row is expected to leave INVENTORY_LOST; it also selects which half of the
    // test's checks runs.
    bool moved;
};

class LostItemsMoveTest : public LostItemsTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(LostItemsMoveTest, MovesTheCurrentRowBack)
{
    const MoveCase &c = GetParam();
    // Both stay 0 when no item exists beforehand. The later condition ID<>0 then excludes no copy.
    int idno = 0, bare = 0;
    if (c.itemExists) {
        idno = Item("DRILL");
        bare = Copy(idno, QString());
    }
    const int lost = Lost("DRILL", c.barcode ? QString(c.barcode) : QString(), "Y", "S-7");
    // A second lost row that must stay behind: after a move the grid is expected to hold exactly
    // this one.
    Lost("SAW", "B900");
    TLibLostForm &w = Open();
    MoveRow(lost, c.choice);

    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to Move selected items back to INVENTORY table?");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST WHERE ID=?", {lost}), c.moved ? 0 : 1);
    // One DRILL item is expected both when it was there before and when the move made it. A count
    // of 2 would mean that an existing title had been added again.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='DRILL'"), c.itemExists || c.moved ? 1 : 0);
    if (!c.moved) {
        // mid(1) skips the confirmation question, which was checked above.
        EXPECT_EQ(messages.texts.mid(1), QStringList{"ERRORS! 1 record(s) could not be moved."});
        EXPECT_EQ(Log(kMoveLog), QStringList{"errors"});
        // With an existing item the one copy left is the bare one made at the start; the refused
        // move has added none.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), c.itemExists ? 1 : 0);
        EXPECT_TRUE(w.LocateKey(QString::number(lost)));
        return;
    }
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(Log(kMoveLog), QStringList{""});
    EXPECT_FALSE(w.LocateKey(QString::number(lost))) << "the moved row leaves the grid";
    EXPECT_EQ(w.GridData().RecordCount(), 1);

    const QList<QVariantList> item = Rows("SELECT IDNO, MODEL FROM INVENTORY WHERE ITEM_NAME='DRILL'");
    ASSERT_EQ(item.size(), 1);
    if (c.itemExists)
        EXPECT_EQ(item[0][0].toInt(), idno);
    else
        EXPECT_EQ(item[0][1].toString(), "model of DRILL");
    // The bare copy is excluded by its ID, which leaves the copy made by the move.
    const QList<QVariantList> copy =
        Rows("SELECT ID, BARCODE, LOANED, SERIAL, DATE_ADDED FROM ITEMS WHERE IDNO=? AND ID<>?", {item[0][0], bare});
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy[0][2].toString(), "") << "the loaned flag is emptied";
    EXPECT_EQ(copy[0][3].toString(), "S-7");
    // The date comes from the lost row, so a moved copy keeps its original DATE_ADDED and does not
    // get the day of the move.
    EXPECT_EQ(copy[0][4].toDate(), QDate(2020, 1, 1));
    if (c.barcode) {
        EXPECT_EQ(copy[0][1].toString(), c.barcode);
    } else {
        // The number in the barcode is the new copy's ID in ITEMS, not the ID the row had in
        // INVENTORY_LOST.
        EXPECT_EQ(copy[0][1].toString(), Generated(copy[0][0].toInt()));
        // The move also gives a barcode to the copy of that item that had none before.
        if (bare) {
            EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=?", {bare}).toString(), Generated(bare));
        }
    }
}

// Do not Add matters only when the title is already in INVENTORY: with a new title the row moves
// under either choice. The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, LostItemsMoveTest,
    ::testing::Values(MoveCase{"ExistingTitleAddsACopy", true, TIfLostItemExists::AddAnotherTool, "B100", true},
                      MoveCase{"NewTitleMakesAnItem", false, TIfLostItemExists::AddAnotherTool, "B100", true},
                      MoveCase{"NewTitleWithDoNotAddStillMakesAnItem", false, TIfLostItemExists::DoNotAdd, "B100", true},
                      MoveCase{"DoNotAddKeepsTheRow", true, TIfLostItemExists::DoNotAdd, "B100", false},
                      MoveCase{"NoBarcodeGivesGeneratedOnes", true, TIfLostItemExists::AddAnotherTool, nullptr, true},
                      MoveCase{"NoBarcodeOnANewItem", false, TIfLostItemExists::AddAnotherTool, nullptr, true}),
    [](const ::testing::TestParamInfo<MoveCase> &info) { return std::string(info.param.name); });

TEST_F(LostItemsTest, ARefusedQuestionOrLoginMovesNothing)
{
    const int lost = Lost("DRILL", "B1");
    Open();
    // Queues a single No. The later moves find the queue empty and their question is answered Yes.
    messages.QueueAnswer(MbNo);
    MoveRow(lost);
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to Move selected items back to INVENTORY table?"});

    AnswerLogin(false);
    MoveRow(lost);
    EXPECT_TRUE(LoginWasShown()) << "the login follows the question";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 0);
    // A refused login leaves no trace in the log, unlike a move that was tried and failed, which
    // is logged with the note "errors".
    EXPECT_TRUE(Log(kMoveLog).isEmpty());

    AnswerLogin(true);
    MoveRow(lost);
    EXPECT_TRUE(LoginWasShown());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST"), 0);
}

TEST_F(LostItemsTest, ABarcodeInUseIsMarkedAndThenRefused)
{
    // A copy of another item already holds B1, so the lost row cannot come back with the same
    // barcode.
    Copy(Item("SAW"), "B1");
    const int lost = Lost("DRILL", "B1");
    TLibLostForm &w = Open();
    MoveRow(lost);
    EXPECT_EQ(messages.texts.mid(1), QStringList{"ERRORS! 1 record(s) could not be moved."});
    // The first attempt changes the lost row itself: B1 becomes !!B1, while the row stays in the
    // table.
    EXPECT_EQ(Value("SELECT BARCODE FROM INVENTORY_LOST WHERE ID=?", {lost}).toString(), "!!B1");
    ASSERT_TRUE(w.LocateKey(QString::number(lost)));
    EXPECT_EQ(w.CurrentValue("BARCODE"), "!!B1") << "the grid shows the mark";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='DRILL'"), 0);

    // Emptied so that mid(1) again skips just the question of the second attempt.
    messages.texts.clear();
    MoveRow(lost);
    EXPECT_EQ(messages.texts.mid(1), QStringList({"ERROR! This barcode already exists.",
                                                  "ERRORS! 1 record(s) could not be moved."}));
    // The mark is not added a second time; a row that already carries it is refused with a message
    // of its own.
    EXPECT_EQ(Value("SELECT BARCODE FROM INVENTORY_LOST WHERE ID=?", {lost}).toString(), "!!B1");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 1);
    EXPECT_EQ(Log(kMoveLog), QStringList({"errors", "errors"}));
}

TEST_F(LostItemsTest, ARefusedCopyLeavesNeitherItemNorCopyAndKeepsTheRow)
{
    Sql("CREATE EXCEPTION NO_COPY 'refused'");
    // The trigger refuses a copy by its serial and does not touch INVENTORY. The title is new, so
    // the move needs an item as well as a copy, and an item inserted before the refusal has to be
    // undone with it.
    Sql("CREATE TRIGGER REFUSE_COPY FOR ITEMS BEFORE INSERT AS BEGIN IF (NEW.SERIAL = 'BAD') THEN EXCEPTION NO_COPY; END");
    const int lost = Lost("NEW TITLE", "B5", {}, "BAD");
    TLibLostForm &w = Open();
    MoveRow(lost);
    EXPECT_EQ(messages.texts.mid(1), QStringList{"ERRORS! 1 record(s) could not be moved."});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST WHERE ID=?", {lost}), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 0);
    EXPECT_TRUE(w.LocateKey(QString::number(lost)));
}

TEST_F(LostItemsTest, DeleteAllAsksTheLoginOnlyWithRowsAndLogsTheSingular)
{
    TLibLostForm &w = Open();
    TDeleteAll &deleteAll = *w.Module<TDeleteAll>();
    AnswerLogin(false);
    deleteAll.BitBtn26->click();
    // Lets the pending login timer fire now, with no login open. Left waiting, it would go off
    // inside the next login and press Cancel there.
    QCoreApplication::processEvents();
    EXPECT_FALSE(LoginWasShown()) << "an empty grid asks nothing";
    EXPECT_TRUE(messages.texts.isEmpty());

    for (const char *t : {"A", "B", "C"})
        Lost(t, QString("B-") + t);
    // The rows were added after the window had loaded, so the page is read again before the button
    // has something to delete.
    w.DisplayPage();
    w.GridTimerTimer();
    AnswerLogin(false);
    deleteAll.BitBtn26->click();
    EXPECT_TRUE(LoginWasShown());
    // The login comes before the question here; for a move the question comes first.
    EXPECT_TRUE(messages.texts.isEmpty()) << "no question after a refused login";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST"), 3);

    AnswerLogin(true);
    deleteAll.BitBtn26->click();
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to DELETE ALL displayed/selected Items?"});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST"), 0);
    // Three rows deleted at once make one log line with an empty note, under the singular name.
    EXPECT_EQ(Log("Delete ALL Record"), QStringList{""});
    EXPECT_TRUE(Log("Delete ALL Records").isEmpty());
}

TEST_F(LostItemsTest, DeleteLogsNoKey)
{
    const int lost = Lost("DRILL", "B1");
    TLibLostForm &w = Open();
    ASSERT_TRUE(w.LocateKey(QString::number(lost)));
    w.Module<TRecordButtons>()->BitBtn5->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY_LOST"), 0);
    EXPECT_EQ(w.StatusText(), "Record deleted.");
    EXPECT_EQ(Log("Delete Record"), QStringList{""});
}

TEST_F(LostItemsTest, QuickEditSavesAnEmptyTitle)
{
    const int lost = Lost("DRILL", "B1");
    TLibLostForm &w = Open();
    TQuickPanes &panes = *w.Module<TQuickPanes>();
    // Row 0 of the panel is the title. An empty one is saved like any other value, without a
    // warning.
    panes.EditDbEdit->SetText(0, "");
    panes.BitBtn20->click();
    EXPECT_EQ(Value("SELECT ITEM_NAME FROM INVENTORY_LOST WHERE ID=?", {lost}).toString(), "");
    EXPECT_EQ(w.StatusText(), "Item Changes saved.");
    EXPECT_EQ(Log("Change Item"), QStringList{"ID: " + QString::number(lost)});
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(LostItemsTest, SaveBarcodeRefusesACopysBarcodeAndWritesThroughTheGrid)
{
    Copy(Item("SAW"), "B1");
    // The barcode carries the mark that a refused move leaves, which is the state a user repairs
    // with this tool.
    const int lost = Lost("DRILL", "!!B1");
    TLibLostForm &w = Open();
    w.GridTimerTimer();
    TRecordTools &tools = *w.Module<TRecordTools>();
    tools.Edit1->setText("B1");
    tools.BitBtn7->click();
    // B1 is refused before the confirmation question, so the warning is the only message.
    EXPECT_EQ(messages.texts, QStringList{"WARNING! This Barcode cannot be used.  It already Exists."});

    messages.texts.clear();
    tools.Edit1->setText("B2");
    tools.BitBtn7->click();
    EXPECT_EQ(messages.texts, QStringList({"Are you sure you want to Save a new barcode?", "Barcode B2 Saved."}));
    EXPECT_EQ(Value("SELECT BARCODE FROM INVENTORY_LOST WHERE ID=?", {lost}).toString(), "B2");
    EXPECT_EQ(w.CurrentValue("BARCODE"), "B2");
    // No change is left pending in the grid's data: the new barcode has been written to the table
    // as well as shown.
    EXPECT_EQ(w.GridData().ChangeCount(), 0);
    // The note is written "ID :" here and "ID: " for a quick edit; the checks compare the exact
    // text.
    EXPECT_EQ(Log("Change Barcode"), QStringList{"ID :" + QString::number(lost)});
}

TEST_F(LostItemsTest, TheCopyCountAndTheInfoPageRunOnAnEmptyGrid)
{
    TLibLostForm &w = Open();
    TRecordTools &tools = *w.Module<TRecordTools>();
    // Runs the first two actions, the count of tools and the info page. With no current row the
    // count reports that there are none, and the info page adds no message.
    for (int row = 0; row < 2; ++row) {
        tools.ActionLB->setCurrentRow(row);
        tools.BitBtn29->click();
    }
    EXPECT_EQ(messages.texts, QStringList{"There are NO instances of this Item in INVENTORY table."});
}

TEST_F(LostItemsTest, EditOpensTheItemEditorInItsLostItemsMode)
{
    std::vector<TChildModes> modes;
    const ChildOpener previous =
        RegisterChildWindow(ChildWindow::TEditNewLibForm, [&modes](QWidget *owner, const TChildModes &m) -> QDialog * {
            modes.push_back(m);
            auto *d = new QDialog(owner);
            // The dialog closes itself as soon as its event loop runs. Passing d as the context
            // drops the timer if the dialog is destroyed earlier.
            QTimer::singleShot(0, d, [d] { d->reject(); });
            return d;
        });
    const int lost = Lost("DRILL", "B1");
    TLibLostForm &w = Open();
    w.GridTimerTimer();
    w.Module<TRecordButtons>()->BitBtn4->click();
    // The opener refers to the local vector, so the former one is put back before the first ASSERT
    // that could leave the test.
    RegisterChildWindow(ChildWindow::TEditNewLibForm, previous);
    ASSERT_EQ(modes.size(), 1u);
    const TChildModes &m = modes.front();
    EXPECT_EQ(m.DbName, "INVENTORY_LOST");
    EXPECT_EQ(m.ReadOnlyFields, QStringList({"ID", "DATE_LOST", "IDNO"}));
    EXPECT_EQ(m.DropDownLists, nullptr);
    ASSERT_EQ(m.Dividers.size(), 2);
    // Each divider holds the index of the field it stands before. The three read-only fields take
    // 0 to 2, so the editable ones start at 3.
    EXPECT_EQ(m.Dividers[0], std::make_pair(0, QString("Read-Only Fields")));
    EXPECT_EQ(m.Dividers[1], std::make_pair(3, QString("Editable Fields")));
    EXPECT_EQ(m.GridKeyField, "ID");
    EXPECT_EQ(w.CurrentKey(), QString::number(lost));
}

TEST_F(LostItemsTest, PagesOfAHundredAndTheDateLostFilter)
{
    Sql("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 250) DO BEGIN "
        "INSERT INTO INVENTORY_LOST (ID, ITEM_NAME, DATE_LOST, DATE_ADDED) VALUES (0, 'LOST ' || LPAD(CAST(:I AS "
        "VARCHAR(10)), 4, '0'), DATEADD(:I DAY TO DATE '2024-01-01'), DATEADD(-:I DAY TO DATE '2024-01-01')); "
        "I = I + 1; END END");
    TLibLostForm &w = Open();
    // One page forward: with 100 rows a page the second one runs from 101 to 200. BitBtn2 below
    // goes back.
    w.BitBtn3->click();
    QStringList titles = GridColumn("ITEM_NAME");
    ASSERT_EQ(titles.size(), 100);
    EXPECT_EQ(titles.first(), "LOST 0101");
    EXPECT_EQ(titles.last(), "LOST 0200");
    w.BitBtn2->click();
    EXPECT_EQ(GridColumn("ITEM_NAME").first(), "LOST 0001");

    TSearchPanel &panel = *w.Module<TSearchPanel>();
    panel.RadioGroup3->setCurrentText("Greater Than");
    // Day 240 is 2024-08-28. Greater Than leaves that day out, so rows 241 to 250 remain, ten in
    // all.
    panel.DatePicker1->SetDate(QDate(2024, 1, 1).addDays(240)); // lost after day 240
    panel.FindBtn->click();
    titles = GridColumn("ITEM_NAME");
    ASSERT_EQ(titles.size(), 10);
    EXPECT_EQ(titles.first(), "LOST 0241");
}

TEST_F(LostItemsTest, Screenshot)
{
    const char *titles[] = {"Cordless Drill 18V", "Torque Wrench 1/2\"", "Laser Level", "Multimeter", "Hedge Trimmer",
                            "Pipe Bender", "Rotary Hammer"};
    int n = 0;
    for (const char *t : titles) {
        ++n;
        // The values come from the counter: the first row gets T00001 and SN-1117, and rows 3 and
        // 6 are marked as loaned. It is also the day in March, so the list must stay under 32
        // titles.
        Lost(t, QString("T%1").arg(n, 5, 10, QChar('0')), n % 3 ? "" : "Y", QString("SN-%1").arg(n * 1117),
             QDate(2024, 3, n));
    }
    TLibLostForm &w = Open();
    w.resize(1200, 700);
    DM->ClientDataSet1.SetRecNo(2);
    w.GridTimerTimer();
    w.PageControl1->setCurrentWidget(w.ToolTab("Move"));
    // Handles pending events first, so the switched tab is laid out before the window is grabbed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "lostitems.png"));
}

} // namespace
