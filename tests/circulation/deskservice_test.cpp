// The desk's maintenance and calibration service over the sample library, offscreen: a
// maintenance check-out and its check-in through the chosen service loan, a one-step calibration
// that failed, and a history row the database refuses.
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "circulation/maincaliform.h"
#include "circulation/serviceboxes.h"
#include "core/widgets/datepicker.h"
#include "desk_fixture.h"
#include "support/screenshot.h"

namespace {

using testsupport::kSampleToday;

// Puts copy 500, a drill, through maintenance and calibration at the desk and checks what each
// press leaves in ITEMS, LOAN and MAIN_CAL. The tests open the desk with an operation number, scan
// the technician's T00001 and then the copy, fill the result boxes, click BitBtn1 and read the
// tables back with SQL. With true as second argument to Open(), one click does the way out and the
// way back; without it the history row waits for a separate check-in. Recorded messages are
// cleared after the technician's scan, so later checks see only what came after it.
class DeskServiceTest : public DeskTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp() ends only that function, so it has to be asked for
        // here; otherwise the INSERT would run on a fixture that is not ready.
        DeskTest::SetUp();
        if (HasFatalFailure())
            return;
        // A drill serviced every 30 days, last on 1 March.
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, MAINT_LAST, MAINT_TYPE, MAINT_DAY, CAL_LAST, CAL_TYPE, CAL_DAY) "
            "VALUES (500, 20, 'I00500', 'N', '2024-03-01', 1, '30', '2024-03-01', 1, '30')");
    }
    // Tests address the result by position: 0 LOANED, 1 MAINT_CAL, 2 MAINT_LAST, 3 MAINT_NEXT, 4
    // FAILED, 5 RESULT, 6 CAL_LAST, 7 CAL_NEXT. A new column belongs at the end, or those numbers
    // shift. A NULL LOANED reads as an empty string; in the other columns the tests recognise NULL
    // by an invalid value.
    QVariantList Item()
    {
        return Rows("SELECT COALESCE(LOANED, ''), MAINT_CAL, MAINT_LAST, MAINT_NEXT, FAILED, RESULT, CAL_LAST, CAL_NEXT "
                    "FROM ITEMS WHERE ID = 500")
            .value(0);
    }
    int History() { return Value("SELECT COUNT(*) FROM MAIN_CAL").toInt(); }
};

TEST_F(DeskServiceTest, MaintenanceOutThenInThroughTheChosenServiceLoan)
{
    Open(4);
    Scan("T00001");
    messages.texts.clear();
    Scan("I00500");
    ASSERT_TRUE(desk->BitBtn1->isEnabled()) << desk->StatusText().toStdString();
    desk->BitBtn1->click();
    QVariantList item = Item();
    EXPECT_EQ(item[0].toString(), "Y");
    EXPECT_EQ(item[1].toString(), "M");
    EXPECT_EQ(item[2].toDate(), kSampleToday);
    EXPECT_EQ(Value("SELECT MAINT_CAL FROM LOAN WHERE ITEM_ID = 500").toString(), "M");
    EXPECT_EQ(desk->ItemStatusL->text(), "In Maintenance");
    EXPECT_EQ(History(), 0);

    // Choosing the service loan turns the desk into its check-in.
    ASSERT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), "In Maintenance(1)");
    // The handler is called directly, with the one service loan in the grid. It switches the
    // operation from 4 to 5 and loads copy 500 without another scan.
    desk->DBGrid2DblClick();
    EXPECT_EQ(desk->Session.InitOp, 5);
    EXPECT_EQ(desk->TopPg->currentIndex(), 1);
    EXPECT_EQ(desk->TopPg->tabText(1), "MAINTENANCE CHECK IN");
    EXPECT_TRUE(desk->PageControl1->isTabVisible(TCheckIOForm::MaintenancePage));
    EXPECT_EQ(desk->Session.I_Id, "500");

    desk->MaintBoxes->failed->setChecked(true);
    desk->MaintBoxes->whyFailed->setText("Chuck worn");
    desk->MaintBoxes->type->setEditText("REPAIR");
    ASSERT_TRUE(desk->BitBtn1->isEnabled()) << desk->StatusText().toStdString();
    desk->BitBtn1->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    item = Item();
    EXPECT_EQ(item[0].toString(), "N");
    EXPECT_FALSE(item[1].isValid());
    // MAINT_DAY is '30' and the count starts at the day of this service; from the seeded
    // MAINT_LAST it would give 31 March 2024.
    EXPECT_EQ(item[3].toDate(), kSampleToday.addDays(30));
    EXPECT_EQ(item[4].toString(), "Y");
    EXPECT_EQ(item[5].toString(), "Chuck worn");
    const auto h = Rows("SELECT MAINT_TYPE, FAILED, RESULT, TECHNICIAN_NAME, T_BARCODE, I_BARCODE, DATE_OUT, DATE_IN "
                        "FROM MAIN_CAL");
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0][0].toString(), "REPAIR");
    EXPECT_EQ(h[0][1].toString(), "Y");
    EXPECT_EQ(h[0][2].toString(), "Chuck worn");
    EXPECT_EQ(h[0][3].toString(), "Carl Dunn");
    EXPECT_EQ(h[0][4].toString(), "T00001");
    EXPECT_EQ(h[0][5].toString(), "I00500");
    EXPECT_EQ(h[0][6].toDate(), kSampleToday);
    EXPECT_EQ(h[0][7].toDate(), kSampleToday);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = 500 AND RETURNDATE IS NULL").toInt(), 0);
}

