// The moves of borrowers into BORROWERS: new borrowers out of BORROWERS_NEW and the reactivation
// of old ones out of BORROWERS_OLD, through the "Move Borrowers" tab of a table window over the
// source table, offscreen against a database of the program's schema; and both moves killed
// midway.
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

#include "borrower_window_fixture.h"
#include "borrowers/borrowermove.h"
#include "borrowers/patronsnewform.h"
#include "borrowers/patronsoldform.h"
#include "core/values/clock.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/movetab.h"
#include "support/child_write.h"
#include "support/message_recorder.h"
#include "support/modal_dialog.h"
#include "support/scoped_state.h"
#include "support/table_window_db.h"

namespace {

// The newest log entry of a move, with its note first and the source table second. The note is
// empty when nothing was refused, so this serves for complete moves too.
const QString kNotMovedLog = "SELECT FIRST 1 NOTES, TABLE_NAME FROM LOG WHERE OPERATION='Move Record(s) to BORROWERS db' ORDER BY ID DESC";

// Answers the "Confirm Action" question that comes next: ticked and OK.
void AnswerConfirm()
{
    testsupport::OnNextDialog<TConfirmForm>([](TConfirmForm *form) {
        form->CheckBox1->setChecked(true);
        form->OKBtn->click();
    });
}

// Tests fill the source table with Stage and BORROWERS with Borrower, then call Open, and Run to
// start the move, and check both tables, the grid, the log and the message boxes. Rows have to be
// staged before Open, since the window loads its page there.
class BorrowerMoveTest : public testsupport::TableWindowDbTest {
protected:
    void SetUp() override
    {
        TableWindowDbTest::SetUp();
        // Set before a window is opened, as the move tab is used in the modes AdminOnly and
        // AsksLogin.
        DM->IsAdminLoggedIn = true;
    }
    void TearDown() override
    {
        // The window works on the data module's database, so it goes before the base class takes
        // that down.
        form.reset();
        DM->IsAdminLoggedIn = false;
        TableWindowDbTest::TearDown();
    }

    // A plain table window over the source table with its move tab set up as the borrower
    // windows set it up, its first page loaded.
    TTableWindow &Open(bool old = false)
    {
        old_ = old;
        TTableSettings s;
        s.TableName = old ? "BORROWERS_OLD" : "BORROWERS_NEW";
        s.KeyField = "ID";
        s.TitleField = DM->PatronNameField;
        s.FieldList = old ? DM->BorOldFieldList : DM->BorNewFieldList;
        s.ToolTabs = {{tabkeys::Search, "Search"}, {tabkeys::Move, "Move Borrowers"}};
        s.SideTabs = {{tabkeys::View, "View"}};
        s.QuickAdd = false;
        // Needed for the moves of several selected rows; without a selection the current row is
        // the one that moves.
        s.MultiSelect = true;
        s.MoveTab = old ? TMoveTabMode::AsksLogin : TMoveTabMode::AdminOnly;
        form = std::make_unique<TTableWindow>(s);
        if (old)
            SetUpOldBorrowerMove(Move(), *form);
        else
            SetUpNewBorrowerMove(Move(), *form);
        // The counting is settled before the window is shown and loads its first page.
        CountAtOnce(*form);
        return ShowLoaded(*form);
    }
    // Valid only after Open, as the tab belongs to the window.
    TMoveTab &Move() { return *form->Module<TMoveTab>(); }
    void Run(bool all)
    {
        // Item 1 moves all rows, item 0 the selected ones or the current one.
        Move().RadioGroup2->SetItemIndex(all ? 1 : 0);
        AnswerConfirm();
        Move().BitBtn8->click();
    }

