// The inventory window's two-level Quick Edit and Quick Add: the record and its current copy
// saved together (or neither), a record added with its first copy or a copy added under the record
// of its title, the "Item Exists" choice, barcodes taken or given, and the panels filled from the
// current record and copy.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/widgets/dbeditgrid.h"
#include "core/widgets/radiogroup.h"
#include "inventory/libform.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/recordtools.h"
#include "items/additemform.h"
#include "items/registerwindows.h"
#include "libform_fixture.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

using testsupport::LibWindowTest;

// Runs the Quick Edit and Quick Add panes in an open inventory window and reads the database back
// to see what they really stored. A test usually opens the window, moves to a seeded row, fills
// panel rows found by their column label, then calls BitBtn20Click to save or BitBtn22Click to
// add. Status text, collected messages and table contents are compared afterwards. Settings on DM
// and refusing triggers go in before the window opens, and the dialog's answer is queued before
// the click that raises it. Direct SQL between showing and saving plays the part of another
// workstation.
class LibQuickTest : public LibWindowTest {
protected:
    // The seeds are uneven on purpose: record 1 has two copies, so a save that reaches the wrong
    // one shows, copy 11 alone has a maintenance type, and copy 31 has an empty barcode for the
    // test of automatic barcodes.
    void SetUp() override
    {
        LibWindowTest::SetUp();
        RegisterItemsWindows();
        for (const char *sql : {
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (1, 'Drill', 'Power', 'D1')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (2, 'Saw', 'Hand', 'S2')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (3, 'Level', 'Survey', 'L3')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL, MAINT_TYPE) VALUES (11, 1, 'B011', 'SN11', 4)",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (12, 1, 'B012', 'SN12')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (21, 2, 'B021', 'SN21')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, SERIAL) VALUES (31, 3, '', 'SN31')",
             })
            Sql(sql);
        // Seeded keys go up to 31, so starting the generators at 100 keeps generated keys from
        // colliding with them.
        Sql("SET GENERATOR ITEMS_GEN TO 100");
        Sql("SET GENERATOR INVENTORY_GEN TO 100");
    }
    void TearDown() override
    {
        // DM is used beyond the single test, so the flag that the first test turns on is put back
        // before the base class takes its own state down.
        DM->UseMaintenance = false;
        LibWindowTest::TearDown();
    }

    // Goes through lib, so the window has to be open before a test asks for the panes.
    TQuickPanes &Quick() { return *lib->Module<TQuickPanes>(); }
    // Sets the panel row of that column (the first of its name: record columns come first).
    void Type(TDbEditGrid *panel, const QString &column, const QString &text, bool copyLevel = false)
    {
        // With copyLevel the scan starts at the first copy row, so a column name found at both
        // levels can be reached at the lower one. Without it the scan still runs on into the copy
        // rows when no record row has the label.
        int row = -1;
        for (int i = copyLevel ? panel->FirstCopyEditNdx() : 0; i < panel->RowCount(); ++i)
            if (panel->GetLabel(i) == column) {
                row = i;
                break;
            }
        // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
        // row unset; the column name in the message tells which call it was.
        ASSERT_GE(row, 0) << column.toStdString();
        panel->SetText(row, text);
    }
    // Searches the same way as Type. An absent row returns "<no row>" instead of an empty string,
    // so a check that a box is empty cannot pass just because its row is gone.
    QString Text(TDbEditGrid *panel, const QString &column, bool copyLevel = false)
    {
        for (int i = copyLevel ? panel->FirstCopyEditNdx() : 0; i < panel->RowCount(); ++i)
            if (panel->GetLabel(i) == column)
                return panel->GetText(i);
        return "<no row>";
    }
    // Answers "Item Exists" with that choice; -1 cancels.
    void AnswerItemExists(int choice)
    {
        // Only registers the answer, so it must be called before the click that opens the dialog.
        // The title shown is kept in askedTitle before either button closes the form, which lets
        // the test check it afterwards. The choice doubles as the index in the radio group, which
        // is why the form's own constants can be passed.
        testsupport::OnNextDialog<TAddItemForm>([this, choice](TAddItemForm *f) {
            askedTitle = f->TitleLabel->text();
            if (choice < 0) {
                f->CancelBtn->click();
                return;
            }
            f->ActionRG->SetItemIndex(choice);
            f->OKBtn->click();
        });
    }
    // Puts the failure in the database itself: the trigger raises for every ITEMS row that is
    // inserted or updated, as the argument says, while INVENTORY still accepts writes. That is
    // what makes a half-finished save visible. Call it after the seeds are in, since "INSERT"
    // would refuse them too, and once per database, because the exception and trigger names are
    // fixed.
    void RefuseCopies(const char *when)
    {
        Sql("CREATE EXCEPTION NO_COPY 'refused'");
        Sql(QString("CREATE TRIGGER NO_COPY FOR ITEMS BEFORE %1 AS BEGIN EXCEPTION NO_COPY; END").arg(when));
    }

    QString askedTitle;
};

