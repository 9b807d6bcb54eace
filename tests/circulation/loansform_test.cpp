// The loans window over the sample library, offscreen: its seven modes (and the fine summary),
// the set-up guard, paging, the activity tabs by the paging rule, the fine options, the files the
// plain and manage loans lists share, sorting by every column title, the count that never holds
// the page up, Borrower Details, and what it hands to the export and the designers.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <memory>

#include "activity/activitytabs.h"
#include "circulation/loansform.h"
#include "circulation/registerwindows.h"
#include "core/files/catalogues.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/exportmodule.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/reportlists.h"
#include "tablewindow/savedsearches.h"
#include "tablewindow/searchpanel.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"
#include "support/settle.h"
#include "support/total_count_standins.h"
#include "loans_fixture.h"
#include "support/text_fit.h"

namespace {

// Fixture for the loans window tests. Each test sets options on the shared DM, opens the window in
// one mode, drives its controls or calls its handlers directly, then reads back widgets, query
// text and the row count of DM's one ClientDataSet1. Options that shape the window, such as
// PageSize or UseFines, have to be set before it opens.
class LoansFormTest : public LoansWindowTest {
protected:
    // n fines of borrower 4, dated back from 1 March 2024, one a day.
    void AddFines(int n)
    {
        Sql("EXECUTE BLOCK (N INTEGER = ?) AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= N) DO BEGIN "
            "INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT) VALUES (0, 4, DATEADD(-:I DAY TO DATE "
            "'2024-03-01'), -1, 'fine'); I = I + 1; END END",
            {n});
    }
    QStringList TabKeys(QTabWidget *tabs)
    {
        QStringList keys;
        for (int i = 0; i < tabs->count(); ++i)
            keys << tabs->widget(i)->objectName();
        return keys;
    }
};

// Runs one table of expectations over all seven modes. The plain and manage modes of a table
// differ in caption, layout and first tool tab, but show the same number of rows.
TEST_F(LoansFormTest, EachModeOpensOnItsTableWithItsTabsAndLayout)
{
    struct Case {
        TLoansMode mode;
        const char *caption;
        const char *table;
        // Key of the saved column layout. The manage modes add a 2 to the table name, so their
        // columns are kept apart from those of the plain list on the same table.
        const char *layout;
        const char *firstToolTab;
        int lowerTab; // -1: the activity tabs are hidden
        int rows;
        const char *shot;
    } cases[] = {
        {TLoansMode::Loans, "LOANS Database", "LOAN", "LOAN", "SearchTab", 0, 5, "loans.png"},
        {TLoansMode::OldLoans, "OLD_LOANS Table", "OLD_LOANS", "OLD_LOANS", "SearchTab", -1, 1, "loans_old.png"},
        {TLoansMode::Fines, "FINES Table", "FINES", "FINES", "SearchTab", 2, 3, "loans_fines.png"},
        {TLoansMode::Reservations, "RESERVE Table", "RESERVE", "RESERVE", "SearchTab", 3, 2, "loans_reservations.png"},
        {TLoansMode::ManageLoans, "Manage Loans", "LOAN", "LOAN2", "ManageLoansTab", 0, 5, "loans_manage.png"},
        {TLoansMode::ManageReservations, "Manage Reservations", "RESERVE", "RESERVE2", "ManageReservationsTab", 3, 2,
         "loans_manage_reservations.png"},
        {TLoansMode::ManageFines, "Manage Fines", "FINES", "FINES2", "ManageFinesTab", 2, 3, "loans_manage_fines.png"},
    };
    // The sample library holds no old loans, so without this row the Old Loans case would open on
    // an empty list and its expected label of 1/1 could not hold.
    Sql("INSERT INTO OLD_LOANS (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, B_BARCODE, LOANDATE, DUEDATE, RETURNDATE) "
        "VALUES (1, 2, 200, 20, 'I00200', 'B00002', '2023-11-02', '2023-11-16', '2023-11-14')");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        TLoansForm &w = Open(c.mode);
        EXPECT_EQ(w.windowTitle(), c.caption);
        EXPECT_EQ(w.DbName, c.table);
        EXPECT_EQ(w.Settings.LayoutName(), c.layout);
        EXPECT_EQ(w.PageControl1->currentWidget()->objectName(), c.firstToolTab);
        // isHidden() tells whether the widget itself was hidden, whatever its parents do, so the
        // check does not depend on the window being on screen.
        EXPECT_EQ(w.ActivityTabs->isHidden(), c.lowerTab < 0);
        if (c.lowerTab >= 0) {
            EXPECT_EQ(w.ActivityTabs->currentIndex(), c.lowerTab);
        }
        EXPECT_EQ(DM->ClientDataSet1.RecordCount(), c.rows);
        EXPECT_EQ(w.ListOrphanRecords, c.mode == TLoansMode::Loans);
        // The manage modes carry the right "Miscellaneous" first; the plain ones do not have it.
        const bool manage = QString(c.firstToolTab).startsWith("Manage");
        // SideTab gives null for a tab the mode lacks, so this compares the tab's presence with
        // the mode's kind.
        EXPECT_EQ(w.SideTab(tabkeys::SideMiscellaneous) != nullptr, manage);
        EXPECT_EQ(w.PageControl3->currentIndex(), 0);
        // The label reads current row over total, for example 1/5 for the five loans.
        EXPECT_EQ(w.RecNoLabel->text(), QString("1/%1").arg(c.rows));
        EXPECT_FALSE(w.PatronLabel->text().isEmpty());
        EXPECT_FALSE(w.WebBrowser1->toPlainText().isEmpty());
        // Geometry is only meaningful once pending layout work is done, so this must come before
        // the position check, the cut text report and the screenshot below.
        testsupport::SettleLayouts(w);
        EXPECT_GE(w.NavStrip->y(), w.PageControl1->geometry().bottom()) << "the strips below the tool tabs";
        EXPECT_EQ(testsupport::CutTextReport(&w), "");
        EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + c.shot));
        Close();
    }
}

