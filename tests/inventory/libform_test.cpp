// The inventory window offscreen over a database of the program's schema: the level it opens at,
// the level switch with each level's layout, sort and lists, paging, the service searches against
// CURRENT_DATE, the grid's chosen columns and their files, the export's query and the where text
// of a one-table replace on the joined grid, and the plans of its first pages.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include "core/files/catalogues.h"
#include "core/datamodule/fieldreplace.h"
#include "core/files/textfile.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/radiogroup.h"
#include "inventory/libform.h"
#include "tablewindow/exportmodule.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/gridfieldlists.h"
#include "tablewindow/savedsearches.h"
#include "tablewindow/searchpanel.h"
#include "tablewindow/tablewindow_fixture.h"
#include "support/screenshot.h"

namespace {

using testsupport::TableWindowTest;

// Fixture for tests that fill the database themselves before opening the window. AddInventory
// makes the rows, OpenLib creates and shows the window, and CloseLib ends it through its own close
// handler. Settings on DM and files under DbDir that are meant to affect opening must be written
// before OpenLib.
class LibFormTest : public TableWindowTest {
protected:
    void TearDown() override
    {
        // The window has to go before the base class tears down. Left to the member's destructor
        // it would outlive TearDown, since the fixture object is destroyed only after TearDown
        // returns.
        lib.reset();
        TableWindowTest::TearDown();
    }

    // records "TOOL 0001".. with copies each; copy i has barcode "I" + five digits, was added on
    // 1 March 2021 plus i days, and is due for maintenance on CURRENT_DATE + (i mod 5) - 2 days.
    void AddInventory(int records, int copies)
    {
        // K is not reset per record, so copy keys run on without gaps: copy K belongs to record
        // (K-1)/C + 1 in whole division. With three copies each, copy 201 falls to record 67. Odd
        // records are SAW and even ones DRILL. The zero-padded names and barcodes make text order
        // equal number order, which the paging and sorting tests rely on.
        Sql("EXECUTE BLOCK (N INTEGER = ?, C INTEGER = ?) AS DECLARE I INTEGER = 1; DECLARE J INTEGER; "
            "DECLARE K INTEGER = 1; BEGIN "
            "WHILE (I <= N) DO BEGIN "
            "INSERT INTO INVENTORY (IDNO, ITEM_NAME, AUTHOR, TYPE, MODEL, NOTES) VALUES (:I, 'TOOL ' || "
            "LPAD(CAST(:I AS VARCHAR(10)), 4, '0'), 'Brevant', IIF(MOD(:I, 2) = 0, 'DRILL', 'SAW'), 'M' || :I, 'n'); "
            "J = 1; WHILE (J <= C) DO BEGIN "
            "INSERT INTO ITEMS (ID, IDNO, BARCODE, DATE_ADDED, CALL, MAINT_NEXT) VALUES (:K, :I, 'I' || "
            "LPAD(CAST(:K AS VARCHAR(10)), 5, '0'), DATEADD(:K DAY TO DATE '2021-03-01'), 'C' || :K, "
            "DATEADD(DAY, MOD(:K, 5) - 2, CURRENT_DATE)); "
            "K = K + 1; J = J + 1; END "
            "I = I + 1; END END",
            {records, copies});
    }

    TLibForm &OpenLib()
    {
        // The assignment builds the new window before it destroys an old one, so a test that
        // reopens calls CloseLib first to avoid having two at once. The returned reference is
        // valid only until the next CloseLib or OpenLib.
        lib = std::make_unique<TLibForm>();
        // Set before the window is shown, so the total is already there when a test reads
        // RecNoLabel, as in "1/6".
        CountAtOnce(*lib);
        return ShowLoaded(*lib);
    }
    // Runs the window's close handler before destroying it, which the plain reset in TearDown does
    // not. Tests that check what a closed window leaves behind must come through here; references
    // to the old window dangle afterwards.
    void CloseLib()
    {
        lib->BitBtn1Click();
        lib.reset();
    }
    // Field names from left to right as displayed, not in query order, so a dragged column shows
    // up at its new place.
    QStringList GridFields(TLibForm &w)
    {
        QStringList fields;
        for (int c : w.Grid->ColumnsInDisplayOrder())
            fields << w.Grid->FieldOf(c);
        return fields;
    }
    // Separators become "-", so a comparison also covers where the record columns end and the copy
    // columns begin.
    QStringList Entries(QMenu *menu)
    {
        QStringList names;
        for (QAction *a : menu->actions())
            names << (a->isSeparator() ? QString("-") : a->text());
        return names;
    }
    // Calls the two pop-up handlers directly, the window's first and then the field lists',
    // without opening a menu on screen. InsertMenu and RemoveMenu are read after this, and it is
    // repeated after a level switch.
    void PopUp(TLibForm &w)
    {
        w.GridMenuPopup();
        w.GridFields()->GridMenuPopup(w.Grid->GridMenu());
    }
    // Counts the rows loaded into the grid, not the whole result: with paging on, that is one page
    // at most.
    int GridRows() { return DM->ClientDataSet1.RecordCount(); }

