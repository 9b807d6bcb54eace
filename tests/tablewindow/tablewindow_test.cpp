// The table window's base over the window of new items, offscreen against a database of the
// program's schema: opening, paging, the record counter and its count, sorting, the side panes'
// timer and the setting files written on closing.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/shell.h"
#include "inventory/registerwindows.h"
#include "tablewindow/gridcontroller.h"
#include "support/firebird_server.h"
#include "support/screenshot.h"
#include "support/tcp_relay.h"
#include "tablewindow_fixture.h"

namespace {

using testsupport::THeldTotalCount;
using testsupport::AddTestSearch;
using testsupport::TableWindowTest;
using testsupport::TestSearch;

// The click and sort handlers take a column index, not a field name. It is the header's logical
// index, which stays the same when a column is dragged elsewhere.
int Column(TTableWindow &w, const QString &field) { return w.Grid->ColumnOfField(field); }

TEST_F(TableWindowTest, OpensOnPageOneWithTheTotalAndTheTitleBold)
{
    // With the page size of 100 this makes pages of 100, 100 and 50 rows.
    AddStagingRows(250);
    TLibNewForm &w = Open();
    EXPECT_EQ(w.windowTitle(), "INVENTORY_NEW Table");
    EXPECT_TRUE(w.DBGrid1->isVisibleTo(&w));
    EXPECT_EQ(w.RecNoLabel->text(), "1/250");
    EXPECT_EQ(w.GotoPageEd->text(), "1");
    EXPECT_EQ(w.RowsLabel->text(), "100");
    EXPECT_EQ(GridTitles().first(), "ITEM 0001");
    EXPECT_EQ(w.Grid->BoldFields(), QStringList{"ITEM_NAME"});
    // With no sort chosen, the title column counts as the sorted one, so it is both bold and the
    // column that SortColumnIndex names.
    EXPECT_EQ(w.SortColumnIndex, Column(w, "ITEM_NAME"));
    // FOldQuery holds the text of the query last run, its ROWS clause included; many tests below
    // check the order and the page through it.
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY ITEM_NAME, ID ROWS 1 TO 100");
    EXPECT_FALSE(w.BitBtn2->isEnabled());
    EXPECT_TRUE(w.BitBtn3->isEnabled());

    w.BitBtn3Click();
    EXPECT_EQ(w.RecNoLabel->text(), "101/250");
    EXPECT_EQ(GridTitles().first(), "ITEM 0101");
    EXPECT_EQ(w.GotoPageEd->text(), "2");
    w.BitBtn2Click();
    EXPECT_EQ(w.RecNoLabel->text(), "1/250");
    w.GotoPageEd->setText("3");
    w.GotoPgBtnClick();
    EXPECT_EQ(w.RecNoLabel->text(), "201/250");
    // Page 3 holds rows 201 to 250. Being short of 100, it is known to be the last one, and the
    // button to the next page goes off.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 50);
    EXPECT_FALSE(w.BitBtn3->isEnabled());
    w.GotoPageEd->setText("0");
    // Page 0 is refused without a message, and the window stays on page 3.
    w.GotoPgBtnClick();
    EXPECT_EQ(w.RecNoLabel->text(), "201/250");
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(TableWindowTest, AFullLastPageLeavesPgDnOnAndTheEmptyPageAfterItTurnsItOff)
{
    AddStagingRows(100);
    TLibNewForm &w = Open();
    // A full page cannot show that it is the last, so the button stays on although all 100 rows
    // are already here.
    EXPECT_TRUE(w.BitBtn3->isEnabled());
    w.BitBtn3Click();
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 0);
    EXPECT_FALSE(w.BitBtn3->isEnabled());
    EXPECT_TRUE(w.BitBtn2->isEnabled());
    // The empty page has no current row, hence the 0, while the total still covers the whole
    // result.
    EXPECT_EQ(w.RecNoLabel->text(), "0/100");
}

TEST_F(TableWindowTest, WithoutPagingTheStripIsHiddenAndEveryRowLoads)
{
    AddStagingRows(250);
    // Set before the window is made, so that it applies from the first load.
    DM->PageSize = 0;
    auto counter = std::make_unique<THeldTotalCount>();
    // The window takes over the counter, so a plain pointer is kept to look into it. It is valid
    // only as long as the window lives.
    THeldTotalCount *held = counter.get();
    TLibNewForm &w = Open(false, std::move(counter));
    EXPECT_FALSE(w.PgPanel->isVisibleTo(&w));
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 250);
    EXPECT_EQ(w.RecNoLabel->text(), "1/250");
    EXPECT_TRUE(held->Held.empty()); // no count without paging
    EXPECT_FALSE(w.FOldQuery.contains("ROWS"));
    w.GotoPageEd->setText("2");
    w.GotoPgBtnClick();
    // With no pages to go to, the request changes nothing and the 250 rows stay.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 250);
}

