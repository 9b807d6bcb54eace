// The record tools of the window of new items: the barcode box and "Save Barcode", the action
// list ("Number of Tools by Item Name", "Print Item Info", "Barcode Verify"), the print markers of
// all rows shown and "Delete ALL Items".
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/widgets/loginform.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/printiteminfo.h"
#include "tablewindow/printmarkers.h"
#include "tablewindow/recordtools.h"
#include "print/reportpainter.h"
#include "support/pdf_text.h"
#include "support/report_recorder.h"
#include "support/screenshot.h"
#include "tablewindow_fixture.h"

namespace {

using testsupport::TableWindowTest;

// Fixture for the record tools. The tests fill the tables, open the window, press the real
// buttons, then compare the recorded message boxes, the database rows and the log. Tables are
// filled before Open(), so the window loads them with its first page.
class RecordToolsTest : public TableWindowTest {
protected:
    // Reads through form, so it may be called only once Open() or Make() has built the window.
    TRecordTools &Tools() { return *form->Module<TRecordTools>(); }
    // The condition is glued straight behind the table name, so it must start with a space, as in
    // " WHERE PRINT='Y'". Left empty, it counts the whole table and not just the page in the grid.
    int CountRows(const QString &where = {})
    {
        return Rows("SELECT COUNT(*) FROM INVENTORY_NEW" + where).first().value(0).toInt();
    }
    // An inventory record with that title and n copies, barcodes prefix + 1..n.
    void AddInventory(const QString &title, int copies, const QString &prefix)
    {
        // Works on a connection made for this call, so records can be added before any window
        // exists.
        auto c = testsupport::ConnectTo(db);
        // The insert passes 0 as IDNO and reads back the value the database stored. The copies
        // below need that one to belong to the record.
        const int idno = c->ExecuteReturning("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (0, ?) RETURNING IDNO", {title})
                             .value(0)
                             .toInt();
        // With copies = 0 nothing is inserted and the title stays without an instance. Prefix "C"
        // with one copy gives barcode "C1".
        for (int i = 1; i <= copies; ++i)
            c->Execute("INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (0, ?, ?)", {idno, prefix + QString::number(i)});
        c->Close();
    }
    // Picks an entry of the action list by its full caption and presses the button that runs it.
    void RunAction(const QString &caption)
    {
        const auto found = Tools().ActionLB->findItems(caption, Qt::MatchExactly);
        // A fatal assertion leaves only this helper. The calling test goes on, so a wrong caption
        // also shows up in the checks that follow the call.
        ASSERT_EQ(found.size(), 1) << caption.toStdString();
        // The button runs the list's current entry, so the selection has to come before the click.
        Tools().ActionLB->setCurrentItem(found.first());
        Tools().BitBtn29->click();
    }
};

TEST_F(RecordToolsTest, TheBarcodePanelShowsTheCurrentRow)
{
    AddStagingRows(3);
    Open();
    DM->ClientDataSet1.SetRecNo(2);
    // Calls the timer's handler directly, so the panel follows the move to row 2 without waiting
    // for the timer.
    form->GridTimerTimer();
    EXPECT_EQ(Tools().Edit1->text(), "B00002");
    EXPECT_EQ(Tools().BarcodeLbl->text(), "B00002");
    EXPECT_EQ(Tools().TitleLbl->text(), "ITEM 0002");
    EXPECT_TRUE(Tools().BitBtn7->isEnabled());
    EXPECT_TRUE(Tools().Note2->text().contains("to the main INVENTORY table"));
    EXPECT_EQ(Tools().ActionLB->count(), 3);
}

TEST_F(RecordToolsTest, SaveBarcode)
{
    struct Case {
        const char *what;
        QString typed;
        QStringList messages; // what the boxes say, in order
        QString stored;       // the row's barcode afterwards
    };
    // The apostrophe would end an SQL string literal if the value were pasted into a statement
    // unescaped.
    const QString quoted = "AB'12";
    // The cases share one row and build on each other. The first four leave "B00001" in place and
    // only the last one stores something, so it has to stay at the end.
    const std::vector<Case> cases = {
        {"the row's own barcode does nothing", "B00001", {}, "B00001"},
        {"an empty box does nothing", "", {}, "B00001"},
        {"a copy's barcode is refused before the question", "C1",
         {"WARNING! This Barcode cannot be used. It already Exists."}, "B00001"},
        {"and so is its twin in another letter case", "c1", {"WARNING! This Barcode cannot be used. It already Exists."},
         "B00001"},
        {"a barcode with a quote is stored and read back", quoted,
         {"Are you sure you want to Save a new barcode?", "Barcode AB'12 Saved."}, quoted},
    };
    AddStagingRows(2);
    // Creates the copy "C1" in the main inventory. The look-up has to find it there, as no staging
    // row has that barcode.
    AddInventory("Drill", 1, "C");
    Open();
    // The key is kept from the start, so each later query reads this very row, whatever the grid
    // does after a save.
    const QString key = form->CurrentKey();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.texts.clear();
        Tools().ShowBarcodePanel();
        Tools().Edit1->setText(c.typed);
        // No answer is queued in this loop, yet the last case saves: a question without a queued
        // answer counts as agreed to.
        Tools().BitBtn7->click();
        EXPECT_EQ(messages.texts, c.messages);
        EXPECT_EQ(Rows("SELECT BARCODE FROM INVENTORY_NEW WHERE ID=?", {key}).first().value(0).toString(), c.stored);
    }
    // One log entry for five clicks shows that the refused and the empty cases logged nothing.
    EXPECT_EQ(Log("Change Barcode"), QStringList{"ID: " + key});
    // After the save the same record must still be current, with the new barcode in both the data
    // set and the label.
    EXPECT_EQ(form->CurrentKey(), key);
    EXPECT_EQ(DM->ClientDataSet1.FieldByName("BARCODE").AsString(), quoted);
    EXPECT_EQ(Tools().BarcodeLbl->text(), quoted);

