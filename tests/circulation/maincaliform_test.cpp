// The service history over a database of the program's schema, offscreen: the two histories and
// the rows they never share, the search, paging and title sorting, the record view, Delete and
// Delete ALL, what Export and the designers get, and the window's registry entry.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "../admin/login_answers.h"
#include "circulation/maincaliform.h"
#include "circulation/registerwindows.h"
#include "core/files/catalogues.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/files/filelinks.h"
#include "core/files/folders.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/filterforms.h"
#include "core/widgets/shell.h"
#include "core/widgets/unicodewebbrowser.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/exportmodule.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/recordbuttons.h"
#include "tablewindow/reportlists.h"
#include "tablewindow/savedsearches.h"
#include "tablewindow/searchpanel.h"
#include "support/combo_box.h"
#include "support/library_fixture.h"
#include "support/message_recorder.h"
#include "support/schema_db.h"
#include "support/screenshot.h"
#include "support/table_window_db.h"
#include "support/total_count_standins.h"
#include "support/text_fit.h"

namespace {

using testsupport::Entries;
using testsupport::OnNextDialog;

// A child that records how it was called and closes at once.
class Recorded : public QDialog {
public:
    using QDialog::QDialog;
    // Returning at once without entering the dialog's event loop keeps a test from hanging on a
    // modal child. The caller sees the same result as from a cancelled dialog.
    int exec() override { return QDialog::Rejected; }
};

// Fixture for the window tests. It owns the window under test and collects what that window hands
// to child windows. Openers replaced through Record or Unregister are put back in TearDown, so
// that one test's registry does not leak into the next.
class MainCaliTest : public testsupport::TableWindowDbTest {
protected:
    void SetUp() override
    {
        TableWindowDbTest::SetUp();
        // A failed ASSERT leaves just the function it stands in, so the base class can come back
        // here without a usable database. The lines below need DM and the folders.
        if (HasFatalFailure())
            return;
        // QFile does not create missing folders, and the record view test writes a template into
        // this one.
        QDir().mkpath(gFolders.ViewDir + "MAIN_CAL/");
        // 0 switches paging off, so queries carry no ROWS clause. Tests about pages set 25 before
        // they call Open, because the first query is built while the window opens.
        DM->PageSize = 0;
    }
    void TearDown() override
    {
        // The window goes first, while the openers and the base class's database are still there.
        form.reset();
        // Undone in reverse order: if a test replaces the same window's opener twice, the oldest
        // entry is written last and the opener from before the test wins.
        for (auto it = previous_.rbegin(); it != previous_.rend(); ++it)
            RegisterChildWindow(it->first, it->second);
        TableWindowDbTest::TearDown();
    }

    // The condition is pasted straight behind the table name, so it must start with a space, as in
    // " WHERE MAIN_CAL_ID=3". COUNT gives one row even for an empty table, which is why at(0)
    // needs no check.
    int Count(const QString &where = {})
    {
        return Rows("SELECT COUNT(*) FROM MAIN_CAL" + where).at(0).value(0).toInt();
    }

    // n service rows of one type (a null QVariant: no type), made by the engine in one run; their
    // keys follow one another, DATE_OUT is 1 January 2024 plus the row's number in days.
    void AddServices(int n, const QVariant &type, const QString &prefix = "ITEM ")
    {
        // The three values bind by position to N, T and P. Row 5 becomes 'ITEM 0005', 'I00005',
        // 'Tech 2', 'T00002', out on 6 January 2024, 'U5'. The zero padding makes text order equal
        // number order, which the title sorting tests need. The -1 is not the key that is stored:
        // in a fresh table the tests find 1, 2, 3 and so on.
        Sql("EXECUTE BLOCK (N INTEGER = ?, T VARCHAR(60) = ?, P VARCHAR(40) = ?) AS DECLARE I INTEGER = 1; BEGIN "
            "WHILE (I <= N) DO BEGIN "
            "INSERT INTO MAIN_CAL (MAIN_CAL_ID, INVENTORY_NAME, I_BARCODE, TECHNICIAN_NAME, T_BARCODE, DATE_OUT, "
            "MAINT_TYPE, USER1) VALUES (-1, :P || LPAD(CAST(:I AS VARCHAR(10)), 4, '0'), "
            "'I' || LPAD(CAST(:I AS VARCHAR(10)), 5, '0'), 'Tech ' || MOD(:I, 3), 'T0000' || MOD(:I, 3), "
            "DATEADD(:I DAY TO DATE '2024-01-01'), :T, 'U' || :I); "
            "I = I + 1; END END",
            {n, type, prefix});
    }
    // A few services as the desk writes them, for the pictures.
    void AddSampleServices()
    {
        // The days fall in February 2024, and the return date is two days later, so a day must
        // stay at 27 or below. Insertion order matters: the pressure gauge is the last of the
        // three calibrations, so it gets their highest key and the record view test expects it as
        // the newest.
        const struct {
            const char *item, *barcode, *tech, *type, *result, *cert;
            int day;
        } rows[] = {
            {"Torque Wrench 3/8\"", "I00012", "Dana Whitfield", "CALIBRATION", "Within tolerance", "CAL-2024-0113", 3},
            {"Digital Multimeter", "I00047", "Dana Whitfield", "CALIBRATION", "Adjusted", "CAL-2024-0121", 9},
            {"Hydraulic Jack 3t", "I00102", "Sam Okafor", "REPAIR", "Seal replaced", "", 12},
            {"Cordless Drill 18V", "I00007", "Sam Okafor", "CLEANING", "Passed", "", 15},
            {"Pressure Gauge 0-10 bar", "I00088", "Lee Moreno", "CALIBRATION", "Within tolerance", "CAL-2024-0150", 20},
            {"Angle Grinder 125mm", "I00131", "Lee Moreno", "INSPECTION", "Passed", "", 22},
        };
        for (const auto &r : rows)
            Sql("INSERT INTO MAIN_CAL (MAIN_CAL_ID, INVENTORY_NAME, I_BARCODE, TECHNICIAN_NAME, T_BARCODE, DATE_OUT, "
                "DATE_IN, MAINT_TYPE, RESULT, CERTIFICATENO, COST, NOTE1) VALUES (-1, ?, ?, ?, 'T00001', ?, ?, ?, ?, ?, "
                "45.50, 'Checked against the reference set')",
                {QString::fromUtf8(r.item), r.barcode, r.tech, QDate(2024, 2, r.day), QDate(2024, 2, r.day + 2), r.type,
                 r.result, QString::fromUtf8(r.cert)});
    }

