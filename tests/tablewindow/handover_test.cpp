// What the window of new items hands to the windows of the reports subsystem: the export window's
// query and dataset, and the report and label designers' query, key, sort and template, seen by
// recording openers put into the window registry.
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include "core/files/catalogues.h"
#include "core/db/dberror.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "tablewindow/advancedsearch.h"
#include "tablewindow/exportmodule.h"
#include "tablewindow/reportlists.h"
#include "tablewindow/searchpanel.h"
#include "support/combo_box.h"
#include "tablewindow_fixture.h"

namespace {

using testsupport::Choose;
using testsupport::Entries;
using testsupport::TableWindowTest;

// A child that records how it was called and closes at once, after running what the test gives.
class Recorded : public QDialog {
public:
    // The dialog becomes a child of the owner it is given. With a null owner, as in the report
    // test, no parent deletes it, so that falls to whoever called the opener.
    Recorded(QWidget *owner, std::function<void()> during) : QDialog(owner), during_(std::move(during)) {}
    int exec() override
    {
        // Calling an empty std::function throws std::bad_function_call, and Record() passes an
        // empty one by default.
        if (during_)
            during_();
        return QDialog::Rejected;
    }

private:
    std::function<void()> during_;
};

// Swaps openers in the child window registry for the length of one test. RegisterChildWindow hands
// back the opener it replaces, and TearDown() puts those back even after a failed ASSERT, so that
// no later test meets an opener bound to a dead fixture.
class HandOverTest : public TableWindowTest {
protected:
    void TearDown() override
    {
        // Backwards, so that the oldest opener goes in last. If a test replaces the same window
        // twice, the list holds the original and then the first replacement; going forwards would
        // leave the replacement registered.
        for (auto it = previous_.rbegin(); it != previous_.rend(); ++it)
            RegisterChildWindow(it->first, it->second);
        TableWindowTest::TearDown();
    }
    // Registers an opener that notes each call and returns a Recorded dialog. What is given as
    // during runs inside exec(), so it sees the program's state while the designer counts as open.
    void Record(ChildWindow window, std::function<void()> during = {})
    {
        previous_.push_back({window, RegisterChildWindow(window, [this, window, during](QWidget *owner, const TChildModes &modes) {
                                 // The modes are copied into the Call, so a test can still read
                                 // them after the code that opened the window has returned.
                                 calls.push_back({window, modes, owner});
                                 return new Recorded(owner, during);
                             })});
    }
    void Install(ChildWindow window, ChildOpener opener)
    {
        previous_.push_back({window, RegisterChildWindow(window, std::move(opener))});
    }
    // An empty opener stands for a window that nobody has registered.
    void Unregister(ChildWindow window) { Install(window, {}); }
    // Each line is COLUMN=Type in the order of sorting, and a trailing "~" makes that column
    // descending: "DATE_ADDED=Date~" ends up as "DATE_ADDED DESC" in the query. The tests write
    // the file before Open().
    void WriteSortFile(const QStringList &lines)
    {
        QFile f(DbDir + "INVENTORY_NEW.sort");
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join("\n").toUtf8());
    }
    // Types the text into "Text to Find:" and runs "Search".
    void QuickSearch(const QString &text)
    {
        TSearchPanel &search = *form->Module<TSearchPanel>();
        search.FindCB->setEditText(text);
        search.FindBtn->click();
    }
    TReportListsModule &Lists() { return *form->Module<TReportListsModule>(); }

    struct Call {
        ChildWindow Window;
        TChildModes Modes;
        QWidget *Owner;
    };
    // In the order of opening. A further call may move the elements, so a reference to
    // calls[0].Modes must not be used once another window has been opened.
    std::vector<Call> calls;

private:
    std::vector<std::pair<ChildWindow, ChildOpener>> previous_;
};

