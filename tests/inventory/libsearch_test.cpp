// The inventory window's search, saved searches, default sort, replace and designer calls at its
// two levels, offscreen over two records whose copies the tests sort apart: the qualified
// conditions, a search keeping the level it was saved at, the sort dialog with the copies'
// columns, a record column replaced once per record at each copy, a copy column in ITEMS, the
// one statement at the records, and what the designers receive at each level.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <vector>

#include "core/files/catalogues.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/filterforms.h"
#include "core/widgets/sortform.h"
#include "inventory/libform.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/defaultsort.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/replacemodule.h"
#include "tablewindow/reportlists.h"
#include "tablewindow/savedsearches.h"
#include "tablewindow/searchpanel.h"
#include "libform_fixture.h"
#include "support/combo_box.h"

namespace {

using testsupport::Choose;
using testsupport::Entries;

using testsupport::LibWindowTest;
using testsupport::OnNextDialog;

// A designer that only records how it was called.
class DesignerStandIn : public QDialog {
public:
    using QDialog::QDialog;
    // Returns at once without showing anything, so the code that opens a designer runs straight on
    // and no test has to close a window.
    int exec() override { return QDialog::Rejected; }
};

// Gives each test two records with two copies each and puts recording openers in place of the
// report and label designers. Most tests call OpenLib() first and then work on the window's
// modules through the short accessors below.
class LibSearchTest : public LibWindowTest {
protected:
    void SetUp() override
    {
        LibWindowTest::SetUp();
        // Drill (copies 11 and 12) and Saw (21 and 22); by CALL the copies alternate 11, 21, 12, 22.
        for (const char *sql : {
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (1, 'Drill', 'Power', 'D1')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, MODEL) VALUES (2, 'Saw', 'Hand', 'S2')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, SERIAL, DATE_ADDED) VALUES "
                 "(11, 1, 'B011', 'A1', 'sn-a', '2021-01-05')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, SERIAL) VALUES (21, 2, 'B021', 'A2', 'sn-b')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, SERIAL) VALUES (12, 1, 'B012', 'A3', 'sn-c')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, CALL, SERIAL) VALUES (22, 2, 'B022', 'A4', 'sn-d')",
             })
            Sql(sql);
        // RegisterChildWindow hands back the opener it replaces. Each one is kept with its window
        // so that TearDown can put it back; the lambda holds this fixture's pointer and must not
        // stay registered after the fixture is gone.
        for (ChildWindow window : {ChildWindow::TPrintForm, ChildWindow::TLabelForm})
            previous_.push_back(
                {window, RegisterChildWindow(window, [this](QWidget *owner, const TChildModes &modes) -> QDialog * {
                     // Stores a copy of the modes, so a test can look at them after the window's
                     // call has ended.
                     designerCalls.push_back(modes);
                     return new DesignerStandIn(owner);
                 })});
    }
    void TearDown() override
    {
        // Restores in reverse order of registration, so if one window were listed twice its oldest
        // opener would still be the one left in place.
        for (auto it = previous_.rbegin(); it != previous_.rend(); ++it)
            RegisterChildWindow(it->first, it->second);
        LibWindowTest::TearDown();
    }

    // This accessor and the two below dereference the module through lib, so the window has to be
    // opened before they are used.
    TAdvancedSearch &Advanced() { return *lib->Module<TAdvancedSearch>(); }
    TSavedSearches &Saved() { return *lib->Module<TSavedSearches>(); }
    TReplaceModule &Replace() { return *lib->Module<TReplaceModule>(); }
    // Adds one condition to FilterSQLMemo the way a user does. Conditions pile up joined by AND
    // until the memo is cleared. The value goes through the text box, which is hidden for a date
    // column, so this helper suits text and number columns.
    void Include(const QString &field, const QString &op, const QString &value)
    {
        Choose(Advanced().SearchFld1CB, field);
        Choose(Advanced().OpCB, op);
        Advanced().SearchText1Ed->setText(value);
        Advanced().IncludeBtn->click();
    }
    // At each copy, the copies ordered by CALL: 11, 21, 12, 22.
    void SortCopiesApart()
    {
        lib->DBGrid1TitleClick(lib->Grid->ColumnOfField("CALL"));
        // CALL runs A1, A2, A3, A4 over copies 11, 21, 12, 22, so the two records take turns in
        // the grid. A failed ASSERT leaves this helper only; the calling test still goes on.
        ASSERT_EQ(GridColumn("ID"), (QStringList{"11", "21", "12", "22"}));
    }
    void RunReplace()
    {
        // The answer is queued before the click because the question comes up while the click is
        // being handled.
        messages.QueueAnswer(MbYes);
        Replace().RepBtn->click();
        EXPECT_EQ(messages.texts.last(), "Replace function completed successfully!");
    }
    // Gives the first column of the query as trimmed text, in the order of the rows, so queries
    // over several rows need their own ORDER BY.
    QStringList Column(const QString &sql)
    {
        QStringList values;
        for (const auto &r : Rows(sql))
            values << r.value(0).toString().trimmed();
        return values;
    }

    // One entry for each designer opened, in the order of opening.
    std::vector<TChildModes> designerCalls;