TEST_F(LibQuickTest, QuickEditShowsTheRecordAndItsCurrentCopy)
{
    DM->UseMaintenance = true;
    TLibForm &w = OpenLib();
    MoveTo("11");
    TDbEditGrid *panel = Quick().EditDbEdit;
    // A value above zero proves that record rows come before the copy rows; at zero, the
    // record-level and copy-level lookups would start at the same row.
    ASSERT_GT(panel->FirstCopyEditNdx(), 0);
    EXPECT_EQ(Text(panel, "MODEL"), "D1");
    EXPECT_EQ(Text(panel, "SERIAL", true), "SN11");
    EXPECT_EQ(Text(panel, "BARCODE", true), "B011");
    EXPECT_EQ(w.MaintScheduleLbl->text(), "Yearly schedule set for this item");
    // The cast gives null for any other editor class, so a non-null result means the row is drawn
    // as a plain label. The print marks are changed by other controls, not by typing here.
    EXPECT_NE(qobject_cast<QLabel *>(panel->Editor(panel->GetLabelNdx("PRINT_ITEM"))), nullptr) << "shown, not edited";
    EXPECT_NE(qobject_cast<QLabel *>(panel->Editor(panel->GetLabelNdx("PRINT"))), nullptr);
    // Moves to a copy of the same record, so the record rows could stay as they are while the copy
    // rows and the schedule label have to follow. Copy 12 has no MAINT_TYPE, hence the other label
    // text.
    MoveTo("12");
    EXPECT_EQ(Text(panel, "SERIAL", true), "SN12");
    EXPECT_EQ(w.MaintScheduleLbl->text(), "No schedule set for this item");
}

TEST_F(LibQuickTest, QuickEditSavesTheRecordAndItsCopyTogether)
{
    TLibForm &w = OpenLib();
    MoveTo("12");
    TDbEditGrid *panel = Quick().EditDbEdit;
    // The memo stays whole; a text column keeps what its width holds.
    const QString longTitle = QString("T").repeated(300), longNote = QString("n").repeated(1000);
    Type(panel, "ITEM_NAME", longTitle);
    Type(panel, "NOTES", longNote);
    // 300 characters go in and 255 come back, while the title of the same length is stored whole;
    // the widths differ by column.
    Type(panel, "IMAGE", QString("i").repeated(300));
    Type(panel, "SERIAL", "SN12-new", true);
    // One click has to write both levels: three INVENTORY columns and the SERIAL of copy 12.
    w.BitBtn20Click();
    EXPECT_EQ(w.StatusText(), "Item Changes saved.");
    EXPECT_EQ(Value("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO=1"), longTitle);
    EXPECT_EQ(Value("SELECT NOTES FROM INVENTORY WHERE IDNO=1"), longNote);
    EXPECT_EQ(Value("SELECT IMAGE FROM INVENTORY WHERE IDNO=1"), QString("i").repeated(255));
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=12"), "SN12-new");
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=11"), "SN11") << "only the current copy";
    EXPECT_EQ(w.CurrentKey(), "12");
    EXPECT_EQ(w.CurrentCopyId(), "12");
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION='Change Item'"), "IDNO: 1");

    // At the record level the second copy stays current after the save.
    w.ItemsWithCopiesCB->setChecked(false);
    MoveTo("1");
    // Picks the second copy on purpose. A save that reloaded the copies and stayed on the first
    // would leave copy 11 current and fail the last check.
    DM->ClientDataSet4.Locate("ID", {"12"});
    Type(panel, "SERIAL", "SN12-again", true);
    w.BitBtn20Click();
    EXPECT_EQ(Value("SELECT SERIAL FROM ITEMS WHERE ID=12"), "SN12-again");
    EXPECT_EQ(w.CurrentCopyId(), "12");
}

