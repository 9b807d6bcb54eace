// The search tabs of the table window over the window of new items, offscreen against a database
// of the program's schema: the quick search with its date filter, the advanced conditions, and
// the saved searches over a real "filters.ini".
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/files/catalogues.h"
#include "core/files/textfile.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/filterforms.h"
#include "core/widgets/unicodewebbrowser.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/savedsearches.h"
#include "tablewindow/searchpanel.h"
#include "tablewindow_fixture.h"
#include "support/screenshot.h"

namespace {

using testsupport::OnNextDialog;
using testsupport::TableWindowTest;

// The accessors fetch the three search modules from the one open window by type. They dereference
// form, so Open() has to come first.
class SearchTest : public TableWindowTest {
protected:
    TSearchPanel &Panel() { return *form->Module<TSearchPanel>(); }
    TAdvancedSearch &Advanced() { return *form->Module<TAdvancedSearch>(); }
    TSavedSearches &Saved() { return *form->Module<TSavedSearches>(); }
    // Counts the rows loaded for the current page, not the whole result: 250 matching rows still
    // give 100 here. The name hides the base fixture's Rows(), which takes SQL text.
    int Rows() { return DM->ClientDataSet1.RecordCount(); }
    // Chooses a column of "Field :" as the user does.
    void ChooseField(const QString &field)
    {
        // Setting a combo box from code does not emit activated, the signal of a user's choice, so
        // the click handler is called directly afterwards.
        Advanced().SearchFld1CB->setCurrentText(field);
        Advanced().SearchFld1CBClick();
    }
};

TEST_F(SearchTest, TheSearchTabOffersTheTitleThenTheNamedColumnsTheTableHas)
{
    TLibNewForm &w = Open();
    QStringList offered;
    for (int i = 0; i < Panel().FieldFindCB->count(); ++i)
        offered << Panel().FieldFindCB->itemText(i);
    EXPECT_EQ(offered, (QStringList{"ITEM_NAME", "CATEGORY", "TYPE", "MANUFACTURER", "MODEL", "STORAGE", "SUPPLIER",
                                    "NOTES"}));
    // The title column is preselected, so a typed text has a column to search from the start.
    EXPECT_EQ(Panel().FieldFindCB->currentIndex(), 0);
    EXPECT_EQ(Panel().RadioGroup3->currentText(), "ALL");
    EXPECT_TRUE(Panel().DatePicker1->IsBlank());
    EXPECT_EQ(Panel().DateLabel->text(), "Date Added :");
    EXPECT_EQ(Advanced().OpCB->currentText(), "Contains");
    EXPECT_EQ(Advanced().SearchFld1CB->currentText(), w.Settings.FieldList.first());
}

TEST_F(SearchTest, QuickSearchDateFilterAndMemoNarrowTogether)
{
    AddStagingRows(60); // every third a DRILL; row i added on 1 March 2021 + i days
    TLibNewForm &w = Open();
    Panel().FieldFindCB->setCurrentText("TYPE");
    Panel().FindCB->setEditText("dril");
    Panel().RadioGroup3->setCurrentText("Greater Than");
    // Row i is dated 1 March plus i days, so 31 March is row 30 and Greater Than begins with row
    // 31.
    Panel().DatePicker1->SetDate(QDate(2021, 3, 31)); // rows 31..60
    Advanced().FilterSQLMemo->setPlainText(" BARCODE<'B00050'"); // rows 1..49
    w.BitBtn3Click(); // a page further first: a search goes back to page 1
    Panel().FindBtnClick();
    // The parts come in a fixed order: quick search, date, memo. The memo is pasted with its own
    // leading space, which is why two spaces follow the last AND.
    EXPECT_EQ(w.LastWhere, " WHERE UPPER(TYPE) LIKE UPPER('%dril%') AND DATE_ADDED>'3/31/2021' AND  BARCODE<'B00050'");
    // The date leaves rows 31 to 60 and the memo cuts them at 49; of those, the multiples of 3 are
    // drills, and "dril" matches no SAW.
    EXPECT_EQ(Rows(), 6); // 33, 36, ..., 48
    EXPECT_EQ(w.Pager.First, 1);
    EXPECT_EQ(Panel().FindCB->itemText(0), "dril");

    // The history keeps each text once, newest first.
    Panel().FindCB->setEditText("saw");
    Panel().FindBtnClick();
    Panel().FindCB->setEditText("dril");
    Panel().FindBtnClick();
    // Three searches leave two entries: the repeated "dril" is not added again, nor is it moved to
    // the front, so "saw" stays at index 0.
    EXPECT_EQ(Panel().FindCB->count(), 2);
    EXPECT_EQ(Panel().FindCB->itemText(0), "saw");
}

TEST_F(SearchTest, LessThanABlankDateShowsNoRowsAndNoError)
{
    AddStagingRows(10);
    TLibNewForm &w = Open();
    Panel().RadioGroup3->setCurrentText("Less Than");
    Panel().FindBtnClick();
    // A blank date does not switch the filter off: it is written as 12/30/1899, and no row is
    // older than that. The query is valid, so an empty page is a plain result and no message
    // appears.
    EXPECT_EQ(w.LastWhere, " WHERE DATE_ADDED<'12/30/1899'");
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(w.RecNoLabel->text(), "0/0");
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(SearchTest, ClearOfTheSearchTabKeepsTheFieldAndTheMemo)
{
    AddStagingRows(30);
    TLibNewForm &w = Open();
    Panel().FieldFindCB->setCurrentText("TYPE");
    Panel().FindCB->setEditText("drill");
    Panel().RadioGroup3->setCurrentText("Equal To");
    Panel().DatePicker1->SetDate(QDate(2021, 3, 4));
    Advanced().FilterSQLMemo->setPlainText("BARCODE<>'x'");
    Panel().FindBtnClick();
    // 4 March 2021 is row 3, which is also a drill, so field, text, date and memo agree on exactly
    // one row.
    EXPECT_EQ(Rows(), 1);
    Panel().BitBtn19Click();
    EXPECT_EQ(Panel().FieldFindCB->currentText(), "TYPE");
    EXPECT_EQ(Panel().FindCB->currentText(), "");
    EXPECT_EQ(Panel().RadioGroup3->currentText(), "ALL");
    EXPECT_TRUE(Panel().DatePicker1->IsBlank());
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), "BARCODE<>'x'");
    // Clear runs the query again by itself, with the memo as the one condition left, and that
    // holds for all 30 rows.
    EXPECT_EQ(w.LastWhere, " WHERE BARCODE<>'x'");
    EXPECT_EQ(Rows(), 30);
}

