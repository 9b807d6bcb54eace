// The circulation desk over the sample library, offscreen: its modes, how a scanned code is told
// apart (prefixes, kits, borrowers on the check-in page, unknown codes), the two scan modes, the
// lookups, the item picture, and what opening and closing read and write.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "circulation/model/deskqueries.h"
#include "circulation/registerwindows.h"
#include "core/values/dates.h"
#include "core/files/inifile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "support/jpeg_bytes.h"
#include "support/loopback_http_server.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"
#include "support/sound_recorder.h"
#include "desk_fixture.h"
#include "support/text_fit.h"

namespace {

using deskqueries::CodePrefix;

TEST(DeskPrefixes, TheBorrowerPrefixComesFirstAndACodeMustBeLongerThanAPrefix)
{
    struct Case {
        const char *code, *borrower, *item;
        CodePrefix expected;
    };
    const Case cases[] = {
        {"I123", "P", "I", CodePrefix::Item},
        {"P7", "P", "I", CodePrefix::Borrower},
        {"P", "P", "I", CodePrefix::None},       // as long as the borrower prefix
        {"I1", "P", "I1", CodePrefix::None},     // as long as the item prefix
        {"i123", "P", "I", CodePrefix::None},    // case matters
        {"I123", "", "I", CodePrefix::None},     // no borrower prefix: no prefix at all
        {"X9", "P", "", CodePrefix::Item},       // an empty item prefix begins every longer code
        {"", "P", "I", CodePrefix::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(deskqueries::PrefixOf(c.code, c.borrower, c.item), c.expected) << c.code << " " << c.borrower;
}

TEST_F(DeskTest, EightModesAndTheOneStepModes)
{
    DM->Technician_BC.clear();
    struct Case {
        int op;
        bool inOut;
        QList<bool> pages;
        QString caption, button, status;
        bool maint, cali;
    };
    const QList<bool> all{true, true, true, true};
    const Case cases[] = {
        {0, false, all, " CHECK OUT ", "Check Out", "Status: READY; select Borrower", false, false},
        {1, false, all, " CHECK IN ", "Check In", "Status: READY; select Item", false, false},
        {2, false, all, " RENEW ", "Renew", "Status: READY; select Borrower", false, false},
        {3, false, all, " RESERVE ", "Reserve", "Status: READY; select Borrower", false, false},
        {4, false, {true, false, false, false}, "MAINTENANCE CHECK OUT", "Check Out", "Status: READY; select Technician",
         false, false},
        {4, true, {true, false, false, false}, "MAINTENANCE CHECK OUT/IN", "Process", "Status: READY; select Technician",
         true, false},
        {5, false, {false, true, false, false}, "MAINTENANCE CHECK IN", "Check In", "Status: READY; select Item", true,
         false},
        {6, false, {true, false, false, false}, "CALIBRATION CHECK OUT", "Check Out", "Status: READY; select Technician",
         false, false},
        {6, true, {true, false, false, false}, "CALIBRATION CHECK OUT/IN", "Process", "Status: READY; select Technician",
         false, true},
        {7, false, {false, true, false, false}, "CALIBRATION CHECK IN", "Check In", "Status: READY; select Item", false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("InitOp %1 IsInOut %2").arg(c.op).arg(c.inOut).toStdString());
        Open(c.op, c.inOut);
        QList<bool> pages;
        for (int i = 0; i < 4; ++i)
            pages << desk->TopPg->isTabVisible(i);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(desk->TopPg->tabText(desk->TopPg->currentIndex()), c.caption);
        EXPECT_EQ(desk->BitBtn1->text(), c.button);
        EXPECT_FALSE(desk->BitBtn1->isEnabled());
        EXPECT_EQ(desk->StatusText(), c.status);
        EXPECT_EQ(desk->PageControl1->isTabVisible(TCheckIOForm::MaintenancePage), c.maint);
        EXPECT_EQ(desk->PageControl1->isTabVisible(TCheckIOForm::CalibrationPage), c.cali);
        EXPECT_EQ(desk->CopiesCaptionL->text(), "Tools Available:");
        if (c.op >= 4) {
            EXPECT_EQ(desk->GroupBox2->title(), "Technician");
            EXPECT_FALSE(desk->BottomPg->isTabVisible(TCheckIOForm::FinesTab));
            EXPECT_EQ(desk->ReturnBtn->isVisibleTo(desk.get()), !c.inOut);
            EXPECT_TRUE(desk->BottomPg->tabText(0).startsWith(c.op <= 5 ? "In Maintenance(" : "In Calibration("));
        } else {
            EXPECT_EQ(desk->GroupBox2->title(), "Borrower");
        }
        desk.reset();
    }
}

TEST_F(DeskTest, TheCurrentModeIsThatOfThePageShownOrTheServiceOfTheDesk)
{
    DM->Technician_BC.clear();
    DM->Technician2_BC.clear();
    // A loan desk follows the page the operator turns to.
    Open(DeskCheckOut, false);
    for (int page : {DeskCheckIn, DeskRenew, DeskReserve, DeskCheckOut}) {
        SCOPED_TRACE(page);
        desk->TopPg->setCurrentIndex(page);
        EXPECT_EQ(desk->Mode().Page(), page);
        EXPECT_EQ(&desk->Mode(), &desk->PageMode(page));
        EXPECT_EQ(desk->Mode().BarcodeBox(), desk->ActiveBarcodeEdit());
        EXPECT_EQ(desk->BitBtn1->text(), desk->Mode().ProcessCaption());
    }
    desk.reset();
    // A service desk keeps its service object on whichever page it works.
    struct Case {
        int op;
        bool inOut;
        int page;
        QString status;
    };
    const Case cases[] = {
        {DeskMaintenanceOut, false, DeskCheckOut, "CHECK OUT MODE"},
        {DeskMaintenanceOut, true, DeskCheckOut, "1-STEP MAINT. MODE"},
        {DeskMaintenanceIn, false, DeskCheckIn, "CHECK IN MODE"},
        {DeskCalibrationOut, true, DeskCheckOut, "1-STEP CAL. MODE"},
        {DeskCalibrationIn, false, DeskCheckIn, "CHECK IN MODE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("InitOp %1 IsInOut %2").arg(c.op).arg(c.inOut).toStdString());
        Open(c.op, c.inOut);
        const TDeskMode &mode = desk->Mode();
        EXPECT_NE(&mode, &desk->PageMode(c.page));
        EXPECT_EQ(mode.Page(), c.page);
        EXPECT_EQ(desk->TopPg->currentIndex(), c.page);
        EXPECT_EQ(mode.BarcodeBox(), desk->ActiveBarcodeEdit());
        EXPECT_EQ(mode.StatusName(), c.status);
        EXPECT_EQ(desk->BitBtn1->text(), mode.ProcessCaption());
        EXPECT_FALSE(mode.ScansKits());
        EXPECT_EQ(mode.AutoProcesses(), c.page == DeskCheckOut);
        desk.reset();
    }
}

TEST_F(DeskTest, TheCalibrationTechnicianCardIsScannedOnOpening)
{
    Open(6, true);
    EXPECT_EQ(desk->StatusText(), "Status: READY; select Technician");
    EXPECT_TRUE(desk->BarcodeOutEd->text().isEmpty());
    desk.reset();

    DM->Technician2_BC = "T00001";
    Open(6, true);
    EXPECT_EQ(desk->BarcodeOutEd->text(), "T00001");
    EXPECT_TRUE(desk->BarcodeTimer->isActive()); // Timer mode: the change armed the scan
    desk->BarcodeTimerTimer();
    EXPECT_EQ(desk->Session.B_Name, "Carl Dunn");
    EXPECT_EQ(desk->StatusText(), "Status: 1-STEP CAL. MODE; select Item");
    EXPECT_EQ(desk->BitBtn1->text(), "Process");
    EXPECT_FALSE(desk->AutoInOutCB->isEnabled());
    EXPECT_TRUE(infoBoxes.isEmpty());
}

TEST_F(DeskTest, TheCaptionNamesTheSelectedDatabase)
{
    DM->LibNameList = {"Main", "Workshop"};
    DM->SelectedLibNdx = 1;
    Open(0);
    EXPECT_EQ(desk->windowTitle(), "Circulation - Workshop");
    desk.reset();
    DM->LibNameList.clear();
    Open(0);
    EXPECT_EQ(desk->windowTitle(), "Circulation");
}

TEST_F(DeskTest, ScannedCodesAreToldApart)
{
    // Borrower 6 carries the barcode of copy 500 (free to lend), copy 101 a borrower's card,
    // borrower 7 and record 50 texts that would break a query built by splicing.
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
    Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (6, 'Item Lookalike', 'I00500', 'Active')");
    Sql("INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, STATUS) VALUES (7, 'Olive O''Neil', 'O''Neil', 'Active')");
    Sql("UPDATE ITEMS SET BARCODE = 'B00004' WHERE ID = 101");
    struct Case {
        const char *name;
        int page;
        QString code;
        QString borrowerPrefix, itemPrefix;
        QString borrower, item; // B_Idno, I_Id afterwards
        bool unknown;
    };
    const QString sixty(60, QChar('9'));
    const Case cases[] = {
        {"an item-prefixed code is never a borrower on check-out", 0, "I00500", "B", "I", "", "500", false},
        {"a borrower-prefixed code is a borrower first", 0, "B00004", "B", "I", "4", "", false},
        {"an empty borrower prefix tries every code as a borrower first", 0, "I00500", "", "I", "6", "", false},
        {"a code as long as the item prefix has no prefix", 0, "I00500", "B", "I00500", "6", "", false},
        {"check-in: a borrower card after item and kit fail", 1, "B00002", "B", "I", "2", "", false},
        // The borrower of the copy's open loan comes with it.
        {"check-in: a code that is an item is the item", 1, "B00004", "B", "I", "2", "101", false},
        {"an unknown code", 0, "Z12345", "B", "I", "", "", true},
        {"a code longer than any barcode column", 0, sixty, "B", "I", "", "", true},
        {"a quote in a code finds its own row", 0, "O'Neil", "B", "I", "7", "", false},
        {"a code written as SQL finds nothing", 0, "' OR 1=1 --", "B", "I", "", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DM->PatronBarcodePrefix = c.borrowerPrefix;
        DM->ItemBarcodePrefix = c.itemPrefix;
        infoBoxes.clear();
        sounds.sounds.clear();
        messages.texts.clear();
        Open(c.page);
        Scan(c.code);
        EXPECT_EQ(desk->Session.B_Idno, c.borrower);
        EXPECT_EQ(desk->Session.I_Id, c.item);
        EXPECT_TRUE(desk->GetBarcodeText().isEmpty());
        if (c.unknown) {
            ASSERT_EQ(infoBoxes.size(), 1);
            EXPECT_TRUE(infoBoxes[0].startsWith("You entered: " + c.code + "\n"));
            EXPECT_TRUE(infoBoxes[0].endsWith("Click Help to review instruction."));
            EXPECT_EQ(sounds.sounds, QStringList{"error.wav"});
            EXPECT_TRUE(infoLinks[0].contains("barcode_errors.htm"));
        } else {
            EXPECT_TRUE(infoBoxes.isEmpty());
            EXPECT_EQ(sounds.sounds.value(0), "ok.wav");
        }
        // Only Ben's warnings box.
        for (const QString &text : messages.texts)
            EXPECT_TRUE(text.startsWith("WARNINGS: ") && c.borrower == "2") << text.toStdString();
        desk.reset();
    }
}

TEST_F(DeskTest, ATechnicianCardWithoutABorrowerGivesNothing)
{
    DM->Technician_BC = "T99999";
    Open(4);
    EXPECT_EQ(desk->BarcodeOutEd->text(), "T99999");
    desk->BarcodeTimerTimer();
    EXPECT_TRUE(desk->Session.B_Idno.isEmpty());
    EXPECT_TRUE(infoBoxes.isEmpty());
    EXPECT_TRUE(sounds.sounds.isEmpty());
}

TEST_F(DeskTest, OnCheckInABorrowerWithoutTheLoanOfTheShownCopyClearsIt)
{
    Open(1);
    Scan("I00101"); // out to Ben
    Scan("B00002");
    EXPECT_EQ(desk->Session.I_Id, "101");
    EXPECT_EQ(desk->StatusText(), "Status: CHECK IN MODE");
    EXPECT_TRUE(desk->BitBtn1->isEnabled());
    EXPECT_EQ(desk->ReturnDateDP->TheDate(), testsupport::kSampleToday);
    Scan("I00200"); // out to Anna
    Scan("B00004");
    EXPECT_TRUE(desk->Session.I_Id.isEmpty());
    EXPECT_EQ(desk->Session.B_Idno, "4");
    EXPECT_EQ(desk->StatusText(), "Status: CHECK IN MODE; select Item");
}

TEST_F(DeskTest, BorrowerAndItemMakeTheDeskReady)
{
    Open(0);
    Scan("B00004");
    EXPECT_EQ(desk->StatusText(), "Status: CHECK OUT MODE; select Item");
    EXPECT_EQ(desk->PatronNameL->text(), "Dana Evans");
    EXPECT_EQ(desk->PatronStatusL->text(), "Active");
    EXPECT_TRUE(desk->Session.B_IsActive);
    EXPECT_TRUE(desk->PatronMemo->toPlainText().contains("NAME :\n   Dana Evans"));
    Scan("I00400");
    EXPECT_EQ(desk->StatusText(), "Status: CHECK OUT MODE");
    EXPECT_TRUE(desk->BitBtn1->isEnabled());
    EXPECT_EQ(desk->ItemTitleL->text(), "Camera");
    EXPECT_EQ(desk->ItemStatusL->text(), "Available");
    EXPECT_EQ(desk->CopiesL->text(), "1/1");
    EXPECT_EQ(desk->PageControl1->tabText(TCheckIOForm::CopiesPage), "Items(1)");
    EXPECT_EQ(desk->LoanDateDP->TheDate(), testsupport::kSampleToday);
    EXPECT_EQ(desk->LoanTimeEd->text(), "10:00");
    EXPECT_EQ(desk->DueTimeEd->text(), "10:00");
    EXPECT_TRUE(desk->ItemMemo->toPlainText().contains("ITEM_NAME :\n   Camera"));

    // Leaving the check-out page clears the item and keeps the borrower.
    desk->TopPg->setCurrentIndex(1);
    EXPECT_TRUE(desk->Session.I_Id.isEmpty());
    EXPECT_EQ(desk->Session.B_Idno, "4");
    EXPECT_EQ(desk->StatusText(), "Status: CHECK IN MODE; select Item");
    EXPECT_EQ(desk->BitBtn1->text(), "Check In");

    // Clear forgets both.
    desk->BitBtn3Click();
    EXPECT_TRUE(desk->Session.B_Idno.isEmpty());
    EXPECT_EQ(desk->StatusText(), "Status: READY");
}

TEST_F(DeskTest, TheDuePeriodComesFromTheDefaultOrTheRules)
{
    DM->DefaultDueDatePeriod = 14;
    Open(0);
    Scan("B00004");
    Scan("I00400");
    EXPECT_EQ(desk->DueDateDP->TheDate(), testsupport::kSampleToday.addDays(14));
    EXPECT_EQ(desk->DueDateEd->text(), DateToShortStr(testsupport::kSampleToday.addDays(14)));
    desk.reset();

    DM->LoanRulesList.AddRule("STUDENT", "PHOTO", "0", "5");
    Open(0);
    Scan("B00004");
    Scan("I00400");
    EXPECT_EQ(desk->GetDuePeriod(), 0);
    EXPECT_EQ(desk->DueDateDP->TheDate(), testsupport::kSampleToday);
}

// The desk in check-out mode after it met INVENTORY's title column renamed by another program:
// the words alone, and nothing of the item or its status half read.
void ExpectRenameTold(TCheckIOForm &desk, const QStringList &told)
{
    EXPECT_EQ(told, QStringList({"The column ITEM_NAME is no longer in INVENTORY; reopen the desk."}));
    EXPECT_FALSE(desk.Session.HasItem());
    EXPECT_EQ(desk.ItemStatusL->text(), "");
    EXPECT_EQ(desk.ItemTitleL->text(), "");
    EXPECT_FALSE(desk.BitBtn1->isEnabled());
    EXPECT_EQ(desk.StatusText(), "Status: CHECK OUT MODE; select Item");
}

// Another program renames INVENTORY's title column while the desk is open: the next scan says
// so in words and shows nothing half read; the desk opened again works with the new name.
TEST_F(DeskTest, AColumnRenamedUnderAnOpenDeskIsToldInWordsAndNothingHalfShown)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', 'N')");
    Open(0);
    Scan("B00004");
    Sql("ALTER TABLE INVENTORY ALTER COLUMN ITEM_NAME TO TOOL_NAME");
    messages.texts.clear();
    Scan("I00500");
    ExpectRenameTold(*desk, messages.texts);
    Settle();
    EXPECT_EQ(testsupport::CutTextReport(desk.get()), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-column-renamed.png"));

    desk.reset();
    messages.texts.clear();
    Open(0);
    Scan("B00004");
    Scan("I00500");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_EQ(desk->ItemTitleL->text(), "Drill");
    EXPECT_EQ(desk->ItemStatusL->text(), "Available");
}

// The same rename met by a search on the item's Lookup page right after it, with a copy lent and
// shown: told in words, the copy and its status cleared, and no engine text anywhere.
TEST_F(DeskTest, AColumnRenamedUnderAnOpenDeskIsToldInWordsOnTheLookupPage)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', 'N')");
    Open(0);
    Scan("B00004");
    Scan("I00500");
    desk->BitBtn1->click();
    ASSERT_EQ(desk->ItemStatusL->text(), "Checked Out");
    Sql("ALTER TABLE INVENTORY ALTER COLUMN ITEM_NAME TO TOOL_NAME");
    messages.texts.clear();
    QTabBar *tabs = desk->PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(TCheckIOForm::ItemLookupPage).center());
    ASSERT_EQ(desk->PageControl1->currentIndex(), int(TCheckIOForm::ItemLookupPage));
    QTest::keyClicks(desk->ItemSearchEd, "Dri");
    QTest::mouseClick(desk->BitBtn2, Qt::LeftButton);
    ExpectRenameTold(*desk, messages.texts);
}

TEST_F(DeskTest, RefusedPagesClearTheItem)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
    Open(2);
    Scan("I00500"); // not out: it cannot be renewed
    EXPECT_TRUE(desk->Session.I_Id.isEmpty());
    EXPECT_EQ(desk->StatusText(), "Status: RENEW MODE");
    EXPECT_FALSE(desk->BitBtn1->isEnabled());
    EXPECT_EQ(messages.texts, QStringList{"This item was not Checked Out so it cannot be renewed!"});
    EXPECT_TRUE(sounds.sounds.contains("error.wav"));
}

TEST_F(DeskTest, EnterModeProcessesAtOnceAndTimerModeArmsTheTimer)
{
    Open(0);
    desk->BarcodeOutEd->setText("B00004");
    EXPECT_TRUE(desk->BarcodeTimer->isActive());
    EXPECT_EQ(desk->BarcodeTimer->interval(), 500);
    EXPECT_TRUE(desk->Session.B_Idno.isEmpty());
    desk->BarcodeTimerTimer();
    EXPECT_EQ(desk->Session.B_Idno, "4");
    // The program's own writing starts no scan.
    desk->SetBarcodeText("B00002");
    EXPECT_FALSE(desk->BarcodeTimer->isActive());
    desk.reset();

    DM->ScanMode = 1;
    Open(0);
    desk->BarcodeOutEd->setText("B00004");
    EXPECT_FALSE(desk->BarcodeTimer->isActive());
    QTest::keyClick(desk->BarcodeOutEd, Qt::Key_Return);
    EXPECT_EQ(desk->Session.B_Idno, "4");
    EXPECT_TRUE(desk->BarcodeOutEd->text().isEmpty());
}

TEST_F(DeskTest, TheOptionsChangeOnlyThisDesk)
{
    Open(0);
    desk->BitBtn4Click();
    EXPECT_EQ(desk->ScanMode, 1);
    EXPECT_TRUE(desk->ShowNotesField);
    EXPECT_TRUE(desk->LoanNotesEd->isVisibleTo(desk.get()) || !desk->GroupBox3->isVisibleTo(desk.get()));
    EXPECT_EQ(DM->ScanMode, 0);
    desk->BarcodeOutEd->setText("B00004");
    EXPECT_FALSE(desk->BarcodeTimer->isActive());
}

TEST_F(DeskTest, TheLookupsFindRecordsCopiesAndBorrowers)
{
    Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (50, 'O''Neil''s saw', 'TOOL')");
    // The drill is in, so it can be shown (a copy with an open loan is asked about at check-out).
    Sql("UPDATE LOAN SET RETURNDATE = '2024-03-19' WHERE ITEM_ID = 200 AND RETURNDATE IS NULL");
    Sql("UPDATE ITEMS SET LOANED = '' WHERE ID = 200");
    Open(0);
    desk->PageControl1->setCurrentIndex(TCheckIOForm::ItemLookupPage);
    EXPECT_EQ(desk->ItemSearchFieldCB->currentText(), "ITEM_NAME");
    desk->ItemSearchEd->setEditText("drill");
    desk->BitBtn2Click();
    ASSERT_EQ(DM->ClientDataSet8.RecordCount(), 1);
    EXPECT_EQ(desk->ItemSearchEd->itemText(0), "drill");
    desk->BitBtn8Click(); // one copy: chosen at once
    EXPECT_EQ(desk->Session.I_Id, "200");
    EXPECT_EQ(desk->PageControl1->currentIndex(), int(TCheckIOForm::ItemPage));

    desk->ItemSearchEd->setEditText("lap");
    desk->BitBtn2Click();
    desk->BitBtn8Click(); // two copies: the list
    EXPECT_EQ(desk->PageControl1->currentIndex(), int(TCheckIOForm::CopiesPage));
    EXPECT_EQ(DM->ClientDataSet7.RecordCount(), 2);

    for (const auto &[text, rows] : {std::pair{QString("O'Neil"), 1}, std::pair{QString("' OR 1=1 --"), 0}}) {
        desk->ItemSearchEd->setEditText(text);
        desk->BitBtn2Click();
        EXPECT_EQ(DM->ClientDataSet8.RecordCount(), rows) << text.toStdString();
    }

    desk->PatronSearchEd->setEditText("carter");
    desk->BitBtn5Click();
    ASSERT_EQ(DM->ClientDataSet9.RecordCount(), 1);
    desk->AutoInOutCB->setChecked(true);
    desk->BitBtn7Click();
    EXPECT_EQ(desk->Session.B_Name, "Ben Carter");
    EXPECT_FALSE(desk->AutoInOutCB->isChecked());
    EXPECT_FALSE(desk->Session.B_IsActive);
}

TEST_F(DeskTest, AnHttpPictureShowsAndAFailingOneLeavesTheBoxEmpty)
{
    testsupport::LoopbackHttpServer server([](const testsupport::HttpRequest &r) {
        testsupport::HttpResponse answer;
        if (r.target == "/drill.jpg")
            answer.body = testsupport::JpegBytes(80, 60, Qt::blue);
        else
            answer.status = 404;
        return answer;
    });
    const QString base = QString::fromLatin1(server.BaseUrl());
    Sql("UPDATE INVENTORY SET IMAGE = ? WHERE IDNO = 20", {base + "/drill.jpg"});
    Sql("UPDATE INVENTORY SET IMAGE = ? WHERE IDNO = 40", {base + "/missing.jpg"});
    // The drill is in, so it can be shown (a copy with an open loan is asked about at check-out).
    Sql("UPDATE LOAN SET RETURNDATE = '2024-03-19' WHERE ITEM_ID = 200 AND RETURNDATE IS NULL");
    Sql("UPDATE ITEMS SET LOANED = '' WHERE ID = 200");
    Open(0);
    Scan("I00200");
    ASSERT_TRUE(WaitForPictures());
    EXPECT_FALSE(desk->ItemImg->pixmap().isNull());
    Scan("I00400");
    ASSERT_TRUE(WaitForPictures());
    EXPECT_TRUE(desk->ItemImg->pixmap().isNull());

    // A picture that arrives after the item changed is dropped.
    Scan("I00200");
    desk->ClearItem();
    ASSERT_TRUE(WaitForPictures());
    EXPECT_TRUE(desk->ItemImg->pixmap().isNull());
    QDir dbDir(gFolders.DbDir);
    EXPECT_TRUE(dbDir.entryList({"img$*"}).isEmpty());
}

TEST_F(DeskTest, AKitLabelOpensTheKitDialog)
{
    Open(0);
    Scan("B00004");
    kitConfirms = false;
    Scan("K00101");
    EXPECT_EQ(kitsAsked, QStringList{"101"});
    EXPECT_FALSE(desk->Session.I_IsBasket);
    EXPECT_TRUE(desk->Session.I_Id.isEmpty());
    EXPECT_TRUE(infoBoxes.isEmpty());

    kitConfirms = true;
    kitMember = "401";
    Scan("K00101");
    EXPECT_TRUE(desk->Session.I_IsBasket);
    EXPECT_EQ(desk->Session.I_Id, "401");
    EXPECT_EQ(desk->ItemTitleL->text(), "Camera kit");
    EXPECT_EQ(desk->ItemTypeL->text(), "BASKET");
    EXPECT_EQ(desk->CopiesL->text(), "1/1");
    EXPECT_EQ(desk->ItemStatusL->text(), "Available");
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 1);
    // The kit's query keeps every member for the check-out.
    DM->ExecQueryTmp(desk->Session.I_BasketQuery.sql, desk->Session.I_BasketQuery.params);
    EXPECT_EQ(DM->TmpClientDataSet.RecordCount(), 3);
    DM->TmpClientDataSet.Close();
    EXPECT_TRUE(desk->BitBtn1->isEnabled());
}

TEST_F(DeskTest, AutoProcessingIsReadOnOpeningAndWrittenOnClosing)
{
    DM->ShowAutoProcessing = true;
    const QString options = gFolders.DbDir + "options.ini";
    {
        TIniFile ini(options);
        ini.WriteString("options", "auto_io", "N");
        ini.UpdateFile();
    }
    Open(0);
    EXPECT_TRUE(desk->AutoInOutCB->isVisible());
    EXPECT_FALSE(desk->AutoInOutCB->isChecked());
    desk->AutoInOutCB->setChecked(true);
    desk->reject();
    EXPECT_EQ(TIniFile(options).ReadString("options", "auto_io"), "Y");
    desk.reset();
    Open(0);
    EXPECT_TRUE(desk->AutoInOutCB->isChecked());
    desk->TopPg->setCurrentIndex(2);
    EXPECT_FALSE(desk->AutoInOutCB->isChecked());
    EXPECT_FALSE(desk->AutoInOutCB->isVisible());
    desk->reject();
    EXPECT_EQ(TIniFile(options).ReadString("options", "auto_io"), "Y"); // hidden: not written
    EXPECT_TRUE(QFile::exists(gFolders.DbDir + "io.wnd"));
}

TEST_F(DeskTest, AutoProcessingStartsOnceBorrowerAndItemAreShown)
{
    DM->ShowAutoProcessing = true;
    Open(0);
    desk->AutoInOutCB->setChecked(true);
    Scan("B00004");
    EXPECT_FALSE(desk->Timer3->isActive()); // no item yet
    Scan("I00400");
    EXPECT_TRUE(desk->Timer3->isActive());
    EXPECT_EQ(desk->Timer3->interval(), 100);
    desk->Timer3Timer();
    EXPECT_FALSE(desk->Timer3->isActive());

    // On the renew page the box is unchecked, so nothing starts.
    desk->TopPg->setCurrentIndex(2);
    EXPECT_FALSE(desk->AutoInOutCB->isChecked());
}

TEST_F(DeskTest, CodesScannedFasterThanAutomaticProcessingAreEachProcessedInOrder)
{
    // A scanner's buffer: the borrower and four copies, each code ended by ENTER, all typed before
    // the desk has shown the first copy (the keys go in without the event loop turning between).
    const QStringList copies{"I00600", "I00601", "I00602", "I00603"};
    for (int i = 0; i < copies.size(); ++i)
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, 20, ?, '')", {600 + i, copies[i]});
    DM->ShowAutoProcessing = true;
    DM->DefaultDueDatePeriod = 14;
    Open(0);
    desk->AutoInOutCB->setChecked(true);
    const struct {
        const char *name;
        int page;
        QLineEdit *box;
        QStringList codes;
        QString status;
    } cases[] = {
        {"check-out", 0, desk->BarcodeOutEd, QStringList{"B00004"} + copies, "Checked Out"},
        {"check-in", 1, desk->BarcodeInEd, copies, "Checked In"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        desk->TopPg->setCurrentIndex(c.page);
        ASSERT_TRUE(desk->AutoInOutCB->isChecked());
        for (const QString &code : c.codes) {
            QTest::keyClicks(c.box, code);
            QTest::keyClick(c.box, Qt::Key_Return);
        }
        // The last copy processed is the end of the burst.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !desk->Timer3->isActive() && desk->Session.I_Barcode == copies.last() &&
                       desk->ItemStatusL->text() == c.status;
            },
            60000));
        EXPECT_TRUE(c.box->text().isEmpty());
    }
    // One loan a copy, written in the order scanned, each returned.
    const auto loans = Rows("SELECT I_BARCODE, BOR_IDNO, RETURNDATE FROM LOAN WHERE ITEM_ID >= 600 ORDER BY ID");
    ASSERT_EQ(loans.size(), copies.size());
    for (int i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(loans[i][0].toString(), copies[i]);
        EXPECT_EQ(loans[i][1].toInt(), 4);
        EXPECT_TRUE(loans[i][2].isValid()) << copies[i].toStdString();
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE ID >= 600 AND LOANED = 'Y'").toInt(), 0);
    EXPECT_TRUE(infoBoxes.isEmpty()) << infoBoxes.join("|").toStdString();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
}