private:
    std::vector<std::pair<ChildWindow, ChildOpener>> previous_;
};

TEST_F(LibSearchTest, ConditionsAtEachCopyNameTheTableOfTheirColumn)
{
    TLibForm &w = OpenLib();
    ASSERT_TRUE(w.EachCopy());
    // SERIAL and DATE_ADDED are not in the grid: the copies of the current record know their kind.
    ASSERT_LT(DM->ClientDataSet1.FieldIndex("SERIAL"), 0);
    // SERIAL belongs to ITEMS and gets the prefix A, while TYPE belongs to INVENTORY and gets B.
    // IDNO is in both tables, so without a prefix it would be ambiguous in the joined query; it is
    // taken from B.
    Include("SERIAL", "Contains", "sn-");
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), " UPPER(A.SERIAL) LIKE UPPER('%sn-%')");
    Include("TYPE", "Is Equal To", "power");
    Include("IDNO", "Is Equal To", "1");
    // The text conditions start with a space of their own, which after "AND " gives two spaces;
    // the IDNO condition has none. The comparison is exact, so a change of spacing shows up here.
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText().toStdString(),
              " UPPER(A.SERIAL) LIKE UPPER('%sn-%') AND  UPPER(B.TYPE)=UPPER('power') AND B.IDNO='1'");
    // Choosing a date column swaps the text box for the date picker. Nothing is included, so the
    // memo keeps its three conditions.
    Choose(Advanced().SearchFld1CB, "DATE_ADDED");
    EXPECT_FALSE(Advanced().FilterDateDP->isHidden());
    EXPECT_TRUE(Advanced().SearchText1Ed->isHidden());
    Advanced().ApplyBtn->click();
    // The serial condition fits all four copies; the type and IDNO conditions leave those of
    // Drill. Copy 12 has no DATE_ADDED and is still listed, as the date was not included.
    EXPECT_EQ(GridColumn("ID"), (QStringList{"11", "12"}));

    // At the records the same columns stand alone.
    w.ItemsWithCopiesCB->setChecked(false);
    // Emptied by hand, since Include adds to what is there and the old conditions carry the
    // prefixes of the joined query.
    Advanced().FilterSQLMemo->clear();
    Include("TYPE", "Is Equal To", "hand");
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), " UPPER(TYPE)=UPPER('hand')");
}