    // Runs an insert on a connection of its own and returns the first value of its RETURNING
    // clause. The tests take keys from here instead of assuming them, since the inserts pass 0 for
    // the key.
    int Returning(const QString &sql, const QVariantList &params)
    {
        auto c = testsupport::ConnectTo(db);
        const int key = c->ExecuteReturning(sql, params).value(0).toInt();
        c->Close();
        return key;
    }
    // A row of the source table; returns its ID.
    int Stage(const QVariant &name, const QVariant &zip = {}, const QVariant &barcode = {}, int borIdno = 0)
    {
        // A borIdno other than 0 chooses BORROWERS_OLD. The city and the date differ between the
        // two tables, so a moved row can be told by them and a changed date noticed.
        if (borIdno)
            return Returning("INSERT INTO BORROWERS_OLD (ID, BOR_IDNO, NAME, ZIP, BARCODE, DATE_ADDED, CITY) "
                             "VALUES (0, ?, ?, ?, ?, DATE '2019-05-04', 'OLDTOWN') RETURNING ID",
                             {borIdno, name, zip, barcode});
        return Returning("INSERT INTO BORROWERS_NEW (ID, NAME, ZIP, BARCODE, CITY, DATE_ADDED) "
                         "VALUES (0, ?, ?, ?, 'NEWTOWN', DATE '2020-01-01') RETURNING ID",
                         {name, zip, barcode});
    }
    // A borrower already in the library. It gets no city, which sets it apart from rows that were
    // moved in.
    int Borrower(const QVariant &name, const QVariant &zip = {}, const QVariant &barcode = {})
    {
        return Returning("INSERT INTO BORROWERS (BOR_IDNO, NAME, ZIP, BARCODE) VALUES (0, ?, ?, ?) RETURNING BOR_IDNO",
                         {name, zip, barcode});
    }
    // A query without rows gives an invalid value, which Count turns into 0.
    QVariant Value(const QString &sql, const QVariantList &params = {}) { return Rows(sql, params).value(0).value(0); }
    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }
    QString DefaultBarcode(int key) { return DM->CreatePatronBarcode(key); }
    QList<QVariantList> LastLog() { return Rows(kNotMovedLog); }
    void SelectRows(const QList<int> &rows)
    {
        QItemSelectionModel *sel = form->DBGrid1->selectionModel();
        // Rows are added one by one to the selection, so an earlier one has to be cleared first.
        sel->clearSelection();
        for (int r : rows)
            sel->select(form->DBGrid1->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::unique_ptr<TTableWindow> form;
    testsupport::MessageRecorder messages;
    bool old_ = false;
};

// ---- new borrowers ------------------------------------------------------------------------------

TEST_F(BorrowerMoveTest, NewBorrowersMoveWithTheirOwnOrADefaultBarcodeUnlessTheyExistAlready)
{
    // The barcode "TAKEN" collides with the first case only; its name and ZIP differ, so that row
    // moves and just gets another barcode.
    Borrower("ANNA", "1010", "TAKEN");
    Borrower("BERT", "2020", "B-BERT");
    Borrower("CORA", {}, "B-CORA");   // an empty ZIP stored as NULL
    Borrower("DAVE", "", "B-DAVE");   // ... and as ''
    struct Case {
        QVariant name, zip, barcode;
        bool moved;
        const char *barcodeAfter; // "" for the default barcode of the new key
    } cases[] = {
        {"ANNA NEW", "1011", "TAKEN", true, ""},    // a barcode a borrower has
        {"EMIL", "3030", QVariant(), true, ""},     // no barcode
        {"FRIDA", "3031", "", true, ""},            // an empty barcode
        {"GUS", "3032", "OWN-1", true, "OWN-1"},
        {"O'BRIEN", "4040", "OB-1", true, "OB-1"},  // an apostrophe in the name
        {"BERT", "2020", "B-X", false, nullptr},    // same name and ZIP
        {"BERT", "2021", "B-Y", true, "B-Y"},       // same name, another ZIP
        {"CORA", "", "C-1", false, nullptr},        // both ZIPs empty ('' and NULL)
        {"DAVE", QVariant(), "D-1", false, nullptr},// both ZIPs empty (NULL and '')
        {"", "5050", "E-1", false, nullptr},        // no name
        {QVariant(), "5051", "E-2", false, nullptr},
    };
    for (const Case &c : cases)
        Stage(c.name, c.zip, c.barcode);
    Open();
    Run(true);

    int notMoved = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toString().toStdString() + "/" + c.zip.toString().toStdString());
        // IS NOT DISTINCT FROM matches NULL with NULL, which "=" does not, and still keeps NULL
        // apart from ''. The city leaves out borrowers who were there before: BERT with 2020
        // exists, but not from NEWTOWN, so his refused case finds no row.
        const QList<QVariantList> moved =
            Rows("SELECT BOR_IDNO, BARCODE, CITY, DATE_ADDED FROM BORROWERS WHERE NAME IS NOT DISTINCT FROM ? "
                 "AND ZIP IS NOT DISTINCT FROM ? AND CITY = 'NEWTOWN'",
                 {c.name, c.zip});
        const int staged = Count("SELECT COUNT(*) FROM BORROWERS_NEW WHERE NAME IS NOT DISTINCT FROM ? AND "
                                 "ZIP IS NOT DISTINCT FROM ?",
                                 {c.name, c.zip});
        EXPECT_EQ(moved.size(), c.moved ? 1 : 0);
        EXPECT_EQ(staged, c.moved ? 0 : 1);
        // The refused cases have a null barcodeAfter, so they must leave the loop before it is
        // dereferenced below.
        if (!c.moved) {
            ++notMoved;
            continue;
        }
        const int key = moved[0][0].toInt();
        // The first character of "" is the terminating zero, which chooses the default barcode
        // made from the new key.
        EXPECT_EQ(moved[0][1].toString(), *c.barcodeAfter ? QString(c.barcodeAfter) : DefaultBarcode(key));
        // A new borrower is dated on the day of the move; the staged date of 2020-01-01 is not
        // carried over.
        EXPECT_EQ(moved[0][3].toDate(), Clock::Today());
    }
    // Still ANNA's alone: the row staged with the same barcode did not bring it along.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE BARCODE = 'TAKEN'"), 1);
    // Five rows stay: BERT with 2020, CORA, DAVE and the two without a name.
    EXPECT_EQ(form->GridData().RecordCount(), notMoved);
    ASSERT_NE(Move().MoveStatusForm, nullptr);
    EXPECT_EQ(Move().MoveStatusForm->L6->text(), QString::number(notMoved));
    EXPECT_EQ(LastLog().value(0), QVariantList({"some patrons not moved", "BORROWERS_NEW"}));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

TEST_F(BorrowerMoveTest, OneRowMovesWithoutAProgressWindowAndSelectedRowsWithOne)
{
    for (const char *name : {"A1", "A2", "A3", "A4", "A5"})
        Stage(name, "1");
    Open();
    EXPECT_EQ(Move().RadioGroup2->Item(0)->text(), "Selected Borrower(s)");
    EXPECT_EQ(Move().BitBtn8->text(), "Move Borrowers");
    // Record numbers start at 1, so this is A2. Nothing else is selected, and the current row
    // moves alone.
    form->GridData().SetRecNo(2);
    Run(false);
    EXPECT_EQ(Move().MoveStatusForm, nullptr);
    EXPECT_EQ(testsupport::TableWindowDbTest::GridColumn("NAME"), QStringList({"A1", "A3", "A4", "A5"}));
    EXPECT_EQ(LastLog().value(0), QVariantList({"", "BORROWERS_NEW"}));

    // Three rows selected: those move, with the progress window, and the selection is cleared.
    SelectRows({0, 2, 3});
    // The grid now holds A1, A3, A4 and A5, so rows 0, 2 and 3 are A1, A4 and A5, and A3 is left.
    Run(false);
    ASSERT_NE(Move().MoveStatusForm, nullptr);
    EXPECT_EQ(Move().MoveStatusForm->L1->text(), "3");
    EXPECT_EQ(Move().MoveStatusForm->L2->text(), "3");
    EXPECT_EQ(testsupport::TableWindowDbTest::GridColumn("NAME"), QStringList({"A3"}));
    EXPECT_EQ(Value("SELECT LIST(NAME) FROM BORROWERS_NEW").toString(), "A3");
    // Only the current row counts as selected once the old selection is gone.
    EXPECT_EQ(form->Grid->SelectedRows(), QList<int>({0}));
}

TEST_F(BorrowerMoveTest, TheProgressWindowCountsPatronsInPercentAndClockTime)
{
    for (const char *name : {"P1", "P2", "P3"})
        Stage(name, "9");
    Open();
    // A fixed start makes the elapsed time exact, whatever the speed of the machine.
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
    const testsupport::ScopedSystemClock systemClockAfter; // the run below fixes the clock
    QStringList percents, times;
    // PrepareRun gets the run before it starts, so the test can put its own callbacks in. This
    // ShowProgress still fills the real progress window and then reads the labels back.
    Move().PrepareRun = [&](TMoveRun &run) {
        Clock::SetFixedNow(start);
        run.ShowProgress = [&](const TMoveProgress &p, bool) {
            Move().MoveStatusForm->UpdateMoveStatus(p, true);
            percents << Move().MoveStatusForm->L3->text();
            times << Move().MoveStatusForm->L4->text();
        };
        // 65 seconds pass while the first row moves.
        run.RowDone = [&](int processed) {
            // The clock jumps before the first progress is shown. Were the order the other way
            // round, the first time collected would be 00:00:00 and not 00:01:05.
            if (processed == 1)
                Clock::SetFixedNow(start.addSecs(65));
        };
    };
    Run(true);
    // The same percentage may be shown more than once, and only the sequence of different ones
    // matters.
    percents.removeDuplicates();
    // One and two rows of three are 33.3 and 66.7 percent, rounded to whole numbers.
    EXPECT_EQ(percents, QStringList({"33%", "67%", "100%"}));
    EXPECT_EQ(times.first(), "00:01:05");
    TMoveStatusForm &status = *Move().MoveStatusForm;
    EXPECT_EQ(status.windowTitle(), "Moving Items - Status");
    EXPECT_FALSE(status.L7->isVisible());
    EXPECT_FALSE(status.L9->isVisible());
    EXPECT_TRUE(status.NoteLabel->text().startsWith("NOTE: If a patron is not moved and '!!'"));
    EXPECT_EQ(status.StatusBar1->currentMessage(), "Moving Patron: P3");
    QStringList captions;
    for (QLabel *l : status.findChildren<QLabel *>())
        if (l->isVisibleTo(&status) && l->text().endsWith(" :"))
            captions << l->text();
    EXPECT_TRUE(captions.contains("Total Number of Patrons to be Moved :"));
    EXPECT_TRUE(captions.contains("Patrons not Moved :"));
}

TEST_F(BorrowerMoveTest, AbortDuringTheSecondOfTenRowsKeepsTheOthersAndEnablesClose)
{
    // Two digits keep the order by name equal to the order of staging; unpadded, ROW 10 would come
    // before ROW 2.
    for (int i = 1; i <= 10; ++i)
        Stage(QString("ROW %1").arg(i, 2, 10, QChar('0')), "7");
    TTableWindow &w = Open();
    Move().PrepareRun = [&](TMoveRun &run) {
        // With one row to a batch, the abort after the second row meets no half-filled batch.
        run.BatchRows = 1;
        run.RowDone = [&](int processed) {
            if (processed == 1) {
                // The progress window during the run, over its window.
                TMoveStatusForm &status = *Move().MoveStatusForm;
                status.UpdateMoveStatus({10, 1, 0, {}, 1200}, true);
                // The image takes the greater of the two heights, so that a progress window taller
                // than its owner is not cut off.
                QImage shot(w.width(), std::max(w.height(), status.height()), QImage::Format_ARGB32);
                shot.fill(Qt::white);
                QPainter painter(&shot);
                painter.drawPixmap(0, 0, w.grab());
                painter.drawPixmap((w.width() - status.width()) / 2, (w.height() - status.height()) / 2, status.grab());
                painter.end();
                EXPECT_TRUE(shot.save(ScreenshotDir() + "borrower_move_status.png"));
            }
            // The callback comes when the second row is done, so that row still counts as moved:
            // two in BORROWERS and eight left behind.
            if (processed == 2)
                Move().MoveStatusForm->BitBtn1->click();
        };
    };
    Run(true);
    TMoveStatusForm &status = *Move().MoveStatusForm;
    EXPECT_EQ(Value("SELECT LIST(NAME) FROM (SELECT NAME FROM BORROWERS ORDER BY NAME)").toString(), "ROW 01,ROW 02");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_NEW"), 8);
    EXPECT_EQ(GridColumn("NAME").first(), "ROW 03");
    EXPECT_EQ(status.L2->text(), "2");
    EXPECT_TRUE(status.BitBtn2->isEnabled());
    EXPECT_FALSE(status.BitBtn1->isEnabled());
    // Stopping is not a refusal, so the note in the log stays empty.
    EXPECT_EQ(LastLog().value(0), QVariantList({"", "BORROWERS_NEW"}));
    // Closing the progress window is part of the sequence: the grid is checked for being usable
    // after it.
    status.BitBtn2->click();
    EXPECT_TRUE(w.DBGrid1->isEnabled());
}

TEST_F(BorrowerMoveTest, AFailedDefaultBarcodeTakesTheNewBorrowerBackAndTheRowStays)
{
    Sql("CREATE EXCEPTION NO_CODE 'no barcode for this one'");
    // The default barcode is made from the new key, so it is written by an UPDATE after the
    // INSERT. The trigger lets the insert of CURSED pass and refuses that update, which leaves a
    // new borrower without a barcode to be taken back.
    Sql("CREATE TRIGGER REFUSE_CODE FOR BORROWERS BEFORE UPDATE AS BEGIN "
        "IF (NEW.NAME = 'CURSED') THEN EXCEPTION NO_CODE; END");
    Stage("ABLE", "1");
    Stage("CURSED", "2");
    Stage("CHARLIE", "3");
    Open();
    Run(true);
    // The failure costs only its own row: ABLE before it and CHARLIE after it both move.
    EXPECT_EQ(GridColumn("NAME"), QStringList({"CURSED"}));
    EXPECT_EQ(Value("SELECT LIST(NAME) FROM (SELECT NAME FROM BORROWERS ORDER BY NAME)").toString(), "ABLE,CHARLIE");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_NEW"), 1);
    EXPECT_EQ(Move().LastResult.NotMoved, 1);
    EXPECT_EQ(LastLog().value(0).value(0).toString(), "some patrons not moved");
}

// ---- old borrowers --------------------------------------------------------------------------------

TEST_F(BorrowerMoveTest, ReactivationRefusesTakenBarcodesAndExistingPatronsWithoutAProgressWindow)
{
    Borrower("ZOE", "1", "USED");
    Borrower("YVES", {}, "Y-1");
    // XAVER is the only one free to return. WILMA has a barcode that is in use, VERA one already
    // marked with "!!", and YVES the name of a borrower whose ZIP is empty too, once as '' and
    // once as NULL.
    const int fresh = Stage("XAVER", "8", "X-1", 41);
    const int used = Stage("WILMA", "2", "USED", 42);
    const int marked = Stage("VERA", "3", "!!V-1", 43);
    const int same = Stage("YVES", "", "Y-2", 44);
    Open(true);
    EXPECT_EQ(Move().RadioGroup2->Item(0)->text(), "Selected Borrower");
    EXPECT_EQ(Move().NoteLabel->text(), "Use this function to reactivate Borrowers that had been previously deactivated.");
    Run(true);

    // Unlike the move of new borrowers, this one shows no progress window even for several rows.
    EXPECT_EQ(Move().MoveStatusForm, nullptr);
    const QList<QVariantList> back = Rows("SELECT BOR_IDNO, BARCODE, DATE_ADDED, CITY FROM BORROWERS WHERE NAME = 'XAVER'");
    ASSERT_EQ(back.size(), 1);
    // A returning borrower gets a new key; the old BOR_IDNO of 41 is not used again.
    EXPECT_NE(back[0][0].toInt(), 41);
    EXPECT_EQ(back[0][1].toString(), "X-1");
    // The date of joining is kept, where the move of new borrowers sets today's.
    EXPECT_EQ(back[0][2].toDate(), QDate(2019, 5, 4));
    EXPECT_EQ(back[0][3].toString(), "OLDTOWN");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD WHERE ID = ?", {fresh}), 0);

    // The refused barcode is marked in the source row, so the collision can be seen in the grid.
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS_OLD WHERE ID = ?", {used}).toString(), "!!USED");
    // A barcode that has the mark already does not get a second one.
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS_OLD WHERE ID = ?", {marked}).toString(), "!!V-1");
    // Refused for name and ZIP and not for the barcode, so this row stays and its Y-2 remains
    // unmarked.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD WHERE ID = ?", {same}), 1);
    EXPECT_EQ(GridColumn("BARCODE"), QStringList({"!!V-1", "!!USED", "Y-2"})); // by name: VERA, WILMA, YVES
    // The first refusal with a box, then the count.
    EXPECT_EQ(messages.texts, QStringList({"ERROR! This barcode already exists.",
                                           "ERRORS! 3 record(s) could not be moved."}));
    EXPECT_EQ(LastLog().value(0), QVariantList({"errors", "BORROWERS_OLD"}));

    // The barcode changed, the marked row moves.
    messages.texts.clear();
    Sql("UPDATE BORROWERS_OLD SET BARCODE = 'W-NEW' WHERE ID = ?", {used});
    // The barcode was changed behind the window's back, so the grid is queried anew before the row
    // is looked up. LocateKey then makes it the current row, the one that Run(false) moves.
    form->RefreshWithNewQuery();
    ASSERT_TRUE(form->LocateKey(QString::number(used)));
    Run(false);
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS WHERE NAME = 'WILMA'").toString(), "W-NEW");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD WHERE ID = ?", {used}), 0);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(BorrowerMoveTest, ReactivationShowsOneBoxForTwoRowsWithoutANameAndRefusesTwoEmptyZips)
{
    struct Case {
        QList<QVariantList> rows; // name, zip
        QStringList texts;
    } cases[] = {
        {{{"", "1"}, {QVariant(), "2"}},
         {"ERROR! Patron NAME is missing.", "ERRORS! 2 record(s) could not be moved."}},
        {{{"URS", QVariant()}},
         {"ERROR! This patron already exists (same name and zip code).", "ERRORS! 1 record(s) could not be moved."}},
    };
    // The ZIP is '' here and NULL in the staged row, and the two have to count as equal.
    Borrower("URS", "");
    for (const Case &c : cases) {
        // Refused rows stay in the table, so those of the case before have to be removed.
        Sql("DELETE FROM BORROWERS_OLD");
        messages.texts.clear();
        int key = 60;
        // The numbers passed are 61 and up. They must not be 0, which would send the row to
        // BORROWERS_NEW.
        for (const QVariantList &r : c.rows)
            Stage(r[0], r[1], {}, ++key);
        Open(true);
        Run(true);
        EXPECT_EQ(messages.texts, c.texts);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD"), c.rows.size());
        // The window goes before the next case empties the table it shows.
        form.reset();
    }
}