TEST_F(SearchTest, AfterTheAdvancedSearchATypedTextAddsNothingUntilAFieldIsChosen)
{
    AddStagingRows(30);
    TLibNewForm &w = Open();
    ChooseField("TYPE");
    Advanced().OpCB->setCurrentText("Is Equal To");
    Advanced().SearchText1Ed->setText("drill");
    Advanced().IncludeBtnClick();
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), " UPPER(TYPE)=UPPER('drill')");
    // The date filter and the quick text are set on purpose before Apply: it has to take both out
    // of the query, or row 1, which is a SAW, would be sought among the drills and nothing would
    // show.
    Panel().RadioGroup3->setCurrentText("Less Than");
    Panel().FindCB->setEditText("0001");
    Advanced().ApplyBtnClick();
    // Apply deselects the quick field and sets the date filter to ALL but leaves the typed text. A
    // text without a column adds no condition, so the memo alone decides.
    EXPECT_EQ(Panel().FieldFindCB->currentIndex(), -1);
    EXPECT_EQ(Panel().RadioGroup3->currentText(), "ALL");
    EXPECT_EQ(w.LastWhere, " WHERE  UPPER(TYPE)=UPPER('drill')");
    EXPECT_EQ(Rows(), 10);

    Panel().FindBtnClick(); // the text is still there, with no column to search
    EXPECT_EQ(Rows(), 10);
    Panel().FieldFindCB->setCurrentIndex(0);
    // ITEM 0003 is a drill, so it passes the memo, which is still in force, as well as the title
    // search.
    Panel().FindCB->setEditText("0003");
    Panel().FindBtnClick();
    EXPECT_EQ(Rows(), 1);

    Advanced().FClearBtnClick();
    EXPECT_TRUE(Advanced().FilterSQLMemo->toPlainText().isEmpty());
    // With no field selected, whatever text is left in the quick search cannot narrow the 30 rows.
    EXPECT_EQ(Panel().FieldFindCB->currentIndex(), -1);
    EXPECT_EQ(Rows(), 30);
}

