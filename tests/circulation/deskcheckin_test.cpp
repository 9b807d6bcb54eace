// The desk's check-in, renewal and reservations over the sample library, offscreen: a late return
// and its fine, a fine or hand-over the database refuses, kits through "Return All" and one member
// at a time, "Overdue" with "Return All", the hand-over of a reservation and its dialog, the
// reserve page, the reservations shown at check-out with what the dialog chose, and renewals.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "core/values/dates.h"
#include "desk_fixture.h"
#include "support/screenshot.h"
#include "support/text_fit.h"

namespace {

using testsupport::kSampleToday;

class DeskCheckInTest : public DeskLoanTest {
protected:
    QString Flag(const QString &copy) { return Value("SELECT LOANED FROM ITEMS WHERE ID = ?", {copy}).toString(); }
    QString KitFlag(int kit) { return Value("SELECT COALESCE(LOANED, '') FROM KITS WHERE KIT_ID = ?", {kit}).toString(); }
    int Fines() { return Value("SELECT COUNT(*) FROM FINES").toInt(); }
    // Dana (4) has the members of kit 101 and of a second kit 102 (copies 410, 411) out as kits.
    void LendTwoKits()
    {
        Sql("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE, LOANED) VALUES (102, 'Sound kit', 'K00102', 'Y')");
        Sql("UPDATE KITS SET LOANED = 'Y' WHERE KIT_ID = 101");
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, KIT_ID, KIT_ID_LOAN) VALUES (410, 41, 'I00410', 'Y', 102, 102)");
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, KIT_ID, KIT_ID_LOAN) VALUES (411, 42, 'I00411', 'Y', 102, 102)");
        Sql("UPDATE ITEMS SET LOANED = 'Y', KIT_ID_LOAN = 101 WHERE KIT_ID = 101");
        const int copies[][3] = {{400, 40, 101}, {401, 41, 101}, {402, 42, 101}, {410, 41, 102}, {411, 42, 102}};
        int id = 20;
        for (const auto &c : copies)
            Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, LOANDATE, DUEDATE, KIT_ID) "
                "VALUES (?, 4, ?, ?, ?, '2024-03-15', '2024-03-29', ?)",
                {id++, c[0], c[1], QString("I%1").arg(c[0], 5, 10, QChar('0')), c[2]});
    }
    // The live reservations (waiting, or held until today or later) of a copy's record, as stored.
    int LiveReservations(const QString &barcode)
    {
        return Value("SELECT COUNT(*) FROM RESERVE R JOIN ITEMS I ON I.IDNO = R.IDNO WHERE I.BARCODE = ? "
                     "AND (R.RESERVEDUNTIL IS NULL OR R.RESERVEDUNTIL >= ?)",
                     {barcode, kSampleToday})
            .toInt();
    }
};

TEST_F(DeskCheckInTest, ALateCopyIsFinedOnReturnAndOneOnTimeIsNot)
{
    Open(1);
    Scan("B00001");
    messages.texts.clear(); // the borrower's warnings box
    Scan("I00200"); // due yesterday
    ASSERT_TRUE(desk->BitBtn1->isEnabled());
    const int fines = Fines();
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("200"), 0);
    EXPECT_EQ(Flag("200"), "N");
    const auto fine = Rows("SELECT AMOUNT, NOTE, WHAT FROM FINES WHERE BOR_IDNO = 1 ORDER BY ID DESC");
    EXPECT_DOUBLE_EQ(fine[0][0].toDouble(), -0.25);
    EXPECT_EQ(fine[0][1].toString(), "overdue item: I00200");
    EXPECT_EQ(fine[0][2].toString(), "fine");
    EXPECT_EQ(Fines(), fines + 1);
    EXPECT_EQ(desk->ItemStatusL->text(), "Checked In");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), "Active Loans(2)");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::FinesTab), "Fines / Payments(3)");
    EXPECT_EQ(desk->PastDueL->text(), "12.75");
    EXPECT_EQ(sounds.sounds.value(sounds.sounds.size() - 1), "ok.wav");

    Scan("I00100"); // due today
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("100"), 0);
    EXPECT_EQ(Fines(), fines + 1);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_TRUE(dialogs.isEmpty());
    QCoreApplication::processEvents(); // the layout settles before the picture
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-after-return.png"));
}