// Sees each firing of a timer before the timer's own handler runs.
class TimerWatch : public QObject {
public:
    TimerWatch(QObject *timer, std::function<void()> fired) : fired_(std::move(fired))
    {
        timer->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            fired_();
        return false;
    }

private:
    std::function<void()> fired_;
};

// A keyboard wedge's batch: each code typed with its ENTER 25 ms after the one before, while the
// event loop turns (the desk shows and processes between the keys). Every copy is shown when the
// 100 ms timer presses the button for it, and written in its turn: one loan a copy, in the order
// scanned, then each returned in order. A box that waits for the user in the middle (an unknown
// code's "You entered: ...") holds the codes behind it: none is taken while it is open, and they
// go on after it, in their order.
TEST_F(DeskTest, AWedgeBatchOfCodesTwentyFiveMillisecondsApartIsShownAndProcessedCodeByCode)
{
    const QStringList copies{"I00610", "I00611", "I00612", "I00613"};
    for (int i = 0; i < copies.size(); ++i)
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, 20, ?, '')", {610 + i, copies[i]});
    const auto loansWritten = [this] { return Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID >= 610").toInt(); };
    const auto loansReturned = [this] {
        return Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID >= 610 AND RETURNDATE IS NOT NULL").toInt();
    };
    DM->ShowAutoProcessing = true;
    DM->DefaultDueDatePeriod = 14;
    Open(0);
    desk->AutoInOutCB->setChecked(true);
    ASSERT_EQ(desk->ScanMode, 0); // the 500 ms timer's mode: the wedge's ENTER ends each code

    // The item shown each time the automatic processing presses the button.
    QStringList pressedOn;
    TimerWatch watch(desk->Timer3, [&] { pressedOn << desk->ItemBarcodeL->text() + "|" + desk->ItemStatusL->text(); });

    // The unknown code's box: the user reads it while the codes behind it wait.
    int loansWhileBoxOpen = -1;
    bool typedWhileBoxOpen = false;
    int typed = 0;
    int codesToType = 0;
    DeskDialogs answers = SetDeskDialogs({});
    DeskDialogs withBox = answers;
    withBox.InfoBox = [&](const QString &message, const QString &link) {
        // The wedge types on; the event loop turns as under a real box.
        typedWhileBoxOpen = QTest::qWaitFor([&] { return typed == codesToType; }, 20000);
        QCoreApplication::processEvents();
        loansWhileBoxOpen = loansWritten();
        return answers.InfoBox(message, link);
    };
    SetDeskDialogs(withBox);

    const struct {
        const char *name;
        int page;
        QLineEdit *box;
        QStringList codes;
        QString shownStatus, doneStatus;
    } cases[] = {
        {"check-out", 0, desk->BarcodeOutEd,
         QStringList{"B00004", copies[0], copies[1], "X99999", copies[2], copies[3]}, "Available", "Checked Out"},
        {"check-in", 1, desk->BarcodeInEd, copies, "Checked Out", "Checked In"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        desk->TopPg->setCurrentIndex(c.page);
        ASSERT_TRUE(desk->AutoInOutCB->isChecked());
        pressedOn.clear();
        typed = 0;
        codesToType = int(c.codes.size());
        QTimer wedge;
        wedge.setInterval(25);
        QObject::connect(&wedge, &QTimer::timeout, [&] {
            if (typed == codesToType) {
                wedge.stop();
                return;
            }
            QTest::keyClicks(c.box, c.codes[typed]);
            QTest::keyClick(c.box, Qt::Key_Return);
            ++typed;
        });
        wedge.start();
        const std::function<int()> done = c.page == 0 ? std::function<int()>(loansWritten) : loansReturned;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return typed == codesToType && !desk->Timer3->isActive() && done() == copies.size() &&
                       desk->ItemStatusL->text() == c.doneStatus;
            },
            60000))
            << "typed " << typed << ", done " << done() << ", pressed on " << pressedOn.join(" ").toStdString();
        QStringList expected;
        for (const QString &copy : copies)
            expected << copy + "|" + c.shownStatus;
        EXPECT_EQ(pressedOn, expected);
        EXPECT_EQ(desk->Session.I_Barcode, copies.last());
        EXPECT_TRUE(c.box->text().isEmpty());
    }
    SetDeskDialogs(answers);

    // The box came once, for the unknown code, with the two copies before it written and the two
    // after it not yet taken.
    ASSERT_EQ(infoBoxes.size(), 1);
    EXPECT_TRUE(infoBoxes[0].startsWith("You entered: X99999")) << infoBoxes[0].toStdString();
    EXPECT_TRUE(typedWhileBoxOpen);
    EXPECT_EQ(loansWhileBoxOpen, 2);
    // One loan a copy, written in the order scanned, each returned.
    const auto loans = Rows("SELECT I_BARCODE, BOR_IDNO, RETURNDATE FROM LOAN WHERE ITEM_ID >= 610 ORDER BY ID");
    ASSERT_EQ(loans.size(), copies.size());
    for (int i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(loans[i][0].toString(), copies[i]);
        EXPECT_EQ(loans[i][1].toInt(), 4);
        EXPECT_TRUE(loans[i][2].isValid()) << copies[i].toStdString();
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE ID >= 610 AND LOANED = 'Y'").toInt(), 0);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    Settle();
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-wedge-batch.png"));
}