// Switches Manage Fines between single fines and one row per borrower. The three sample fines
// belong to two borrowers, so the list goes from 3 rows to 2 and back again.
TEST_F(LoansFormTest, TheFineSummaryShowsOneRowPerBorrowerWithRedBalances)
{
    TLoansForm &w = Open(TLoansMode::ManageFines);
    w.FineSummaryCB->click();
    EXPECT_TRUE(w.FineSummary);
    EXPECT_EQ(w.Settings.LayoutName(), "FINES3");
    // A grouped row stands for several fines and has no ID of its own, so the borrower number
    // becomes the key.
    EXPECT_EQ(w.Settings.KeyField, "BOR_IDNO");
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 2);
    EXPECT_TRUE(w.FOldQuery.contains("GROUP BY")) << w.FOldQuery.toStdString();
    // The Show captions change with the summary too: item 1 is read here, and item 0 is checked
    // for its detail caption after the second click.
    EXPECT_EQ(w.FineShowRG->Item(1)->text(), "Overdue Fines");
    EXPECT_FALSE(w.FineDateCB->isEnabled());
    // The last column (BOR_IDNO) is hidden; BALANCE is drawn as money.
    const int last = w.Grid->ColumnCount() - 1;
    EXPECT_TRUE(w.DBGrid1->isColumnHidden(last));
    const int balance = w.Grid->ColumnOfField("BALANCE");
    ASSERT_GE(balance, 0);
    EXPECT_NE(w.DBGrid1->itemDelegateForColumn(balance), nullptr);
    // A plain COUNT(*) on a grouped query would give one number per group, so the whole query is
    // wrapped as a subquery and its rows are counted. The 30 characters compared end at the C of
    // C.NAME, the summary's first column.
    EXPECT_EQ(w.CountQuery().left(30), "SELECT COUNT(*) FROM (SELECT C");
    EXPECT_EQ(w.RecNoLabel->text(), "1/2");
    DM->ClientDataSet1.SetRecNo(1);
    // The details that follow the row are filled by a timer handler. Calling it directly after
    // SetRecNo, which counts from 1, spares the test waiting for the timer.
    w.GridTimerTimer();
    EXPECT_EQ(w.Label39->text(), "Overdue Fines :"); // Anna owes 12.50
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "loans_fine_summary.png"));

    // The second click clears the box, which must bring back the layout, the rows and the captions
    // of the single fines.
    w.FineSummaryCB->click();
    EXPECT_EQ(w.Settings.LayoutName(), "FINES2");
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 3);
    EXPECT_EQ(w.FineShowRG->Item(0)->text(), "Fines and Payments");
}

