// The inventory window's Maintenance and Calibration tabs: the copy's dates in the pickers, the
// next date set or cleared by hand at the three scopes, and "Set Schedule" through the schedule
// dialog at its three scopes, with refused copies counted and shown.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <tuple>

#include "core/values/clock.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/radiogroup.h"
#include "inventory/libform.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/printmarkers.h"
#include "items/mcschedform.h"
#include "items/registerwindows.h"
#include "libform_fixture.h"
#include "support/screenshot.h"

namespace {


// Works the service tabs of the inventory window on five seeded copies and compares ITEMS with
// what the pickers show. A test opens the window, makes a copy current with ShowCopy, prepares any
// answers to dialogs and message boxes, clicks a button and reads the dates back. The clock stands
// still on this day because computed due dates depend on it. Copies outside the chosen scope are
// checked too, since a scope that reaches too far is as wrong as one that falls short. The last
// tests set and clear print markers from the grid's menu.
const QDate kLibScheduleToday(2025, 3, 12); // a Wednesday

class LibScheduleTest : public testsupport::LibWindowTest {
protected:
    // The clock is set after the base class has run, so this day is the one that counts, and both
    // service flags are on before a window opens. The next dates differ from copy to copy, so a
    // value taken from the wrong one shows. Only copy 11 has a last maintenance date, and copies
    // 31 and 32 have no calibration date, which gives the blank pickers something to show.
    void SetUp() override
    {
        LibWindowTest::SetUp();
        Clock::SetFixedNow(QDateTime(kLibScheduleToday, QTime(10, 0)));
        DM->UseMaintenance = true;
        DM->UseCalibration = true;
        RegisterItemsWindows();
        // Drill (copies 11, 12), Saw (21), Level (31, 32).
        for (const char *sql : {
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (1, 'Drill')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (2, 'Saw')",
                 "INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (3, 'Level')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, MAINT_LAST, MAINT_NEXT, CAL_NEXT) VALUES "
                 "(11, 1, 'B11', '2025-03-02', '2025-04-01', '2025-05-01')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, MAINT_NEXT, CAL_NEXT) VALUES (12, 1, 'B12', '2025-04-02', "
                 "'2025-05-02')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, MAINT_NEXT, CAL_NEXT) VALUES (21, 2, 'B21', '2025-04-03', "
                 "'2025-05-03')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, MAINT_NEXT) VALUES (31, 3, 'B31', '2025-04-04')",
                 "INSERT INTO ITEMS (ID, IDNO, BARCODE, MAINT_NEXT) VALUES (32, 3, 'B32', '2025-04-05')",
             })
            Sql(sql);
    }
    void TearDown() override
    {
        // The registration is global and outlives the fixture, so the schedule dialog's entry is
        // emptied again for whatever runs next.
        RegisterChildWindow(ChildWindow::TMCScheduleForm, {});
        LibWindowTest::TearDown();
    }
    // The row of that key current, with the copy-level panes filled at once.
    void ShowCopy(const QString &key)
    {
        LibWindowTest::MoveTo(key);
        lib->CopyGridTimerTimer();
    }
    // The prefix picks the service: "MAINT_" reads MAINT_NEXT, "CAL_" reads CAL_NEXT. The raw
    // variant is returned so that a stored NULL can be told from a date; callers compare it with
    // QVariant().
    QVariant Next(int id, const char *prefix = "MAINT_")
    {
        return Rows(QString("SELECT %1NEXT FROM ITEMS WHERE ID=?").arg(prefix), {id}).value(0).value(0);
    }
    // Answers the schedule dialog that comes next: type, day text, scope; or Cancel.
    void AnswerSchedule(int type, const QString &day, int scope, bool ok = true)
    {
        // Call this just before the click. The zero timer waits until the dialog runs its own
        // event loop and then finds it as the active modal widget; if events were processed
        // earlier, it would fire with no dialog there. The values are captured by copy because
        // this function has returned by then.
        QTimer::singleShot(0, [=] {
            auto *f = qobject_cast<TMCScheduleForm *>(QApplication::activeModalWidget());
            ASSERT_NE(f, nullptr);
            f->Tab().TypeRG->SetItemIndex(type);
            // Type 1 reads its day from the daily box and type 3 from the monthly one; for other
            // types the day text is ignored.
            if (type == 1)
                f->Tab().DailyEd->setText(day);
            if (type == 3)
                f->Tab().MonthlyEd->setText(day);
            // Scope 0 is the current copy, 1 all copies of its record, 2 all displayed inventory.
            f->Tab().ScopeRG->SetItemIndex(scope);
            (ok ? f->BitBtn1 : f->BitBtn2)->click();
        });
    }
    // Refuses updates of this one copy and lets the others through, so a run over many copies can
    // fail in part. The exception's text is what the status bar is searched for later.
    void RefuseCopy(int id)
    {
        Sql("CREATE EXCEPTION KEEP_COPY 'copy kept'");
        Sql(QString("CREATE TRIGGER KEEP_COPY FOR ITEMS BEFORE UPDATE AS BEGIN IF (OLD.ID = %1) THEN "
                    "EXCEPTION KEEP_COPY; END")
                .arg(id));
    }