    // Answering No writes nothing.
    messages.QueueAnswer(MbNo);
    // "NEW1" is free, so the click gets as far as the question and only the queued No keeps the
    // old barcode.
    Tools().Edit1->setText("NEW1");
    Tools().BitBtn7->click();
    EXPECT_EQ(Rows("SELECT BARCODE FROM INVENTORY_NEW WHERE ID=?", {key}).first().value(0).toString(), quoted);
}

TEST_F(RecordToolsTest, BarcodeVerify)
{
    struct Case {
        QString typed;
        QString message; // "" for none
    };
    // One case for each outcome: nothing typed, marked as a duplicate, already in use, and free.
    // "O'Neil" also takes an apostrophe through the look-up.
    const std::vector<Case> cases = {
        {"", ""},
        {"!!4711", "Barcode !!4711 is marked with !! characters as a duplicate barcode. Try to use a different one."},
        {"C1", "WARNING! Barcode C1 cannot be used. It already exists."},
        {"O'Neil", "Barcode O'Neil can be used."},
    };
    AddStagingRows(1);
    // A copy carries "!!4711" as well: the duplicate mark is answered before any look-up.
    AddInventory("Drill", 1, "C");
    // The helper appends the copy number, so "!!471" becomes the barcode "!!4711" of the second
    // case.
    AddInventory("Saw", 1, "!!471");
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        messages.texts.clear();
        // Emptied together with the texts, because kinds.value(0) below has to be the box of this
        // case and not of an earlier one.
        messages.kinds.clear();
        Tools().Edit1->setText(c.typed);
        RunAction("Barcode Verify");
        EXPECT_EQ(messages.texts, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        if (!c.message.isEmpty()) {
            // Every answer comes as an information box, even the one whose text begins with
            // "WARNING!".
            EXPECT_EQ(messages.kinds.value(0), MsgKind::Information);
        }
    }
}

TEST_F(RecordToolsTest, NumberOfToolsByItemName)
{
    struct Case {
        int copies;
        QString message;
    };
    // Zero, one and three copies cover the three wordings. The index of a case is also the index
    // of its staging row.
    const std::vector<Case> cases = {
        {0, "There are NO instances of this Item in INVENTORY table."},
        {1, "There is 1 instance of this Item in INVENTORY table."},
        {3, "There are 3 instances of this Item in INVENTORY table."},
    };
    AddStagingRows(3);
    // The number is padded to four digits, so i = 0 gives "ITEM 0001", the title of the first
    // staging row. The prefixes "K0-", "K1-" and "K2-" keep the barcodes of the records apart.
    for (int i = 0; i < 3; ++i)
        AddInventory(QString("ITEM %1").arg(i + 1, 4, 10, QChar('0')), cases[size_t(i)].copies, QString("K%1-").arg(i));
    Open();
    for (int i = 0; i < 3; ++i) {
        messages.texts.clear();
        // Record numbers start at 1 while the cases start at 0.
        DM->ClientDataSet1.SetRecNo(i + 1);
        RunAction("Number of Tools by Item Name");
        EXPECT_EQ(messages.texts, QStringList{cases[size_t(i)].message});
    }
}