// The desk closed while codes still wait their turn behind an item not yet processed: they are
// listed as not processed, and nothing of them is written.
TEST_F(DeskTest, CodesStillWaitingWhenTheDeskClosesAreListedAsNotProcessed)
{
    for (int i = 0; i < 2; ++i)
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (?, 20, ?, '')",
            {620 + i, QString("I0062%1").arg(i)});
    DM->ShowAutoProcessing = true;
    Open(0);
    desk->AutoInOutCB->setChecked(true);
    Scan("B00004");
    Scan("I00620");
    ASSERT_TRUE(desk->Timer3->isActive()) << messages.texts.join("|").toStdString();
    const int loans = Value("SELECT COUNT(*) FROM LOAN").toInt();
    Scan("I00621");
    Scan("X99999");
    desk->BitBtn6->click();
    EXPECT_EQ(messages.texts,
              QStringList{"The desk was closed before these scanned codes were processed:\rI00621\rX99999"});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN").toInt(), loans);
    EXPECT_TRUE(infoBoxes.isEmpty());
}

TEST_F(DeskTest, TheExtraFieldsTakeTheirListsAndTheLoanMap)
{
    DM->DisplayExtra12Fields = true;
    {
        QFile f(gFolders.DbDir + "extra1.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Lab A\nLab B\n");
    }
    DM->LoanFieldMap = {"EXTRA1=NO_SUCH_COLUMN", "EXTRA2=TYPE"};
    Open(0);
    EXPECT_EQ(desk->Extra1L->text(), "EXTRA1 :");
    auto *combo = qobject_cast<QComboBox *>(desk->PatronUsr1Ed);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->objectName(), "PatronUsr1Ed");
    EXPECT_EQ(combo->count(), 2);
    EXPECT_NE(qobject_cast<QLineEdit *>(desk->PatronUsr2Ed), nullptr);
    Scan("B00004");
    EXPECT_EQ(qobject_cast<QLineEdit *>(desk->PatronUsr2Ed)->text(), "STUDENT");
    EXPECT_TRUE(combo->currentText().isEmpty());
}