    // The new window is built before the assignment destroys the former one, so both exist for a
    // moment. References to the former window or its modules, such as those a test took from an
    // earlier Open, are invalid afterwards.
    TMainCaliForm &Open(bool calibration)
    {
        form = std::make_unique<TMainCaliForm>(calibration);
        CountAtOnce(*form);
        return ShowLoaded(*form);
    }
    // Keys of the rows the grid holds, in display order. With paging on that is the current page,
    // not the whole result.
    QList<int> Keys()
    {
        QList<int> keys;
        for (const QString &k : GridColumn("MAIN_CAL_ID"))
            keys << k.toInt();
        return keys;
    }
    // Both ends are included, so Range(80, 56) gives the 25 keys 80, 79 ... 56. The sign of the
    // step picks the comparison, and ascending lists need a positive step. A step of 0 is not
    // allowed, since the loop would not advance.
    static QList<int> Range(int from, int to, int step = -1)
    {
        QList<int> r;
        for (int k = from; step < 0 ? k >= to : k <= to; k += step)
            r << k;
        return r;
    }
    // Swaps the window's opener for one that stores a copy of the modes and returns a child that
    // closes at once. The former opener, which RegisterChildWindow returns, is kept for TearDown.
    // The lambda holds this fixture's pointer, so it must not stay registered longer than the
    // fixture lives.
    void Record(ChildWindow window)
    {
        previous_.push_back({window, RegisterChildWindow(window, [this](QWidget *owner, const TChildModes &modes) {
                                 calls.push_back(modes);
                                 return new Recorded(owner);
                             })});
    }
    // An empty opener counts as none, and the window then disables the controls that would need
    // it. The former one is restored in TearDown like those replaced by Record.
    void Unregister(ChildWindow window) { previous_.push_back({window, RegisterChildWindow(window, {})}); }
    // Looked up again at each call, so after a second Open it refers to the new window's panel. A
    // window must be open, because form is dereferenced unchecked.
    TSearchPanel &Panel() { return *form->Module<TSearchPanel>(); }
    TAdvancedSearch &Advanced() { return *form->Module<TAdvancedSearch>(); }
    // The HTML source of the record view, with its tags and links. Tests that want the visible
    // text read WebBrowser1 instead.
    QString Page() { return form->UnicodeWebBrowser->SaveToString(); }

