// The default sort options of the table window over the window of new items: the sort file read
// on opening and written on closing, and the "Default Sort Options" dialog.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "core/files/textfile.h"
#include "core/widgets/sortform.h"
#include "tablewindow/defaultsort.h"
#include "tablewindow_fixture.h"

namespace {

using testsupport::TableWindowTest;

// Gives the tests the sort module of the open window, the path of its sort file and a way to
// answer the modal dialog.
class DefaultSortTest : public TableWindowTest {
protected:
    TDefaultSort &Sorter() { return *form->Module<TDefaultSort>(); }
    QString SortFile() { return DbDir + "INVENTORY_NEW.sort"; }
    // Answers the next "Default Sort Options" dialog with f, then OK.
    template <class F> void AnswerSortForm(F f)
    {
        // Must be called before the dialog opens: the click that opens it blocks, and the timer
        // fires inside the dialog's own event loop. A failed ASSERT leaves only this lambda, not
        // the test.
        QTimer::singleShot(0, [f] {
            auto *d = qobject_cast<TSortForm *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            f(d);
            d->BitBtn1->click();
        });
    }
};

// The ACTIVE line does not decide whether the sort applies; the columns listed do. A "~" after the
// type means descending, so "DATE_ADDED=Date~" becomes "DATE_ADDED DESC".
TEST_F(DefaultSortTest, ASortFileOfActiveNStillSortsOnOpeningAndTheHintNamesItsColumns)
{
    AddStagingRows(20);
    WriteTextLines(SortFile(), {"ACTIVE=N", "TYPE=Text", "DATE_ADDED=Date~"});
    TLibNewForm &w = Open();
    EXPECT_TRUE(w.Sort.SortFLstActive);
    EXPECT_TRUE(w.FOldQuery.contains(" ORDER BY TYPE, DATE_ADDED DESC ROWS")) << w.FOldQuery.toStdString();
    EXPECT_EQ(GridTitles().first(), "ITEM 0018"); // the last DRILL
    EXPECT_EQ(Sorter().SortOptBitBtn->toolTip(), "Default Sort Options : TYPE, DATE_ADDED");
}

TEST_F(DefaultSortTest, AnEntryOfADroppedColumnIsGoneAfterClosing)
{
    // The unknown column stands between two real ones, so the test also shows that the order of
    // the others is kept.
    WriteTextLines(SortFile(), {"ACTIVE=Y", "ITEM_NAME=Text", "NO_SUCH_COLUMN=Text", "DATE_ADDED=Date"});
    TLibNewForm &w = Open();
    EXPECT_EQ(Sorter().SortOptBitBtn->toolTip(), "Default Sort Options : ITEM_NAME, DATE_ADDED");
    // Closing writes the file from the list in memory, from which the unknown column is already
    // gone.
    w.BitBtn1Click();
    EXPECT_EQ(ReadTextLines(SortFile()), (QStringList{"ACTIVE=Y", "ITEM_NAME=Text", "DATE_ADDED=Date"}));
}

TEST_F(DefaultSortTest, WithoutASortFileTheHintIsPlainAndNothingIsReported)
{
    Open();
    EXPECT_EQ(Sorter().SortOptBitBtn->toolTip(), "Default Sort Options");
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(DefaultSortTest, TheDialogOffersTheTableColumnsOfAnEmptyTableAndItsListAppliesAtOnce)
{
    AddStagingRows(250);
    TLibNewForm &w = Open();
    // With 100 rows to a page this moves to rows 101 to 200, and the new sort must keep that
    // range.
    w.BitBtn3Click(); // page 2 stays
    AnswerSortForm([](TSortForm *d) {
        EXPECT_TRUE(d->CheckBox2->isHidden());
        d->ComboBox1->setCurrentText("TYPE");
        d->BitBtn3Click();
        d->ComboBox1->setCurrentText("BARCODE");
        d->BitBtn3Click();
        // Item 1 is BARCODE, the second column added, so the descending mark goes to it and not to
        // TYPE.
        d->ListView1->setCurrentItem(d->ListView1->topLevelItem(1));
        d->CheckBox1->setChecked(true);
        // setChecked emits no clicked signal, so the click handler is called by hand.
        d->CheckBox1Click();
    });
    // Comes back only when the prepared answer has pressed OK, so the new query can be checked
    // right after it.
    Sorter().SortOptBitBtnClick();
    EXPECT_EQ(w.Sort.SortFieldsLst, (QStringList{"TYPE=Text", "BARCODE=Text~"}));
    EXPECT_TRUE(w.Sort.SortFLstActive);
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY TYPE, BARCODE DESC ROWS 101 TO 200");
    EXPECT_EQ(Sorter().SortOptBitBtn->toolTip(), "Default Sort Options : TYPE, BARCODE");
    w.BitBtn1Click();
    EXPECT_EQ(ReadTextLines(SortFile()), (QStringList{"ACTIVE=Y", "TYPE=Text", "BARCODE=Text~"}));
}

TEST_F(DefaultSortTest, OnAnEmptyTableTheTableColumnsAreOffered)
{
    Open();
    // Filled by the lambda while the dialog is open and read after the dialog has closed.
    QStringList offered;
    AnswerSortForm([&offered](TSortForm *d) {
        for (int i = 0; i < d->ComboBox1->count(); ++i)
            offered << d->ComboBox1->itemText(i);
    });
    Sorter().SortOptBitBtnClick();
    EXPECT_TRUE(offered.contains("ITEM_NAME"));
    EXPECT_TRUE(offered.contains("DATE_ADDED"));
    EXPECT_FALSE(offered.contains("NOTES")); // a memo cannot be sorted by
}

// Turning the sort off changes only the setting and the hint. The query on screen stays until the
// next refresh, which then falls back to ITEM_NAME, with ID to settle equal titles.
TEST_F(DefaultSortTest, ConfirmingAnEmptyListTurnsTheSortOffWithoutARefreshAndTheNextSortsByTitleAndKey)
{
    AddStagingRows(10);
    WriteTextLines(SortFile(), {"ACTIVE=Y", "TYPE=Text", "DATE_ADDED=Date~"});
    TLibNewForm &w = Open();
    const QString before = w.FOldQuery;
    AnswerSortForm([](TSortForm *d) {
        // Each removal moves the remaining entries up, so item 0 is taken until none is left.
        while (d->ListView1->topLevelItemCount() > 0) {
            d->ListView1->setCurrentItem(d->ListView1->topLevelItem(0));
            d->BitBtn6Click();
        }
    });
    Sorter().SortOptBitBtnClick();
    EXPECT_FALSE(w.Sort.SortFLstActive);
    EXPECT_EQ(w.FOldQuery, before); // no refresh
    EXPECT_EQ(Sorter().SortOptBitBtn->toolTip(), "Default Sort Options");
    w.RefreshWithNewQuery();
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY ITEM_NAME, ID ROWS 1 TO 100");
}

// The entry is removed in the dialog before it is cancelled, so the test shows that edits made
// there reach the window only through OK.
TEST_F(DefaultSortTest, ACancelledDialogChangesNothing)
{
    WriteTextLines(SortFile(), {"ACTIVE=Y", "ITEM_NAME=Text"});
    TLibNewForm &w = Open();
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TSortForm *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->ListView1->setCurrentItem(d->ListView1->topLevelItem(0));
        d->BitBtn6Click();
        d->BitBtn2->click();
    });
    Sorter().SortOptBitBtnClick();
    EXPECT_EQ(w.Sort.SortFieldsLst, QStringList{"ITEM_NAME=Text"});
    EXPECT_EQ(Sorter().SortOptBitBtn->toolTip(), "Default Sort Options : ITEM_NAME");
}

} // namespace