// The desk at the size it opens with on a first start and at the least size it allows, in both
// fonts, a borrower without fines and an item shown: every text whole, also before the window has
// turned its event loop (a picture taken at once).
TEST_F(DeskTest, TheDeskShowsItsTextsWholeAtItsDefaultAndLeastSize)
{
    for (const bool large : {false, true}) {
        DM->FontLarge = large;
        Open(0);
        Scan("B00004");
        Scan("I00400");
        ASSERT_EQ(desk->FinesDueCaptionL->text(), "No fines due");
        SCOPED_TRACE(large ? "large font" : "usual font");
        EXPECT_EQ(testsupport::CutTextReport(desk.get()), "") << "as opened";
        const QSize least = desk->minimumSizeHint().expandedTo(desk->minimumSize());
        for (const QSize size : {QSize(910, 691), least}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            desk->showNormal();
            desk->resize(size);
            QCoreApplication::processEvents();
            EXPECT_EQ(testsupport::CutTextReport(desk.get()), "");
            EXPECT_TRUE(testsupport::SaveScreenshot(
                desk->grab(),
                ScreenshotDir() +
                    QString("desk-%1%2x%3.png").arg(large ? "large-" : "").arg(desk->width()).arg(desk->height())));
        }
        desk.reset();
    }
    DM->FontLarge = false;
}

TEST_F(DeskTest, TheRegistryOpensTheDeskInItsMode)
{
    RegisterCirculationWindows();
    TChildModes modes;
    modes.InitOp = 6;
    modes.IsInOut = true;
    std::unique_ptr<QDialog> child(CreateChildWindow(ChildWindow::TCheckIOForm, nullptr, modes));
    auto *form = qobject_cast<TCheckIOForm *>(child.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Session.InitOp, 6);
    EXPECT_TRUE(form->Session.IsInOut);
}

TEST_F(DeskTest, Screenshots)
{
    const QString dir = ScreenshotDir();
    Open(0);
    Scan("B00004");
    Scan("I00400");
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::CutTextReport(desk.get()), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), dir + "desk-checkout.png"));
    desk.reset();
    Open(7);
    Scan("T00001");
    Scan("I00300");
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), dir + "desk-calibration-checkin.png"));
}

} // namespace