// Uses Make and show() instead of Open, so the state between showing the window and its first load
// can be seen. Setting the initial choices must not run a query; the first one comes from
// Timer1Timer.
TEST_F(LoansFormTest, TheShowChoicesDoNotRefreshWhileTheWindowIsSetUp)
{
    DM->IsMainCaliSystem = false; // the Show radio group, not the list
    TLoansForm &w = Make(TLoansMode::ManageLoans);
    w.show();
    EXPECT_TRUE(w.FOldQuery.isEmpty()) << w.FOldQuery.toStdString();
    EXPECT_FALSE(w.SettingUp);
    EXPECT_EQ(w.DaysLabel->text(), "Loaned : ");
    // Does the first load by hand, which is what fills FOldQuery. Only after this do the Show
    // choices below refresh the list.
    w.Timer1Timer();
    EXPECT_FALSE(w.FOldQuery.isEmpty());

    // Afterwards a Show choice sets its days label, resets the days and refreshes.
    w.DaysEd->setValue(4);
    // The days were just set to 4 so that their reset to 0 can be told from a value never touched.
    // Index 2 is Overdue, which matches two of the sample loans.
    w.ShowRG->SetItemIndex(2);
    EXPECT_EQ(w.ShowRG->ItemIndex(), 2);
    // The radio index and the enum value must stay the same number, as the choice reaches the
    // query builder as a TLoanShow. Reordering the buttons or the enum alone would select the
    // wrong rows.
    EXPECT_EQ(int(w.QueryInput().LoanShow), 2);
    EXPECT_EQ(w.DaysLabel->text(), "Overdue by : ");
    EXPECT_EQ(w.DaysEd->value(), 0);
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 2);
    // The item name narrows the Overdue choice instead of replacing it: two overdue loans become
    // one. After Clear the count returns to 2, not to all 5, because the Show choice stays in
    // force.
    w.ItemNameEd->setText("lap");
    w.LoanSearchBtn->click();
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 1);
    w.LoanClearBtn->click();
    EXPECT_EQ(w.ShowRG->ItemIndex(), 2); // Clear keeps the Show choice
    EXPECT_TRUE(w.ItemNameEd->text().isEmpty());
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 2);
}

// With IsMainCaliSystem set before opening, the choices come from the list ShowRG1 and the radio
// group stays hidden. The list has six entries, and its index 5 selects the loans in calibration.
TEST_F(LoansFormTest, AMaintenanceSystemShowsItsServiceChoicesInAList)
{
    DM->IsMainCaliSystem = true;
    // Marks one open loan as being in calibration, so that the choice has exactly one row to find.
    Sql("UPDATE LOAN SET MAINT_CAL = 'C' WHERE ID = 3");
    TLoansForm &w = Open(TLoansMode::ManageLoans);
    EXPECT_TRUE(w.ShowRG->isHidden());
    EXPECT_FALSE(w.ShowRG1->isHidden());
    EXPECT_EQ(w.ShowRG1->count(), 6);
    EXPECT_EQ(w.ShowRG1->itemText(5), "In Calibration");
    w.ShowRG1->setCurrentIndex(5);
    // The handler is called directly, so the test does not rest on which signal a programmatic
    // index change sends.
    w.ShowRGClick();
    EXPECT_EQ(w.DaysLabel->text(), "Due in : ");
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 1);
}

// The 350 added fines and the 3 of the sample make 353 rows, or four pages of 100. Page 3 starts
// at (3 - 1) * 100 + 1 = 201; each step back lowers both ends by 100 until the first page, where
// the button is disabled.
TEST_F(LoansFormTest, PgUpStepsBackOnePageAtATime)
{
    AddFines(350);
    TLoansForm &w = Open(TLoansMode::Fines);
    w.GotoPageEd->setText("3");
    w.GotoPgBtnClick();
    EXPECT_EQ(w.Pager.First, 201);
    // endsWith, not contains: the row range has to be the last part of the statement, after the
    // ORDER BY.
    EXPECT_TRUE(w.FOldQuery.endsWith(" ROWS 201 TO 300")) << w.FOldQuery.toStdString();
    w.BitBtn2Click();
    EXPECT_EQ(w.Pager.First, 101);
    EXPECT_EQ(w.Pager.Last, 200);
    EXPECT_TRUE(w.FOldQuery.endsWith(" ROWS 101 TO 200"));
    EXPECT_EQ(w.RecNoLabel->text(), "101/353");
    w.BitBtn2Click();
    EXPECT_EQ(w.Pager.First, 1);
    EXPECT_TRUE(w.FOldQuery.endsWith(" ROWS 1 TO 100"));
    EXPECT_FALSE(w.BitBtn2->isEnabled());
}