TEST_F(TableWindowTest, ARefusedSearchShowsThePlainRowsWithTheSearchTextsEmptied)
{
    AddStagingRows(30);
    TLibNewForm &w = Make();
    TestSearch &search = AddTestSearch(w);
    // Set between Make() and Load(), so that the very first query carries the bad condition.
    search.Memo = " NO_SUCH_COLUMN = 1";
    search.Text = "0001";
    Load();
    // One failure, not two: QueryFailed() empties the conditions before the query is run again. If
    // it left them in place, the second run would be refused as well.
    EXPECT_EQ(search.Failures, 1);
    EXPECT_TRUE(search.Memo.isEmpty());
    EXPECT_TRUE(search.Text.isEmpty());
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 30);
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY ITEM_NAME, ID ROWS 1 TO 100");
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(TableWindowTest, SearchValuesNarrowTheQueryAndItsCount)
{
    AddStagingRows(250);
    auto counter = std::make_unique<THeldTotalCount>();
    THeldTotalCount *held = counter.get();
    TLibNewForm &w = Make(false, std::move(counter));
    TestSearch &search = AddTestSearch(w);
    search.Text = "item 01";
    Load();
    EXPECT_EQ(w.LastWhere, " WHERE UPPER(ITEM_NAME) LIKE UPPER('%item 01%')");
    // The text matches ITEM 0100 to ITEM 0199, exactly one full page, so the total is unknown and
    // a count is asked for.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 100);
    ASSERT_EQ(held->Held.size(), 1u);
    // The count uses the same condition as the page but neither its order nor its ROWS clause.
    EXPECT_EQ(held->Held[0].Sql, "SELECT COUNT(*) FROM INVENTORY_NEW WHERE UPPER(ITEM_NAME) LIKE UPPER('%item 01%')");
    search.Text = "item 02";
    // Changing the search does not move the page by itself. Without this the shorter result would
    // be read from wherever the old one stood.
    w.GoToFirstPage();
    w.DisplayPage();
    // ITEM 0200 to ITEM 0250.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 51);
    EXPECT_EQ(held->Held.size(), 1u); // 51 rows fit on page 1: its total needs no count
    EXPECT_EQ(w.RecNoLabel->text(), "1/51");
}

