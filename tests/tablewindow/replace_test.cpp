// The "Replace" tab over the window of new items, offscreen against a database of the program's
// schema: the one-statement run over every page of a search, the row-by-row run over the page
// from the first or the current row, "Stop", and the rules of the boxes.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/widgets/datepicker.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/replacemodule.h"
#include "tablewindow/searchpanel.h"
#include "support/combo_box.h"
#include "support/screenshot.h"
#include "tablewindow_fixture.h"

namespace {

using testsupport::Choose;
using testsupport::TableWindowTest;

// Fixture for the "Replace" tab. The tests choose a column and a mode, queue the answer to the
// warning and press the button; the run is over when click() returns. Results are read from the
// table, so they also cover rows that are not in the grid.
class ReplaceTest : public TableWindowTest {
protected:
    TReplaceModule &Tab() { return *form->Module<TReplaceModule>(); }
    // STORAGE of the rows in title order.
    QStringList Column(const QString &column)
    {
        // The column name is put into the statement as it is. Sorting by title makes index i the
        // row "ITEM" i + 1, and NULL comes back as an empty string.
        QStringList values;
        for (const QVariantList &r : Rows("SELECT " + column + " FROM INVENTORY_NEW ORDER BY ITEM_NAME"))
            values << r.at(0).toString();
        return values;
    }
};

TEST_F(ReplaceTest, AutoIncrementOnATextColumnNumbersEveryRowWithTheWidthOfTheCount)
{
    AddStagingRows(120);
    // With PageSize 0 the run reaches all 120 rows, where a page otherwise ends at 100.
    DM->PageSize = 0;
    Open();
    TReplaceModule &r = Tab();
    Choose(r.RepFieldCB, "CUSTOM1");
    Choose(r.ReplaceModeCB, "Auto-Increment");
    EXPECT_EQ(r.RLabel18->text(), "Start From:");
    // In this mode the upper box takes the start number, and the box for a new value has no use
    // and is hidden.
    EXPECT_FALSE(r.RepSubstringEd->isHidden());
    EXPECT_TRUE(r.RepWithEd->isHidden());
    EXPECT_TRUE(r.RLabel5->isHidden());
    r.RepSubstringEd->setText("1");
    messages.QueueAnswer(MbYes);
    r.RepBtn->click();

    QStringList expected;
    // 120 rows need three digits, so the numbers run "001", "002" up to "120". The padding lets
    // the text column sort in numeric order.
    for (int i = 1; i <= 120; ++i)
        expected << QString("%1").arg(i, 3, 10, QChar('0'));
    EXPECT_EQ(Column("CUSTOM1"), expected);
    EXPECT_EQ(messages.texts.last(), "Replace function completed successfully!");
    EXPECT_EQ(messages.kinds.last(), MsgKind::Information);
    EXPECT_EQ(r.Errors, 0);
    // After the run the row counter is hidden, "Stop" is off, and the grid and its refresh are
    // released.
    EXPECT_TRUE(r.ReplaceLB1->isHidden());
    EXPECT_FALSE(r.StopRBtn->isEnabled());
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
    EXPECT_FALSE(form->RefreshSuspended());
    // The current record can be checked only after this wait, as the rows are loaded in the
    // background.
    WaitForRows(*form); // the replaced rows are read again on the worker
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), 1);
}