TEST_F(DeskServiceTest, AOneStepCalibrationThatFailedLeavesTheCopyFreeAndFailed)
{
    Open(6, true);
    Scan("T00001");
    messages.texts.clear();
    Scan("I00500");
    desk->CaliBoxes->failed->setChecked(true);
    desk->CaliBoxes->whyFailed->setText("Out of tolerance");
    ASSERT_TRUE(desk->BitBtn1->isEnabled()) << desk->StatusText().toStdString();
    // This one click writes the loan, its return and the history row, so the result has to be
    // entered before it.
    desk->BitBtn1->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    const QVariantList item = Item();
    EXPECT_EQ(item[0].toString(), "N"); // as a return leaves it
    EXPECT_FALSE(item[1].isValid());
    EXPECT_EQ(item[4].toString(), "Y");
    EXPECT_EQ(item[6].toDate(), kSampleToday);
    EXPECT_EQ(item[7].toDate(), kSampleToday.addDays(30));
    // LOANED is 'N' here, yet the label names the failure: a failed copy must not look like one
    // ready to lend.
    EXPECT_EQ(desk->ItemStatusL->text(), "FAILED CALIBRATION");
    const auto h = Rows("SELECT MAINT_TYPE, FAILED, RESULT FROM MAIN_CAL");
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0][0].toString(), "CALIBRATION");
    EXPECT_EQ(h[0][1].toString(), "Y");
    EXPECT_EQ(h[0][2].toString(), "Out of tolerance");
    EXPECT_EQ(Value("SELECT MAINT_CAL FROM LOAN WHERE ITEM_ID = 500").toString(), "C");
}

// A maintenance left without type (a new database has no types to pick yet) is stored with an
// empty type and shows in the desk's service history and in "Maintenance History", with a row
// stored earlier without any type; its cost typed "12.50" is stored as 12.50.
TEST_F(DeskServiceTest, AnUntypedMaintenanceIsInBothHistoriesWithItsCostAsTyped)
{
    Sql("INSERT INTO MAIN_CAL (MAIN_CAL_ID, INVENTORY_IDNO, ITEM_ID, MAINT_TYPE) VALUES (-1, 20, 500, NULL)");
    Open(4, true);
    Scan("T00001");
    messages.texts.clear();
    Scan("I00500");
    // Typed key by key so that the field's own input handling takes part; with a lost decimal
    // point the stored cost would be 1250.
    QTest::keyClicks(desk->MaintBoxes->cost, "12.50");
    ASSERT_TRUE(desk->BitBtn1->isEnabled()) << desk->StatusText().toStdString();
    desk->BitBtn1->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    // The seeded row has a NULL type, so this filter leaves just the new one and shows that its
    // type was not stored as NULL.
    const auto h = Rows("SELECT MAINT_TYPE, COST FROM MAIN_CAL WHERE MAINT_TYPE IS NOT NULL");
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0][0].toString(), "");
    EXPECT_DOUBLE_EQ(h[0][1].toDouble(), 12.50);

    Scan("I00500"); // the history tab read again when shown
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::LoanHistoryTab), "Maintenance History(2)");
    desk->BottomPg->setCurrentIndex(TCheckIOForm::LoanHistoryTab);
    EXPECT_EQ(DM->ClientDataSet5.RecordCount(), 2);
    // In SQL a comparison with NULL is never true, so a bare "not calibration" test would lose the
    // seeded row. The condition for false has to take both the NULL and the empty type, 2 rows,
    // and the one for true neither.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM MAIN_CAL WHERE " + TMainCaliForm::ModeCondition(false)).toInt(), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM MAIN_CAL WHERE " + TMainCaliForm::ModeCondition(true)).toInt(), 0);
}