    std::unique_ptr<TLibForm> lib;
};

TEST_F(LibFormTest, OpensAtEachCopyAfterClosingAtTheRecords)
{
    AddInventory(3, 2);
    TLibForm &w = OpenLib();
    EXPECT_EQ(w.windowTitle(), "INVENTORY Table");
    EXPECT_TRUE(w.ItemsWithCopiesCB->isChecked());
    EXPECT_EQ(GridRows(), 6);
    w.ItemsWithCopiesCB->setChecked(false);
    EXPECT_EQ(GridRows(), 3);
    EXPECT_EQ(GridFields(w), (QStringList{"IDNO", "ITEM_NAME", "AUTHOR", "TYPE"}));
    CloseLib();

    // The first window was closed at the record level, yet the second must start at each copy. It
    // needs a reference of its own because CloseLib destroyed the object behind w.
    TLibForm &again = OpenLib();
    EXPECT_TRUE(again.ItemsWithCopiesCB->isChecked());
    EXPECT_EQ(GridFields(again), (QStringList{"ID", "IDNO", "ITEM_NAME", "AUTHOR", "TYPE", "BARCODE", "CALL"}));
    auto *search = again.Module<TSearchPanel>();
    EXPECT_EQ(search->FieldFindCB->currentText(), "ITEM_NAME");
    EXPECT_GE(search->FieldFindCB->findText("BARCODE"), 0);
    EXPECT_GE(search->FieldFindCB->findText("CALL"), 0);
    EXPECT_TRUE(search->DateLabel->isVisibleTo(&again));
    EXPECT_TRUE(search->RadioGroup3->isVisibleTo(&again));
    // IDNO follows the title in the sort so that records of the same name keep their copies
    // together. ROWS 1 TO 100 is the first page at the page size of 100.
    EXPECT_EQ(again.FOldQuery, "SELECT A.ID, B.IDNO, B.ITEM_NAME, B.AUTHOR, B.TYPE, A.BARCODE, A.CALL FROM ITEMS A "
                               "JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY B.ITEM_NAME, B.IDNO ROWS 1 TO 100");
    EXPECT_EQ(again.RecNoLabel->text(), "1/6");
    // The record level has no date filter and no copy columns to search.
    again.ItemsWithCopiesCB->setChecked(false);
    EXPECT_FALSE(search->DateLabel->isVisibleTo(&again));
    EXPECT_LT(search->FieldFindCB->findText("BARCODE"), 0);
}

TEST_F(LibFormTest, PageThreeIsRows201To300)
{
    // 120 records with three copies give 360 rows, so page 3 starts at (3-1)*100 + 1 = 201. Record
    // 67 owns copies 199 to 201, so the expected title holds in whatever order the copies of one
    // record come.
    AddInventory(120, 3);
    TLibForm &w = OpenLib();
    w.GotoPageEd->setText("3");
    w.GotoPgBtnClick();
    EXPECT_TRUE(w.FOldQuery.endsWith(" ROWS 201 TO 300"));
    EXPECT_EQ(w.RecNoLabel->text(), "201/360");
    EXPECT_EQ(GridColumn("ITEM_NAME").first(), "TOOL 0067"); // copies 201..: the 67th record's
    // One page back from rows 201 to 300.
    w.BitBtn2Click();
    EXPECT_TRUE(w.FOldQuery.endsWith(" ROWS 101 TO 200"));
}

TEST_F(LibFormTest, EachLevelKeepsItsLayoutAndDefaultSort)
{
    // Eight copies in all, so the descending barcode sort must put I00008 first.
    AddInventory(4, 2);
    // The each-copy sort file applies on opening even when it says ACTIVE=N.
    ASSERT_TRUE(WriteTextLines(DbDir + "INVENTORY2.sort", {"ACTIVE=N", "BARCODE=String~"}));
    ASSERT_TRUE(WriteTextLines(DbDir + "INVENTORY.sort", {"ACTIVE=Y", "TYPE=String"}));
    TLibForm &w = OpenLib();
    EXPECT_TRUE(w.FOldQuery.contains(" ORDER BY A.BARCODE DESC ROWS")) << w.FOldQuery.toStdString();
    EXPECT_EQ(GridColumn("BARCODE").first(), "I00008");
    // A column dragged to the front at each copy.
    QHeaderView *header = w.DBGrid1->horizontalHeader();
    // moveSection takes visual positions, while ColumnOfField gives the logical column, hence the
    // translation through visualIndex.
    header->moveSection(header->visualIndex(w.Grid->ColumnOfField("BARCODE")), 0);
    w.DBGrid1ColumnMoved();
    EXPECT_EQ(GridFields(w).first(), "BARCODE");

    w.ItemsWithCopiesCB->setChecked(false);
    // The record level reads INVENTORY alone, so its sort fields carry no table alias, unlike
    // A.BARCODE at each copy.
    EXPECT_TRUE(w.FOldQuery.contains(" ORDER BY TYPE ROWS")) << w.FOldQuery.toStdString();
    EXPECT_EQ(GridFields(w).first(), "IDNO");
    EXPECT_EQ(w.Settings.Category, "INVENTORY");

    // Going back must restore both the dragged column and the each-copy sort, and must leave the
    // record level's sort file as it was written.
    w.ItemsWithCopiesCB->setChecked(true);
    EXPECT_TRUE(w.FOldQuery.contains(" ORDER BY A.BARCODE DESC ROWS")) << w.FOldQuery.toStdString();
    EXPECT_EQ(GridFields(w).first(), "BARCODE");
    EXPECT_EQ(w.Settings.Category, "INVENTORY+ITEMS");
    EXPECT_EQ(ReadTextLines(DbDir + "INVENTORY.sort"), (QStringList{"ACTIVE=Y", "TYPE=String"}));

    // Without a default sort the switch sorts by the title, as its title click does.
    ASSERT_TRUE(WriteTextLines(DbDir + "INVENTORY.sort", {"ACTIVE=N", "TYPE=String"}));
    // The sort file was rewritten while the window was open, so this also shows that the switch
    // reads it afresh and does not reuse what it read earlier.
    w.ItemsWithCopiesCB->setChecked(false);
    EXPECT_TRUE(w.FOldQuery.endsWith(" ORDER BY ITEM_NAME, IDNO ROWS 1 TO 100")) << w.FOldQuery.toStdString();
    EXPECT_EQ(w.Grid->BoldFields(), QStringList{"ITEM_NAME"});
}

TEST_F(LibFormTest, ServiceSearchesCountFromToday)
{
    AddInventory(4, 5); // copies 1..20 due today + (i mod 5) - 2: four each of -2..+2 days
    DM->UseMaintenance = true;
    TLibForm &w = OpenLib();
    ASSERT_TRUE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.ToolTab(libtabkeys::MaintSearch))));
    // The choice is made before the days are set, in the order a user would do it, because the
    // choice decides whether the days box is shown at all. Passing false goes with MaintTab in
    // both handlers.
    auto run = [&](TServiceChoice choice, int days) {
        w.MaintTab.Choices->SetItemIndex(int(choice));
        w.ServiceChoiceClick(false);
        w.MaintTab.Days->setValue(days);
        w.ServiceSearchClick(false);
        return GridRows();
    };
    // With zero days, "less than" finds nothing: neither the eight overdue copies nor the four due
    // today count. "More than" finds those due in one and two days, 4 + 4 = 8, and Missed those
    // due one and two days ago, again 8.
    EXPECT_EQ(run(TServiceChoice::InLessThan, 0), 0);
    EXPECT_FALSE(w.MaintTab.Days->isHidden());
    EXPECT_EQ(run(TServiceChoice::InMoreThan, 0), 8);
    EXPECT_EQ(run(TServiceChoice::Missed, 0), 8);
    EXPECT_TRUE(w.MaintTab.Days->isHidden());
    EXPECT_EQ(run(TServiceChoice::NextDay, 0), 4);
    EXPECT_EQ(run(TServiceChoice::Scheduled, 0), 20);
    // Only checks that the query of each choice from 0 to 10 is accepted by the database, not how
    // many rows it finds.
    for (int c = 0; c < 11; ++c)
        EXPECT_NO_THROW(run(TServiceChoice(c), 3)) << c;

    // At the record level "Search" switches to each copy.
    w.ItemsWithCopiesCB->setChecked(false);
    // The maintenance dates belong to the copies, so the search can only run on the joined query;
    // the same eight missed copies must come out as before.
    w.MaintTab.Choices->SetItemIndex(int(TServiceChoice::Missed));
    w.ServiceSearchClick(false);
    EXPECT_TRUE(w.ItemsWithCopiesCB->isChecked());
    EXPECT_EQ(GridRows(), 8);
    w.ServiceClearClick(false);
    EXPECT_EQ(GridRows(), 20);

    // "Equal To" with a blank picker compares with the date zero: nothing, and no message.
    auto *search = w.Module<TSearchPanel>();
    search->RadioGroup3->setCurrentIndex(2);
    search->DatePicker1->ClearDate();
    search->FindBtnClick();
    EXPECT_EQ(GridRows(), 0);
    EXPECT_TRUE(messages.texts.isEmpty());
    // Copy i was added on 1 March plus i days, so copy 14 has 15 March itself and is left out,
    // while copies 15 to 20 match: six rows.
    search->RadioGroup3->setCurrentIndex(3);
    search->DatePicker1->SetDate(QDate(2021, 3, 15));
    search->FindBtnClick();
    EXPECT_EQ(GridRows(), 6); // added 16 to 21 March
}