TEST_F(DeskCheckInTest, AFineTheDatabaseRefusesLeavesTheLoanOpenAndTheCopyOut)
{
    Sql("CREATE EXCEPTION FINE_REFUSED 'fine refused'");
    Sql("CREATE TRIGGER FINES_REFUSE FOR FINES BEFORE INSERT AS BEGIN EXCEPTION FINE_REFUSED; END");
    Open(1);
    Scan("B00001");
    messages.texts.clear(); // the borrower's warnings box
    Scan("I00200");
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("200"), 1);
    EXPECT_EQ(Flag("200"), "Y");
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("ERROR! Fine could not be saved in FINES table.\n"));
    EXPECT_TRUE(messages.texts[0].contains("fine refused")) << messages.texts[0].toStdString();
    EXPECT_NE(desk->ItemStatusL->text(), "Checked In");
}

TEST_F(DeskCheckInTest, AHandOverTheDatabaseRefusesStillReturnsTheLoan)
{
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (10, 20, 4, '2024-03-15', 5)");
    Sql("CREATE EXCEPTION RESERVE_REFUSED 'reserve refused'");
    Sql("CREATE TRIGGER RESERVE_REFUSE FOR RESERVE BEFORE UPDATE AS BEGIN EXCEPTION RESERVE_REFUSED; END");
    Open(1);
    Scan("B00001");
    messages.texts.clear(); // the borrower's warnings box
    Scan("I00200");
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("200"), 0);
    EXPECT_EQ(Flag("200"), "N");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_TRUE(dialogs.isEmpty());
}

TEST_F(DeskCheckInTest, ReturnAllClearsEachKitAtItsLastMember)
{
    LendTwoKits();
    Sql("INSERT INTO KITS (KIT_ID, KIT_NAME, KIT_BARCODE, LOANED) VALUES (103, 'Idle kit', 'K00103', 'Y')");
    Open(0);
    Scan("B00004");
    ASSERT_EQ(DM->ClientDataSet4.RecordCount(), 5);
    desk->ReturnAllBtn->click();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 4 AND RETURNDATE IS NULL").toInt(), 0);
    EXPECT_EQ(KitFlag(101), "N");
    EXPECT_EQ(KitFlag(102), "N");
    EXPECT_EQ(KitFlag(103), "Y");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE KIT_ID_LOAN IS NOT NULL OR LOANED = 'Y' AND KIT_ID IS NOT NULL").toInt(), 0);
    EXPECT_FALSE(desk->FIsReturnAll);
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), "Active Loans(0)");
    // Ben waits for kit 101; its members came back one by one, so the record of each member was
    // handed over, not the kit: the kit's reservation still waits.
    EXPECT_FALSE(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 2").isValid());
}

// The multimeter was moved to the lost items while out to Anna: "Return All" closes its loan too,
// and the loans after it.
TEST_F(DeskCheckInTest, ReturnAllClosesALoanWhoseCopyWasMovedToLost)
{
    Sql("DELETE FROM ITEMS WHERE ID = 300");
    Open(0);
    Scan("B00001");
    ASSERT_EQ(DM->ClientDataSet4.RecordCount(), 3);
    messages.texts.clear(); // the borrower's warnings box
    desk->ReturnAllBtn->click();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 1 AND RETURNDATE IS NULL").toInt(), 0);
    EXPECT_TRUE(messages.texts.contains("The loan is closed. The item (Item Id: 300) no longer exists."))
        << messages.texts.join("|").toStdString();
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), "Active Loans(0)");
}

TEST_F(DeskCheckInTest, OneMemberBackKeepsTheKitLoanedAndTheKitScannedReturnsTheRest)
{
    LendTwoKits();
    Open(1);
    Scan("B00004");
    Scan("I00400"); // a member lent with its kit: asked whether to return it alone (Yes)
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("400"), 0);
    EXPECT_EQ(KitFlag(101), "Y");
    EXPECT_EQ(KitFlag(102), "Y");

    kitConfirms = true;
    Scan("K00101"); // the kit itself: the members still out come back together
    ASSERT_TRUE(desk->Session.I_IsBasket);
    desk->BitBtn1->click();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE KIT_ID = 101 AND RETURNDATE IS NULL").toInt(), 0);
    EXPECT_EQ(KitFlag(101), "N");
    EXPECT_EQ(KitFlag(102), "Y");
    // Ben's reservation of the kit: available today, and the dialog names the kit.
    EXPECT_EQ(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 2").toDate(), kSampleToday);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].IsKit);
    EXPECT_EQ(dialogs[0].BasketId, "101");
    EXPECT_EQ(dialogs[0].Title, "Camera kit");
    EXPECT_TRUE(dialogs[0].IsItemReturned);
}