TEST_F(DeskServiceTest, AHistoryRowTheDatabaseRefusesWritesNothing)
{
    Sql("CREATE EXCEPTION MAIN_CAL_REFUSED 'history refused'");
    // The trigger fails every insert into MAIN_CAL, so the desk's write breaks at its history row.
    // The changes to ITEMS and LOAN must not survive it: CAL_LAST stays at the seeded 1 March and
    // no loan row remains.
    Sql("CREATE TRIGGER MAIN_CAL_REFUSE FOR MAIN_CAL BEFORE INSERT AS BEGIN EXCEPTION MAIN_CAL_REFUSED; END");
    Open(6, true);
    Scan("T00001");
    messages.texts.clear();
    Scan("I00500");
    desk->CaliBoxes->failed->setChecked(true);
    desk->BitBtn1->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("history refused")) << messages.texts[0].toStdString();
    const QVariantList item = Item();
    EXPECT_EQ(item[0].toString(), "N");
    EXPECT_FALSE(item[1].isValid());
    EXPECT_FALSE(item[4].isValid());
    EXPECT_EQ(item[6].toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = 500").toInt(), 0);
}

} // namespace

namespace {

TEST_F(DeskServiceTest, AReportedResultDoesNotCarryOverToTheNextTool)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (501, 20, 'I00501', 'N')");
    Open(6, true);
    Scan("T00001");
    messages.texts.clear();
    Scan("I00500");
    desk->CaliBoxes->failed->setChecked(true);
    desk->BitBtn1->click();
    // The same desk stays open for both copies, so the tick is form state that this scan has to
    // reset; carried over, it would store 'Y' for copy 501.
    Scan("I00501");
    EXPECT_FALSE(desk->CaliBoxes->failed->isChecked());
    desk->BitBtn1->click();
    EXPECT_FALSE(Value("SELECT FAILED FROM ITEMS WHERE ID = 501").isValid());
    EXPECT_EQ(desk->ItemStatusL->text(), "Available");
}

} // namespace

namespace {

TEST_F(DeskServiceTest, TheCalibrationPageShowsTheCurrentNamesAndItsValuesAreWritten)
{
    // Written before the rename, this value moves with the column to STATE_NOW and becomes the one
    // entry the status box offers.
    Sql("INSERT INTO MAIN_CAL (MAIN_CAL_ID, MAINT_TYPE, USER1) VALUES (-1, 'CALIBRATION', 'In tolerance')");
    Sql("ALTER TABLE MAIN_CAL ALTER COLUMN USER1 TO STATE_NOW");
    // The column has just changed its name, so the names are loaded again on fresh connections,
    // and before Open(), because the page's captions show them.
    DM->CloseAllConnections();
    DM->LoadFields();
    Open(6, true);
    ASSERT_TRUE(desk->PageControl1->isTabVisible(TCheckIOForm::CalibrationPage));
    EXPECT_EQ(desk->CaliBoxes->failed->text(), "FAILED");
    EXPECT_EQ(desk->CertBoxes->CertNoLabel->text(), "CERTIFICATENO :");
    // Finds a box's caption through QLabel's buddy link among the labels under the same parent. A
    // box without one gives an empty string, so the comparison fails in plain sight.
    const auto label = [](QWidget *box) {
        for (QLabel *l : box->parentWidget()->findChildren<QLabel *>())
            if (l->buddy() == box)
                return l->text();
        return QString();
    };
    EXPECT_EQ(label(desk->CaliBoxes->status), "STATE_NOW :");
    ASSERT_EQ(desk->CaliBoxes->status->count(), 1);
    EXPECT_EQ(desk->CaliBoxes->status->itemText(0), "In tolerance");
    // Earlier values are offered but none is picked; otherwise a click could store a state nobody
    // chose.
    EXPECT_EQ(desk->CaliBoxes->status->currentText(), "");

    Scan("T00001");
    messages.texts.clear();
    Scan("I00500");
    desk->CaliBoxes->status->setEditText("In tolerance");
    desk->CaliBoxes->note1->setText("Checked at 20 C");
    desk->CaliBoxes->date1->SetDate(QDate(2024, 3, 18));
    desk->CertBoxes->CertNoEdit->setText("C-2024-7");
    desk->PageControl1->setCurrentIndex(TCheckIOForm::CalibrationPage);
    QCoreApplication::processEvents();
    QDir().mkpath(ScreenshotDir());
    QCoreApplication::processEvents(); // the layout settles before the picture
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-calibration-page.png"));
    desk->BitBtn1->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    // The seeded row has no ITEM_ID, so the filter leaves the row this click wrote.
    const auto h = Rows("SELECT STATE_NOW, NOTE1, DATE1, CERTIFICATENO FROM MAIN_CAL WHERE ITEM_ID = 500");
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0][0].toString(), "In tolerance");
    EXPECT_EQ(h[0][1].toString(), "Checked at 20 C");
    EXPECT_EQ(h[0][2].toDate(), QDate(2024, 3, 18));
    EXPECT_EQ(h[0][3].toString(), "C-2024-7");
}

} // namespace