// Adds a search whose hits fill more than one page, and sets the tab to write "Shelf 4" into
// STORAGE. Each test then only picks the start and the answer.
class ReplaceSearchTest : public ReplaceTest {
protected:
    void SetUp() override
    {
        ReplaceTest::SetUp();
        // Stops here if the base fixture failed, as the database may not be usable then.
        if (HasFatalFailure())
            return;
        AddStagingRows(250);
        // Two rows in three carry a quote in their title: 167 rows over two pages.
        Sql("UPDATE INVENTORY_NEW SET ITEM_NAME = 'BOB''S ' || ITEM_NAME WHERE TYPE = 'SAW'");
        Open();
        TSearchPanel &search = *form->Module<TSearchPanel>();
        ASSERT_EQ(search.FieldFindCB->currentText(), "ITEM_NAME");
        // Typed in lower case with an apostrophe. The condition checked below has to ignore case
        // and double the quote.
        search.FindCB->setEditText("bob's");
        search.FindBtn->click();
        ASSERT_EQ(form->LastWhere, " WHERE UPPER(ITEM_NAME) LIKE UPPER('%bob''s%')");
        // Only 100 of the 167 hits are loaded, so a run over the page and a run over the whole
        // search give different results.
        ASSERT_EQ(DM->ClientDataSet1.RecordCount(), 100);
        Choose(Tab().RepFieldCB, "STORAGE");
        Choose(Tab().ReplaceModeCB, "Entire Field Contents");
        Tab().RepWithEd->setText("Shelf 4");
    }
    // Reads the changed rows from the table in title order, so the list can be compared with the
    // titles of the grid.
    QStringList ShelvedTitles()
    {
        QStringList titles;
        for (const QVariantList &r : Rows("SELECT ITEM_NAME FROM INVENTORY_NEW WHERE STORAGE = 'Shelf 4' ORDER BY ITEM_NAME"))
            titles << r.at(0).toString();
        return titles;
    }
};

TEST_F(ReplaceSearchTest, FromTheFirstRecordOneStatementChangesTheSearchOnEveryPage)
{
    messages.QueueAnswer(MbYes);
    Tab().RepBtn->click();
    const QStringList shelved = ShelvedTitles();
    // All 167 hits and not just the 100 loaded ones, so the change went beyond the page.
    EXPECT_EQ(shelved.size(), 167);
    // The count alone could include wrong rows. The prefix shows that each changed row belongs to
    // the search.
    for (const QString &t : shelved)
        EXPECT_TRUE(t.startsWith("BOB'S ")) << t.toStdString();
    EXPECT_EQ(messages.texts.last(), "Replace function completed successfully!");
    // The statement's run shows no row counter; the grid has the new values.
    EXPECT_TRUE(Tab().ReplaceLB1->isHidden());
    EXPECT_EQ(DM->ClientDataSet1.FieldByName("STORAGE").AsString(), "Shelf 4");
}

TEST_F(ReplaceSearchTest, FromTheCurrentRecordOnlyTheRestOfThePageChanges)
{
    // Taken before the run as the record of which titles stood on the page, and in which order.
    QStringList pageTitles = GridTitles();
    DM->ClientDataSet1.SetRecNo(40);
    // Index 1 starts at the current record, index 0 at the first one.
    Tab().RStartFromRG->SetItemIndex(1);
    messages.QueueAnswer(MbYes);
    Tab().RepBtn->click();
    // Record 40 is index 39 in the list, so 100 - 39 = 61 rows change. The hits before it and
    // those on the second page stay as they were.
    EXPECT_EQ(ShelvedTitles(), pageTitles.mid(39));
    EXPECT_EQ(ShelvedTitles().size(), 61);
    EXPECT_EQ(messages.texts.last(), "Replace function completed successfully!");
}

TEST_F(ReplaceSearchTest, AnsweringNoChangesNothing)
{
    messages.QueueAnswer(MbNo);
    Tab().RepBtn->click();
    EXPECT_TRUE(ShelvedTitles().isEmpty());
    // Only the question appears: after No there is no closing message either.
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "This function can be Dangerous!\nWe suggest to run Backup function.\n"
                                 "Make sure you have selected correct Replace options. \n\n"
                                 "Are you sure you want to use Replace function?");
    EXPECT_EQ(messages.kinds[0], MsgKind::Warning);
}

TEST_F(ReplaceSearchTest, ADateValueReachesTheStatementAsADate)
{
    Choose(Tab().RepFieldCB, "MAINT_NEXT");
    EXPECT_FALSE(Tab().RepWithDP->isHidden());
    EXPECT_TRUE(Tab().RepWithEd->isHidden());
    Tab().RepWithDP->SetDate(QDate(2027, 2, 5));
    messages.QueueAnswer(MbYes);
    Tab().RepBtn->click();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY_NEW WHERE MAINT_NEXT = '2027-02-05'")[0][0].toInt(), 167);
    // The 83 rows outside the search keep their NULL, and 167 + 83 gives all 250 rows.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY_NEW WHERE MAINT_NEXT IS NULL")[0][0].toInt(), 83);
}