TEST_F(LibFormTest, MaintenanceNotInUseHidesItsTabsAndColumns)
{
    AddInventory(2, 2);
    DM->UseMaintenance = false;
    DM->UseCalibration = true;
    TLibForm &w = OpenLib();
    EXPECT_FALSE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.ToolTab(libtabkeys::MaintSearch))));
    EXPECT_TRUE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.ToolTab(libtabkeys::CalSearch))));
    EXPECT_FALSE(w.FOldQuery.contains("MAINT_"));
    // Calibration is in use, so its columns must be in the query even though those of maintenance
    // are missing.
    EXPECT_TRUE(w.FOldQuery.contains("A.CAL_LAST, A.CAL_NEXT, A.CAL_DATE"));
    // A choice left on the hidden tab adds nothing.
    w.MaintTab.Choices->SetItemIndex(int(TServiceChoice::Missed));
    w.RefreshWithNewQuery();
    EXPECT_EQ(w.LastWhere, "");
}

TEST_F(LibFormTest, AnOlderGridListAloneGivesItsNamesWithTheDefaultsAndIsGone)
{
    AddInventory(2, 1);
    // The list mixes a usable name, an unknown one, an empty line and a name that is also a
    // default. The unknown and empty entries are dropped, the listed order comes first, and the
    // remaining defaults follow, so AUTHOR appears once.
    ASSERT_TRUE(WriteTextLines(DbDir + "LIB_GRIDEXTRAFIELDS.txt", {"MODEL", "NO_SUCH", "", "AUTHOR"}));
    TLibForm &w = OpenLib();
    EXPECT_EQ(w.GridFields()->ExtraGridFields, (QStringList{"MODEL", "AUTHOR", "ITEM_NAME", "TYPE"}));
    EXPECT_FALSE(QFile::exists(DbDir + "LIB_GRIDEXTRAFIELDS.txt"));
    EXPECT_TRUE(QFile::exists(DbDir + "LIB_GRIDFIELDS.txt"));
    EXPECT_EQ(w.GridFields()->ExtraGridFields2, (QStringList{"BARCODE", "CALL"}));
    CloseLib();
    EXPECT_EQ(ReadTextLines(DbDir + "LIB_GRIDFIELDS.txt"), (QStringList{"MODEL", "AUTHOR", "ITEM_NAME", "TYPE"}));
    EXPECT_EQ(ReadTextLines(DbDir + "LIB_GRIDFIELDS2.txt"), (QStringList{"BARCODE", "CALL"}));
}