    std::unique_ptr<TMainCaliForm> form;
    // Keeps the texts of the message boxes and answers them. A question without a queued answer
    // gets Yes, which the delete tests rely on.
    testsupport::MessageRecorder messages;
    // One entry for each opening of a recorded child, in order. Tests check its size first, which
    // also shows that nothing else was opened.
    std::vector<TChildModes> calls;

private:
    // The openers as they stood before the test replaced them, oldest first.
    std::vector<std::pair<ChildWindow, ChildOpener>> previous_;
};

// ---- the two histories ----

TEST_F(MainCaliTest, TheHistoriesNeverShareARowAndTheUntypedRowIsMaintenanceAlsoWithAnOrTyped)
{
    // Thirteen rows in all: 5 repairs, 4 calibrations, 3 cleanings and one with a NULL type.
    AddServices(5, "REPAIR");
    AddServices(4, "CALIBRATION");
    AddServices(3, "CLEANING");
    AddServices(1, QVariant());
    struct Case {
        const char *name;
        bool calibration;
        const char *memo;
        const char *quick; // a text searched in INVENTORY_NAME
        int rows;
    };
    // Maintenance is 5 + 3 + 1 = 9 rows. With the typed OR, the mode condition takes the 4
    // calibrations away again and the untyped row remains. AND binds tighter than OR, so without
    // parentheses round the typed text those calibrations would come through. In the last case
    // 'ITEM 0002' exists under three types, and one of them is a calibration.
    const Case cases[] = {
        {"maintenance", false, "", "", 9},
        {"calibration", true, "", "", 4},
        {"maintenance, OR typed", false, "MAINT_TYPE='CALIBRATION' OR MAINT_TYPE IS NULL", "", 1},
        {"calibration, OR typed", true, "MAINT_TYPE<>'CALIBRATION' OR MAIN_CAL_ID>0", "", 4},
        {"calibration, OR typed past the quick search", true, "MAIN_CAL_ID>0 OR MAIN_CAL_ID<0", "0002", 1},
    };
    for (const Case &c : cases) {
        TMainCaliForm &w = Open(c.calibration);
        Advanced().FilterSQLMemo->setPlainText(QString::fromUtf8(c.memo));
        Panel().FieldFindCB->setCurrentText("INVENTORY_NAME");
        Panel().FindCB->setEditText(QString::fromUtf8(c.quick));
        w.RefreshWithNewQuery();
        WaitForRows(*form); // paging off: the rows come on the worker
        EXPECT_EQ(DM->ClientDataSet1.RecordCount(), c.rows) << c.name;
        // A NULL type reads as empty text here, so the untyped row counts as not being a
        // calibration, which is what the maintenance history expects.
        for (const QString &type : GridColumn("MAINT_TYPE"))
            EXPECT_EQ(type == "CALIBRATION", c.calibration) << c.name;
        form.reset();
    }
}

TEST_F(MainCaliTest, TheQueryIsNewestFirstWithTheModeConditionLastAndTheTypedConditionsInParentheses)
{
    // Set before Open, since the query checked next is the one the window builds on opening.
    DM->PageSize = 25;
    TMainCaliForm &w = Open(false);
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM MAIN_CAL WHERE (MAINT_TYPE<>'CALIBRATION' OR MAINT_TYPE IS NULL) ORDER BY "
                           "MAIN_CAL_ID DESC ROWS 1 TO 25");

    Panel().FieldFindCB->setCurrentText("TECHNICIAN_NAME");
    // The apostrophe must arrive doubled in the SQL literal, or it would end the text early.
    // Upper-casing both sides makes the search ignore case.
    Panel().FindCB->setEditText("o'neil");
    Panel().RadioGroup3->setCurrentIndex(1); // "Less Than"
    Panel().DatePicker1->SetDate(QDate(2024, 3, 5));
    Advanced().FilterSQLMemo->setPlainText("COST>10 OR COST IS NULL");
    Panel().FindBtnClick();
    // The parts are joined in a fixed order: quick search, date, typed conditions, mode. The date
    // literal has month first, without a leading zero for the month but with one for the day: 5
    // March 2024 is '3/05/2024'.
    EXPECT_EQ(w.LastWhere, " WHERE UPPER(TECHNICIAN_NAME) LIKE UPPER('%o''neil%') AND DATE_OUT<'3/05/2024' AND "
                           "(COST>10 OR COST IS NULL) AND (MAINT_TYPE<>'CALIBRATION' OR MAINT_TYPE IS NULL)");

    // A single comparison needs no parentheses. The maintenance condition is an OR and cannot go
    // without them.
    TMainCaliForm &c = Open(true);
    EXPECT_EQ(c.LastWhere, " WHERE MAINT_TYPE='CALIBRATION'");
}