TEST_F(TableWindowTest, TheCounterWaitsForTheCountAndKeepsOnlyTheLatestAnswer)
{
    AddStagingRows(250);
    auto counter = std::make_unique<THeldTotalCount>();
    THeldTotalCount *held = counter.get();
    TLibNewForm &w = Open(false, std::move(counter));
    EXPECT_EQ(w.RecNoLabel->text(), "1/...");
    ASSERT_EQ(held->Held.size(), 1u);
    EXPECT_EQ(held->Held[0].Sql, "SELECT COUNT(*) FROM INVENTORY_NEW");
    DM->ClientDataSet1.Next();
    // Moving between rows does not wait for the count; only the part after the slash is open.
    EXPECT_EQ(w.RecNoLabel->text(), "2/...");
    // The first number is the place of the request in Held, in the order the counts were asked
    // for; the second is the total to report.
    held->Answer(0, 250);
    EXPECT_EQ(w.RecNoLabel->text(), "2/250");

    // Page 2 is full and asks for a count, request 1, which is left open while the window moves on
    // to page 3.
    w.BitBtn3Click();
    w.BitBtn3Click();
    ASSERT_EQ(held->Held.size(), 2u); // page 3 holds 50 rows: its total needs no count
    // The total comes from the page itself: 200 rows before it and 50 on it.
    EXPECT_EQ(w.RecNoLabel->text(), "201/250");
    w.BitBtn2Click();
    ASSERT_EQ(held->Held.size(), 3u);
    // The total is not carried over from page 3: loading a full page starts a new count and shows
    // dots until it is answered.
    EXPECT_EQ(w.RecNoLabel->text(), "101/...");
    held->Answer(2, 250);
    held->Answer(1, 999); // an older count answering last never shows
    EXPECT_EQ(w.RecNoLabel->text(), "101/250");
    w.reject();
    // The counter can still be looked at here because reject() closes the window but does not
    // destroy it; form owns it until the end of the test.
    EXPECT_TRUE(held->Stopped);
}

TEST_F(TableWindowTest, TheWorkerThreadCountsOnItsOwnConnection)
{
    AddStagingRows(250);
    // Made directly and not through Make(), which would put in the counter that answers at once in
    // place of the window's own.
    form = std::make_unique<TLibNewForm>();
    form->show();
    // Called directly to load the first page without waiting for the timer.
    form->Timer1Timer();
    EXPECT_EQ(form->RecNoLabel->text(), "1/...");
    // The total arrives from another thread, so the event loop has to run until it does; 20
    // seconds is the limit, not the usual wait.
    QTRY_COMPARE_WITH_TIMEOUT(form->RecNoLabel->text(), QString("1/250"), 20000);
    form->BitBtn3Click();
    QTRY_COMPARE_WITH_TIMEOUT(form->RecNoLabel->text(), QString("101/250"), 20000);
    form->reject();
}

TEST_F(TableWindowTest, TitleClicksSortAscendingThenDescendingFromPageOne)
{
    AddStagingRows(250);
    TLibNewForm &w = Open();
    // Starting from page 2 shows that sorting goes back to page 1.
    w.BitBtn3Click();
    const int type = Column(w, "TYPE");
    w.DBGrid1TitleClick(type);
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY TYPE, ID ROWS 1 TO 100");
    EXPECT_EQ(w.GotoPageEd->text(), "1");
    EXPECT_EQ(w.Grid->BoldFields(), QStringList{"TYPE"});
    // A second click on the sorted column turns the order round; a click on another column, as
    // below, starts ascending again.
    w.DBGrid1TitleClick(type);
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY TYPE DESC, ID ROWS 1 TO 100");
    w.DBGrid1TitleClick(Column(w, "BARCODE"));
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY BARCODE, ID ROWS 1 TO 100");
    const int notes = Column(w, "NOTES");
    w.DBGrid1TitleClick(notes); // a memo column does not sort
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY BARCODE, ID ROWS 1 TO 100");
}