// A tick of "Print Marker" saves Quick Edit: the note stays whole however often it is saved.
TEST_F(LibQuickTest, ALongNoteStaysWholeThroughPrintMarkerTicks)
{
    // The sentence with its trailing space has 39 characters, so 25 repeats give 975; left(1000)
    // keeps them all, and the space at the end must survive as well.
    const QString note = QString("Calibrated against the bench standard. ").repeated(25).left(1000);
    Sql("UPDATE INVENTORY SET NOTES=? WHERE IDNO=2", {note});
    TLibForm &w = OpenLib();
    MoveTo("21");
    ASSERT_EQ(Text(Quick().EditDbEdit, "NOTES"), note);
    // Two clicks set the marker and clear it again, so PRINT ends empty after two full saves, and
    // the note has been through the panel and back twice.
    for (int tick = 0; tick < 2; ++tick) {
        Quick().PrintMarkerCB->click();
        EXPECT_EQ(w.StatusText(), "Item Changes saved.");
    }
    EXPECT_EQ(Value("SELECT NOTES FROM INVENTORY WHERE IDNO=2"), note);
    EXPECT_EQ(Value("SELECT PRINT FROM INVENTORY WHERE IDNO=2"), "");
}

// A barcode saved through the barcode box, or made the copy's default, is what Quick Edit shows
// and what stays in ITEMS when Quick Edit saves next ("Print Marker" ticked).
TEST_F(LibQuickTest, ASavedBarcodeStaysThroughTheNextQuickEditSave)
{
    for (const bool byDefault : {false, true}) {
        SCOPED_TRACE(byDefault ? "Set Default Barcode" : "Save Barcode");
        TLibForm &w = OpenLib();
        MoveTo("21");
        TRecordTools &tools = *w.Module<TRecordTools>();
        QString barcode = "TW-0001-X";
        if (byDefault) {
            // The expected barcode is worked out before the command runs, so the test does not
            // need to know how it is composed.
            barcode = DM->CreateItemBarcode(21);
            w.SetDefaultBarcode1->trigger();
        } else {
            tools.Edit1->setText(barcode);
            tools.BitBtn7->click();
        }
        // Stops here if the barcode never reached ITEMS; the later checks are about keeping it and
        // would mean nothing without it.
        ASSERT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=21"), barcode);
        EXPECT_EQ(Text(Quick().EditDbEdit, "BARCODE", true), barcode);
        // Saves through Quick Edit without a barcode typed into the panel. A panel still holding
        // B021 would be the way for the old value to come back.
        Quick().PrintMarkerCB->click();
        EXPECT_EQ(w.StatusText(), "Item Changes saved.");
        EXPECT_EQ(Value("SELECT PRINT FROM INVENTORY WHERE IDNO=2"), "Y");
        EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=21"), barcode);
        // Puts barcode and marker back for the second round, which otherwise would start with the
        // marker set, so that its click would clear it and the check for "Y" would fail.
        Sql("UPDATE ITEMS SET BARCODE='B021' WHERE ID=21");
        Sql("UPDATE INVENTORY SET PRINT='' WHERE IDNO=2");
    }
}