TEST_F(MainCaliTest, EachHistoryOpensWithItsCaptionListsAndParts)
{
    DM->LibNameList = {"Main Library", "Workshop"};
    // The index counts from 0, so 1 selects "Workshop", which the captions below end with.
    DM->SelectedLibNdx = 1;
    // Export gets an opener while the two designers lose theirs, so one opening shows both the
    // enabled and the disabled state of the controls.
    Record(ChildWindow::TExportForm);
    Unregister(ChildWindow::TPrintForm);
    Unregister(ChildWindow::TLabelForm);
    // One report in each category, so that a list reading the wrong category would show the
    // other's entry. The lists show the second argument, not the title in the third.
    Catalogues().AddReport("CALIBRATION", "certificates", "Certificates");
    Catalogues().AddReport("MAINTENANCE", "repairs", "Repairs");

    TMainCaliForm &m = Open(false);
    EXPECT_EQ(m.windowTitle(), "MAINTENANCE HISTORY Table - Workshop");
    // MAINT_TYPE is offered here but not in the calibration history below, where all rows have the
    // same type.
    EXPECT_EQ(Entries(Panel().FieldFindCB), (QStringList{"INVENTORY_NAME", "I_BARCODE", "TECHNICIAN_NAME", "T_BARCODE",
                                                         "MAINT_TYPE", "USER1", "CERTIFICATENO"}));
    EXPECT_EQ(Panel().FieldFindCB->currentIndex(), 0);
    EXPECT_EQ(Panel().DateLabel->text(), "Checkout Date :");
    EXPECT_EQ(Entries(Advanced().SearchFld1CB), DM->MainCaliFieldList);
    EXPECT_EQ(Advanced().OpCB->currentText(), "Contains");
    EXPECT_EQ(Entries(form->Module<TReportListsModule>()->ReportCB), (QStringList{"NEW REPORT", "repairs"}));
    EXPECT_EQ(Entries(form->Module<TReportListsModule>()->LabelsCB), QStringList{"NEW LABELS"});
    QStringList tabs;
    for (int i = 0; i < m.PageControl1->count(); ++i)
        tabs << m.PageControl1->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Search", "Advanced Search", "Miscellaneous"}));
    ASSERT_EQ(m.PageControl3->count(), 1);
    EXPECT_EQ(m.PageControl3->tabText(0), "View");

    // "Delete" alone under the grid; the designers wait for their openers, the export has one.
    TRecordButtons &buttons = *form->Module<TRecordButtons>();
    // isHidden tells whether the widget itself was hidden, whatever its parents do. isVisible
    // would also be false for a button on a page that is not in front.
    EXPECT_TRUE(buttons.BitBtn21->isHidden());
    EXPECT_TRUE(buttons.BitBtn4->isHidden());
    EXPECT_FALSE(buttons.BitBtn5->isHidden());
    EXPECT_FALSE(buttons.BitBtn5->isEnabled()); // no rows
    EXPECT_EQ(form->Module<TDeleteAll>()->BitBtn26->text(), "Delete ALL Items");
    EXPECT_TRUE(form->Module<TExportModule>()->BitBtn16->isEnabled());
    EXPECT_FALSE(form->Module<TReportListsModule>()->ReportCB->isEnabled());
    EXPECT_FALSE(form->Module<TReportListsModule>()->LabelsCB->isEnabled());
    EXPECT_EQ(m.DBGrid1->selectionMode(), QAbstractItemView::SingleSelection);
    // Titles sort; the pop-up offers no sort submenus.
    emit m.Grid->MenuPopup(m.Grid->GridMenu());
    EXPECT_TRUE(m.Grid->GridMenu()->isEmpty());

    // This destroys the first window, so m and buttons must not be used from here on. Panel()
    // already refers to the new one.
    TMainCaliForm &c = Open(true);
    EXPECT_EQ(c.windowTitle(), "CALIBRATION HISTORY Table - Workshop");
    EXPECT_EQ(Entries(Panel().FieldFindCB),
              (QStringList{"INVENTORY_NAME", "I_BARCODE", "TECHNICIAN_NAME", "T_BARCODE", "USER1", "CERTIFICATENO"}));
    EXPECT_EQ(Entries(form->Module<TReportListsModule>()->ReportCB), (QStringList{"NEW REPORT", "certificates"}));
    EXPECT_EQ(c.Settings.HelpPage, "calibration_history.htm");
}

TEST_F(MainCaliTest, ARenamedColumnIsOfferedAndSearchedUnderItsNewName)
{
    AddServices(3, "REPAIR");
    Sql("UPDATE MAIN_CAL SET USER1='SN-77' WHERE MAIN_CAL_ID=2");
    Sql("ALTER TABLE MAIN_CAL ALTER COLUMN USER1 TO SERIAL_NO");
    // The connections are dropped and the field names read again after the rename. This has to
    // happen before Open, because the window fills its search list from what DM knows then.
    DM->CloseAllConnections();
    DM->LoadFields();
    TMainCaliForm &w = Open(false);
    const QStringList offered = Entries(Panel().FieldFindCB);
    EXPECT_TRUE(offered.contains("SERIAL_NO"));
    EXPECT_FALSE(offered.contains("USER1"));
    Panel().FieldFindCB->setCurrentText("SERIAL_NO");
    // Typed in lower case although the row holds 'SN-77', so finding key 2 also shows that the
    // search under the new name ignores case.
    Panel().FindCB->setEditText("sn-77");
    Panel().FindBtnClick();
    WaitForRows(*form); // paging off: the rows come on the worker
    EXPECT_EQ(Keys(), QList<int>{2});
    (void)w;
}

// ---- saved searches ----

TEST_F(MainCaliTest, ASearchSavedInTheCalibrationHistoryIsListedLoadedAndOrganizedThereOnly)
{
    AddServices(6, "CALIBRATION");
    TMainCaliForm &c = Open(true);
    TSavedSearches &saved = *form->Module<TSavedSearches>();
    Advanced().FilterSQLMemo->setPlainText("MAIN_CAL_ID<=2");
    // Must be set up before the click: the save dialog is modal, so FSaveBtnClick does not come
    // back until something inside the dialog closes it.
    OnNextDialog<TSaveFilterForm>([](TSaveFilterForm *d) {
        EXPECT_EQ(d->DbName, "CALIBRATION");
        d->Edit1->setText("First two");
        d->SaveBtn->click();
    });
    saved.FSaveBtnClick();
    EXPECT_EQ(Entries(saved.View1CB), QStringList{"First two"});
    QString text;
    // Read back through the catalogue, not through the window, to show that the text was stored
    // under the category.
    Catalogues().LoadFilter(text, "CALIBRATION", "First two");
    EXPECT_EQ(text, "MAIN_CAL_ID<=2");

    // Back to all six rows first, so the two rows found afterwards can come from the loaded search
    // alone.
    Advanced().FClearBtnClick();
    WaitForRows(*form); // paging off: the rows come on the worker
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 6);
    // Selecting by program does not count as a user's choice, so the handler is called directly
    // afterwards.
    saved.View1CB->setCurrentIndex(0);
    saved.View1CBClick();
    WaitForRows(*form); // paging off: the rows come on the worker
    EXPECT_EQ(Keys(), (QList<int>{2, 1}));

    OnNextDialog<TOrgFilterForm>([](TOrgFilterForm *d) {
        EXPECT_EQ(d->DbName, "CALIBRATION");
        EXPECT_EQ(d->ListBox1->count(), 1);
        d->CloseBtn->click();
    });
    saved.FOrganizeBtnClick();
    (void)c;

    // The maintenance window reads its own category, so both of its lists must be empty although a
    // search is stored.
    Open(false);
    TSavedSearches &other = *form->Module<TSavedSearches>();
    EXPECT_EQ(other.View1CB->count(), 0);
    EXPECT_EQ(other.LoadFilterCB->count(), 0);
}