TEST_F(TableWindowTest, ADraggedColumnDoesNotSortAndStaysWhereItWasDropped)
{
    AddStagingRows(20);
    TLibNewForm &w = Open();
    QHeaderView *header = w.DBGrid1->horizontalHeader();
    const int type = Column(w, "TYPE");
    const QString before = w.FOldQuery;
    // The gesture as the header reports it: a press on the titles, the move, the click at release.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(type) + 5, 5));
    // Moving the section while the button is down is what makes the gesture a drag. The click that
    // the header reports on release must then not sort.
    header->moveSection(header->visualIndex(type), 0);
    emit header->sectionClicked(type);
    EXPECT_EQ(w.FOldQuery, before);
    EXPECT_NE(w.SortColumnIndex, type);
    // The layout is written as soon as the column is dropped, without waiting for the window to
    // close, and TYPE is now its first line.
    const QStringList file = ReadTextLines(UserDir + "INVENTORY_NEW.grd");
    ASSERT_FALSE(file.isEmpty());
    EXPECT_TRUE(file.first().startsWith("0~ TYPE~ TYPE~ "));

    // Reading the page again must not put the columns back in the table's order.
    w.DisplayPageAgain();
    EXPECT_EQ(header->logicalIndex(0), type);
    // The next click is a click again.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    emit header->sectionClicked(type);
    EXPECT_EQ(w.SortColumnIndex, type);
}

TEST_F(TableWindowTest, MenuSortListsBuildAMultiColumnOrder)
{
    AddStagingRows(20);
    TLibNewForm &w = Open();
    const int type = Column(w, "TYPE"), barcode = Column(w, "BARCODE"), date = Column(w, "DATE_ADDED");
    w.DBGrid1TitleClick(type);
    w.DBGrid1TitleClick(type); // TYPE descending by the title
    // The menu is filled when it is about to open, so this has to run before its entries are read.
    w.GridMenuPopup();
    QMenu *menu = w.Grid->GridMenu();
    ASSERT_EQ(menu->actions().size(), 4);
    QStringList addAscending;
    // The number of entries was asserted above because this reads the third one by position.
    for (QAction *a : menu->actions()[2]->menu()->actions())
        addAscending << a->text();
    EXPECT_FALSE(addAscending.contains("TYPE"));  // the sorted column
    EXPECT_FALSE(addAscending.contains("NOTES")); // memo columns never sort
    EXPECT_TRUE(addAscending.contains("BARCODE"));

    // Adding a column takes the clicked sort over as the first entry of the list, direction
    // included, and the order then no longer ends with the key.
    w.AddSortDescendingClick(barcode);
    EXPECT_TRUE(w.FOldQuery.endsWith(" ORDER BY TYPE DESC, BARCODE DESC ROWS 1 TO 100")) << w.FOldQuery.toStdString();
    w.AddSortAscendingClick(date);
    EXPECT_TRUE(w.FOldQuery.endsWith(" ORDER BY TYPE DESC, BARCODE DESC, DATE_ADDED ROWS 1 TO 100"));
    EXPECT_EQ(w.Grid->BoldFields(), (QStringList{"TYPE", "BARCODE", "DATE_ADDED"}));
    // A plain sort from the menu throws the whole list away and starts again with one column, so
    // the key is back at the end.
    w.SortDescendingClick(date);
    EXPECT_TRUE(w.FOldQuery.endsWith(" ORDER BY DATE_ADDED DESC, ID ROWS 1 TO 100"));
}

TEST_F(TableWindowTest, RowMovesUpdateTheCounterAtOnceAndThePanesOnceTheyStop)
{
    AddStagingRows(20);
    TLibNewForm &w = Make();
    TestSearch &module = AddTestSearch(w);
    Load();
    EXPECT_EQ(module.RowMoves, 1); // the first fill refreshes the panes at once
    for (int i = 2; i <= 6; ++i) {
        DM->ClientDataSet1.Next();
        EXPECT_EQ(w.RecNoLabel->text(), QString::number(i) + "/20");
    }
    // The loop never returns to the event loop, so the timer has had no chance to fire: five moves
    // have changed the counter five times and the panes not once.
    EXPECT_EQ(module.RowMoves, 1);
    EXPECT_TRUE(w.GridTimer->isActive());
    // Runs the event loop until the timer fires; the five moves lead to a single refresh.
    QTRY_COMPARE(module.RowMoves, 2);
    EXPECT_FALSE(w.GridTimer->isActive()); // nothing more is due
    EXPECT_EQ(module.RowMoves, 2);
}