TEST_F(LibSearchTest, ASearchSavedAtEachCopyBringsItsLevelBack)
{
    TLibForm &w = OpenLib();
    Advanced().FilterSQLMemo->setPlainText("A.CALL = 'A3'");
    // The handler is set up before the button's method runs, because the dialog is answered while
    // that call is still in progress.
    OnNextDialog<TSaveFilterForm>([](TSaveFilterForm *d) {
        EXPECT_EQ(d->DbName, "INVENTORY+ITEMS");
        d->Edit1->setText("third shelf");
        d->SaveBtn->click();
    });
    Saved().FSaveBtnClick();
    QString text;
    Catalogues().LoadFilter(text, "INVENTORY+ITEMS", "third shelf");
    EXPECT_EQ(text, "A.CALL = 'A3'");
    // Stored straight in the catalogue under INVENTORY, the name that marks a search of the
    // records, as INVENTORY+ITEMS marks one of the copies.
    Catalogues().SaveFilter("TYPE = 'Hand'", "INVENTORY", "hand tools");

    // Loaded at the records: the view goes to each copy and shows the search's rows.
    w.ItemsWithCopiesCB->setChecked(false);
    // Clears the memo, so the text checked after loading can come only from the saved search.
    Advanced().FClearBtnClick();
    ASSERT_FALSE(w.EachCopy());
    Choose(Saved().LoadFilterCB, "third shelf");
    EXPECT_TRUE(w.EachCopy());
    // MemoTag is 1 while a search of the copies is in force, and 0 for a search of the records or
    // after Clear.
    EXPECT_EQ(Advanced().MemoTag, 1);
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), "A.CALL = 'A3'");
    EXPECT_EQ(GridColumn("ID"), QStringList{"12"});

    // A search of the records chosen under the grid at each copy switches back.
    Choose(Saved().View1CB, "hand tools");
    EXPECT_FALSE(w.EachCopy());
    EXPECT_EQ(Advanced().MemoTag, 0);
    // The pick came from View1CB, so LoadFilterCB is left without a choice and the same name can
    // be picked there afresh below.
    EXPECT_EQ(Saved().LoadFilterCB->currentIndex(), -1);
    EXPECT_EQ(GridColumn("IDNO"), QStringList{"2"});

    // Loaded again at the level it belongs to: the page reloads in place.
    Choose(Saved().LoadFilterCB, "hand tools");
    EXPECT_FALSE(w.EachCopy());
    EXPECT_EQ(GridColumn("IDNO"), QStringList{"2"});
}

TEST_F(LibSearchTest, ClearAndSearchEmptyTheTextToFindAndOrganizeOpensOnTheRecords)
{
    TLibForm &w = OpenLib();
    TSearchPanel &panel = *w.Module<TSearchPanel>();
    Catalogues().SaveFilter("A.CALL = 'A3'", "INVENTORY+ITEMS", "third shelf");
    // The search was written to the catalogue behind the window's back, so the lists are filled
    // again before it can be chosen.
    Saved().FillFilterLists();
    Choose(Saved().LoadFilterCB, "third shelf");
    Choose(panel.FieldFindCB, "TYPE");
    panel.FindCB->setEditText("pow");
    Advanced().ApplyBtn->click();
    EXPECT_EQ(panel.FindCB->currentText(), "");
    EXPECT_EQ(panel.FieldFindCB->currentText(), "TYPE"); // the column stays
    EXPECT_EQ(GridColumn("ID"), QStringList{"12"});
    EXPECT_EQ(Advanced().MemoTag, 1);

    panel.FindCB->setEditText("pow");
    // A page start far beyond the four rows; Clear has to bring it back to 1 or the grid would
    // come up empty.
    w.Pager.First = 101;
    Advanced().FClearBtnClick();
    EXPECT_EQ(Advanced().FilterSQLMemo->toPlainText(), "");
    EXPECT_EQ(Advanced().MemoTag, 0);
    EXPECT_EQ(panel.FindCB->currentText(), "");
    EXPECT_EQ(Saved().LoadFilterCB->currentIndex(), -1);
    EXPECT_EQ(Saved().View1CB->currentIndex(), -1);
    EXPECT_EQ(w.Pager.First, 1);
    EXPECT_EQ(GridColumn("ID").size(), 4);

    OnNextDialog<TOrgFilterForm>([](TOrgFilterForm *d) {
        // The window is still at each copy here, as the four rows above show, yet the dialog opens
        // on INVENTORY.
        EXPECT_EQ(d->DbName, "INVENTORY");
        d->CloseBtn->click();
    });
    Saved().FOrganizeBtnClick();
    EXPECT_EQ(Entries(Saved().LoadFilterCB), QStringList{"third shelf"});
}