TEST_F(DeskCheckInTest, ReturnAllWithOverdueCheckedReturnsOnlyTheLoansShown)
{
    Open(0);
    Scan("B00001");
    desk->OverdueCB->click();
    ASSERT_EQ(DM->ClientDataSet4.RecordCount(), 1);
    desk->ReturnAllBtn->click();
    EXPECT_EQ(OpenLoans("200"), 0);
    EXPECT_EQ(OpenLoans("100"), 1);
    EXPECT_EQ(OpenLoans("300"), 1);
}

TEST_F(DeskCheckInTest, TheNextReservationIsHandedOverWithTheDialogOnlyForSomeoneElse)
{
    // Anna's own reservation of the multimeter: available to her, no dialog.
    Open(1);
    Scan("B00001");
    messages.texts.clear(); // the borrower's warnings box
    Scan("I00300");
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("300"), 0);
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 1").toDate(), kSampleToday);
    // "Reservations:" of the returned item shows the live ones as stored.
    EXPECT_EQ(desk->ReservationsL->text(), QString::number(LiveReservations("I00300")));
    EXPECT_EQ(desk->ReservationsL->text(), "1");

    // Dana waits for the drill behind an expired reservation of Ben.
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS) "
        "VALUES (10, 20, 2, '2024-03-01', '2024-03-02', '2024-03-09', 7)");
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (11, 20, 4, '2024-03-15', 5)");
    Scan("I00200");
    desk->BitBtn1->click();
    EXPECT_FALSE(Value("SELECT 1 FROM RESERVE WHERE ID = 10").isValid());
    EXPECT_EQ(desk->ReservationsL->text(), QString::number(LiveReservations("I00200")));
    const auto row = Rows("SELECT AVAILABLEFROM, RESERVEDUNTIL FROM RESERVE WHERE ID = 11");
    EXPECT_EQ(row[0][0].toDate(), kSampleToday);
    EXPECT_EQ(row[0][1].toDate(), kSampleToday.addDays(5));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].ItemIdNo, "20");
    EXPECT_EQ(dialogs[0].Title, "Drill");
    EXPECT_EQ(dialogs[0].BorrowerIdNo, "1");
    EXPECT_TRUE(dialogs[0].IsItemReturned);
    EXPECT_FALSE(dialogs[0].IsKit);
}

TEST_F(DeskCheckInTest, AReservationIsRefusedWhileTheSameBorrowerWaitsAndHeldAtOnceWhenACopyIsFree)
{
    Sql("UPDATE ITEMS SET LOANED = '' WHERE ID IN (100, 101)"); // both laptops in
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (10, 10, 5, '2024-03-18', 3)");
    Open(3);
    Scan("B00004");
    Scan("I00100");
    desk->ResForEd->setValue(9);
    desk->ResNotesEd->setText("for the trip");
    desk->BitBtn1->click();
    EXPECT_EQ(messages.texts, QStringList{"Reservation successful."});
    // "Reservations:" counts the one just written.
    EXPECT_EQ(desk->ReservationsL->text(), "2");
    // Eve's waiting reservation became available when counted; a second copy is free for Dana.
    const auto row = Rows("SELECT AVAILABLEFROM, RESERVEDUNTIL, DAYS, NOTES, RESERVEDON FROM RESERVE WHERE BOR_IDNO = 4");
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toDate(), kSampleToday);
    EXPECT_EQ(row[0][1].toDate(), kSampleToday.addDays(9));
    EXPECT_EQ(row[0][2].toInt(), 9);
    EXPECT_EQ(row[0][3].toString(), "for the trip");
    EXPECT_EQ(row[0][4].toDate(), kSampleToday);
    EXPECT_EQ(Value("SELECT AVAILABLEFROM FROM RESERVE WHERE ID = 10").toDate(), kSampleToday);

    messages.texts.clear();
    Scan("I00101");
    desk->BitBtn1->click();
    EXPECT_EQ(messages.texts, QStringList{"ALERT! This item is already Reserved by the same borrower!"});

    // Once Dana's became available on an earlier day she may reserve again: behind two live
    // ones with two copies free, the new one waits.
    Sql("UPDATE RESERVE SET AVAILABLEFROM = '2024-03-19' WHERE BOR_IDNO = 4");
    messages.texts.clear();
    Scan("I00101");
    desk->BitBtn1->click();
    EXPECT_EQ(messages.texts, QStringList{"Reservation successful."});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RESERVE WHERE BOR_IDNO = 4 AND AVAILABLEFROM IS NULL").toInt(), 1);
    EXPECT_EQ(desk->ReservationsL->text(), "3");
}