// Between showing a copy and saving it, a desk lends it and services it, and another workstation
// changes the record: the save writes what the user typed and leaves the rest as they wrote it.
TEST_F(LibQuickTest, QuickEditLeavesWhatOthersWroteMeanwhile)
{
    TLibForm &w = OpenLib();
    MoveTo("21");
    TDbEditGrid *panel = Quick().EditDbEdit;
    Type(panel, "MODEL", "S9");
    Type(panel, "SERIAL", "SN21-new", true);
    // The panel takes text, so the date is written in the program's own short format instead of a
    // literal that would depend on it.
    Type(panel, "CAL_NEXT", DateToShortStr(QDate(2024, 9, 1)), true);
    Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE) VALUES (1, 'Anna Berg', 'P001')");
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, LOANTIME) VALUES "
        "(1, 1, 21, 2, '2024-05-06', '09:30')");
    // Written past the window, so the panel still shows the values from before the loan. None of
    // these columns was typed in, and a save that wrote back the whole row would undo them: LOANED
    // would lose its "Y" and the maintenance dates would be emptied.
    Sql("UPDATE ITEMS SET LOANED='Y', MAINT_LAST='2024-05-06', MAINT_NEXT='2024-11-06', FAILED='Y' WHERE ID=21");
    Sql("UPDATE INVENTORY SET TYPE='Bench' WHERE IDNO=2");
    w.BitBtn20Click();
    EXPECT_EQ(w.StatusText(), "Item Changes saved.");
    const QVariantList copy =
        Rows("SELECT SERIAL, LOANED, MAINT_LAST, MAINT_NEXT, FAILED FROM ITEMS WHERE ID=21").value(0);
    EXPECT_EQ(copy.value(0).toString(), "SN21-new");
    EXPECT_EQ(copy.value(1).toString(), "Y");
    EXPECT_EQ(copy.value(2).toDate(), QDate(2024, 5, 6));
    EXPECT_EQ(copy.value(3).toDate(), QDate(2024, 11, 6));
    EXPECT_EQ(copy.value(4).toString(), "Y");
    EXPECT_EQ(Rows("SELECT CAL_NEXT FROM ITEMS WHERE ID=21").value(0).value(0).toDate(), QDate(2024, 9, 1));
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=2"), "S9");
    EXPECT_EQ(Value("SELECT TYPE FROM INVENTORY WHERE IDNO=2"), "Bench");
    // The panel shows the copy as the database holds it now.
    EXPECT_EQ(Text(panel, "LOANED", true), "Y");
    EXPECT_EQ(Text(panel, "TYPE"), "Bench");
}

// A valid MODEL is typed along with the empty title, so the check on S2 shows that the save stops
// as a whole and does not just skip the title. Comparing the full message list also proves that
// one warning came and nothing else.
TEST_F(LibQuickTest, QuickEditWithAnEmptyTitleWarnsAndChangesNothing)
{
    TLibForm &w = OpenLib();
    MoveTo("21");
    Type(Quick().EditDbEdit, "ITEM_NAME", "");
    Type(Quick().EditDbEdit, "MODEL", "S9");
    w.BitBtn20Click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! The TITLE field cannot be empty."});
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=2"), "S2");
}

TEST_F(LibQuickTest, ARefusedCopyLeavesTheRecordAsItWas)
{
    RefuseCopies("UPDATE");
    TLibForm &w = OpenLib();
    MoveTo("21");
    Type(Quick().EditDbEdit, "MODEL", "S9");
    // The changed serial gives the save something to write to ITEMS, where the trigger refuses it.
    Type(Quick().EditDbEdit, "SERIAL", "SN-X", true);
    w.BitBtn20Click();
    EXPECT_EQ(w.StatusText(), "ERROR! Item changes could not be saved.");
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=2"), "S2");
    // The log entry remains although the data was rolled back to S2, so it must not share the fate
    // of the refused save.
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION='Change Item'"), "error, IDNO: 2");
}