TEST_F(ReplaceTest, StopEndsTheRunAfterTheRowInWork)
{
    AddStagingRows(60);
    Open();
    TReplaceModule &r = Tab();
    Choose(r.RepFieldCB, "STORAGE");
    Choose(r.ReplaceModeCB, "Append To End");
    r.RepWithEd->setText("-x");
    // A user's click on "Stop" while the third row is worked.
    int ticks = 0;
    // With an interval of 0 it fires each time the run lets events through, which makes it
    // possible to press "Stop" while RepBtn->click() has not yet returned.
    QTimer clicker;
    clicker.setInterval(0);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        if (++ticks == 3) {
            // During the run "Stop" is on, the start button is off and the row counter can be
            // seen.
            EXPECT_TRUE(r.StopRBtn->isEnabled());
            EXPECT_FALSE(r.RepBtn->isEnabled());
            EXPECT_FALSE(r.ReplaceLB1->isHidden());
            r.StopRBtn->click();
            clicker.stop();
        }
    });
    clicker.start();
    messages.QueueAnswer(MbYes);
    r.RepBtn->click();
    const QStringList storage = Column("STORAGE");
    const int done = int(storage.count("-x"));
    // How many rows are done when the click lands is not fixed, so only the limits are checked: at
    // least the three ticks, and fewer than all 60.
    EXPECT_GE(done, 3);
    EXPECT_LT(done, 60);
    // Exactly the first rows of the page changed; every later row keeps its value.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(storage[i], i < done ? "-x" : "") << i;
    EXPECT_EQ(messages.texts.last(), "Replace function was interrupted!");
    EXPECT_EQ(messages.kinds.last(), MsgKind::Information);
    EXPECT_FALSE(r.StopRBtn->isEnabled());
    EXPECT_TRUE(r.RepBtn->isEnabled());
}