// ---- paging and sorting ----

TEST_F(MainCaliTest, PagesOfTwentyFiveNewestFirst)
{
    AddServices(80, "REPAIR"); // keys 1..80
    DM->PageSize = 25;
    TMainCaliForm &w = Open(false);
    // Newest first, row r holds key 81 - r. Page 1 is rows 1 to 25, so keys 80 to 56; page 2
    // starts at row 26 with key 55, and page 3 at row 51 with key 30.
    EXPECT_EQ(Keys(), Range(80, 56));
    EXPECT_FALSE(w.BitBtn2->isEnabled()); // "PgUp" on page 1
    EXPECT_TRUE(w.BitBtn3->isEnabled());

    w.BitBtn3->click(); // rows 26-50
    EXPECT_EQ(Keys(), Range(55, 31));
    EXPECT_EQ(w.Pager.First, 26);
    EXPECT_TRUE(w.BitBtn2->isEnabled());
    w.BitBtn2->click(); // rows 1-25
    EXPECT_EQ(Keys(), Range(80, 56));
    EXPECT_FALSE(w.BitBtn2->isEnabled());

    w.GotoPageEd->setText("3"); // rows 51-75
    w.GotoPgBtn->click();
    EXPECT_EQ(Keys(), Range(30, 6));
    // Position of the current row within the whole result and the total, not within the page.
    EXPECT_EQ(w.RecNoLabel->text(), "51/80");
}

TEST_F(MainCaliTest, TitleClicksSortAscendingDescendingAscendingAndReturnToPageOne)
{
    AddServices(60, "REPAIR");
    DM->PageSize = 25;
    TMainCaliForm &w = Open(false);
    // Moves to page 2 first, so that the check of Pager.First below proves a return to page 1.
    w.BitBtn3->click();
    const int name = w.Grid->ColumnOfField("INVENTORY_NAME");
    const int barcode = w.Grid->ColumnOfField("I_BARCODE");
    // The key follows the clicked column as a tie-breaker. Without it, rows with equal values
    // could change places between two page queries and be shown twice or not at all.
    const char *orders[] = {" ORDER BY INVENTORY_NAME, MAIN_CAL_ID ROWS 1 TO 25",
                            " ORDER BY INVENTORY_NAME DESC, MAIN_CAL_ID ROWS 1 TO 25",
                            " ORDER BY INVENTORY_NAME, MAIN_CAL_ID ROWS 1 TO 25"};
    for (const char *order : orders) {
        w.DBGrid1TitleClick(name);
        EXPECT_TRUE(w.FOldQuery.endsWith(QLatin1String(order))) << w.FOldQuery.toStdString();
        EXPECT_EQ(w.Pager.First, 1);
    }
    EXPECT_EQ(GridColumn("INVENTORY_NAME").first(), "ITEM 0001");
    // Leaves the name column descending, so the next click shows that another column starts
    // ascending and does not take over the direction.
    w.DBGrid1TitleClick(name); // descending
    w.DBGrid1TitleClick(barcode);
    EXPECT_TRUE(w.FOldQuery.endsWith(" ORDER BY I_BARCODE, MAIN_CAL_ID ROWS 1 TO 25")) << w.FOldQuery.toStdString();
}