TEST_F(LibQuickTest, ACaseTwinBarcodeIsRefusedNamingTheCopyThatHoldsIt)
{
    DM->UpgradeIndexes(); // as the program does when it opens a database
    TLibForm &w = OpenLib();
    MoveTo("21");
    Type(Quick().EditDbEdit, "MODEL", "S9");
    // Differs from copy 11's B011 only by case. The message has to name that copy and quote the
    // barcode as stored, and the valid MODEL typed beside it must not be saved either.
    Type(Quick().EditDbEdit, "BARCODE", "b011", true);
    w.BitBtn20Click();
    EXPECT_EQ(w.StatusText(), "ERROR! Item changes could not be saved.");
    EXPECT_EQ(messages.texts, QStringList{"The barcode \"b011\" cannot be used: copy 11 holds \"B011\" (barcodes do not "
                                          "differ by letter case)."});
    EXPECT_EQ(Value("SELECT BARCODE FROM ITEMS WHERE ID=21"), "B021");
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=2"), "S2");
}

// Typed key by key as a user does: the box takes what the column holds and no more, and what
// "saved" reports is what the box showed.
TEST_F(LibQuickTest, ABoxTakesNoMoreThanItsColumnSoNothingIsCutOnSave)
{
    TLibForm &w = OpenLib();
    MoveTo("21");
    TDbEditGrid *panel = Quick().EditDbEdit;
    for (const char *column : {"ISBN", "MODEL"}) {
        SCOPED_TRACE(column);
        QLineEdit *box = nullptr;
        for (int i = 0; i < panel->RowCount() && !box; ++i)
            if (panel->GetLabel(i) == column)
                box = qobject_cast<QLineEdit *>(panel->Editor(i));
        ASSERT_NE(box, nullptr);
        box->clear();
        // 115 keys are more than either column holds, so ISBN stops at 20 and MODEL at 100. Real
        // key events are needed, as the point is what the box accepts while a user types.
        QTest::keyClicks(box, QString("9").repeated(115));
        EXPECT_EQ(box->text().size(), QString(column) == "ISBN" ? 20 : 100);
        w.BitBtn20Click();
        EXPECT_EQ(w.StatusText(), "Item Changes saved.");
        EXPECT_EQ(Value(QString("SELECT %1 FROM INVENTORY WHERE IDNO=2").arg(column)), box->text());
    }
}

// Follows one add from panel to tables: the generated IDNO is looked up by title and then used to
// find the copy. What was not typed is checked as well: the automatic barcode, PRINT_ITEM set to
// "Y" and the date added.
TEST_F(LibQuickTest, QuickAddAddsARecordWithItsFirstCopy)
{
    TLibForm &w = OpenLib();
    TDbEditGrid *panel = Quick().AddDbEdit;
    Type(panel, "ITEM_NAME", "Chisel");
    Type(panel, "MODEL", "C1");
    Type(panel, "NOTES", QString("n").repeated(600)); // a memo stays whole
    Type(panel, "BARCODE", "B011", true); // taken: the copy gets the automatic one
    Type(panel, "SERIAL", "SN-C", true);
    w.BitBtn22Click();
    EXPECT_EQ(w.StatusText(), "Item Added.");
    const QString idno = Value("SELECT IDNO FROM INVENTORY WHERE ITEM_NAME='Chisel'");
    EXPECT_EQ(Value("SELECT MODEL FROM INVENTORY WHERE IDNO=?", {idno}), "C1");
    EXPECT_EQ(Value("SELECT NOTES FROM INVENTORY WHERE IDNO=?", {idno}), QString("n").repeated(600));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=?", {idno}), 1);
    const QString barcode = Value("SELECT BARCODE FROM ITEMS WHERE IDNO=?", {idno});
    EXPECT_NE(barcode, "B011");
    EXPECT_FALSE(barcode.isEmpty());
    EXPECT_EQ(Value("SELECT PRINT_ITEM FROM ITEMS WHERE IDNO=?", {idno}), "Y");
    // Cast to text in the query so it compares as an ISO date; the literal holds while the
    // program's clock reads 6 May 2024.
    EXPECT_EQ(Value("SELECT CAST(DATE_ADDED AS VARCHAR(20)) FROM ITEMS WHERE IDNO=?", {idno}), "2024-05-06");
    EXPECT_EQ(w.CurrentIdno(), idno);
    EXPECT_EQ(Text(panel, "ITEM_NAME"), "") << "the panel is emptied";
    EXPECT_EQ(Value("SELECT NOTES FROM LOG WHERE OPERATION='Add Item'"), "TITLE :Chisel");

    // The same second again: another record of its own.
    Type(panel, "ITEM_NAME", "Chisel 2");
    w.BitBtn22Click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME IN ('Chisel', 'Chisel 2')"), 2);
}