TEST_F(ReplaceTest, TheBoxesFollowTheModeAndTheColumnsKind)
{
    AddStagingRows(5);
    Open();
    TReplaceModule &r = Tab();
    EXPECT_EQ(r.RepFieldCB->currentIndex(), -1);
    // The key column is not offered, so it cannot be overwritten.
    EXPECT_EQ(r.RepFieldCB->findText("ID"), -1);
    // The eight modes of the table below plus "Auto-Increment", "Auto-Decrement" and "Field With
    // Another Field".
    EXPECT_EQ(r.ReplaceModeCB->count(), 11);
    EXPECT_EQ(r.RStartFromRG->ItemIndex(), 0);

    // upper and lower are the captions of the two boxes, text tells whether the value box is
    // shown, and upperShown whether the upper one is.
    struct Case {
        QString mode, upper, lower;
        bool text, upperShown;
    };
    const Case cases[] = {
        {"Entire Field Contents", "", "Replace With:", true, false},
        {"Substring Only", "Substring To Replace:", "Replace With:", true, true},
        {"Insert In Front", "Insert If Found:", "Insert This Text:", true, true},
        {"Append To End", "Append If Found:", "Append This Text:", true, true},
        {"Remove File Path", "", "", false, false},
        {"1st Letter To Upper Case", "", "", false, false},
        {"All Letters To UPPER CASE", "", "", false, false},
        {"All Letters To lower case", "", "", false, false},
    };
    Choose(r.RepFieldCB, "STORAGE");
    for (const Case &c : cases) {
        Choose(r.ReplaceModeCB, c.mode);
        EXPECT_EQ(r.RepSubstringEd->isHidden(), !c.upperShown) << c.mode.toStdString();
        // The caption is compared only while its box is shown. In the other modes its text does
        // not matter.
        if (c.upperShown) {
            EXPECT_EQ(r.RLabel18->text(), c.upper);
        }
        EXPECT_EQ(r.RepWithEd->isHidden(), !c.text) << c.mode.toStdString();
        EXPECT_EQ(r.RLabel5->isHidden(), c.lower.isEmpty()) << c.mode.toStdString();
        if (!c.lower.isEmpty()) {
            EXPECT_EQ(r.RLabel5->text(), c.lower);
        }
        EXPECT_TRUE(r.RepWithCB->isHidden());
        EXPECT_TRUE(r.RepWithDP->isHidden());
    }
    // The start number keeps only an integer.
    r.RepSubstringEd->setText("abc");
    // Changing to a counting mode empties the box, because "abc" is no start number.
    Choose(r.ReplaceModeCB, "Auto-Decrement");
    EXPECT_EQ(r.RepSubstringEd->text(), "");

    // Another column: the field list, the text box emptied.
    r.RepWithEd->setText("old");
    Choose(r.ReplaceModeCB, "Field With Another Field");
    EXPECT_FALSE(r.RepWithCB->isHidden());
    EXPECT_TRUE(r.RepWithEd->isHidden());
    EXPECT_EQ(r.RepWithEd->text(), "");
    EXPECT_TRUE(messages.texts.isEmpty());

    // A date column takes its value in the date box and another date column only.
    Choose(r.RepFieldCB, "DATE_ADDED");
    Choose(r.RepWithCB, "STORAGE");
    EXPECT_EQ(messages.texts.last(), "You have to select a Date field from Replace With dropdown list!");
    // The refused choice is taken back, so no column of the wrong kind stays selected.
    EXPECT_EQ(r.RepWithCB->currentIndex(), -1);
    Choose(r.RepWithCB, "MAINT_LAST");
    EXPECT_EQ(r.RepWithCB->currentText(), "MAINT_LAST");
    // The same rule for a numeric column: a text column is refused, another numeric one is
    // accepted.
    Choose(r.RepFieldCB, "TOTAL_QTY");
    Choose(r.RepWithCB, "STORAGE");
    EXPECT_EQ(messages.texts.last(), "You have to select a Numeric field from Replace With dropdown list!");
    Choose(r.RepWithCB, "IN_QTY");
    EXPECT_EQ(r.RepWithCB->currentText(), "IN_QTY");

    // "Clear": no field, no mode, empty boxes, "First Record".
    r.RepSubstringEd->setText("7");
    // Moves the start away from its default first, so the check after "Clear" can show that it
    // goes back to 0.
    r.RStartFromRG->SetItemIndex(1);
    r.RepClearBtn->click();
    EXPECT_EQ(r.RepFieldCB->currentIndex(), -1);
    EXPECT_EQ(r.ReplaceModeCB->currentIndex(), -1);
    EXPECT_EQ(r.RepSubstringEd->text(), "");
    EXPECT_EQ(r.RStartFromRG->ItemIndex(), 0);
}

TEST_F(ReplaceTest, ModesThatDoNotSuitTheColumnFallBackToTheWholeField)
{
    AddStagingRows(5);
    Open();
    TReplaceModule &r = Tab();
    Choose(r.RepFieldCB, "DATE_ADDED");
    EXPECT_FALSE(r.RepWithDP->isHidden());
    EXPECT_TRUE(r.RepWithEd->isHidden());
    Choose(r.ReplaceModeCB, "Substring Only");
    EXPECT_EQ(messages.texts.last(), "You cannot use the selected Replace Mode option with a Date field!");
    EXPECT_EQ(messages.kinds.last(), MsgKind::Warning);
    // After the warning the mode does not stay on the refused entry but goes to the one that suits
    // every column.
    EXPECT_EQ(r.ReplaceModeCB->currentText(), "Entire Field Contents");
    EXPECT_TRUE(r.RepSubstringEd->isHidden());

    // A mode chosen first and a date column after it.
    Choose(r.RepFieldCB, "STORAGE");
    Choose(r.ReplaceModeCB, "Append To End");
    // The check also runs when the column changes: "Append To End" suited STORAGE but does not
    // suit a date. This gives the second message.
    Choose(r.RepFieldCB, "MAINT_LAST");
    EXPECT_EQ(messages.texts.size(), 2);
    EXPECT_EQ(r.ReplaceModeCB->currentText(), "Entire Field Contents");
    EXPECT_TRUE(r.RepSubstringEd->isHidden());

    Choose(r.RepFieldCB, "TOTAL_QTY");
    Choose(r.ReplaceModeCB, "All Letters To UPPER CASE");
    EXPECT_EQ(messages.texts.last(), "You cannot use the selected Replace Mode option with a Numeric field!");
    EXPECT_EQ(r.ReplaceModeCB->currentText(), "Entire Field Contents");
    Choose(r.ReplaceModeCB, "Auto-Increment");
    // Still three messages, so counting is accepted for a numeric column.
    EXPECT_EQ(messages.texts.size(), 3);
}