// The reservation panes and their columns on a laptop's screen (1366 x 768) and on a wide one
// (1920 x 1080), after a reservation: every title and text whole, the window within the screen.
TEST_F(DeskCheckInTest, TheReservationsShowWholeOnALaptopAndOnAWideScreen)
{
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS, NOTES) "
        "VALUES (12, 20, 2, ?, ?, ?, 7, 'for the site in the north')",
        {kSampleToday.addDays(-3), kSampleToday.addDays(-1), kSampleToday.addDays(6)});
    Open(3);
    Scan("B00004");
    Scan("I00200");
    desk->ResNotesEd->setText("after the holidays");
    desk->BitBtn1->click();
    ASSERT_EQ(messages.texts, QStringList{"Reservation successful."});
    EXPECT_EQ(desk->ReservationsL->text(), QString::number(LiveReservations("I00200")));
    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(testing::Message() << screen.width() << "x" << screen.height());
        desk->showNormal();
        desk->resize(screen - (desk->frameGeometry().size() - desk->geometry().size()));
        for (const int tab : {TCheckIOForm::ItemReservationsTab, TCheckIOForm::BorrowerReservationsTab}) {
            desk->BottomPg->setCurrentIndex(tab);
            Settle();
            EXPECT_EQ(testsupport::CutTextReport(desk.get()), "") << tab;
            if (screen.width() == 1366 && tab == TCheckIOForm::ItemReservationsTab) {
                EXPECT_TRUE(QRect(QPoint(), screen).contains(QRect(QPoint(), desk->frameGeometry().size())));
                EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-reservations-1366.png"));
            }
        }
    }
}

TEST_F(DeskCheckInTest, AReservedItemShowsItsWaitingTimeAndTheDialogsChoiceGoesWithTheLoan)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
    for (int b : {2, 4, 5})
        Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (?, 20, ?, ?, 7)",
            {10 + b, b, kSampleToday.addDays(-b)});
    Open(0);
    Scan("B00004");

    reservationChoice = 0; // "Do not loan this item."
    Scan("I00500");
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].CopiesAvail, 1);
    EXPECT_EQ(dialogs[0].BorrowerIdNo, "4");
    EXPECT_FALSE(dialogs[0].IsItemReturned);
    EXPECT_TRUE(desk->Session.I_Id.isEmpty());
    EXPECT_EQ(desk->StatusText(), "Status: CHECK OUT MODE; select Item") << "Dana is still on screen";

    // Refused at the override: the choice to delete all is not carried out.
    reservationChoice = 3;
    overrideAnswer = false;
    DM->MaxItems = 1;
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, DUEDATE) VALUES (30, 4, 200, 20, '2024-03-01', '2024-04-01')");
    Scan("I00500");
    EXPECT_EQ(desk->ResWaitEd->text(), "42"); // (3 - 1 + 1) * 14 days
    EXPECT_EQ(desk->ReservationsL->text(), "3");
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("500"), 0);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RESERVE WHERE IDNO = 20").toInt(), 3);

    // Delete the checked: Dana's own reservation goes with her loan.
    DM->MaxItems = 0;
    reservationChoice = 2;
    reservationChecked = {"4"};
    Scan("I00500");
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("500"), 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RESERVE WHERE IDNO = 20").toInt(), 2);
    EXPECT_FALSE(Value("SELECT 1 FROM RESERVE WHERE BOR_IDNO = 4").isValid());
    // Both panes show what is left.
    EXPECT_EQ(desk->ReservationsL->text(), "2");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ItemReservationsTab), "Reservation - Item(2)");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::BorrowerReservationsTab), "Reservation - Borrower(0)");

    // Delete all: nothing is left to show.
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (501, 20, 'I00501', '')");
    reservationChoice = 3;
    Scan("I00501");
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("501"), 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RESERVE WHERE IDNO = 20").toInt(), 0);
    EXPECT_EQ(desk->ReservationsL->text(), "0");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ItemReservationsTab), "Reservation - Item(0)");
}