// ---- the borrower windows' own tabs ---------------------------------------------------------------

class BorrowerWindowsMoveTest : public BorrowerWindowFixture<QDialog> {
protected:
    // Creates the window through the registry and hands it to the fixture, whose form member owns
    // it from then on. The reference is good until form is reset or another window is loaded.
    template <class W> W &Open(ChildWindow which)
    {
        auto *w = dynamic_cast<W *>(CreateChildWindow(which, nullptr, {}));
        EXPECT_NE(w, nullptr);
        return Load(w);
    }
    int Count(const QString &sql, const QVariantList &params = {}) { return Value(sql, params).toInt(); }
};

TEST_F(BorrowerWindowsMoveTest, TheNewAndOldBorrowersWindowsMoveThroughTheirMoveTabs)
{
    DM->IsAdminLoggedIn = true;
    // A borrower of the library, and two new ones: one of them that borrower again.
    Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, ZIP, BARCODE) VALUES (0, 'Kai Berg', '0192', 'KB-1')");
    // One borrower serves three collisions: Mia Moe and Ola Dahl are staged with his barcode, and
    // he himself is staged again with the same name and ZIP.
    const QVariantList held{"Kai Berg", "0192", "KB-1"};
    Sql("INSERT INTO BORROWERS_NEW (ID, NAME, ZIP, BARCODE) VALUES (0, 'Mia Moe', '0190', ?)", {held[2]});
    Sql("INSERT INTO BORROWERS_NEW (ID, NAME, ZIP) VALUES (0, ?, ?)", {held[0], held[1]});
    Sql("INSERT INTO BORROWERS_OLD (ID, BOR_IDNO, NAME, ZIP, BARCODE) VALUES (0, 990, 'Ola Dahl', '0191', ?)", {held[2]});
    {
        auto &w = Open<TPatronsNewForm>(ChildWindow::TPatronsNewForm);
        TMoveTab &move = *w.MoveTab();
        EXPECT_EQ(move.Prompt, "Are you sure you want to MOVE the selected Patron(s)?");
        move.RadioGroup2->SetItemIndex(1);
        // No answer is prepared here, as the fixture's dialogs member answers the confirmation and
        // keeps its prompt.
        move.BitBtn8->click();
        ASSERT_NE(move.MoveStatusForm, nullptr);
        const QVariantList mia = Rows("SELECT BOR_IDNO, BARCODE FROM BORROWERS WHERE NAME = 'Mia Moe'").value(0);
        // Stops the test when Mia is not found, since the empty list could not be indexed below.
        ASSERT_EQ(mia.size(), 2);
        // Her own barcode was taken by Kai Berg, so she gets the one made from her new key.
        EXPECT_EQ(mia[1].toString(), DM->CreatePatronBarcode(mia[0].toInt()));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_NEW WHERE NAME = 'Mia Moe'"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_NEW WHERE NAME = ?", {held[0]}), 1);
        move.MoveStatusForm->BitBtn2->click();
        // The first window is destroyed here, while the references to it are about to leave their
        // scope.
        form.reset();
    }
    auto &w = Open<TPatronsOldForm>(ChildWindow::TPatronsOldForm);
    // Makes Ola Dahl the current row; the choice of rows on the tab is left as the window set it.
    ASSERT_TRUE(w.LocateKey(Value("SELECT ID FROM BORROWERS_OLD WHERE NAME = 'Ola Dahl'").toString()));
    w.MoveTab()->BitBtn8->click();
    EXPECT_EQ(w.MoveTab()->MoveStatusForm, nullptr);
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS_OLD WHERE NAME = 'Ola Dahl'").toString(), "!!" + held[2].toString());
    // Both windows share this recorder, so the one text also shows that the move of the new
    // borrowers brought up no box, though Kai Berg was refused.
    EXPECT_EQ(messages.texts, QStringList({"ERRORS! 1 record(s) could not be moved."}));
    EXPECT_EQ(dialogs.confirmPrompts.last(), "Are you sure you want to MOVE the selected Patron?");
}