TEST_F(TableWindowTest, RecordNavigationMovesRowsAndScreens)
{
    AddStagingRows(60);
    TLibNewForm &w = Open();
    ClientDataSet &ds = DM->ClientDataSet1;
    w.BitBtn25Click();
    EXPECT_EQ(ds.RecNo(), 2);
    w.BitBtn24Click();
    EXPECT_EQ(ds.RecNo(), 1);
    // First and Last go to the ends of the loaded rows. All 60 fit on one page, so the last is 60.
    w.DBNavigator1Click(TNavButton::Last);
    EXPECT_EQ(ds.RecNo(), 60);
    w.DBNavigator1Click(TNavButton::First);
    EXPECT_EQ(ds.RecNo(), 1);
    w.DBNavigator1Click(TNavButton::Next);
    EXPECT_GT(ds.RecNo(), 2); // a screen, not a row
}

TEST_F(TableWindowTest, ClosingWritesTheSortFilePlacementAndLayout)
{
    AddStagingRows(5);
    // The file is there before the window opens: a list marked as not in force, a descending
    // column, and a column the table does not have.
    WriteTextLines(DbDir + "INVENTORY_NEW.sort", {"ACTIVE=N", "TYPE=Text~", "GONE=Text"});
    TLibNewForm &w = Open();
    // ACTIVE=N still sorts when the window opens; the dropped column is gone.
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM INVENTORY_NEW ORDER BY TYPE DESC ROWS 1 TO 100");
    EXPECT_EQ(w.Sort.SortFieldsLst, QStringList{"TYPE=Text~"});
    w.BitBtn1Click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // The list was in force while the window was open, so it is written back with ACTIVE=Y, and
    // the unknown column is gone from the file too.
    EXPECT_EQ(ReadTextLines(DbDir + "INVENTORY_NEW.sort"), (QStringList{"ACTIVE=Y", "TYPE=Text~"}));
    EXPECT_TRUE(QFile::exists(DbDir + "table.wnd"));
    EXPECT_FALSE(ReadTextLines(UserDir + "INVENTORY_NEW.grd").isEmpty());
    EXPECT_EQ(ReadTextLines(UserDir + "INVENTORY_NEW.view"), QStringList{"DEFAULT"});
    EXPECT_FALSE(DM->ClientDataSet1.Active());

    // A title click sets the list aside: ACTIVE=N, and an empty list still gets its line.
    Open();
    // w refers to the first window, which Open() has just replaced and destroyed, so from here on
    // only form may be used.
    form->DBGrid1TitleClick(Column(*form, "BARCODE"));
    form->Sort.SortFieldsLst.clear();
    form->reject();
    EXPECT_EQ(ReadTextLines(DbDir + "INVENTORY_NEW.sort"), QStringList{"ACTIVE=N"});
}

TEST_F(TableWindowTest, TheMoveTabShowsOnlyForAnAdministratorAndAddItemsOpensItsTab)
{
    // Set before the window opens, because the rights decide which tabs it shows.
    DM->IsAdminLoggedIn = false;
    TLibNewForm &w = Open(true);
    const int move = w.PageControl1->indexOf(w.ToolTab(tabkeys::Move));
    // The tab is hidden, not removed, so the index found for it still holds, and the second window
    // below can be asked with the same one.
    EXPECT_FALSE(w.PageControl1->isTabVisible(move));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.ToolTab(tabkeys::Add));
    EXPECT_EQ(w.PageControl3->currentWidget(), w.SideTab(tabkeys::View));
    w.reject();

    DM->IsAdminLoggedIn = true;
    DM->LibNameList = {"Main", "Workshop"};
    // The index counts from 0, so 1 picks "Workshop", which is then added to the window title.
    DM->SelectedLibNdx = 1;
    Open(false);
    EXPECT_TRUE(form->PageControl1->isTabVisible(move));
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_EQ(form->windowTitle(), "INVENTORY_NEW Table - Workshop");
}