TEST_F(SearchTest, ADateColumnShowsTheDateBoxAndAddsItsDateInTheSqlForm)
{
    AddStagingRows(40);
    TLibNewForm &w = Open();
    ChooseField("DATE_ADDED");
    // The kind of the chosen column decides which of the two value boxes is visible; the other one
    // is hidden.
    EXPECT_FALSE(Advanced().FilterDateDP->isHidden());
    EXPECT_TRUE(Advanced().SearchText1Ed->isHidden());
    Advanced().OpCB->setCurrentText("Is Less Than");
    Advanced().IncludeBtnClick(); // a blank date box adds nothing
    EXPECT_TRUE(Advanced().FilterSQLMemo->toPlainText().isEmpty());
    Advanced().FilterDateDP->SetDate(QDate(2021, 3, 11));
    Advanced().IncludeBtnClick();
    // The month is written without a leading zero, and a date column gets neither UPPER nor a
    // leading space.
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), "DATE_ADDED<'3/11/2021'");
    Advanced().ApplyBtnClick();
    // 11 March is row 10, and Is Less Than leaves it out, so rows 1 to 9 remain.
    EXPECT_EQ(Rows(), 9);

    ChooseField("ITEM_NAME");
    EXPECT_TRUE(Advanced().FilterDateDP->isHidden());
    EXPECT_FALSE(Advanced().SearchText1Ed->isHidden());
    (void)w;
}

TEST_F(SearchTest, ARefusedMemoIsEmptiedAndThePlainRowsShow)
{
    AddStagingRows(12);
    TLibNewForm &w = Open();
    Panel().FieldFindCB->setCurrentIndex(0);
    Panel().FindCB->setEditText("item");
    // The engine refuses a statement with an unknown column, so the first query fails even though
    // the quick search beside it is valid and matches all 12 rows.
    Advanced().FilterSQLMemo->setPlainText("NO_SUCH_COLUMN=1");
    Advanced().ApplyBtnClick();
    EXPECT_TRUE(Advanced().FilterSQLMemo->toPlainText().isEmpty());
    // Apply on its own leaves the quick text in place, so it is the failure that empties it. Both
    // texts go because the query is then run again without conditions.
    EXPECT_TRUE(Panel().FindCB->currentText().isEmpty());
    EXPECT_EQ(Rows(), 12);
    EXPECT_EQ(w.LastWhere, "");
}

// ---- saved searches ----

TEST_F(SearchTest, SaveWithAnEmptyMemoOpensNoDialog)
{
    Open();
    bool opened = false;
    // The timer can fire only inside an event loop. If a dialog did open, its own loop would run
    // this and close it, so the test would fail instead of hanging.
    QTimer::singleShot(0, [&opened] {
        if (auto *d = QApplication::activeModalWidget()) {
            opened = true;
            d->close();
        }
    });
    Saved().FSaveBtnClick();
    // With no dialog, this is what lets the timer fire. It has to happen before the test returns,
    // because the lambda refers to the local variable opened.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(QFile::exists(DbDir + "filters.ini"));
}

TEST_F(SearchTest, ViewRunsAtOnceKeepingThePageAndLoadSearchOnlyFillsTheMemo)
{
    AddStagingRows(250);
    Catalogues().SaveFilter("TYPE='DRILL'", "INVENTORY_NEW", "Drills");
    Catalogues().SaveFilter("TYPE='SAW'", "INVENTORY_NEW", "Saws");
    // Saved for another table, so it must not appear in this window's lists: they hold 2 entries,
    // not 3.
    Catalogues().SaveFilter("X=1", "INVENTORY_LOST", "Elsewhere");
    TLibNewForm &w = Open();
    EXPECT_EQ(Saved().View1CB->count(), 2);
    EXPECT_EQ(Saved().LoadFilterCB->itemText(1), "Saws");
    EXPECT_EQ(Saved().View1CB->currentIndex(), -1);

    w.BitBtn3Click(); // page 2
    // The index is set from code, so the handler has to be called next for the choice to take
    // effect.
    Saved().LoadFilterCB->setCurrentIndex(1);
    Saved().LoadFilterCBClick();
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), "TYPE='SAW'");
    EXPECT_EQ(w.LastWhere, ""); // nothing ran
    EXPECT_EQ(w.Pager.First, 101);

    Saved().View1CB->setCurrentIndex(0);
    Saved().View1CBClick();
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), "TYPE='DRILL'");
    // Choosing in the view list clears the choice in the load list, so the two never both claim to
    // be the source of the memo here.
    EXPECT_EQ(Saved().LoadFilterCB->currentIndex(), -1);
    EXPECT_EQ(w.LastWhere, " WHERE TYPE='DRILL'");
    EXPECT_EQ(w.Pager.First, 101); // page 2 of the 83 drills: none left there
    EXPECT_EQ(Rows(), 0);

    // Clear, unlike a view, goes back to page 1, where 100 of the 250 rows load.
    Saved().ViewClearBtn->click(); // the advanced "Clear"
    EXPECT_TRUE(Advanced().FilterSQLMemo->toPlainText().isEmpty());
    EXPECT_EQ(Saved().View1CB->currentIndex(), -1);
    EXPECT_EQ(w.Pager.First, 1);
    EXPECT_EQ(Rows(), 100);
}

