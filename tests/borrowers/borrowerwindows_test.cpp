// The new and old borrowers windows over the sample library, offscreen: the tab they open on and
// the administrator's "Move Borrowers", "Save Barcode" against the active borrowers, the print
// marker of the rows shown, the import, quick add without a barcode, deleting one or several rows
// and a refused delete, the login on "Delete All Borrowers", the info page, the Replace tab's
// columns, the sort file, and the screenshots.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include "borrowers/patronsnewform.h"
#include "borrowers/patronsoldform.h"
#include "borrower_window_fixture.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/dbeditgrid.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/movetab.h"
#include "tablewindow/printmarkers.h"
#include "tablewindow/quickpanes.h"
#include "tablewindow/recordbuttons.h"
#include "tablewindow/replacemodule.h"
#include "tablewindow/searchpanel.h"
#include "print/reportfiles.h"
#include "support/pdf_text.h"
#include "support/report_recorder.h"
#include "support/screenshot.h"

namespace {

// Runs the new and old borrowers windows as a user would and checks what each action leaves
// behind. SetUp puts the same three rows into both tables, then a test opens a window through the
// registry, picks a row with Go or SelectRows and clicks a button of one of the window's modules.
// The outcome is read from the status text, the recorded messages and dialogs, the LOG table and
// the rows themselves. The window lives in the base's form member, so the helpers need an open
// one, and a test that opens several resets it in between.
class BorrowerWindowsTest : public BorrowerWindowFixture<QDialog> {
protected:
    void SetUp() override
    {
        BorrowerWindowFixture::SetUp();
        // A fatal assertion in the base's SetUp returns only from that function, so without this
        // check the inserts would run against a library that did not come up.
        if (HasFatalFailure())
            return;
        // Three new borrowers, one with Ben's active barcode; three old ones with their former keys.
        for (const QString &table : {QString("BORROWERS_NEW"), QString("BORROWERS_OLD")}) {
            // Two rows are in Oslo and one in Bergen, so a search on CITY shows two rows and
            // leaves one outside.
            Sql("INSERT INTO " + table + " (ID, NAME, BARCODE, CITY, ZIP) VALUES (1, 'Hana Ito', 'N00001', 'Oslo', '0150')");
            Sql("INSERT INTO " + table + " (ID, NAME, BARCODE, CITY, ZIP) VALUES (2, 'Ivo Jelic', 'B00002', 'Bergen', '5003')");
            // The doubled quote is SQL's escape, so the stored name is Jon O'Neil. His NULL
            // barcode serves the tests that need a row without one.
            Sql("INSERT INTO " + table + " (ID, NAME, BARCODE, CITY, ZIP) VALUES (3, 'Jon O''Neil', NULL, 'Oslo', '0151')");
        }
        // The former keys become 21, 22 and 23, so they never equal the ID of any row here.
        Sql("UPDATE BORROWERS_OLD SET BOR_IDNO = ID + 20");
        // Inserting explicit IDs does not advance a generator. Set to 3, it gives 4 on the next
        // step of one, clear of the rows above.
        Sql("SET GENERATOR BORROWERS_NEW_GEN TO 3");
    }
    // The window the registry opens for that entry, shown and loaded.
    template <class W> W &Open(ChildWindow which, const TChildModes &modes = {})
    {
        // The cast yields null when the registry opens another class. The check is an EXPECT
        // because a fatal assertion cannot be used in a function that returns a value.
        auto *w = dynamic_cast<W *>(CreateChildWindow(which, nullptr, modes));
        EXPECT_NE(w, nullptr);
        return Load(w);
    }
    TPatronsNewForm &OpenNew(const TChildModes &modes = {}) { return Open<TPatronsNewForm>(ChildWindow::TPatronsNewForm, modes); }
    TPatronsOldForm &OpenOld() { return Open<TPatronsOldForm>(ChildWindow::TPatronsOldForm); }
    TTableWindow &Window() const { return static_cast<TTableWindow &>(*form); }
    void Go(int id)
    {
        // A failed ASSERT here leaves only Go, and the calling test runs on with the wrong row
        // current.
        ASSERT_TRUE(Window().LocateKey(QString::number(id)));
        // The timer's handler is called directly, so the parts of the window that follow the
        // current row are up to date without waiting for the timer.
        Window().GridTimerTimer();
    }
    // Takes grid positions counted from 0, not IDs as Go does: {0, 1} means the first two rows
    // shown.
    void SelectRows(const QList<int> &rows) { BorrowerWindowFixture::SelectRows(Window(), rows); }
    QString Log(const QString &operation)
    {
        // The order is by NOTES, the first selected column, not by time. With several entries of
        // one operation this gives the greatest text, so it suits tests that log the operation
        // once.
        return Value("SELECT FIRST 1 NOTES FROM LOG WHERE OPERATION = ? ORDER BY 1 DESC", {operation}).toString();
    }
    int Count(const QString &sql) { return Value(sql).toInt(); }
    // Looked up afresh at each call, so it belongs to the window open at that moment.
    QPushButton *Delete() { return Window().Module<TRecordButtons>()->BitBtn5; }

};

TEST_F(BorrowerWindowsTest, TheNewWindowOpensOnItsTabAndShowsTheMoveToAnAdministratorOnly)
{
    DM->Adminid = "boss";
    struct Case {
        bool addPatrons, adminLoggedIn;
        // The administrator's id is set in all three cases, and the last two differ only in the
        // login. The tab's visibility must therefore follow the login, not the id or the mode.
        const char *front;
    } cases[] = {{false, false, "Search"}, {true, false, "Add Borrowers"}, {true, true, "Add Borrowers"}};
    for (const Case &c : cases) {
        DM->IsAdminLoggedIn = c.adminLoggedIn;
        TChildModes modes;
        modes.IsAddPatrons = c.addPatrons;
        TPatronsNewForm &w = OpenNew(modes);
        EXPECT_EQ(w.windowTitle(), "BORROWERS_NEW Table");
        EXPECT_EQ(w.PageControl1->tabText(w.PageControl1->currentIndex()), c.front);
        // A hidden tab keeps its index and caption in the tab widget, so the caption can be
        // checked in each case and only the visibility differs.
        const int move = w.PageControl1->indexOf(w.ToolTab(tabkeys::Move));
        EXPECT_EQ(w.PageControl1->tabText(move), "Move Borrowers");
        EXPECT_EQ(w.PageControl1->isTabVisible(move), c.adminLoggedIn);
        EXPECT_EQ(w.MoveTab()->BitBtn8->text(), "Move Borrowers");
        EXPECT_EQ(w.BitBtn6->text(), "Add Borrowers From Text File");
        form.reset();
    }
}

TEST_F(BorrowerWindowsTest, TheImportedRowsShowAfterTheImportWizard)
{
    QString tableName;
    const ChildOpener before = RegisterChildWindow(ChildWindow::TExpImpDlg, [&](QWidget *owner, const TChildModes &modes) -> QDialog * {
        tableName = modes.TableName;
        Sql("INSERT INTO BORROWERS_NEW (ID, NAME) VALUES (0, 'Lea Moe')");
        auto *d = new QDialog(owner);
        // The zero timer fires once the dialog's event loop runs, so the dialog closes itself and
        // the click below can return.
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return d;
    });
    TPatronsNewForm &w = OpenNew();
    ASSERT_TRUE(w.BitBtn6->isEnabled());
    w.BitBtn6->click();
    EXPECT_EQ(tableName, "BORROWERS_NEW");
    EXPECT_EQ(w.GridData().RecordCount(), 4);
    RegisterChildWindow(ChildWindow::TExpImpDlg, before);
}

TEST_F(BorrowerWindowsTest, SaveBarcodeRefusesAnActiveBorrowersCodeAndTakesAStagingOne)
{
    TPatronsNewForm &w = OpenNew();
    Go(1);
    w.Edit1->setText("B00002"); // Ben's, in BORROWERS
    w.BitBtn7->click();
    // One message only: the code is refused before the question whether to save is put.
    EXPECT_EQ(messages.texts, QStringList{"WARNING! This Barcode cannot be used. It already Exists."});
    EXPECT_EQ(messages.kinds.value(0), MsgKind::Error);

    // The recorder keeps adding to its list, so it is emptied to compare the second attempt alone.
    messages.texts.clear();
    Go(3);
    w.Edit1->setText("N00001"); // Hana's, in BORROWERS_NEW only
    w.BitBtn7->click();
    // Rows 1 and 3 now share N00001: a code held by another row of BORROWERS_NEW does not stop the
    // save.
    EXPECT_EQ(messages.texts, QStringList({"Are you sure you want to Save a new barcode?", "Barcode N00001 Saved."}));
    EXPECT_EQ(Value("SELECT BARCODE FROM BORROWERS_NEW WHERE ID = 3").toString(), "N00001");
    EXPECT_EQ(Log("Change Barcode"), "ID :3");
    EXPECT_EQ(w.BarcodeLabel->text(), "N00001");
}

TEST_F(BorrowerWindowsTest, MarkingAllShownRowsLeavesTheRowsOutsideTheSearch)
{
    // Ivo, in Bergen, is marked beforehand, so a clear that reached beyond the search would show.
    Sql("UPDATE BORROWERS_NEW SET PRINT = 'Y' WHERE ID = 2");
    TPatronsNewForm &w = OpenNew();
    auto *search = w.Module<TSearchPanel>();
    search->FieldFindCB->setCurrentText("CITY");
    search->FindCB->setEditText("Oslo");
    search->FindBtn->click();
    ASSERT_EQ(w.GridData().RecordCount(), 2);
    auto *markers = w.Module<TPrintMarkers>();
    EXPECT_EQ(markers->SetPrintMarkerforAllItems1->text(), "Set Print Marker for All Items");
    markers->SetPrintMarkerforAllItems1->trigger();
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to Set PRINT marker for all displayed patrons?");
    EXPECT_EQ(Rows("SELECT COALESCE(PRINT, '') FROM BORROWERS_NEW ORDER BY ID"), QList<QVariantList>({{"Y"}, {"Y"}, {"Y"}}));
    markers->ClearPrintMarkerforAllItems1->trigger();
    // This is the telling check: the two Oslo rows lose their marker, while Ivo's Y, outside the
    // search, survives.
    EXPECT_EQ(Rows("SELECT COALESCE(PRINT, '') FROM BORROWERS_NEW ORDER BY ID"), QList<QVariantList>({{""}, {"Y"}, {""}}));
}

TEST_F(BorrowerWindowsTest, QuickAddLeavesTheBarcodeEmpty)
{
    TPatronsNewForm &w = OpenNew();
    TQuickPanes *q = w.Module<TQuickPanes>();
    q->InitQuickPanes();
    q->AddDbEdit->SetText(0, "Kai Lund"); // rows from the third column: NAME, then BARCODE
    q->BitBtn22->click();
    EXPECT_EQ(w.StatusText(), "Patron added.");
    const QList<QVariantList> kai = Rows("SELECT BARCODE FROM BORROWERS_NEW WHERE NAME = 'Kai Lund'");
    ASSERT_EQ(kai.size(), 1);
    // A NULL and an empty string both read as an empty text here, so either passes.
    EXPECT_TRUE(kai.first().value(0).toString().isEmpty());
    EXPECT_EQ(Log("Add Record"), "NAME: Kai Lund");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS WHERE NAME = 'Kai Lund'"), 0);
}

TEST_F(BorrowerWindowsTest, TheNewWindowDeletesOneOrSeveralRowsWithItsTexts)
{
    TPatronsNewForm &w = OpenNew();
    Go(3);
    Delete()->click();
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to DELETE the selected Patron(s)?");
    EXPECT_EQ(w.StatusText(), "Patron deleted.");
    EXPECT_EQ(Log("Delete Record"), "ID :3");
    Go(1);
    // With ID 3 gone, positions 0 and 1 are the two remaining rows.
    SelectRows({0, 1});
    Delete()->click();
    EXPECT_EQ(w.StatusText(), "Multiple patrons deleted.");
    // A multiple delete writes one entry with the count, not an entry for each row with its ID.
    EXPECT_EQ(Log("Delete Multiple Records"), "2 records deleted");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_NEW"), 0);
}

TEST_F(BorrowerWindowsTest, TheInfoPageOfANewBorrowerHasNoLoans)
{
    Sql("UPDATE BORROWERS_NEW SET ADDRESS1 = 'Elm St 4' WHERE ID = 1");
    // Has to exist before the print call, so that the preview is caught and can be examined.
    testsupport::ReportRecorder reports;
    TPatronsNewForm &w = OpenNew();
    Go(1);
    w.PrintBorrowerInfoClick();
    ASSERT_EQ(reports.previews.size(), 1u);
    const QString pdf = Path() + "info.pdf";
    // The report is saved as a PDF and its text extracted, so the checks read what would be
    // printed.
    ASSERT_TRUE(SaveReportFile(reports.previews.front(), pdf));
    const QString text = testsupport::PdfText(pdf);
    EXPECT_TRUE(text.contains("NAME : Hana Ito")) << text.toStdString();
    // One line is joined from ADDRESS1, CITY and ZIP.
    EXPECT_TRUE(text.contains("ADDRESS : Elm St 4, Oslo, 0150"));
    EXPECT_FALSE(text.contains("Loans"));
}

TEST_F(BorrowerWindowsTest, TheOldWindowAsksTheLoginForDeleteAllButNotForDelete)
{
    DM->Adminid = "boss";
    DM->AdminPass = "secret";
    TPatronsOldForm &w = OpenOld();
    EXPECT_EQ(w.windowTitle(), "BORROWERS_OLD Table (Old Patrons)");
    EXPECT_FALSE(w.Module<TRecordButtons>()->BitBtn21->isVisible()); // no "Add"
    EXPECT_EQ(w.SideTab(tabkeys::QuickAdd), nullptr);
    Go(2);
    Delete()->click();
    // Deleting a single row brought up no login, even with an administrator's id and password set.
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(messages.texts.value(0), "Are you sure you want to DELETE the selected Item(s)?");
    EXPECT_EQ(w.StatusText(), "Record Deleted.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD"), 2);