TEST_F(LibSearchTest, TheSortDialogAtEachCopyOffersTheCopiesColumns)
{
    TLibForm &w = OpenLib();
    // Set inside the dialog's handler, so it stays false if the dialog does not open.
    bool offered = false;
    OnNextDialog<TSortForm>([&offered](TSortForm *d) {
        EXPECT_TRUE(d->IsCopies);
        EXPECT_EQ(d->CDS2, &DM->ClientDataSet4);
        offered = d->ComboBox1->findText("SERIAL") >= 0;
        d->ComboBox1->setCurrentIndex(d->ComboBox1->findText("SERIAL"));
        d->BitBtn3Click();
        ASSERT_EQ(d->ListView1->topLevelItemCount(), 1);
        d->ListView1->setCurrentItem(d->ListView1->topLevelItem(0));
        d->ListView1->topLevelItem(0)->setSelected(true);
        d->CheckBox1->setChecked(true);
        // setChecked from code does not emit clicked(), so the click handler is called directly.
        // The row is selected first because the box acts on the selected sort field.
        d->CheckBox1Click();
        d->BitBtn1->click();
    });
    w.Module<TDefaultSort>()->SortOptBitBtnClick();
    EXPECT_TRUE(offered);
    EXPECT_EQ(w.Sort.SortFieldsLst, QStringList{"SERIAL=Text~"});
    EXPECT_TRUE(w.Sort.SortFLstActive);
    EXPECT_TRUE(w.FOldQuery.contains("ORDER BY A.SERIAL DESC")) << w.FOldQuery.toStdString();
    // Serials sn-d, sn-c, sn-b, sn-a belong to copies 22, 12, 21, 11.
    EXPECT_EQ(GridColumn("ID"), (QStringList{"22", "12", "21", "11"}));
    EXPECT_EQ(w.Module<TDefaultSort>()->SortOptBitBtn->toolTip(), "Default Sort Options : SERIAL");

    // At the records the dialog has no second level.
    w.ItemsWithCopiesCB->setChecked(false);
    OnNextDialog<TSortForm>([](TSortForm *d) {
        EXPECT_FALSE(d->IsCopies);
        d->BitBtn2->click();
    });
    w.Module<TDefaultSort>()->SortOptBitBtnClick();
}

TEST_F(LibSearchTest, ARecordColumnAtEachCopyChangesOncePerRecord)
{
    TLibForm &w = OpenLib();
    // With the copies alternating, the second copy of a record does not follow the first.
    // Comparing with the previous row alone would write each record twice and give "New New
    // Power".
    SortCopiesApart();
    // Key columns are left out of the fields to replace, as changing them would break the link
    // between records and copies.
    for (const char *left : {"IDNO", "ID", "KIT_ID", "KIT_ID_LOAN"}) {
        EXPECT_LT(Replace().RepFieldCB->findText(left), 0) << left;
    }
    Choose(Replace().RepFieldCB, "TYPE");
    Choose(Replace().ReplaceModeCB, "Insert In Front");
    Replace().RepWithEd->setText("New ");
    RunReplace();
    EXPECT_EQ(Column("SELECT TYPE FROM INVENTORY ORDER BY IDNO"), (QStringList{"New Power", "New Hand"}));
    EXPECT_EQ(Replace().Errors, 0);

    // A copy column is written in ITEMS by the copy's key, row by row even in a whole-field mode.
    w.DBGrid1TitleClick(w.Grid->ColumnOfField("CALL"));
    Choose(Replace().RepFieldCB, "SERIAL");
    Choose(Replace().ReplaceModeCB, "Entire Field Contents");
    Replace().RepWithEd->setText("S9");
    RunReplace();
    EXPECT_EQ(Column("SELECT SERIAL FROM ITEMS ORDER BY ID"), (QStringList{"S9", "S9", "S9", "S9"}));
    EXPECT_EQ(Replace().Errors, 0);
}