TEST_F(TableWindowTest, OnlyTheFirstResizeGivesTheRightPaneItsWidth)
{
    DM->BrowserWidth = 300;
    TLibNewForm &w = Make();
    // The placement is read on loading, so the file may still be written after the window is made
    // but has to be there before Load().
    WriteTextLines(DbDir + "table.wnd", {"Left=10", "Top=10", "Width=1000", "Height=700", "Maximized=N"});
    Load();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.PageControl3->width(), 300);
    // Stands for the user dragging the splitter. The next resize must keep these 200 and not set
    // the pane to 300 again.
    w.Splitter1->setSizes({750, 200}); // above the pane's least width (its picture panel)
    w.resize(1100, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.PageControl3->width(), 200);
    w.reject();

    DM->BrowserWidth = 99; // below 100 the pane keeps its own width
    Make();
    Load();
    QCoreApplication::processEvents();
    EXPECT_NE(form->PageControl3->width(), 99);
}

TEST_F(TableWindowTest, TheRegistryOpensTheWindowOnItsAddTabAndWebHelpOpensItsPage)
{
    RegisterInventoryWindows();
    TChildModes modes;
    modes.IsAddItems = true;
    // No parent is given, so the unique_ptr is the window's only owner.
    std::unique_ptr<QDialog> child(CreateChildWindow(ChildWindow::TLibNewForm, nullptr, modes));
    // Replaces the registration with an empty one, so that it does not last into other tests. The
    // window already made is not affected.
    RegisterChildWindow(ChildWindow::TLibNewForm, {});
    auto *w = dynamic_cast<TLibNewForm *>(child.get());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsAddItems);

    QStringList opened;
    // Takes the place of the function that opens a page, so no browser starts; returning true
    // reports that the page was opened.
    const UrlOpenFunction previous = SetUrlOpenFunction([&](const QUrl &url) {
        opened << url.toString();
        return true;
    });
    w->BitBtn12Click();
    // Put back before the assertion below, which can leave the test early: the replacement refers
    // to the local list opened.
    SetUrlOpenFunction(previous);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("/inventory_new.htm?from=BRVT")) << opened[0].toStdString();
}

TEST_F(TableWindowTest, ScreenshotOverSampleRows)
{
    const char *titles[] = {"Cordless Drill 18V", "Angle Grinder 125mm", "Digital Multimeter", "Torque Wrench 1/2in",
                            "Laser Level", "Hammer Drill SDS", "Oscilloscope 100MHz", "Soldering Station",
                            "Impact Driver", "Caliper 150mm", "Circular Saw", "Thermal Camera"};
    int n = 0;
    for (const char *t : titles) {
        // The number varies the sample rows: odd ones are POWER TOOL, every third is LAB, and the
        // barcode is padded to five digits, as in T00001.
        ++n;
        Sql("INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER, MODEL, BARCODE) "
            "VALUES (0, ?, ?, ?, ?, ?, ?)",
            {QString::fromUtf8(t), n % 2 ? "POWER TOOL" : "INSTRUMENT", n % 3 ? "WORKSHOP" : "LAB", "Brevant",
             QString("M-%1").arg(100 + n), QString("T%1").arg(n, 5, 10, QChar('0'))});
    }
    WriteTextLines(DbDir + "table.wnd", {"Left=0", "Top=0", "Width=1007", "Height=701", "Maximized=N"});
    TLibNewForm &w = Open();
    // Rows count from 1 in title order, so this is Cordless Drill 18V, after the angle grinder,
    // the caliper and the circular saw.
    DM->ClientDataSet1.SetRecNo(4);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "newitems.png"));
}