// ---- killed midway --------------------------------------------------------------------------------

// Moves every row of the source table (args: "new" or "old") with the run and its batches,
// reporting each row.
VESTAREL_CHILD_WRITE(MoveBorrowersUntilKilled)
{
    // The child process has its own data module, and the global DM must point to it before the
    // movers are used.
    TDM dm;
    DM = &dm;
    testsupport::AttachDataModule(dm, ctx.database, ctx.database);
    dm.LoadBlankDbFields();
    dm.LoadFields();
    const bool old = ctx.args.value(0) == "old";
    dm.ClientDataSet1.Open(old ? "SELECT * FROM BORROWERS_OLD ORDER BY ID" : "SELECT * FROM BORROWERS_NEW ORDER BY ID");
    // The run takes the mover by reference, so it is kept here until the run has ended.
    std::unique_ptr<TRowMover> mover;
    if (old)
        mover = std::make_unique<TOldBorrowerMover>(dm.SQLQueryConnection1, dm.ClientDataSet1);
    else
        mover = std::make_unique<TNewBorrowerMover>(dm.SQLQueryConnection1, dm.ClientDataSet1);
    TMoveRun run(dm.SQLQueryConnection1);
    run.BatchRows = 100; // the kill after a few hundred rows finds batches committed
    // One report for each row lets the parent choose the moment of the kill by the number of rows.
    run.RowDone = [&ctx](int processed) { ctx.Report(processed); };
    TGridRowSource rows = TGridRowSource::AllRows(dm.ClientDataSet1);
    run.Run(rows, *mover);
}