// The dialog's choice stays with the item until its check-out is written: a write the database
// refuses once is pressed again and carries it out without asking again.
TEST_F(DeskCheckInTest, TheReservationChoiceSurvivesAFailedCheckOut)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
    for (int b : {2, 4})
        Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS) VALUES (?, 20, ?, ?, 7)",
            {10 + b, b, kSampleToday.addDays(-b)});
    Sql("CREATE TABLE REFUSE_LOANS (X INTEGER)");
    Sql("CREATE EXCEPTION LOAN_REFUSED 'loan refused'");
    Sql("CREATE TRIGGER LOAN_REFUSE FOR LOAN BEFORE INSERT AS BEGIN "
        "IF (EXISTS (SELECT 1 FROM REFUSE_LOANS)) THEN EXCEPTION LOAN_REFUSED; END");
    Sql("INSERT INTO REFUSE_LOANS (X) VALUES (1)");
    Open(0);
    Scan("B00004");
    reservationChoice = 2;
    reservationChecked = {"4"};
    Scan("I00500");
    ASSERT_EQ(dialogs.size(), 1);
    desk->BitBtn1->click();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("loan refused")) << messages.texts[0].toStdString();
    EXPECT_EQ(OpenLoans("500"), 0);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RESERVE WHERE IDNO = 20").toInt(), 2);

    Sql("DELETE FROM REFUSE_LOANS");
    ASSERT_TRUE(desk->BitBtn1->isEnabled());
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("500"), 1);
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_FALSE(Value("SELECT 1 FROM RESERVE WHERE BOR_IDNO = 4").isValid());
    EXPECT_TRUE(Value("SELECT 1 FROM RESERVE WHERE BOR_IDNO = 2").isValid());
}

TEST_F(DeskCheckInTest, RenewalMovesEachDueDateFromItsOwnAndLeavesOutALoanReturnedMeanwhile)
{
    // Ben's loan due on the 10th, 7 extra days: the 17th (Ben is suspended: overridden).
    Open(2);
    Scan("B00002");
    Scan("I00101");
    desk->RenewDaysEd->setValue(7);
    desk->BitBtn1->click();
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 5").toDate(), QDate(2024, 3, 17));
    EXPECT_EQ(overrides, QStringList{"This borrower is Suspended (not Active)!"});
    EXPECT_EQ(desk->DueDateEd->text(), DateToShortStr(QDate(2024, 3, 17)));

    // Anna: the scanned copy renews its own row while another row is current.
    Scan("B00001");
    DM->ClientDataSet4.First();
    ASSERT_NE(DM->ClientDataSet4.FieldByName("ITEM_ID").AsString(), "200");
    Scan("I00200");
    desk->RenewDaysEd->setValue(7);
    desk->BitBtn1->click();
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 2").toDate(), QDate(2024, 3, 26));
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 1").toDate(), QDate(2024, 3, 20));
    QCoreApplication::processEvents(); // the layout settles before the picture
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-renew-page.png"));

    // "Renew All": every loan from its own due date.
    desk->RenewDaysEd->setValue(7);
    desk->RenewBtn->click();
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 1").toDate(), QDate(2024, 3, 27));
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 2").toDate(), QDate(2024, 4, 2));
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 3").toDate(), QDate(2024, 4, 3));

    // Returned by another desk after it was shown: not extended, and told.
    Scan("I00100");
    Sql("UPDATE LOAN SET RETURNDATE = '2024-03-20' WHERE ID = 1");
    messages.texts.clear();
    desk->BitBtn1->click();
    EXPECT_EQ(messages.texts, QStringList{"ERROR! Could not extend the loan."});
    EXPECT_EQ(Value("SELECT DUEDATE FROM LOAN WHERE ID = 1").toDate(), QDate(2024, 3, 27));
}

} // namespace