TEST_F(RecordToolsTest, PrintItemInfoShowsThePageInThePreview)
{
    AddStagingRows(1);
    // Needs no WHERE, since the table holds a single row. The four columns get values here so that
    // their lines on the page have something to show.
    Sql("UPDATE INVENTORY_NEW SET MODEL='M-7', MODELNR='77', SERIAL='S-1', ITEM_NOTES='handle with care'");
    // Has to exist before the action runs, because the previews are read from it afterwards.
    testsupport::ReportRecorder reports;
    Open();
    RunAction("Print Item Info");
    // Fatal, because the next line takes element 0 and would read past the end of an empty list.
    ASSERT_EQ(reports.previews.size(), 1u);
    const ReportDocument &doc = reports.previews[0];
    EXPECT_EQ(doc.PageCount(), 1);
    // Compares the whole page, so an extra field, a missing one or another order fails as well.
    EXPECT_EQ(doc.PageText(0), QStringList({"Item Information", "ITEM_NAME : ITEM 0001", "TYPE : SAW", "MODEL : M-7",
                                            "MODELNR : 77", "BARCODE : B00001", "SERIAL : S-1",
                                            "ITEM_NOTES : handle with care"}));
    EXPECT_DOUBLE_EQ(doc.setup.margins.left(), 0.5);
    EXPECT_DOUBLE_EQ(doc.setup.margins.top(), 1);
    EXPECT_DOUBLE_EQ(doc.setup.margins.right(), 0.5);
    EXPECT_DOUBLE_EQ(doc.setup.margins.bottom(), 0.8);

    const QString pdf = Path() + "info.pdf";
    ASSERT_TRUE(SaveReportPdf(doc, pdf));
    const QString text = testsupport::PdfText(pdf);
    // The lines are looked up in the text extracted from the PDF, so they have to be stored there
    // as text and not merely be visible.
    for (const QString &line : doc.PageText(0))
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    EXPECT_TRUE(RenderReportPage(doc, 0, 60).save(ScreenshotDir() + "newitems_iteminfo.png"));
}

TEST_F(RecordToolsTest, ALongValueContinuesOnANewPage)
{
    AddStagingRows(1);
    QStringList lines;
    // Builds a title of 75 lines, "1" to "75", which is too tall for one page.
    for (int i = 1; i <= 75; ++i)
        lines << QString::number(i);
    Sql("UPDATE INVENTORY_NEW SET ITEM_NAME=?", {lines.join('\n')});
    testsupport::ReportRecorder reports;
    Open();
    RunAction("Print Item Info");
    ASSERT_EQ(reports.previews.size(), 1u);
    const ReportDocument &doc = reports.previews[0];
    ASSERT_EQ(doc.PageCount(), 2);
    const QStringList second = doc.PageText(1);
    // The last line of the title has to arrive on page two, which shows that the value is
    // continued and not cut off at the page's end.
    EXPECT_TRUE(second.contains("75"));
    // The notes are empty here, yet their caption is still printed and closes the report.
    EXPECT_EQ(second.last(), "ITEM_NOTES :");
    // TYPE follows ITEM_NAME on the page, so it can appear only after the long title has ended,
    // which is not on page one.
    EXPECT_FALSE(doc.PageText(0).contains("TYPE : SAW"));
}

TEST_F(RecordToolsTest, SetAndClearMarkExactlyTheRowsShown)
{
    // 250 rows are more than the 100 of one page, so a marker set beyond the rows shown would
    // raise the counts below.
    AddStagingRows(250);
    Open();
    TPrintMarkers &markers = *form->Module<TPrintMarkers>();
    messages.QueueAnswer(MbNo);
    markers.BitBtn10->click();
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to Set PRINT marker for all displayed items?"});
    EXPECT_EQ(CountRows(" WHERE PRINT='Y'"), 0);

    // Nothing is queued for this second click, so the question is agreed to and the rows are
    // marked.
    markers.BitBtn10->click();
    EXPECT_EQ(CountRows(" WHERE PRINT='Y'"), 100);
    // Together with the count above this proves that exactly the first page was marked: 100 rows
    // in all, and 100 of them up to "ITEM 0100". The padded numbers make the text comparison
    // follow the numeric order.
    EXPECT_EQ(CountRows(" WHERE PRINT='Y' AND ITEM_NAME <= 'ITEM 0100'"), 100);
    EXPECT_EQ(DM->ClientDataSet1.FieldByName("PRINT").AsString(), "Y") << "the page is loaded again";

    messages.texts.clear();
    markers.BitBtn14->click();
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to Clear PRINT marker for all displayed items?"});
    EXPECT_EQ(CountRows(" WHERE PRINT='Y'"), 0);
}