// Pages through the grid to collect the keys it shows, then runs the exported query itself and
// compares. The date leaves rows 41 to 250, which is 210 rows; 83 of the 250 are not 'SAW', so at
// least 127 remain and the result is longer than the 100 rows asserted below.
TEST_F(HandOverTest, ExportGetsEveryRowTheGridPagesThroughAndTheClosedDataset)
{
    AddStagingRows(250);
    Record(ChildWindow::TExportForm);
    Open();
    TSearchPanel &search = *form->Module<TSearchPanel>();
    search.RadioGroup3->setCurrentIndex(3); // "Greater Than"
    search.DatePicker1->SetDate(QDate(2021, 4, 10)); // after row 40
    form->Module<TAdvancedSearch>()->FilterSQLMemo->setPlainText("TYPE = 'SAW'"); // 167 rows
    // The search comes last because it builds one WHERE from all three conditions, which the
    // assertions on LastWhere confirm.
    QuickSearch("item 0"); // titles ITEM 0001 .. ITEM 0250 all hold it
    ASSERT_TRUE(form->LastWhere.contains("LIKE UPPER('%item 0%')"));
    ASSERT_TRUE(form->LastWhere.contains("DATE_ADDED>'4/10/2021'"));
    ASSERT_TRUE(form->LastWhere.contains("TYPE = 'SAW'"));
    // Opened on purpose: without it the later check that the export gets a closed dataset would
    // pass even if nothing closed it.
    DM->ExecQueryTmp("SELECT * FROM INVENTORY_NEW ROWS 1");
    ASSERT_TRUE(DM->TmpClientDataSet.Active());

    // The keys of every page the grid shows.
    QStringList pages;
    TLibNewForm &w = *form;
    // The rows are read before the button is looked at, so the last page, where the button is
    // disabled, is collected too.
    for (;;) {
        for (int r = 0; r < DM->ClientDataSet1.RecordCount(); ++r)
            pages << DM->ClientDataSet1.TextAt(r, DM->ClientDataSet1.FieldIndex("ID"));
        if (!w.BitBtn3->isEnabled())
            break;
        w.BitBtn3Click();
    }
    // Guards the comparison below: with a single page, a query limited to that page would pass
    // unnoticed.
    ASSERT_GT(pages.size(), 100);

    TExportModule &ex = *w.Module<TExportModule>();
    EXPECT_TRUE(ex.BitBtn16->isEnabled());
    ex.BitBtn16->click();
    ASSERT_EQ(calls.size(), 1u);
    const TChildModes &m = calls[0].Modes;
    EXPECT_EQ(calls[0].Window, ChildWindow::TExportForm);
    EXPECT_EQ(m.SQLQuery, "SELECT * FROM INVENTORY_NEW" + w.LastWhere);
    EXPECT_FALSE(m.SQLQuery.contains("ROWS"));
    EXPECT_FALSE(m.SQLQuery.contains("ORDER BY"));
    EXPECT_EQ(m.DataSet, &DM->TmpClientDataSet);
    EXPECT_FALSE(DM->TmpClientDataSet.Active());

    QStringList exported;
    // Takes the first column of SELECT * as the key, to match the ID values gathered from the
    // pages.
    for (const QVariantList &r : Rows(m.SQLQuery))
        exported << r.at(0).toString();
    // The exported query has no ORDER BY, so its rows may come in any order. Sorting both lists as
    // text compares the keys alone, and a missing or doubled row still shows.
    pages.sort();
    exported.sort();
    EXPECT_EQ(exported, pages);
}

TEST_F(HandOverTest, WithoutOpenersTheListsAndExportAreDisabled)
{
    AddStagingRows(3);
    // Taken away before the window opens, so the checks see the state it opens with.
    for (ChildWindow cw : {ChildWindow::TPrintForm, ChildWindow::TLabelForm, ChildWindow::TExportForm})
        Unregister(cw);
    Open();
    EXPECT_FALSE(Lists().ReportCB->isEnabled());
    EXPECT_FALSE(Lists().LabelsCB->isEnabled());
    EXPECT_FALSE(form->Module<TExportModule>()->BitBtn16->isEnabled());
    EXPECT_TRUE(form->ReportStrip->isVisibleTo(form.get()));
}