namespace {

// The copy's flag is read with its open loan: one marked returned meanwhile is asked about, No
// returns nothing, Yes returns it.
TEST_F(DeskCheckInTest, ACopyMarkedReturnedMeanwhileIsAskedAboutFirst)
{
    for (const int answer : {int(MbNo), int(MbYes)}) {
        SCOPED_TRACE(answer == MbNo ? "No" : "Yes");
        Open(1);
        Scan("B00001");
        Scan("I00200");
        ASSERT_TRUE(desk->BitBtn1->isEnabled());
        Sql("UPDATE ITEMS SET LOANED = 'N' WHERE ID = 200");
        messages.texts.clear();
        messages.QueueAnswer(answer);
        desk->BitBtn1->click();
        EXPECT_TRUE(messages.texts.contains("WARNING! This item is marked as RETURNED. Do you want to continue?"));
        EXPECT_EQ(OpenLoans("200"), answer == MbNo ? 1 : 0);
        Sql("UPDATE ITEMS SET LOANED = 'Y' WHERE ID = 200");
    }
}

} // namespace

// The tabs not in view are not read by a scan or a return: their captions are counted, and their
// rows are read when the tab is shown; whichever tab is in view, the captions agree with the
// database after each return.
TEST_F(DeskCheckInTest, ATabNotInViewIsCountedAfterAReturnAndReadWhenShown)
{
    struct Tab {
        int tab;
        ClientDataSet *rows;
        const char *caption;
        QString count; // the rows of the borrower in the database
    };
    const Tab tabs[] = {
        {TCheckIOForm::ActiveLoansTab, &DM->ClientDataSet4, "Active Loans",
         "SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 1 AND RETURNDATE IS NULL"},
        {TCheckIOForm::LoanHistoryTab, &DM->ClientDataSet5, "Loan History", "SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 1"},
        {TCheckIOForm::FinesTab, &DM->ClientDataSet6, "Fines / Payments", "SELECT COUNT(*) FROM FINES WHERE BOR_IDNO = 1"},
        {TCheckIOForm::BorrowerReservationsTab, &DM->ClientDataSet10, "Reservation - Borrower",
         "SELECT COUNT(*) FROM RESERVE WHERE BOR_IDNO = 1"},
    };
    const auto out = Rows("SELECT I_BARCODE FROM LOAN WHERE BOR_IDNO = 1 AND RETURNDATE IS NULL ORDER BY ID");
    ASSERT_GE(out.size(), 3);
    const int inView[] = {TCheckIOForm::LoanHistoryTab, TCheckIOForm::FinesTab, TCheckIOForm::ActiveLoansTab};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(tabs[inView[i]].caption);
        Open(1);
        desk->BottomPg->setCurrentIndex(inView[i]);
        for (const Tab &t : tabs)
            t.rows->Close();
        Scan("B00001");
        messages.texts.clear();
        Scan(out[i][0].toString());
        ASSERT_TRUE(desk->BitBtn1->isEnabled());
        desk->BitBtn1->click();
        ASSERT_EQ(desk->ItemStatusL->text(), "Checked In");
        for (const Tab &t : tabs) {
            const int n = Value(t.count).toInt();
            EXPECT_EQ(desk->BottomPg->tabText(t.tab), QString("%1(%2)").arg(t.caption).arg(n)) << t.caption;
            // Active loans are always read: a return finds its loan there.
            EXPECT_EQ(t.rows->Active(), t.tab == inView[i] || t.tab == TCheckIOForm::ActiveLoansTab) << t.caption;
            desk->BottomPg->setCurrentIndex(t.tab);
            EXPECT_TRUE(t.rows->Active()) << t.caption;
            EXPECT_EQ(t.rows->RecordCount(), n) << t.caption;
        }
        EXPECT_EQ(desk->ReservedL->text(), QString::number(Value(tabs[3].count).toInt()));
        desk.reset();
    }
}