TEST_F(RecordToolsTest, ARefusedMarkerStopsTheWalkAndGivesTheWindowBack)
{
    AddStagingRows(10);
    Sql("CREATE EXCEPTION NO_MARK 'not this one'");
    // The database itself refuses the update of the third row, so the failure comes in the middle
    // of the walk.
    Sql("CREATE TRIGGER NO_THIRD FOR INVENTORY_NEW BEFORE UPDATE AS BEGIN "
        "IF (NEW.ITEM_NAME = 'ITEM 0003') THEN EXCEPTION NO_MARK; END");
    Open();
    form->Module<TPrintMarkers>()->BitBtn10->click();
    // Rows 1 and 2 keep the marker they got before row 3 failed. The walk neither takes them back
    // nor goes on to rows 4 to 10.
    EXPECT_EQ(CountRows(" WHERE PRINT='Y'"), 2);
    // The first text is the question and the second the database's error. The size is checked
    // fatally because texts[1] is read next.
    ASSERT_EQ(messages.texts.size(), 2);
    EXPECT_TRUE(messages.texts[1].contains("not this one")) << messages.texts[1].toStdString();
    // What the walk holds while it works has to be released on the error path too: the grid's
    // controls, the refresh and the wait cursor.
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
    EXPECT_FALSE(form->RefreshSuspended());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 10);
}

TEST_F(RecordToolsTest, DeleteAllDeletesThePageShownWithoutALogin)
{
    AddStagingRows(250);
    // Credentials are set, so a login could be asked for. That none appears then follows from the
    // window's default settings.
    DM->Adminid = "admin";
    DM->AdminPass = "secret";
    bool loginShown = false;
    QTimer watch;
    // If a login did open, its own event loop would hold up the click below. This timer would
    // still fire there, note the form and cancel it, so the test fails and does not hang.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (LoginForm) {
            loginShown = true;
            LoginForm->CancelBtn->click();
        }
    });
    watch.start(5);
    Open();
    TDeleteAll &deleteAll = *form->Module<TDeleteAll>();
    EXPECT_EQ(deleteAll.BitBtn26->text(), "Delete ALL Items");
    deleteAll.BitBtn26->click();
    EXPECT_FALSE(loginShown);
    EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to DELETE ALL displayed/selected Items?"});
    // 250 rows less the page of 100 leaves 150.
    EXPECT_EQ(CountRows(), 150);
    EXPECT_EQ(form->StatusText(), "All Records deleted.");
    EXPECT_EQ(Log("Delete ALL Records"), QStringList{"100 records deleted"});
    // The next page moves up after the deletion: "ITEM 0101" is now the first title and the grid
    // is full again with 100 rows.
    EXPECT_EQ(GridTitles().value(0), "ITEM 0101");
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 100);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
}

TEST_F(RecordToolsTest, DeleteAllWithALoginThatIsRefusedDeletesNothing)
{
    AddStagingRows(5);
    DM->Adminid = "admin";
    DM->AdminPass = "secret";
    // Make() and Load() are called separately here, so that the setting can be changed between
    // building the window and loading its rows.
    Make();
    form->Settings.DeleteAllAsksLogin = true;
    Load();
    bool loginShown = false;
    // Queued before the click, because the click returns only when the login is closed. The shot
    // fires inside the login's event loop and cancels it.
    QTimer::singleShot(0, [&] {
        loginShown = LoginForm != nullptr;
        if (LoginForm)
            LoginForm->CancelBtn->click();
    });
    form->Module<TDeleteAll>()->BitBtn26->click();
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(messages.texts.isEmpty()) << "no question after a refused login";
    EXPECT_EQ(CountRows(), 5);
}

TEST_F(RecordToolsTest, DeleteAllCountsTheRowsTheDatabaseKeeps)
{
    AddStagingRows(10);
    Sql("CREATE EXCEPTION KEEP_DRILL 'kept'");
    // The trigger keeps the rows of type DRILL, which are three of these ten.
    Sql("CREATE TRIGGER KEEP_DRILLS FOR INVENTORY_NEW BEFORE DELETE AS BEGIN "
        "IF (OLD.TYPE = 'DRILL') THEN EXCEPTION KEEP_DRILL; END");
    Open();
    form->Module<TDeleteAll>()->BitBtn26->click();
    // A refused row does not end this run: the seven others are gone, and the three kept ones are
    // counted in the status text and the log.
    EXPECT_EQ(CountRows(), 3);
    EXPECT_EQ(form->StatusText(), "ERROR!3 records could not be deleted.");
    EXPECT_EQ(Log("Delete ALL Records"), QStringList{"3 errors"});
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 3);
}

TEST_F(RecordToolsTest, ScreenshotOfTheMiscellaneousTabs)
{
    AddStagingRows(12, "Torque Wrench ");
    Open();
    DM->ClientDataSet1.SetRecNo(2);
    form->GridTimerTimer();
    form->PageControl3->setCurrentWidget(form->SideTab("SideMiscellaneous"));
    form->PageControl1->setCurrentWidget(form->ToolTab("Miscellaneous"));
    // Lets pending layout and paint events run, so the picture shows the tabs just selected.
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "newitems_miscellaneous.png"));
}

} // namespace