    // Moves within the copies of the current record, which is needed when the grid shows records
    // and its key is an IDNO. The handler is called at once, as in ShowCopy.
    void LocateCopyRow(const QString &id)
    {
        ASSERT_TRUE(DM->ClientDataSet4.Locate("ID", {id}));
        lib->CopyGridTimerTimer();
    }
    // Lists the record of each loaded row. Where the grid has a row per copy, a record can appear
    // twice, which does no harm as callers ask only whether it is contained.
    QStringList ShownIdnos()
    {
        QStringList idnos;
        ClientDataSet &grid = lib->GridData();
        for (int r = 0; r < grid.RecordCount(); ++r)
            idnos << grid.TextAt(r, grid.FieldIndex("IDNO"));
        return idnos;
    }
};

TEST_F(LibScheduleTest, ThePickersShowTheCurrentCopysDates)
{
    TLibForm &w = OpenLib();
    ShowCopy("11");
    EXPECT_EQ(w.MaintPane.LastDP->TheDate(), QDate(2025, 3, 2));
    EXPECT_EQ(w.MaintPane.NextDP->TheDate(), QDate(2025, 4, 1));
    EXPECT_EQ(w.CaliPane.NextDP->TheDate(), QDate(2025, 5, 1));
    EXPECT_TRUE(w.CaliPane.LastDP->IsBlank());
    // The last date is for display here; the buttons in these tests change only the next date.
    EXPECT_FALSE(w.MaintPane.LastDP->isEnabled());
    // Copy 31 lacks both dates, so the pickers have to be emptied and must not keep those of copy
    // 11.
    ShowCopy("31");
    EXPECT_TRUE(w.MaintPane.LastDP->IsBlank());
    EXPECT_TRUE(w.CaliPane.NextDP->IsBlank());
}

// Both service tabs name the record and the copy whose dates they show, as the copy changes.
TEST_F(LibScheduleTest, TheServiceTabsNameTheRecordAndTheCopy)
{
    TLibForm &w = OpenLib();
    for (const auto &[key, title, barcode] : {std::tuple{"11", "Drill", "B11"}, std::tuple{"21", "Saw", "B21"}}) {
        ShowCopy(key);
        for (TLibForm::TServicePane *pane : {&w.MaintPane, &w.CaliPane}) {
            EXPECT_EQ(pane->TitleLbl->text(), title);
            EXPECT_EQ(pane->BarcodeLbl->text(), barcode);
        }
    }
    LocateCopyRow("21");
    w.ItemsWithCopiesCB->setChecked(false);
    // With a row per record the key is the IDNO, and the panes must follow the copies grid:
    // choosing copy 12 there has to change the barcode while the title stays Drill.
    MoveTo("1");
    LocateCopyRow("12");
    EXPECT_EQ(w.CaliPane.TitleLbl->text(), "Drill");
    EXPECT_EQ(w.CaliPane.BarcodeLbl->text(), "B12");
}

TEST_F(LibScheduleTest, NextDateByHandForTheCopyAndForAllItsCopies)
{
    TLibForm &w = OpenLib();
    ShowCopy("12");
    w.MaintPane.NextDP->SetDate(QDate(2025, 6, 1));
    w.MaintPane.SetNext->click();
    EXPECT_EQ(Next(12).toDate(), QDate(2025, 6, 1));
    // The sibling copy keeps its date, which separates this button from the one for all copies
    // used next.
    EXPECT_EQ(Next(11).toDate(), QDate(2025, 4, 1));
    EXPECT_EQ(w.CurrentCopyId(), "12");
    // An empty picker stores NULL, as Clear does.
    w.CaliPane.NextDP->ClearDate();
    w.CaliPane.SetNextAll->click();
    EXPECT_EQ(Next(11, "CAL_"), QVariant());
    EXPECT_EQ(Next(12, "CAL_"), QVariant());
    // Copy 21 belongs to another record, so "all" ends at the copies of Drill.
    EXPECT_EQ(Next(21, "CAL_").toDate(), QDate(2025, 5, 3));
    w.MaintPane.ClearNext->click();
    EXPECT_EQ(Next(12), QVariant());
    EXPECT_TRUE(w.MaintPane.NextDP->IsBlank());
}

TEST_F(LibScheduleTest, ClearForAllInventoryClearsEveryCopyOfTheShownRecords)
{
    // Two copy rows a page: their records' other copies are cleared too, the rest stays.
    DM->PageSize = 2;
    TLibForm &w = OpenLib();
    const QStringList shown = ShownIdnos();
    ASSERT_EQ(w.GridData().RecordCount(), 2);
    // The first click is answered No and must leave the date alone; the second, answered Yes, does
    // the work.
    messages.QueueAnswer(MbNo);
    w.MaintPane.ClearNextInventory->click();
    EXPECT_EQ(Next(11).toDate(), QDate(2025, 4, 1));
    messages.QueueAnswer(MbYes);
    w.MaintPane.ClearNextInventory->click();
    EXPECT_EQ(messages.texts.last(), "Next Maintenance Date cleared.");
    // Every seeded copy has a next date, so a NULL can only come from this command. The comparison
    // works both ways: if the page held copies 11 and 12, record 1 would be the only one shown,
    // and copies 21, 31 and 32 would have to keep their dates.
    for (const auto &row : Rows("SELECT ID, IDNO, MAINT_NEXT FROM ITEMS"))
        EXPECT_EQ(row.value(2).isNull(), shown.contains(row.value(1).toString())) << row.value(0).toInt();
}

TEST_F(LibScheduleTest, WithoutACopyTheCopyButtonsDoNothing)
{
    Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME) VALUES (4, 'Empty')");
    TLibForm &w = OpenLib();
    // A record without copies has no row while the grid lists copies, so the box is unticked
    // before record 4 can be located.
    w.ItemsWithCopiesCB->setChecked(false);
    ASSERT_TRUE(w.LocateKey("4"));
    w.GridTimerTimer();
    ASSERT_EQ(w.CurrentCopyId(), "");
    EXPECT_TRUE(w.MaintPane.NextDP->IsBlank());
    // Gives the buttons a real date to write, so that a copy left over from an earlier row would
    // be changed and noticed in the checks on 11 and 31.
    w.MaintPane.NextDP->SetDate(QDate(2025, 7, 1));
    w.MaintPane.SetNextAll->click();
    w.MaintPane.ClearNext->click();
    w.MaintPane.SetSchedule->click(); // no dialog opens: no answer is queued
    EXPECT_EQ(Next(11).toDate(), QDate(2025, 4, 1));
    EXPECT_EQ(Next(31).toDate(), QDate(2025, 4, 4));
}