TEST_F(ReplaceTest, WrongInputIsRefusedBeforeTheQuestion)
{
    AddStagingRows(5);
    Open();
    TReplaceModule &r = Tab();
    r.RepBtn->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "Replace Field not selected.");
    EXPECT_EQ(messages.kinds[0], MsgKind::Warning);

    // Letters typed for a numeric column never reach the box; a number pasted in whole is checked.
    Choose(r.RepFieldCB, "TOTAL_QTY");
    r.RepWithEd->setFocus();
    QTest::keyClicks(r.RepWithEd, "1a2-.b");
    // The letters are dropped while digits, minus and point pass. Keys are checked one by one and
    // not as a number, so "12-." can stand in the box.
    EXPECT_EQ(r.RepWithEd->text(), "12-.");
    // The key filter must let editing keys through, or a wrong entry could not be corrected.
    QTest::keyClick(r.RepWithEd, Qt::Key_Backspace);
    EXPECT_EQ(r.RepWithEd->text(), "12-");
    // setText() passes by the key filter, as pasted text does, so the check at the start of the
    // run has to catch the "x".
    r.RepWithEd->setText("x");
    r.RepBtn->click();
    EXPECT_EQ(messages.texts.last(), "ERROR! You have to enter a number used to replace a numeric field.");
    EXPECT_EQ(messages.kinds.last(), MsgKind::Error);
    // One message for each refused start, and the question was never asked.
    EXPECT_EQ(messages.texts.size(), 2);

    // A text column takes any key.
    Choose(r.RepFieldCB, "STORAGE");
    r.RepWithEd->clear();
    QTest::keyClicks(r.RepWithEd, "a1");
    EXPECT_EQ(r.RepWithEd->text(), "a1");
}

TEST_F(ReplaceTest, AFailingStatementShowsTheDatabasesErrorAndGivesTheGridBack)
{
    AddStagingRows(5);
    Open();
    TReplaceModule &r = Tab();
    Choose(r.RepFieldCB, "PRINT"); // VARCHAR(1)
    // Eight characters do not fit the column, so the database refuses the statement.
    r.RepWithEd->setText("too long");
    messages.QueueAnswer(MbYes);
    r.RepBtn->click();
    EXPECT_EQ(messages.kinds.last(), MsgKind::Error);
    EXPECT_TRUE(messages.texts.last().contains("truncation", Qt::CaseInsensitive)) << messages.texts.last().toStdString();
    // After the error the grid, its refresh and the start button have to be usable again, as the
    // second run below needs them.
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
    EXPECT_FALSE(form->RefreshSuspended());
    EXPECT_TRUE(r.RepBtn->isEnabled());

    // Row by row, the rows the database refuses are passed and the run goes on to the end.
    r.RStartFromRG->SetItemIndex(1);
    messages.QueueAnswer(MbYes);
    r.RepBtn->click();
    EXPECT_EQ(messages.texts.last(), "Replace function completed successfully!");
    // All five rows still hold NULL, so neither of the two runs stored a part of the text,
    // although the second one ends with the usual closing message.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY_NEW WHERE PRINT IS NULL")[0][0].toInt(), 5);
}

TEST_F(ReplaceTest, Screenshot)
{
    AddStagingRows(30);
    Open();
    // A fixed size keeps the picture the same from run to run, and the tab has to be in front
    // before it is taken.
    form->resize(1100, 700);
    form->PageControl1->setCurrentWidget(form->ToolTab(tabkeys::Replace));
    Choose(Tab().RepFieldCB, "STORAGE");
    Choose(Tab().ReplaceModeCB, "Substring Only");
    Tab().RepSubstringEd->setText("Shelf");
    Tab().RepWithEd->setText("Rack");
    EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "tablewindow_replace.png"));
}

} // namespace