TEST_F(BorrowerMoveTest, AKilledMoveLeavesEveryBorrowerInExactlyOneTable)
{
    for (const char *source : {"new", "old"}) {
        SCOPED_TRACE(source);
        const bool old = QString(source) == "old";
        // The second pass must not count the marked borrowers that the first one moved.
        Sql("DELETE FROM BORROWERS");
        // 5,000 rows, each marked in EMAIL; every tenth has a barcode a borrower has (the new rows
        // get a default one, the old ones the "!!" mark and stay), every tenth none.
        Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (0, 'HOLDER', 'HELD')");
        // Row 10 gets HELD, row 11 no barcode and row 12 its own C12, and so on, which makes 500
        // rows of each of the first two kinds. The placeholders %2 and %3 add BOR_IDNO and its
        // value for the old table only.
        Sql(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 5000) DO BEGIN "
                    "INSERT INTO %1 (ID, %2 NAME, ZIP, EMAIL, BARCODE) VALUES (0, %3 'PATRON ' || :I, '1', 'MARK' || :I, "
                    "IIF(MOD(:I, 10) = 0, 'HELD', IIF(MOD(:I, 10) = 1, NULL, 'C' || :I))); I = I + 1; END END")
                .arg(old ? "BORROWERS_OLD" : "BORROWERS_NEW", old ? "BOR_IDNO," : "", old ? ":I," : ""));
        // The test lets go of the database before the child process opens it.
        DM->CloseAllConnections();

        testsupport::ChildWrite child("MoveBorrowersUntilKilled", db, {source});
        child.Start();
        // After 300 rows in batches of 100 there are stored batches to find, while most of the
        // 5,000 rows are still waiting.
        ASSERT_TRUE(child.WaitForProgress(300)) << child.Errors().toStdString();
        child.Kill();

        const QString table = old ? "BORROWERS_OLD" : "BORROWERS_NEW";
        const int staged = Count("SELECT COUNT(*) FROM " + table);
        const int moved = Count("SELECT COUNT(*) FROM BORROWERS WHERE EMAIL STARTING WITH 'MARK'");
        // Together with the two checks for doubles below, this shows that no row was lost and none
        // is in both tables. HOLDER has no EMAIL and is not counted.
        EXPECT_EQ(staged + moved, 5000);
        // Both counts must be above zero, or the kill came before the first stored batch or after
        // the last one, and the sum would prove nothing.
        EXPECT_GT(staged, 0);
        EXPECT_GT(moved, 0);
        // A join, which the engine hashes: EXISTS over the unindexed EMAIL reads BORROWERS once per row.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM " + table + " S JOIN BORROWERS B ON B.EMAIL = S.EMAIL"), 0);
        // HOLDER is the only borrower with a NULL in EMAIL, so the group of NULLs has one row and
        // does not show up as a double.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM (SELECT EMAIL FROM BORROWERS GROUP BY EMAIL HAVING COUNT(*) > 1)"), 0);
        // A new borrower never went in without a barcode; an old one keeps what it had.
        if (!old) {
            // COALESCE catches NULL as well as ''. The insert and the later update with the
            // default barcode have to be stored together for this to hold after a kill.
            EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE COALESCE(BARCODE, '') = ''"), 0);
        }
    }
}

} // namespace