TEST_F(LibScheduleTest, ScheduleForTheCurrentCopyShowsItsNewNextDate)
{
    TLibForm &w = OpenLib();
    ShowCopy("11");
    AnswerSchedule(1, "7", 0);
    w.MaintPane.SetSchedule->click();
    // Serviced ten days ago: due today.
    EXPECT_EQ(Next(11).toDate(), kLibScheduleToday);
    // The type is stored as a number and the day as the text that was typed. Copy 12, of the same
    // record, keeps its date because scope 0 stops at the current copy.
    EXPECT_EQ(Rows("SELECT MAINT_TYPE, MAINT_DAY FROM ITEMS WHERE ID=11").value(0), (QVariantList{1, "7"}));
    EXPECT_EQ(Next(12).toDate(), QDate(2025, 4, 2));
    EXPECT_EQ(w.MaintPane.NextDP->TheDate(), kLibScheduleToday);
    EXPECT_EQ(w.CurrentCopyId(), "11");
}

TEST_F(LibScheduleTest, CancelChangesNothing)
{
    TLibForm &w = OpenLib();
    ShowCopy("11");
    // Cancels with scope 1 filled in, so that if the entries were applied after all, both copies
    // of the record would change.
    AnswerSchedule(1, "7", 1, false);
    w.CaliPane.SetSchedule->click();
    EXPECT_EQ(Next(11, "CAL_").toDate(), QDate(2025, 5, 1));
    EXPECT_EQ(Next(12, "CAL_").toDate(), QDate(2025, 5, 2));
}