// A page size of 0 turns paging off: no ROWS clause, no page panel, and all four activity tabs are
// filled for the current borrower. With paging on, a tab title without a number means that the tab
// has not been loaded, not that it is empty.
TEST_F(LoansFormTest, WithoutPagingEveryRowChangeFillsAllFourTabs)
{
    DM->PageSize = 0;
    TLoansForm &w = Open(TLoansMode::Loans);
    EXPECT_TRUE(w.PgPanel->isHidden());
    EXPECT_FALSE(w.FOldQuery.contains("ROWS"));
    // Anna's loan of 13 March is first: three open loans, one returned, two fines, one reservation.
    EXPECT_EQ(w.ActivityTabs->tabText(0), "Active Loans(3)");
    // The history counts open loans as well as returned ones: 3 open and 1 returned make 4.
    EXPECT_EQ(w.ActivityTabs->tabText(1), "Loan History(4)");
    EXPECT_EQ(w.ActivityTabs->tabText(2), "Fines / Payments(2)");
    EXPECT_EQ(w.ActivityTabs->tabText(3), "Reservations(1)");
    EXPECT_EQ(w.Label39->text(), "Overdue Fines :");
    // Ben's loan: his payment leaves him overpaid.
    DM->ClientDataSet1.SetRecNo(4);
    // Row 4 in the newest-first order is loan 5, Ben's only loan. The earlier rows are all Anna's,
    // so a smaller number would leave the borrower unchanged.
    w.GridTimerTimer();
    EXPECT_EQ(w.ActivityTabs->tabText(0), "Active Loans(1)");
    EXPECT_EQ(w.ActivityTabs->tabText(2), "Fines / Payments(1)");
    EXPECT_EQ(w.ActivityTabs->tabText(3), "Reservations(1)");
    EXPECT_EQ(w.ActivityTabs->Label43->text(), "Overpaid :");

    // With paging only the open tab is filled; the others lose their counts.
    Close();
    // Set while no window is open, since the page size has to be in place when the next one loads
    // its first page.
    DM->PageSize = 100;
    TLoansForm &paged = Open(TLoansMode::Loans);
    EXPECT_EQ(paged.ActivityTabs->tabText(0), "Active Loans(3)");
    EXPECT_EQ(paged.ActivityTabs->tabText(1), "Loan History");
}

// Manage Fines normally opens on the fines tab. With UseFines off that tab is hidden, so the
// window has to fall back to Active Loans; the pay panel goes as well, and the action list has 3
// entries instead of 5.
TEST_F(LoansFormTest, WithoutFinesThereIsNoFinesTabAndManageFinesOpensOnActiveLoans)
{
    DM->UseFines = false;
    TLoansForm &w = Open(TLoansMode::ManageFines);
    EXPECT_FALSE(w.ActivityTabs->isTabVisible(TBorrowerActivityTabs::FinesTab));
    // The tab keeps its place in the tab widget and is only made invisible, so the tab constants
    // stay valid as indexes with or without fines.
    EXPECT_EQ(w.ActivityTabs->currentIndex(), TBorrowerActivityTabs::ActiveLoansTab);
    EXPECT_TRUE(w.PayPanel->isHidden());
    EXPECT_EQ(w.ActionLB->count(), 3);
    Close();
    DM->UseFines = true;
    TLoansForm &withFines = Open(TLoansMode::ManageLoans);
    EXPECT_FALSE(withFines.PayPanel->isHidden());
    EXPECT_EQ(withFines.ActionLB->count(), 5);
    EXPECT_EQ(withFines.ActionLB->item(3)->text(), "Pay Fine");
}