// Follows one choice of "NEW REPORT" from the list to the opener, and checks that the grid is
// paused while the designer is open and live again afterwards.
TEST_F(HandOverTest, NewReportGetsTheWindowsQueryKeyAndDefaultSort)
{
    AddStagingRows(30);
    WriteSortFile({"ITEM_NAME=Text", "DATE_ADDED=Date~"});
    const TCatalogues cat = Catalogues();
    cat.AddReport("INVENTORY_NEW", "shelf list.rpt", "Shelves");
    // Belongs to another table, so it must not show up in this window's list.
    cat.AddReport("INVENTORY", "other table.rpt", "");
    cat.AddLabel("INVENTORY_NEW", "tags.lab", "Tags");
    bool pausedMeanwhile = false;
    Record(ChildWindow::TPrintForm, [&] {
        pausedMeanwhile = DM->ClientDataSet1.ControlsDisabled() && form->RefreshSuspended();
    });
    Open();
    QuickSearch("item 00");
    EXPECT_EQ(Entries(Lists().ReportCB), QStringList({"NEW REPORT", "shelf list.rpt"}));
    EXPECT_EQ(Entries(Lists().LabelsCB), QStringList({"NEW LABELS", "tags.lab"}));
    EXPECT_EQ(Lists().ReportCB->currentIndex(), -1);
    EXPECT_TRUE(Lists().ReportCB->isEnabled());
    // Off the first row, so that a key or title taken from the first row by mistake would be
    // noticed.
    DM->ClientDataSet1.SetRecNo(3);
    // Key, title and search are noted before the designer runs, because they are compared after it
    // has closed.
    const QString key = form->CurrentKey();
    const QString title = DM->ClientDataSet1.FieldByName("ITEM_NAME").AsString();
    const QString where = form->LastWhere;

    Choose(Lists().ReportCB, "NEW REPORT");
    ASSERT_EQ(calls.size(), 1u);
    const TChildModes &m = calls[0].Modes;
    EXPECT_EQ(calls[0].Owner, nullptr);
    EXPECT_EQ(m.TempReportFile, "NEW REPORT");
    EXPECT_EQ(m.ReportCategory, "INVENTORY_NEW");
    EXPECT_EQ(m.SQLQuery0, "SELECT * FROM INVENTORY_NEW WHERE UPPER(ITEM_NAME) LIKE UPPER('%item 00%') "
                           "ORDER BY ITEM_NAME, DATE_ADDED DESC");
    EXPECT_EQ(m.KeyField, "ID");
    EXPECT_EQ(m.KeyValue, key);
    // The sort columns are joined with "; " and carry no direction, unlike the ORDER BY in the
    // query. SortField1Value is the current row's value of the first of them.
    EXPECT_EQ(m.SortField, "ITEM_NAME; DATE_ADDED");
    EXPECT_EQ(m.SortField1Value, title);
    EXPECT_EQ(m.DataSet, &DM->TmpClientDataSet);
    EXPECT_TRUE(pausedMeanwhile);
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
    EXPECT_FALSE(form->RefreshSuspended());
    EXPECT_EQ(form->LastWhere, where);

    // A template: its name without the extension.
    Choose(Lists().ReportCB, "shelf list.rpt");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Modes.TempReportFile, "shelf list");
}

TEST_F(HandOverTest, ADateColumnFirstInTheSortGivesItsValueInTheSqlForm)
{
    AddStagingRows(10);
    WriteSortFile({"DATE_ADDED=Date", "ITEM_NAME=Text"});
    Record(ChildWindow::TLabelForm);
    Open();
    DM->ClientDataSet1.SetRecNo(2); // ITEM 0002, added 3 March 2021
    Choose(Lists().LabelsCB, "NEW LABELS");
    ASSERT_EQ(calls.size(), 1u);
    const TChildModes &m = calls[0].Modes;
    EXPECT_EQ(calls[0].Window, ChildWindow::TLabelForm);
    EXPECT_EQ(m.TempLabelFile, "NEW LABELS");
    EXPECT_EQ(m.LabelCategory, "INVENTORY_NEW");
    EXPECT_EQ(m.SortField, "DATE_ADDED; ITEM_NAME");
    // The month comes first without a leading zero and the day has two digits, the same form as
    // '4/10/2021' for 10 April in the export test.
    EXPECT_EQ(m.SortField1Value, "3/03/2021");
    EXPECT_EQ(m.SQLQuery0, "SELECT * FROM INVENTORY_NEW ORDER BY DATE_ADDED, ITEM_NAME");
}

TEST_F(HandOverTest, ATemplateSavedInTheDesignerIsListedWhenItCloses)
{
    AddStagingRows(3);
    // The template enters the catalogue only while the dialog runs, so it can be listed afterwards
    // only if the list is read again once exec() has returned.
    Record(ChildWindow::TPrintForm, [] { Catalogues().AddReport("INVENTORY_NEW", "saved.rpt", "Just saved"); });
    Record(ChildWindow::TLabelForm, [] { Catalogues().AddLabel("INVENTORY_NEW", "saved.lab", "Just saved"); });
    Open();
    Choose(Lists().ReportCB, "NEW REPORT");
    EXPECT_EQ(Entries(Lists().ReportCB), QStringList({"NEW REPORT", "saved.rpt"}));
    Choose(Lists().LabelsCB, "NEW LABELS");
    EXPECT_EQ(Entries(Lists().LabelsCB), QStringList({"NEW LABELS", "saved.lab"}));
}

TEST_F(HandOverTest, AThrowingDesignerLeavesTheGridLive)
{
    AddStagingRows(3);
    // Fails in the opener itself, before there is a dialog, so the pause has to be lifted on the
    // way out of the exception.
    Install(ChildWindow::TPrintForm, [](QWidget *, const TChildModes &) -> QDialog * { throw DbError("designer failed"); });
    Open();
    Lists().ReportCB->setCurrentIndex(0);
    // Called directly, so that the exception reaches EXPECT_THROW without passing through Qt's
    // signal code, which does not support exceptions thrown from slots.
    EXPECT_THROW(Lists().ReportCBClick(), DbError);
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
    EXPECT_FALSE(form->RefreshSuspended());
    EXPECT_EQ(Entries(Lists().ReportCB), QStringList({"NEW REPORT"}));
}

} // namespace