    auto *deleteAll = w.Module<TDeleteAll>();
    EXPECT_EQ(deleteAll->BitBtn26->text(), "Delete All Borrowers");
    deleteAll->BitBtn26->click();
    EXPECT_EQ(dialogs.shown, QStringList{"TLoginForm"});
    // Index 1, because the question of the single delete above is still at index 0.
    EXPECT_EQ(messages.texts.value(1), "Are you sure you want to DELETE ALL displayed/selected Patrons?");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD"), 0);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Delete ALL Record' AND COALESCE(NOTES, '') = ''").toInt(), 1);
}

TEST_F(BorrowerWindowsTest, ThreeSelectedRowsDeletedStayGone)
{
    TPatronsOldForm &w = OpenOld();
    Go(1);
    SelectRows({0, 1, 2});
    Delete()->click();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD"), 0);
    EXPECT_EQ(w.GridData().RecordCount(), 0);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOG WHERE OPERATION = 'Delete Multiple Records'").toInt(), 1);
    // Opening a second window reads the table anew, so the rows are shown to be gone from the
    // database and not just from the first grid.
    form.reset();
    TPatronsOldForm &again = OpenOld();
    EXPECT_EQ(again.GridData().RecordCount(), 0);
}

TEST_F(BorrowerWindowsTest, ARefusedDeleteIsReported)
{
    Sql("CREATE EXCEPTION KEEP_OLD 'kept'");
    // The trigger refuses only ID 2, the middle of the three rows selected below, so a delete that
    // kept its partial work would leave fewer than three.
    Sql("CREATE TRIGGER BORROWERS_OLD_KEEP FOR BORROWERS_OLD BEFORE DELETE AS BEGIN "
        "IF (OLD.ID = 2) THEN EXCEPTION KEEP_OLD; END");
    TPatronsOldForm &w = OpenOld();
    Go(1);
    SelectRows({0, 1, 2});
    Delete()->click();
    EXPECT_EQ(w.StatusText(), "ERROR! Multiple patrons could not be deleted.");
    EXPECT_EQ(Log("Delete Multiple Records"), "error");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD"), 3); // all or nothing
    EXPECT_EQ(w.GridData().RecordCount(), 3);

    // Without clearing the selection the next click would again be a multiple delete, with its
    // other message and log entry.
    SelectRows({});
    Go(2);
    Delete()->click();
    EXPECT_EQ(w.StatusText(), "ERROR! Changes could not be saved.");
    EXPECT_EQ(Log("Delete Record"), "error");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM BORROWERS_OLD WHERE ID = 2"), 1);
}