// Changes the sort, the view template and a saved search in Manage Loans, closes it, then expects
// the plain Loans window to pick up all three. They are stored under the table name LOAN, while
// the layouts use LOAN2 and LOAN.
TEST_F(LoansFormTest, PlainAndManageLoansShareTheSortFileSavedSearchesAndViewSetting)
{
    // The template file must exist before the window opens, so that the name chosen below is there
    // to be selected.
    QDir().mkpath(ViewDir + "LOAN");
    WriteTextLines(ViewDir + "LOAN/brief.htm", {"<p>Loan <#ID></p>"});
    TLoansForm &manage = Open(TLoansMode::ManageLoans);
    manage.Sort.SortFieldsLst = {"NAME=Text", "DUEDATE=Date~"};
    manage.Sort.SortFLstActive = true;
    manage.ViewTemplateCB->setCurrentText("brief.htm");
    Catalogues().SaveFilter("A.ID > 2", "LOAN", "recent");
    Close();
    // Read only after Close, which writes the file. The first line holds the on/off state and each
    // later one a column with its kind; a trailing ~ marks a descending column, as the ORDER BY of
    // the second window shows.
    EXPECT_EQ(ReadTextLines(DbDir + "LOAN.sort"), QStringList({"ACTIVE=Y", "NAME=Text", "DUEDATE=Date~"}));

    TLoansForm &plain = Open(TLoansMode::Loans);
    EXPECT_EQ(plain.Sort.SortFieldsLst, QStringList({"NAME=Text", "DUEDATE=Date~"}));
    EXPECT_TRUE(plain.FOldQuery.contains(" ORDER BY B.NAME, A.DUEDATE DESC")) << plain.FOldQuery.toStdString();
    EXPECT_EQ(plain.ViewTemplateCB->currentText(), "brief.htm");
    auto *saved = plain.Module<TSavedSearches>();
    ASSERT_NE(saved, nullptr);
    // findText gives -1 when there is no such entry, so any index from 0 up means the saved search
    // is listed.
    EXPECT_GE(saved->LoadFilterCB->findText("recent"), 0);
    EXPECT_EQ(plain.Settings.LayoutName(), "LOAN"); // the layouts differ: LOAN2 for the manage list
}

// A sort file can name columns the mode's query does not join. Fines join only the borrowers, so
// ITEM_NAME is dropped on loading, as it would otherwise put an unknown column in the ORDER BY.
TEST_F(LoansFormTest, TheSortFileKeepsOnlyColumnsOfTheModesTables)
{
    WriteTextLines(DbDir + "FINES.sort", {"ACTIVE=Y", "NAME=Text", "ITEM_NAME=Text", "AMOUNT=Numeric~"});
    TLoansForm &w = Open(TLoansMode::Fines);
    EXPECT_EQ(w.Sort.SortFieldsLst, QStringList({"NAME=Text", "AMOUNT=Numeric~"}));
    EXPECT_TRUE(w.FOldQuery.contains(" ORDER BY B.NAME, A.AMOUNT DESC")) << w.FOldQuery.toStdString();
    Close();
    // Written after Close, because closing a window can save its own sort list to the same kind of
    // file. ACTIVE=N leaves the mode's default newest-first order in force.
    WriteTextLines(DbDir + "FINES.sort", {"ACTIVE=N", "NAME=Text"});
    TLoansForm &off = Open(TLoansMode::Fines);
    EXPECT_FALSE(off.Sort.SortFLstActive);
    EXPECT_TRUE(off.FOldQuery.contains(" ORDER BY A.FINEDATE DESC, A.ID DESC"));
}

// Clicks every title of every mode, and of the fine summary, and runs the resulting query each
// time. It catches a column that is shown in the grid but has no valid sort expression.
TEST_F(LoansFormTest, EveryColumnTitleOfEveryModeSorts)
{
    Sql("INSERT INTO OLD_LOANS (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE) VALUES (1, 1, 200, 20, '2023-01-01')");
    // Starts the loan lists with an active default sort, so that the check on SortFLstActive below
    // sees it being turned off.
    WriteTextLines(DbDir + "LOAN.sort", {"ACTIVE=Y", "NAME=Text"});
    for (TLoansMode mode : {TLoansMode::Loans, TLoansMode::OldLoans, TLoansMode::Fines, TLoansMode::Reservations,
                            TLoansMode::ManageLoans, TLoansMode::ManageReservations, TLoansMode::ManageFines}) {
        for (bool summary : {false, true}) {
            // Only Manage Fines has a summary, so the second pass is skipped for the other six
            // modes.
            if (summary && mode != TLoansMode::ManageFines)
                continue;
            TLoansForm &w = Open(mode);
            if (summary)
                w.FineSummaryCB->click();
            // Sorting may change the order but never the number of rows, so this count is the
            // yardstick for each click.
            const int rows = DM->ClientDataSet1.RecordCount();
            for (int c = 0; c < w.Grid->ColumnCount(); ++c) {
                const QString field = w.Grid->FieldOf(c);
                if (w.Grid->IsMemoColumn(c))
                    continue;
                SCOPED_TRACE(QString("%1 %2").arg(w.windowTitle(), field).toStdString());
                EXPECT_NO_THROW(w.DBGrid1TitleClick(c));
                EXPECT_FALSE(w.Sort.SortFLstActive); // a title click turns the default sort off
                // The expected text stops after the column, so a DESC or tie columns may follow
                // it.
                EXPECT_TRUE(w.FOldQuery.contains(" ORDER BY " + w.SqlColumn(field))) << w.FOldQuery.toStdString();
                EXPECT_EQ(DM->ClientDataSet1.RecordCount(), rows);
            }
            Close();
        }
    }
    // A failed query could be reported in a message instead of an exception, so the recorder has
    // to be empty as well.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("\n").toStdString();
}