TEST_F(LibFormTest, ColumnsInsertedAndRemovedByThePopUp)
{
    AddInventory(3, 2);
    TLibForm &w = OpenLib();
    const QStringList before = GridFields(w);
    PopUp(w);
    TGridFieldLists *lists = w.GridFields();
    const QStringList offered = Entries(lists->InsertMenu);
    EXPECT_TRUE(offered.contains("MODEL"));
    EXPECT_FALSE(offered.contains("NOTES")); // a record memo is never offered
    EXPECT_FALSE(offered.contains("ITEM_NAME")); // shown already
    EXPECT_TRUE(offered.contains("-"));
    EXPECT_TRUE(offered.contains("SERIAL"));
    EXPECT_EQ(Entries(lists->RemoveMenu), (QStringList{"ITEM_NAME", "AUTHOR", "TYPE", "-", "BARCODE", "CALL"}));
    // The action's data tells which table the field belongs to, 0 for the record and 1 for the
    // copy, the same number InsertGridField and RemoveGridField take.
    for (QAction *a : lists->InsertMenu->actions())
        if (a->text() == "MODEL") {
            EXPECT_EQ(a->data().toInt(), 0);
        }

    lists->InsertGridField("MODEL", 0);
    EXPECT_GE(w.Grid->ColumnOfField("MODEL"), 0);
    EXPECT_EQ(GridColumn("MODEL").first(), "M1");
    lists->InsertGridField("SERIAL", 1);
    EXPECT_GE(w.Grid->ColumnOfField("SERIAL"), 0);
    lists->RemoveGridField("SERIAL", 1);
    lists->RemoveGridField("MODEL", 0);
    EXPECT_EQ(GridFields(w), before);

    // At the record level only record columns are offered and removed; the copy columns wait.
    w.ItemsWithCopiesCB->setChecked(false);
    PopUp(w);
    EXPECT_FALSE(Entries(lists->InsertMenu).contains("SERIAL"));
    EXPECT_EQ(Entries(lists->RemoveMenu), (QStringList{"ITEM_NAME", "AUTHOR", "TYPE"}));
    EXPECT_EQ(lists->ExtraGridFields2, (QStringList{"BARCODE", "CALL"}));
}