TEST_F(SearchTest, ATwoLineMemoSavedAndLoadedBackRunsTheSameRows)
{
    AddStagingRows(60);
    TLibNewForm &w = Open();
    Advanced().FilterSQLMemo->setPlainText("TYPE='DRILL'\nAND BARCODE<'B00030'");
    Advanced().ApplyBtnClick();
    const int rows = Rows();
    // The drills before B00030 are 3, 6, ..., 27. Row 30 is a drill too, but the comparison is
    // strict.
    EXPECT_EQ(rows, 9);

    // The answer is arranged before the button is pressed, because the dialog blocks the call that
    // opens it.
    OnNextDialog<TSaveFilterForm>([](TSaveFilterForm *d) {
        EXPECT_EQ(d->DbName, "INVENTORY_NEW");
        d->Edit1->setText("Early drills");
        d->SaveBtn->click();
    });
    Saved().FSaveBtnClick();
    // The lists are filled again after saving. The assertion stops the test here if the entry is
    // missing, before item 0 is read.
    ASSERT_EQ(Saved().LoadFilterCB->count(), 1);
    EXPECT_EQ(Saved().View1CB->itemText(0), "Early drills");

    Advanced().FClearBtnClick();
    EXPECT_EQ(Rows(), 60);
    Saved().View1CB->setCurrentIndex(0);
    Saved().View1CBClick();
    // The line break comes back as one space, so the condition fits on one line of the file and
    // still means the same.
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), "TYPE='DRILL' AND BARCODE<'B00030'");
    EXPECT_EQ(Rows(), rows);
    (void)w;
}

TEST_F(SearchTest, ASearchDeletedInOrganizeLeavesBothLists)
{
    Catalogues().SaveFilter("TYPE='DRILL'", "INVENTORY_NEW", "Drills");
    Catalogues().SaveFilter("TYPE='SAW'", "INVENTORY_NEW", "Saws");
    Open();
    // The answer to the question that deleting asks; it has to be queued before the dialog runs.
    messages.QueueAnswer(MbYes);
    OnNextDialog<TOrgFilterForm>([](TOrgFilterForm *d) {
        EXPECT_EQ(d->CategoryCB->currentText(), "INVENTORY_NEW");
        d->ListBox1->setCurrentRow(0);
        d->DeleteBtnClick();
        d->CloseBtn->click();
    });
    // Returns once the dialog is closed, and by then both lists have been read again. Row 0 was
    // Drills, so Saws is what remains.
    Saved().FOrganizeBtnClick();
    ASSERT_EQ(Saved().LoadFilterCB->count(), 1);
    EXPECT_EQ(Saved().LoadFilterCB->itemText(0), "Saws");
    ASSERT_EQ(Saved().View1CB->count(), 1);
    EXPECT_EQ(Saved().View1CB->itemText(0), "Saws");
}

} // namespace

namespace {

TEST_F(SearchTest, ScreenshotOfTheAdvancedSearchWithASavedSearch)
{
    AddStagingRows(30);
    Catalogues().SaveFilter(" UPPER(TYPE)='DRILL'", "INVENTORY_NEW", "Drills");
    // The placement is written before the window opens, so the screenshot has the same size on
    // each run.
    WriteTextLines(DbDir + "table.wnd", {"Left=0", "Top=0", "Width=1007", "Height=701", "Maximized=N"});
    TLibNewForm &w = Open();
    w.PageControl1->setCurrentWidget(w.ToolTab(tabkeys::AdvancedSearch));
    Saved().View1CB->setCurrentIndex(0);
    // The view fills the memo with the drill condition, and Include below appends the date
    // condition to it, so Apply runs both together.
    Saved().View1CBClick();
    ChooseField("DATE_ADDED");
    Advanced().OpCB->setCurrentText("Is Greater Than");
    Advanced().FilterDateDP->SetDate(QDate(2021, 3, 10));
    Advanced().IncludeBtnClick();
    Advanced().ApplyBtnClick();
    // 10 March is row 9, so the date alone would start at row 10; the first drill from there on is
    // 12.
    EXPECT_EQ(Rows(), 7); // 12, 15, ..., 30
    w.GridTimerTimer(); // the side panes follow the new first row without the 100 ms wait
    EXPECT_TRUE(w.UnicodeWebBrowser->SaveToString().contains("ITEM 0012"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "newitems-advanced.png"));
}

} // namespace