TEST_F(LoansFormTest, TheGridKeepsItsRowsWhileASlowCountRuns)
{
    // Five loans in pages of two: only a count can tell the total.
    DM->PageSize = 2;
    // This count keeps each request until the test answers it. The raw pointer is taken before the
    // window gets ownership through std::move, and may be used only while that window lives.
    auto held = std::make_unique<testsupport::THeldTotalCount>();
    auto *count = held.get();
    TLoansForm &w = Open(TLoansMode::Loans, std::move(held));
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 2);
    // The rows of the page are already there while the total is still unknown; the dots hold its
    // place.
    EXPECT_EQ(w.RecNoLabel->text(), "1/...");
    // An ASSERT, as the next line indexes Held and must not run if no count was requested.
    ASSERT_EQ(count->Held.size(), 1u);
    EXPECT_EQ(count->Held[0].Sql,
              "SELECT COUNT(*) FROM LOAN A LEFT JOIN BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO LEFT JOIN INVENTORY C ON "
              "A.ITEM_IDNO=C.IDNO");
    // Asking for the page again starts a second count while the first is still open. Only the
    // answer to the latest may reach the label, so the 99 given to request 0 must not show, and
    // the 5 given to request 1 must.
    w.DisplayPageAgain();
    ASSERT_EQ(count->Held.size(), 2u);
    count->Answer(0, 99); // the answer to the older query is dropped
    EXPECT_EQ(w.RecNoLabel->text(), "1/...");
    count->Answer(1, 5);
    EXPECT_EQ(w.RecNoLabel->text(), "1/5");
}

// Deletes Ben but not his loan. The row must stay in the list, with empty borrower labels and
// details instead of those of the row before.
TEST_F(LoansFormTest, ALoanWhoseBorrowerIsGoneShowsEmptyBorrowerDetails)
{
    Sql("DELETE FROM BORROWERS WHERE BOR_IDNO = 2");
    TLoansForm &w = Open(TLoansMode::Loans);
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 5);
    // The first row is checked first so that the details are known to be filled; their being empty
    // on row 4 then proves that they were cleared.
    EXPECT_EQ(w.PatronLabel->text(), "Anna Berg");
    EXPECT_EQ(w.PBarcodeLabel->text(), "B00001");
    EXPECT_TRUE(w.WebBrowser2->toPlainText().contains("Anna Berg"));
    DM->ClientDataSet1.SetRecNo(4); // Ben's loan
    w.GridTimerTimer();
    EXPECT_TRUE(w.PatronLabel->text().isEmpty());
    EXPECT_TRUE(w.WebBrowser2->toPlainText().isEmpty());
    // The activity tabs follow the loan's BOR_IDNO: Ben's loan is still listed.
    EXPECT_EQ(w.ActivityTabs->tabText(0), "Active Loans(1)");
}