TEST_F(LibScheduleTest, ScheduleForAllItemsOfTheRecord)
{
    TLibForm &w = OpenLib();
    ShowCopy("12");
    // On 12 March the 14th of the month is still ahead, so both copies get 14 March 2025 in place
    // of their dates in May. Copy 21 keeps 3 May.
    AnswerSchedule(3, "14", 1);
    w.CaliPane.SetSchedule->click();
    for (int id : {11, 12})
        EXPECT_EQ(Next(id, "CAL_").toDate(), QDate(2025, 3, 14)) << id;
    EXPECT_EQ(Next(21, "CAL_").toDate(), QDate(2025, 5, 3));
    EXPECT_EQ(w.CurrentCopyId(), "12") << "at each copy the copies follow the row";
    // At the records the copies grid goes back to its first copy.
    w.ItemsWithCopiesCB->setChecked(false);
    ASSERT_TRUE(w.LocateKey("1"));
    w.GridTimerTimer();
    LocateCopyRow("12");
    w.MaintPane.NextDP->ClearDate();
    w.MaintPane.SetNextAll->click();
    // Copy 12 was current before the click, so the return to 11 shows that the copies were read
    // again.
    EXPECT_EQ(w.CurrentCopyId(), "11");
    EXPECT_EQ(Next(12), QVariant());
}

TEST_F(LibScheduleTest, ScheduleForAllDisplayedInventorySetsEveryCopy)
{
    DM->PageSize = 2;
    TLibForm &w = OpenLib();
    const QStringList shown = ShownIdnos();
    // Fills the panes for the row that is already current, so the page captured in shown stays the
    // one the command works on.
    ShowCopy(w.CurrentKey());
    // Two separate answers are prepared before the click: this one for the message box, the next
    // for the schedule dialog.
    messages.QueueAnswer(MbYes);
    AnswerSchedule(3, "14", 2);
    w.MaintPane.SetSchedule->click();
    EXPECT_EQ(messages.texts.last(), "Maintenance Schedule set.");
    // Seeded copies have no MAINT_TYPE, which reads as 0, so a 3 marks those that the run reached.
    // All copies of a shown record must have it, including ones not on the page.
    for (const auto &row : Rows("SELECT ID, IDNO, MAINT_TYPE FROM ITEMS"))
        EXPECT_EQ(row.value(2).toInt() == 3, shown.contains(row.value(1).toString())) << row.value(0).toInt();
}

// One refusal does not undo the run: of five copies four are saved, and the message counts the
// fifth. A save for all displayed inventory works copy by copy, not all or nothing.
TEST_F(LibScheduleTest, RefusedCopiesAreCountedAfterTheMessage)
{
    RefuseCopy(32);
    TLibForm &w = OpenLib();
    ShowCopy("11");
    messages.QueueAnswer(MbYes);
    AnswerSchedule(1, "7", 2);
    w.MaintPane.SetSchedule->click();
    EXPECT_EQ(messages.texts.last(), "Maintenance Schedule set.\nERROR! 1 records could not be saved.");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM ITEMS WHERE MAINT_TYPE=1").value(0).value(0).toInt(), 4);
}

TEST_F(LibScheduleTest, ARefusedCopyShowsTheErrorAndTheStoredDate)
{
    RefuseCopy(12);
    TLibForm &w = OpenLib();
    ShowCopy("12");
    // The picker holds 1 August when the trigger refuses the update; it has to return to the
    // stored 2 April, or the user would take the unsaved date for the real one.
    w.MaintPane.NextDP->SetDate(QDate(2025, 8, 1));
    w.MaintPane.SetNext->click();
    EXPECT_TRUE(w.StatusBar1->currentMessage().contains("copy kept"));
    EXPECT_EQ(Next(12).toDate(), QDate(2025, 4, 2));
    EXPECT_EQ(w.MaintPane.NextDP->TheDate(), QDate(2025, 4, 2)) << "the picker shows what is stored";

    // The folder may not exist yet, and the picture is written straight into it.
    QDir().mkpath(ScreenshotDir());
    w.PageControl3->setCurrentIndex(w.PageControl3->indexOf(w.SideTab(QLatin1String(libtabkeys::Maintenance))));
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "inventory-maintenance.png"));
}