TEST_F(LibFormTest, ExportAndReplaceFollowTheJoinedSearch)
{
    AddInventory(3, 2); // copies I00001..I00006; record 2 has I00003 and I00004
    TLibForm &w = OpenLib();
    auto *search = w.Module<TSearchPanel>();
    search->FieldFindCB->setCurrentText("BARCODE");
    // Typed in lower case on purpose: the search compares upper-cased text on both sides, so it
    // still finds I00003.
    search->FindCB->setEditText("i00003");
    search->FindBtnClick();
    ASSERT_EQ(GridRows(), 1);
    // The export has neither ORDER BY nor ROWS, so it is not limited to the page on display.
    EXPECT_EQ(w.Module<TExportModule>()->ExportQuery(),
              "SELECT B.*, A.* FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO WHERE UPPER(A.BARCODE) LIKE UPPER('%i00003%')");

    // A one-table replace reaches the rows of the search through the join.
    ReplaceFieldInTable(0, "TYPE", "LADDER", w.TableWhere("INVENTORY"), false, false, "INVENTORY", "", "");
    ReplaceFieldInTable(0, "CALL", "SHELF", w.TableWhere("ITEMS"), false, false, "ITEMS", "", "");
    const auto types = Rows("SELECT IDNO, TRIM(TYPE) FROM INVENTORY ORDER BY IDNO");
    EXPECT_EQ(types[0].value(1).toString(), "SAW");
    EXPECT_EQ(types[1].value(1).toString(), "LADDER");
    EXPECT_EQ(types[2].value(1).toString(), "SAW");
    const auto calls = Rows("SELECT CALL FROM ITEMS ORDER BY ID");
    QStringList callList;
    for (const auto &r : calls)
        callList << r.value(0).toString();
    EXPECT_EQ(callList, (QStringList{"C1", "C2", "SHELF", "C4", "C5", "C6"}));

    w.ItemsWithCopiesCB->setChecked(false);
    EXPECT_EQ(w.TableWhere("INVENTORY"), w.LastWhere);
    EXPECT_TRUE(w.Module<TExportModule>()->ExportQuery().startsWith("SELECT * FROM INVENTORY"));
}