// A table window on a database of a server that the test takes away while the window is open.
class TableWindowServerTest : public TableWindowTest {
protected:
    // Opens the window on the database at location (folder: the database folder, as the message
    // names it), then cut() takes the server away and the next page is asked for: one message
    // says the server cannot be reached, with Retry, and once mend() has brought it back Retry
    // reads the page.
    void ReadAPageAcrossALoss(const QString &location, const QString &folder, const std::function<void()> &cut,
                              const std::function<void()> &mend)
    {
        DbLocation = folder;
        // The connections still belong to the test's usual database and have to be closed before
        // they are attached elsewhere.
        DM->CloseAllConnections();
        testsupport::AttachDataModule(*DM, location, location);
        // All four are pointed at the new location, so none of them goes on reading past the
        // server that is about to be lost.
        for (DbConnection *c : {&DM->SQLConnection1, &DM->SQLQueryConnection1, &DM->TmpSQLConnection, &DM->BlankSQLConnection})
            testsupport::PointAt(*c, location);
        Open();
        ASSERT_EQ(GridTitles().size(), 3);

        // The first page has been read by now, so the window loses a connection it was already
        // using, which is not the same as failing to connect.
        cut();
        QStringList said;
        const MessageHandler recorder = SetMessageHandler([&](MsgKind, const QString &text, int buttons) {
            said << text;
            EXPECT_EQ(buttons, MbRetry | MbCancel);
            // The server has to be back before Retry is returned, because the page is read again
            // right after that. If that read failed too, a second message would be recorded and
            // the comparison below would fail.
            mend();
            return int(MbRetry);
        });
        form->DisplayPage();
        // Puts the recorder back before the local variables that the handler refers to go out of
        // scope.
        SetMessageHandler(recorder);
        EXPECT_EQ(said, QStringList{"The database server 127.0.0.1 cannot be reached."});
        EXPECT_EQ(GridTitles(), (QStringList{"ITEM 0001", "ITEM 0002", "ITEM 0003"}));
        // The window and the connections have to be gone before this returns, because the relay or
        // server they use is a local of the calling test and ends soon after.
        form.reset();
        DM->CloseAllConnections();
    }
};

// Through a relay that the test closes: the test program's server itself keeps running.
TEST_F(TableWindowServerTest, APageWhoseServerWentAwayIsReadByRetry)
{
    testsupport::ServerOwnedFolder srv;
    ASSERT_TRUE(srv.Valid()) << testsupport::FirebirdServerError().toStdString();
    AddStagingRows(3);
    CloseTestAttachment(); // the file is copied whole
    ASSERT_TRUE(QFile::copy(db, srv.Path() + "main.fdb"));
    // The server opens the copy itself and may run under another account, so the file is made
    // readable and writable for everyone.
    QFile(srv.Path() + "main.fdb").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
    testsupport::TcpRelay relay(testsupport::FirebirdServerPort());
    ASSERT_TRUE(relay.Open());
    // The location texts are made once, before the cut, so the relay has to come back at the same
    // place for Retry to find it.
    ReadAPageAcrossALoss(relay.Location(srv.Path() + "main.fdb"), relay.Location(srv.Path()), [&] { relay.Close(); },
                         [&] { relay.Open(); });
}

// The server itself stopped while the window is open and started again while the message is up:
// the window's attachment was lost with the server.
TEST_F(TableWindowServerTest, APageWhoseServerRestartedIsReadByRetry)
{
    // A server of the test's own, because killing the shared one would take it from the other
    // tests.
    testsupport::PrivateFirebirdServer server;
    ASSERT_TRUE(server.Valid()) << server.Error().toStdString();
    AddStagingRows(3);
    CloseTestAttachment(); // the server opens the file from here on
    // An ASSERT inside a lambda leaves only the lambda: if the server could not be killed, the
    // helper would still go on and fail for want of a message.
    ReadAPageAcrossALoss(server.Location(db), server.Location(Path()), [&] { ASSERT_TRUE(server.Kill()); },
                         [&] { EXPECT_TRUE(server.Start()) << server.Error().toStdString(); });
}

} // namespace