// Level starts with one copy, 31, so two copies under IDNO 3 mean the new one went there. Record 1
// is current at the time and must keep its two, which shows that the title decides the parent and
// not the row the user stands on.
TEST_F(LibQuickTest, AnExistingTitleGetsANewCopyUnderItsRecord)
{
    TLibForm &w = OpenLib();
    MoveTo("12"); // another record is current
    Type(Quick().AddDbEdit, "ITEM_NAME", "Level");
    Type(Quick().AddDbEdit, "SERIAL", "SN33", true);
    AnswerItemExists(TAddItemForm::CopyOfExisting);
    w.BitBtn22Click();
    EXPECT_EQ(askedTitle, "Level");
    EXPECT_EQ(w.StatusText(), "Item Added.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='Level'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=3"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=1"), 2);
    // Without a typed barcode the older copy without one gets its automatic barcode too.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS WHERE IDNO=3 AND COALESCE(BARCODE, '')=''"), 0);
    EXPECT_EQ(w.CurrentIdno(), "3");
}

TEST_F(LibQuickTest, AnotherItemOfTheSameTitleIsItsOwnRecord)
{
    TLibForm &w = OpenLib();
    Type(Quick().AddDbEdit, "ITEM_NAME", "Saw");
    AnswerItemExists(TAddItemForm::AnotherItem);
    w.BitBtn22Click();
    // One seeded Saw and one new record; a copy added under the old record would leave the count
    // at 1.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='Saw'"), 2);
}

TEST_F(LibQuickTest, AbortOrCancelAddsNothing)
{
    TLibForm &w = OpenLib();
    // Abort is chosen in the radio group and confirmed with OK, -1 presses Cancel; both must end
    // the same way, with the seeded three records and four copies untouched.
    for (int choice : {int(TAddItemForm::Abort), -1}) {
        Type(Quick().AddDbEdit, "ITEM_NAME", "Saw");
        AnswerItemExists(choice);
        w.BitBtn22Click();
        EXPECT_EQ(w.StatusText(), "ERROR! Item not added.");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY"), 3);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ITEMS"), 4);
        EXPECT_EQ(Text(Quick().AddDbEdit, "ITEM_NAME"), "Saw") << "the panel keeps its values";
    }
}

TEST_F(LibQuickTest, ARefusedCopyLeavesNoRecord)
{
    // The trigger sits on ITEMS alone, so the new INVENTORY row by itself would be accepted.
    // Finding no Chisel afterwards means the record does not outlive the refusal of its first
    // copy.
    RefuseCopies("INSERT");
    TLibForm &w = OpenLib();
    Type(Quick().AddDbEdit, "ITEM_NAME", "Chisel");
    w.BitBtn22Click();
    EXPECT_EQ(w.StatusText(), "ERROR! Item not added.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM INVENTORY WHERE ITEM_NAME='Chisel'"), 0);
}

TEST_F(LibQuickTest, Screenshot)
{
    TLibForm &w = OpenLib();
    MoveTo("11");
    w.PageControl3->setCurrentWidget(w.SideTab("QuickEdit"));
    // Lets the tab change and its layout take effect before the texts are measured; the same is
    // needed after the resize and after scrolling.
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::CutTextReport(w.SideTab("QuickEdit")), ""); // at the window's own size
    w.resize(1280, 760);
    QCoreApplication::processEvents();
    // The last record rows, the divider and the copy's rows.
    TDbEditGrid *panel = Quick().EditDbEdit;
    // Aims at a row six below the first copy row, so that the view scrolls far enough to show
    // where the two levels meet.
    Quick().EditScrollBox->ensureWidgetVisible(panel->Editor(panel->FirstCopyEditNdx() + 6), 0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "inventory-quickedit.png"));
}

} // namespace