// The newest loan comes first, so the labels start on the Multimeter. Both a loaded row and an
// empty result are checked, since the labels must not keep the last item when nothing is found.
TEST_F(LoansFormTest, TheItemLabelsFollowTheRowInManageLoans)
{
    TLoansForm &w = Open(TLoansMode::ManageLoans);
    EXPECT_EQ(w.IBarcodeLabel->text(), "I00300");
    EXPECT_EQ(w.TitleLabel->text(), "Multimeter");
    // Columns from the 15th on (kits in use) are hidden; the title is wide.
    EXPECT_FALSE(w.DBGrid1->isColumnHidden(13));
    // Counted from 0, the Manage Loans select list has KIT_ID at 13 and EMAIL at 14. A column
    // added before EMAIL in the query would move this border.
    EXPECT_TRUE(w.DBGrid1->isColumnHidden(14));
    EXPECT_EQ(w.DBGrid1->columnWidth(0), 200);
    // An empty result clears the labels and the tabs.
    w.ItemBarcodeEd->setText("NONE");
    w.LoanSearchBtn->click();
    EXPECT_TRUE(w.IBarcodeLabel->text().isEmpty());
    // With no rows the position is 0 too, so the label reads 0/0 and not 1/0.
    EXPECT_EQ(w.RecNoLabel->text(), "0/0");
    EXPECT_EQ(w.ActivityTabs->tabText(0), "Active Loans(0)");
}

// Replaces the openers of the export window and the designer with ones that record the modes they
// are given. The export gets the search without sort or page range; the designer gets it with the
// key field and the report category.
TEST_F(LoansFormTest, ExportGetsEveryRowOfTheSearchAndTheDesignerTheLoansCall)
{
    TChildModes exported, designed;
    // Registering returns the opener that was there before, which is kept so that it can be put
    // back. The lambdas hold references to the two locals above, so they must not stay registered
    // after the test.
    const ChildOpener oldExport = RegisterChildWindow(ChildWindow::TExportForm, [&](QWidget *, const TChildModes &m) {
        exported = m;
        return new QDialog;
    });
    const ChildOpener oldPrint = RegisterChildWindow(ChildWindow::TPrintForm, [&](QWidget *, const TChildModes &m) {
        designed = m;
        return new QDialog;
    });
    // Puts the openers back even when an ASSERT leaves the test early. Being declared after the
    // recorded modes, it is destroyed before them.
    struct Restore {
        ChildOpener e, p;
        ~Restore()
        {
            RegisterChildWindow(ChildWindow::TExportForm, e);
            RegisterChildWindow(ChildWindow::TPrintForm, p);
        }
    } restore{oldExport, oldPrint};

    Sql("INSERT INTO OLD_LOANS (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE) VALUES (1, 1, 200, 20, '2023-01-01')");
    TLoansForm &w = Open(TLoansMode::OldLoans);
    auto *search = w.Module<TSearchPanel>();
    search->FieldFindCB->setCurrentText("NAME");
    search->FindCB->setEditText("anna");
    search->FindBtnClick();
    auto *exporter = w.Module<TExportModule>();
    ASSERT_TRUE(exporter->BitBtn16->isEnabled());
    // The click below opens a dialog and waits for it, so the closing has to be queued beforehand
    // and run from the dialog's own event loop. The loans window is a QDialog as well and is
    // skipped, or it would be closed too.
    QTimer::singleShot(0, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && !qobject_cast<TLoansForm *>(d))
                d->reject();
    });
    exporter->BitBtn16Click();
    // Only A.* is selected, without the joined name columns, but the joins stay because the
    // condition needs B.NAME.
    EXPECT_EQ(exported.SQLQuery, "SELECT A.* FROM OLD_LOANS A JOIN BORROWERS B ON A.BOR_IDNO=B.BOR_IDNO JOIN "
                                 "INVENTORY C ON A.ITEM_IDNO=C.IDNO WHERE UPPER(B.NAME) LIKE UPPER('%anna%')");

    auto *reports = w.Module<TReportListsModule>();
    reports->FillReportList();
    ASSERT_TRUE(reports->ReportCB->isEnabled());
    reports->ReportCB->setCurrentIndex(0);
    // The first timer fired once and is spent, so the designer's dialog needs its own.
    QTimer::singleShot(0, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && !qobject_cast<TLoansForm *>(d))
                d->reject();
    });
    reports->ReportCBClick();
    EXPECT_EQ(designed.KeyField, "ID");
    EXPECT_TRUE(designed.HidePrintMarkers);
    EXPECT_FALSE(designed.IsSortAsc);
    EXPECT_EQ(designed.ReportCategory, "OLD_LOANS");
    EXPECT_TRUE(designed.SQLQuery0.startsWith("SELECT * FROM OLD_LOANS A JOIN")) << designed.SQLQuery0.toStdString();
    // The designer must see the whole search result, not just the page on screen.
    EXPECT_FALSE(designed.SQLQuery0.contains("ROWS"));
}