TEST_F(MainCaliTest, AGridColumnNamedLikeTheTitleColumnIsSortedAfterTheFirstLoad)
{
    AddServices(3, "REPAIR");
    // Set before Open, which then sorts by this column instead of newest first. Paging is off, so
    // the query ends with the ORDER BY.
    DM->LibTitleField = "INVENTORY_NAME";
    TMainCaliForm &w = Open(false);
    EXPECT_TRUE(w.FOldQuery.endsWith(" ORDER BY INVENTORY_NAME, MAIN_CAL_ID")) << w.FOldQuery.toStdString();
    EXPECT_EQ(Keys(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(w.Grid->BoldFields(), QStringList{"INVENTORY_NAME"});
}

TEST_F(MainCaliTest, AConditionNamingAMissingColumnRerunsWithoutAndBothTextsAreCleared)
{
    AddServices(4, "REPAIR");
    AddServices(2, "CALIBRATION");
    TMainCaliForm &w = Open(false);
    Panel().FieldFindCB->setCurrentText("INVENTORY_NAME");
    Panel().FindCB->setEditText("ITEM");
    // The engine refuses a query with an unknown column. The quick search text is valid by itself
    // and would match all rows, yet it is cleared along with this one.
    Advanced().FilterSQLMemo->setPlainText("NO_SUCH_COLUMN=1");
    w.RefreshWithNewQuery();
    WaitForRows(*form); // paging off: the rows come on the worker
    EXPECT_TRUE(Advanced().FilterSQLMemo->toPlainText().isEmpty());
    EXPECT_TRUE(Panel().FindCB->currentText().isEmpty());
    EXPECT_EQ(w.LastWhere, " WHERE (MAINT_TYPE<>'CALIBRATION' OR MAINT_TYPE IS NULL)");
    // 4 and not 6: the rerun drops what was typed but keeps the mode condition, so the two
    // calibrations stay out.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 4);
}

// ---- record view ----

TEST_F(MainCaliTest, TheRecordViewShowsTheRowByItsKeyInTheDefaultLayoutOrATemplate)
{
    AddSampleServices();
    {
        // The braces close the file before the window opens, so its content is on disk when the
        // template list and the view read it.
        QFile f(gFolders.ViewDir + "MAIN_CAL/service.htm");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><h2>Service of <!--QUENLOR:3--></h2><p><!--QUENLOR:21--></p></body></html>");
    }
    TMainCaliForm &w = Open(true);
    EXPECT_EQ(Entries(w.ViewTemplateCB), (QStringList{"DEFAULT", "service.htm"}));
    // Calls the timer's handler directly, so the record view is filled now and the test need not
    // wait for the timer.
    w.GridTimerTimer();
    EXPECT_TRUE(Page().contains("Pressure Gauge 0-10 bar")) << Page().toStdString(); // the newest calibration
    EXPECT_EQ(DM->ClientDataSet3.FieldByName("MAIN_CAL_ID").AsString(), w.CurrentKey());

    w.ViewTemplateCB->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends for a user's choice, so the signal
    // is sent by hand.
    emit w.ViewTemplateCB->activated(1);
    EXPECT_TRUE(w.WebBrowser1->toPlainText().contains("Service of Pressure Gauge 0-10 bar"))
        << w.WebBrowser1->toPlainText().toStdString();

    // The choice is not remembered: the next opening shows "DEFAULT".
    form.reset();
    EXPECT_FALSE(QFile::exists(UserDir + "MAIN_CAL.view"));
    TMainCaliForm &again = Open(true);
    EXPECT_EQ(again.ViewTemplateCB->currentText(), "DEFAULT");
}

TEST_F(MainCaliTest, ALinkToALocalFileInTheViewOpensThatFileAndAMissingOneNothing)
{
    // The space in the file name makes the test cover the way from path to link and back to path.
    const QString cert = Path() + "certs/CAL 0113.pdf";
    QDir().mkpath(Path() + "certs");
    {
        QFile f(cert);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4");
    }
    std::vector<QUrl> opened;
    // Collects the addresses instead of starting a viewer on the test machine. Returning true
    // reports the opening as successful.
    const UrlOpenFunction previous = SetUrlOpenFunction([&opened](const QUrl &u) {
        opened.push_back(u);
        return true;
    });
    Sql("INSERT INTO MAIN_CAL (MAIN_CAL_ID, INVENTORY_NAME, MAINT_TYPE, CERTIFICATELINK) VALUES "
        "(-1, 'Caliper', 'CALIBRATION', ?)",
        {cert});
    TMainCaliForm &w = Open(true);
    w.GridTimerTimer();
    const QString page = Page();
    const qsizetype at = page.indexOf("href=\"" + LocalFilePrefix());
    ASSERT_GE(at, 0) << page.toStdString();
    // The text href=" is 6 characters long, so the address starts at at + 6 and runs to the next
    // quote. With at = 100 and that quote at 140, it is the 34 characters from 106.
    const QString href = page.mid(at + 6, page.indexOf('"', at + 6) - at - 6);
    emit w.WebBrowser1->anchorClicked(QUrl(href));
    // The same link is clicked again after its file is gone. The single entry in opened shows that
    // the second click opened nothing.
    QFile::remove(cert);
    emit w.WebBrowser1->anchorClicked(QUrl(href));
    SetUrlOpenFunction(previous);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.at(0), QUrl::fromLocalFile(cert));
}

// ---- deleting ----

TEST_F(MainCaliTest, DeleteRemovesTheCurrentRowAfterYesAndLogsWithoutNote)
{
    AddServices(3, "REPAIR");
    TMainCaliForm &w = Open(false);
    // Makes the newest row, key 3, the current record, which is the one Delete acts on.
    w.GridTimerTimer();
    TRecordButtons &buttons = *form->Module<TRecordButtons>();
    ASSERT_TRUE(buttons.BitBtn5->isEnabled());

    // Answers one question. The next click finds no queued answer and gets Yes.
    messages.QueueAnswer(MbNo);
    buttons.BitBtn5->click();
    EXPECT_EQ(Count(), 3);

    buttons.BitBtn5->click(); // Yes
    EXPECT_EQ(messages.texts.last(), "Are you sure you want to DELETE the selected Item(s)?");
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Count(" WHERE MAIN_CAL_ID=3"), 0);
    EXPECT_EQ(w.StatusText(), "Record deleted.");
    const auto log = Rows("SELECT OPERATION, TABLE_NAME, NOTES FROM LOG");
    // One entry for two clicks: the deletion that was declined is not logged.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).value(0).toString(), "Delete Record");
    EXPECT_EQ(log.at(0).value(1).toString(), "MAIN_CAL");
    EXPECT_TRUE(log.at(0).value(2).toString().isEmpty());
}