TEST_F(LibFormTest, BothLevelsListTheSearchesOfBothCategories)
{
    AddInventory(3, 2);
    // Saved before the window opens, one search under each category. The item data checked below
    // is the category's index: 0 for the records, 1 for the joined level.
    Catalogues().SaveFilter("B.TYPE = 'SAW'", "INVENTORY", "saws");
    Catalogues().SaveFilter("A.CALL = 'C3'", "INVENTORY+ITEMS", "shelf three");
    TLibForm &w = OpenLib();
    auto *saved = w.Module<TSavedSearches>();
    for (bool eachCopy : {true, false}) {
        w.ItemsWithCopiesCB->setChecked(eachCopy);
        for (QComboBox *list : {saved->LoadFilterCB, saved->View1CB}) {
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->itemText(0), "saws");
            EXPECT_EQ(list->itemData(0).toInt(), 0);
            EXPECT_EQ(list->itemText(1), "shelf three");
            EXPECT_EQ(list->itemData(1).toInt(), 1);
        }
    }
    // The loop ended at the record level, so this picks an each-copy search there; its category
    // must still be the joined one, not that of the current level.
    saved->View1CB->setCurrentIndex(1);
    EXPECT_EQ(saved->ChosenCategory(saved->View1CB), "INVENTORY+ITEMS");
    w.ItemsWithCopiesCB->setChecked(true);
    saved->View1CB->setCurrentIndex(1);
    saved->View1CBClick();
    EXPECT_EQ(GridRows(), 1);
    EXPECT_EQ(GridColumn("CALL"), QStringList{"C3"});
}

TEST_F(LibFormTest, TheFirstPageAtBothLevelsWalksTheTitleIndex)
{
    AddInventory(2, 2);
    TLibForm &w = OpenLib();
    // Having no SORT in the plan means the rows come in index order, so a first page need not read
    // and sort the whole table. This holds only while the default ORDER BY matches the index's
    // columns.
    for (bool eachCopy : {true, false}) {
        w.ItemsWithCopiesCB->setChecked(eachCopy);
        const QString plan = testsupport::QueryPlan(DM->SQLConnection1, w.FOldQuery);
        EXPECT_TRUE(plan.contains("IDX_INVENTORY_TITLE")) << plan.toStdString();
        EXPECT_FALSE(plan.contains("SORT")) << plan.toStdString();
    }
}

TEST_F(LibFormTest, AnOlderDatabaseGetsTheInventoryTitleIndex)
{
    Sql("DROP INDEX IDX_INVENTORY_TITLE");
    DM->CloseAllConnections();
    DM->SelectedLibNdx = 1;
    DM->UpgradeIndexes();
    // The order of the segments matters as much as their presence: ITEM_NAME then IDNO is the
    // default sort, which the index can serve only in that order. TRIM removes the padding of the
    // system table's names.
    const auto columns = Rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = "
                              "'IDX_INVENTORY_TITLE' ORDER BY RDB$FIELD_POSITION");
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].value(0).toString(), "ITEM_NAME");
    EXPECT_EQ(columns[1].value(0).toString(), "IDNO");
}

TEST_F(LibFormTest, Screenshot)
{
    AddInventory(30, 2);
    DM->UseMaintenance = true;
    DM->UseCalibration = true;
    TLibForm &w = OpenLib();
    w.resize(1200, 760);
    // Called by hand so that the record's text is filled in at once, without waiting for the
    // timer.
    w.GridTimerTimer();
    EXPECT_FALSE(w.WebBrowser1->toPlainText().isEmpty()); // the record of the copy
    QCoreApplication::processEvents();
    w.resize(1200, 760);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "inventory.png"));
}

} // namespace