// A copy lent three times has three old loans: "From Current" must find the one the user is on,
// not the copy's first.
TEST_F(LoansFormTest, FromCurrentOfAnOldLoanStartsAtThatLoan)
{
    TChildModes designed;
    const ChildOpener oldPrint = RegisterChildWindow(ChildWindow::TPrintForm, [&](QWidget *, const TChildModes &m) {
        designed = m;
        auto *d = new QDialog;
        // With the dialog as context, the timer is dropped if the dialog is deleted first, so
        // reject() cannot reach a dead object.
        QTimer::singleShot(0, d, &QDialog::reject);
        return d;
    });
    struct Restore {
        ChildOpener p;
        ~Restore() { RegisterChildWindow(ChildWindow::TPrintForm, p); }
    } restore{oldPrint};
    // The three rows share borrower and copy and differ only in ID and date. arg() fills both %1
    // marks, so ID 2 is dated 2 January 2023.
    for (int id : {1, 2, 3})
        Sql(QString("INSERT INTO OLD_LOANS (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE) VALUES (%1, 1, 200, 20, "
                    "'2023-01-0%1')")
                .arg(id));
    TLoansForm &w = Open(TLoansMode::OldLoans);
    // Newest first, the list runs 3, 2, 1. ID 2 is in the middle, so a result that fell back to
    // the first or last row would not pass.
    ASSERT_TRUE(DM->ClientDataSet1.Locate("ID", {2}));
    auto *reports = w.Module<TReportListsModule>();
    reports->FillReportList();
    reports->ReportCB->setCurrentIndex(0);
    reports->ReportCBClick();
    EXPECT_EQ(designed.KeyField, "ID");
    EXPECT_EQ(designed.KeyValue, "2");
    // The designer's rows hold that key once, on the loan the user was on.
    DM->ExecQueryTmp(designed.SQLQuery0);
    ClientDataSet &rows = DM->TmpClientDataSet;
    int matches = 0;
    // Goes through all rows, since Locate alone would stop at the first match and not reveal a key
    // that occurs more than once.
    for (rows.First(); !rows.Eof(); rows.Next())
        matches += rows.FieldByName(designed.KeyField).AsString() == designed.KeyValue;
    EXPECT_EQ(matches, 1);
    ASSERT_TRUE(rows.Locate(designed.KeyField, {designed.KeyValue}));
    EXPECT_EQ(rows.FieldByName("LOANDATE").AsDate(), QDate(2023, 1, 2));
}

// Opens the window through the registry, as the rest of the program does, and checks that one flag
// in TChildModes picks the mode. With no flag set, the plain Loans mode is the result.
TEST_F(LoansFormTest, TheRegistryOpensTheModeTheFlagsAsk)
{
    RegisterCirculationWindows();
    ASSERT_TRUE(HasChildWindow(ChildWindow::TLoansForm));
    TChildModes modes;
    modes.IsManageReservations = true;
    // The window has no parent, so the unique_ptr is its only owner and deletes it at the end of
    // the test.
    std::unique_ptr<QDialog> child(CreateChildWindow(ChildWindow::TLoansForm, nullptr, modes));
    auto *loans = qobject_cast<TLoansForm *>(child.get());
    ASSERT_NE(loans, nullptr);
    EXPECT_EQ(loans->Mode, TLoansMode::ManageReservations);
    EXPECT_TRUE(loans->IsManageReservations);
    EXPECT_EQ(TLoansForm::ModeOf(TChildModes()), TLoansMode::Loans);
    // Without the designers and the export window their controls are disabled.
    RegisterChildWindow(ChildWindow::TExportForm, nullptr);
    // An empty opener counts as no window. Both are cleared before show(), so the export button
    // and the report list come up disabled.
    RegisterChildWindow(ChildWindow::TPrintForm, nullptr);
    loans->SetTotalCount(std::make_unique<testsupport::TInstantTotalCount>(db_));
    loans->show();
    EXPECT_FALSE(loans->Module<TExportModule>()->BitBtn16->isEnabled());
    EXPECT_FALSE(loans->Module<TReportListsModule>()->ReportCB->isEnabled());
}

} // namespace