TEST_F(MainCaliTest, DeleteAllRemovesTheDisplayedPageOnlyAfterTheLogin)
{
    // Repairs get keys 1 to 30, calibrations 31 to 35. Page 1 of the maintenance history therefore
    // shows keys 30 to 6.
    AddServices(30, "REPAIR");
    AddServices(5, "CALIBRATION");
    DM->PageSize = 25;
    DM->Adminid = "boss";
    DM->AdminPass = "secret";
    DM->IsAdminLoggedIn = false;
    TMainCaliForm &w = Open(false);
    TDeleteAll &deleteAll = *form->Module<TDeleteAll>();

    {
        // The login dialog is answered with Cancel for this block. One showing means that the user
        // is not asked again after cancelling.
        testsupport::LoginAnswers answers({testsupport::Cancel()});
        deleteAll.BitBtn26->click();
        EXPECT_EQ(answers.showings.size(), 1u);
    }
    EXPECT_TRUE(messages.texts.isEmpty()); // no question after a refused login
    EXPECT_EQ(Count(), 35);

    {
        testsupport::LoginAnswers answers({testsupport::LogIn("boss", "secret")});
        deleteAll.BitBtn26->click();
    }
    EXPECT_EQ(messages.texts.last(), "Are you sure you want to DELETE ALL displayed/selected Items?");
    // 35 rows less the 25 displayed: 5 repairs from page 2 and the 5 calibrations, which this
    // history does not show.
    EXPECT_EQ(Count(), 10);
    EXPECT_EQ(Count(" WHERE MAINT_TYPE='CALIBRATION'"), 5);
    EXPECT_EQ(Count(" WHERE MAINT_TYPE<>'CALIBRATION'"), 5); // keys 1..5, the rows of page 2
    EXPECT_EQ(w.StatusText(), "All Records deleted.");
    EXPECT_EQ(Keys(), Range(5, 1)); // the same query again
    EXPECT_TRUE(w.isEnabled());
    const auto log = Rows("SELECT OPERATION, NOTES FROM LOG");
    // One entry for the whole run, not one for each of the 25 rows.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).value(0).toString(), "Delete ALL Records");
    EXPECT_TRUE(log.at(0).value(1).toString().isEmpty());
}

TEST_F(MainCaliTest, ARowTheDatabaseRefusesIsCountedAndTheOthersGo)
{
    AddServices(4, "REPAIR");
    Sql("CREATE EXCEPTION KEEP_SERVICE 'kept'");
    // The trigger makes the engine refuse one particular row, so the run meets an error with
    // deletable rows on both sides of it, whichever end it starts from.
    Sql("CREATE TRIGGER MAIN_CAL_KEEP FOR MAIN_CAL BEFORE DELETE AS BEGIN "
        "IF (OLD.MAIN_CAL_ID = 2) THEN EXCEPTION KEEP_SERVICE; END");
    TMainCaliForm &w = Open(false);
    form->Module<TDeleteAll>()->BitBtn26->click();
    WaitForRows(*form); // paging off: the rows come on the worker
    EXPECT_EQ(w.StatusText(), "ERROR!1 records could not be deleted.");
    EXPECT_EQ(Keys(), QList<int>{2});
    EXPECT_TRUE(w.isEnabled());
    const auto log = Rows("SELECT OPERATION, NOTES FROM LOG");
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).value(0).toString(), "Delete ALL Records");
    // The failure count goes into the log's notes, which stay empty after a run without errors.
    EXPECT_EQ(log.at(0).value(1).toString(), "1 errors");
}

// ---- handing over ----