TEST_F(LibSearchTest, ReplaceWithOffersTheColumnsOfTheFieldsLevel)
{
    TLibForm &w = OpenLib();
    TReplaceModule &r = Replace();
    Choose(r.ReplaceModeCB, "Field With Another Field");
    Choose(r.RepFieldCB, "CALL");
    EXPECT_FALSE(r.RepWithCB->isHidden());
    QStringList with = Entries(r.RepWithCB);
    EXPECT_TRUE(with.contains("SERIAL"));
    EXPECT_FALSE(with.contains("TYPE"));
    for (const char *left : {"IDNO", "ID", "KIT_ID", "KIT_ID_LOAN"})
        EXPECT_FALSE(with.contains(left)) << left;
    Choose(r.RepFieldCB, "TYPE");
    with = Entries(r.RepWithCB);
    EXPECT_TRUE(with.contains("MODEL"));
    EXPECT_FALSE(with.contains("SERIAL"));
    Choose(r.RepWithCB, "MODEL");
    // CATEGORY and MODEL are both in INVENTORY, so the list of source columns stays valid; the
    // replace then copies D1 and S2 across.
    Choose(r.RepFieldCB, "CATEGORY"); // same level: the choice stays
    EXPECT_EQ(r.RepWithCB->currentText(), "MODEL");
    RunReplace();
    EXPECT_EQ(Column("SELECT CATEGORY FROM INVENTORY ORDER BY IDNO"), (QStringList{"D1", "S2"}));

    // At the records every field is written in one statement over the whole search.
    w.ItemsWithCopiesCB->setChecked(false);
    // Pages of one record: the grid shows one row while the search covers two, so both models
    // becoming M proves that the replace is not limited to the page.
    w.Pager.Reset(1);
    w.RefreshWithNewQuery();
    ASSERT_EQ(GridColumn("IDNO").size(), 1);
    Choose(r.RepFieldCB, "MODEL");
    Choose(r.ReplaceModeCB, "Entire Field Contents");
    r.RepWithEd->setText("M");
    RunReplace();
    EXPECT_EQ(Column("SELECT MODEL FROM INVENTORY ORDER BY IDNO"), (QStringList{"M", "M"}));
}

TEST_F(LibSearchTest, DesignersGetTheLevelsQueryKeyAndCategory)
{
    TLibForm &w = OpenLib();
    TReportListsModule &lists = *w.Module<TReportListsModule>();
    SortCopiesApart();
    MoveTo("12");
    Choose(lists.ReportCB, "NEW REPORT");
    ASSERT_EQ(designerCalls.size(), 1u);
    // Taken as a copy, since the second designer call adds to the vector and could move its
    // elements, leaving a reference dangling.
    const TChildModes each = designerCalls[0];
    EXPECT_TRUE(each.SQLQuery0.startsWith("SELECT B.*, A.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO"))
        << each.SQLQuery0.toStdString();
    EXPECT_EQ(each.KeyField, "ID");
    EXPECT_EQ(each.KeyValue, "12");
    EXPECT_EQ(each.ReportCategory, "INVENTORY+ITEMS");
    EXPECT_FALSE(each.SortField.isEmpty());
    EXPECT_EQ(each.SortField1Value, "");
    // Runs the query that was handed over, to show that it works on its own and returns all four
    // copies with a column the grid lacks.
    DM->ExecQueryTmp(each.SQLQuery0);
    EXPECT_EQ(DM->TmpClientDataSet.RecordCount(), 4);
    EXPECT_GE(DM->TmpClientDataSet.FieldIndex("SERIAL"), 0);

    w.ItemsWithCopiesCB->setChecked(false);
    // After the switch the rows are keyed by IDNO, so the row to move to is record 2 and no longer
    // a copy's ID.
    MoveTo("2");
    Choose(lists.LabelsCB, "NEW LABELS");
    ASSERT_EQ(designerCalls.size(), 2u);
    const TChildModes records = designerCalls[1];
    EXPECT_TRUE(records.SQLQuery0.startsWith("SELECT * FROM INVENTORY")) << records.SQLQuery0.toStdString();
    EXPECT_EQ(records.KeyField, "IDNO");
    EXPECT_EQ(records.KeyValue, "2");
    EXPECT_EQ(records.LabelCategory, "INVENTORY");
    EXPECT_EQ(records.SortField1Value, "");
}

} // namespace