TEST_F(BorrowerWindowsTest, ReplaceOffersNeitherKey)
{
    struct Case {
        bool old;
        QStringList absent;
    } cases[] = {{false, {"ID"}}, {true, {"ID", "BOR_IDNO"}}};
    for (const Case &c : cases) {
        // The cast on one branch gives both branches the common base type; the two window classes
        // do not convert to each other.
        TTableWindow &w = c.old ? static_cast<TTableWindow &>(OpenOld()) : OpenNew();
        QComboBox *fields = w.Module<TReplaceModule>()->RepFieldCB;
        QStringList offered;
        for (int i = 0; i < fields->count(); ++i)
            offered << fields->itemText(i);
        // Guards the checks below, which an empty list would pass as well.
        EXPECT_TRUE(offered.contains("NAME"));
        for (const QString &key : c.absent)
            EXPECT_FALSE(offered.contains(key)) << key.toStdString();
        form.reset();
    }
}

TEST_F(BorrowerWindowsTest, TheSortFileIsInForceWhateverItsActiveLine)
{
    for (const bool old : {false, true}) {
        const QString table = old ? "BORROWERS_OLD" : "BORROWERS_NEW";
        // Written before the window opens, since the query is built on opening. The ~ after the
        // type asks for descending order, and ACTIVE=N does not switch the sort off.
        WriteTextLines(DbDir + table + ".sort", {"ACTIVE=N", "CITY=String~"});
        TTableWindow &w = old ? static_cast<TTableWindow &>(OpenOld()) : OpenNew();
        EXPECT_TRUE(w.FOldQuery.contains("ORDER BY CITY DESC")) << w.FOldQuery.toStdString();
        form.reset();
    }
}

TEST_F(BorrowerWindowsTest, BothWindowsOverTheSampleLibrary)
{
    // Needed for the Move tab, which is brought to the front in the old window below.
    DM->IsAdminLoggedIn = true;
    {
        TPatronsNewForm &w = OpenNew();
        Go(1);
        w.PageControl3->setCurrentWidget(w.SideTab(tabkeys::SideMiscellaneous));
        EXPECT_EQ(w.NameLabel->text(), "Hana Ito");
        // Lets pending layout and paint events run, so the picture shows the finished window.
        QApplication::processEvents();
        EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "borrowers_new_window.png"));
        form.reset();
    }
    TPatronsOldForm &w = OpenOld();
    Go(3);
    w.PageControl1->setCurrentWidget(w.ToolTab(tabkeys::Move));
    // Jon's NULL barcode appears as an empty box.
    EXPECT_EQ(w.Edit1->text(), "");
    EXPECT_EQ(w.NameLabel->text(), "Jon O'Neil");
    QApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "borrowers_old_window.png"));
}

} // namespace