TEST_F(MainCaliTest, ExportHoldsTheRowsTheGridPagesThroughInItsOwnHistory)
{
    AddServices(40, "REPAIR");      // keys 1..40
    AddServices(70, "CALIBRATION"); // keys 41..110, out on 2 January 2024 and the days after
    DM->PageSize = 25;
    Record(ChildWindow::TExportForm);
    TMainCaliForm &w = Open(true);
    TExportModule &exportModule = *form->Module<TExportModule>();

    Panel().RadioGroup3->setCurrentIndex(3); // "Greater Than"
    // Key k among the calibrations went out k - 40 days after 1 January. Later than 11 January
    // means more than 10 days, so keys 51 and up.
    Panel().DatePicker1->SetDate(QDate(2024, 1, 11));
    Panel().FindBtnClick();
    exportModule.BitBtn16->click();
    ASSERT_EQ(calls.size(), 1u);
    // Neither ORDER BY nor ROWS: the export covers the whole filtered result, not the page in the
    // grid.
    EXPECT_EQ(calls.at(0).SQLQuery,
              "SELECT * FROM MAIN_CAL WHERE DATE_OUT>'1/11/2024' AND MAINT_TYPE='CALIBRATION'");
    EXPECT_EQ(calls.at(0).DataSet, &DM->TmpClientDataSet);

    // The second half of the OR names a repair, which the mode condition must keep out of both the
    // grid and the export.
    Advanced().FilterSQLMemo->setPlainText("MAIN_CAL_ID < 100 OR MAIN_CAL_ID = 3");
    w.RefreshWithNewQuery();
    std::set<int> paged;
    // The 49 rows take two pages, 25 and 24. Going on to a third does no harm, because a set holds
    // a repeated key once.
    for (int page = 1; page <= 3; ++page) {
        w.GotoPageEd->setText(QString::number(page));
        w.GotoPgBtn->click();
        for (int k : Keys())
            paged.insert(k);
    }
    exportModule.BitBtn16->click();
    ASSERT_EQ(calls.size(), 2u);
    std::set<int> exported;
    for (const auto &row : Rows(calls.at(1).SQLQuery))
        exported.insert(row.value(0).toInt());
    EXPECT_EQ(exported, paged);
    EXPECT_EQ(exported.size(), 49u); // keys 51..99: out after the 11th, below 100, calibrations
}

TEST_F(MainCaliTest, TheDesignersGetTheQueryWithoutRowsTheKeyAndTheCategoryOfTheMode)
{
    AddServices(3, "CALIBRATION");
    // Paging is on so that the grid's own query has a ROWS clause. Otherwise its absence from the
    // designer's query at the end would prove nothing.
    DM->PageSize = 25;
    Record(ChildWindow::TPrintForm);
    Record(ChildWindow::TLabelForm);
    Catalogues().AddLabel("CALIBRATION", "stickers", "Stickers");
    TMainCaliForm &w = Open(true);
    w.GridTimerTimer();
    TReportListsModule &lists = *form->Module<TReportListsModule>();
    ASSERT_TRUE(lists.LabelsCB->isEnabled());
    // Entry 0 is "NEW LABELS", so the stored label file is entry 1.
    lists.LabelsCB->setCurrentIndex(1);
    emit lists.LabelsCB->activated(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.at(0).LabelCategory, "CALIBRATION");
    EXPECT_EQ(calls.at(0).TempLabelFile, "stickers");
    EXPECT_EQ(calls.at(0).KeyField, "MAIN_CAL_ID");
    // The newest of the three services, made current by the timer handler above.
    EXPECT_EQ(calls.at(0).KeyValue, "3");
    EXPECT_TRUE(calls.at(0).SQLQuery0.contains("WHERE MAINT_TYPE='CALIBRATION' ORDER BY MAIN_CAL_ID DESC"))
        << calls.at(0).SQLQuery0.toStdString();
    EXPECT_FALSE(calls.at(0).SQLQuery0.contains("ROWS"));
}

// ---- state files, registry, pictures ----

TEST_F(MainCaliTest, ClosingKeepsTheGridLayoutOnly)
{
    AddServices(2, "REPAIR");
    Open(false);
    form->BitBtn1->click();
    // The window is both closed and destroyed before the files are looked for, so whatever it
    // writes on either occasion is there by then.
    form.reset();
    EXPECT_TRUE(QFile::exists(UserDir + "MAIN_CAL.grd"));
    EXPECT_FALSE(QFile::exists(DbDir + "table.wnd"));
    EXPECT_FALSE(QFile::exists(UserDir + "MAIN_CAL.view"));
    EXPECT_FALSE(QFile::exists(DbDir + "MAIN_CAL.sort"));
}

TEST_F(MainCaliTest, TheRegistryOpensEitherHistory)
{
    RegisterCirculationWindows();
    for (const bool calibration : {false, true}) {
        TChildModes modes;
        modes.IsCalibration = calibration;
        // Created without a parent, so the unique_ptr is the sole owner and frees the child in
        // each round.
        std::unique_ptr<QDialog> child(CreateChildWindow(ChildWindow::TMainCaliForm, nullptr, modes));
        auto *w = qobject_cast<TMainCaliForm *>(child.get());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->IsCalibration, calibration);
        EXPECT_EQ(w->Settings.CategoryName(), calibration ? "CALIBRATION" : "MAINTENANCE");
    }
}

TEST_F(MainCaliTest, PicturesOfBothHistoriesWithARecordView)
{
    AddSampleServices();
    DM->PageSize = 25;
    for (const bool calibration : {false, true}) {
        TMainCaliForm &w = Open(calibration);
        // A fixed size keeps the pictures comparable and gives the check for cut-off text the same
        // room in both modes.
        w.resize(1280, 720);
        w.GridTimerTimer();
        // Lets the layout and painting that the resize and the new record have queued take place
        // before the text is measured and the picture taken.
        QApplication::processEvents();
        EXPECT_FALSE(w.WebBrowser1->toPlainText().isEmpty());
        // An empty report means that no text was found cut off.
        EXPECT_EQ(testsupport::CutTextReport(&w), "");
        const QString file = ScreenshotDir() + (calibration ? "calibration_history.png" : "maintenance_history.png");
        EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), file));
        form.reset();
    }
}

} // namespace