// ---- print markers from the grid's pop-up ----

QAction *MenuAction(TLibForm &w, const QString &name)
{
    emit w.Grid->MenuPopup(w.Grid->GridMenu()); // the menu as it opens
    for (QAction *a : w.Grid->GridMenu()->actions())
        if (a->objectName() == name)
            return a;
    return nullptr;
}

TEST_F(LibScheduleTest, TheGridMenuCarriesTheFourMarkerCommandsLast)
{
    TLibForm &w = OpenLib();
    ASSERT_NE(MenuAction(w, "GridSetPrintMarkerforAll"), nullptr);
    QStringList captions;
    for (QAction *a : w.Grid->GridMenu()->actions())
        captions << (a->isSeparator() ? QString("-") : a->text());
    // Guards the slice below, which counts five entries back from the end.
    ASSERT_GE(captions.size(), 5);
    EXPECT_EQ(captions.mid(captions.size() - 5),
              (QStringList{"-", "Set Print Marker", "Clear Print Marker", "Set Print Marker for All Items",
                           "Clear Print Marker for All Items"}));
    // The grid's own commands must still be there; the marker commands are added to them and do
    // not replace them.
    EXPECT_TRUE(captions.contains("Insert Field into Grid"));
}

TEST_F(LibScheduleTest, MarkersForAllShownRecordsChangeOnlyTheLoadedPage)
{
    DM->PageSize = 2;
    TLibForm &w = OpenLib();
    const QStringList shown = ShownIdnos();
    // No: nothing changes and the page is not read again.
    Sql("UPDATE INVENTORY SET ITEM_NAME=ITEM_NAME || ' 2' WHERE IDNO=?", {shown.first()}); // same order
    messages.QueueAnswer(MbNo);
    MenuAction(w, "GridSetPrintMarkerforAll")->trigger();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY WHERE PRINT='Y'").value(0).value(0).toInt(), 0);
    ASSERT_TRUE(w.GridData().Locate("IDNO", {shown.first()}));
    EXPECT_FALSE(w.CurrentValue(DM->LibTitleField).endsWith(" 2"));
    messages.QueueAnswer(MbYes);
    MenuAction(w, "GridSetPrintMarkerforAll")->trigger();
    // The question itself is the last message, so no further box follows a successful run.
    EXPECT_EQ(messages.texts.last(), "Are you sure you want to Set PRINT marker for all displayed items?");
    // Checks both directions: shown records are marked, and records beyond the two-row page are
    // not.
    for (const auto &row : Rows("SELECT IDNO, PRINT FROM INVENTORY"))
        EXPECT_EQ(row.value(1).toString() == "Y", shown.contains(row.value(0).toString())) << row.value(0).toInt();
    // The Miscellaneous tab's "Clear" is the same walk.
    messages.QueueAnswer(MbYes);
    w.Module<TPrintMarkers>()->BitBtn14->click();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM INVENTORY WHERE PRINT='Y'").value(0).value(0).toInt(), 0);
}

TEST_F(LibScheduleTest, TheSingleRecordCommandsGoThroughThePrintMarkerBox)
{
    TLibForm &w = OpenLib();
    ShowCopy("21");
    // A title changed behind the window shows whether Quick Edit saved the record.
    Sql("UPDATE INVENTORY SET ITEM_NAME='Saw 2' WHERE IDNO=2");
    // Clearing comes first, while the record is still unmarked; after the set command there would
    // be a marker to remove, and a save would be expected.
    MenuAction(w, "GridClearPrintMarker")->trigger();
    EXPECT_EQ(Value("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO=2"), "Saw 2") << "an unmarked record saves nothing";
    MenuAction(w, "GridSetPrintMarker")->trigger();
    EXPECT_EQ(Value("SELECT PRINT FROM INVENTORY WHERE IDNO=2"), "Y");
}

} // namespace
