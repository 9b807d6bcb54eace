// The desk's check-out over the sample library, offscreen: the loan row it writes and the copy
// and kit it marks, the override questions and the warnings switch, the copy still out to another
// borrower, the activity tabs with their fine figures, "Overdue", paying and adding fines, and
// editing the borrower from the desk.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <gtest/gtest.h>

#include "activity/fineform.h"
#include "activity/payform.h"
#include "circulation/model/loanwriter.h"
#include "circulation/model/reservations.h"
#include "circulation/reserveactiondlg.h"
#include "core/datamodule/datamod.h"
#include "core/db/transaction.h"
#include "core/values/money.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "desk_fixture.h"
#include "support/child_write.h"
#include "support/screenshot.h"
#include "support/text_fit.h"
#include "support/modal_dialog.h"

namespace {

using testsupport::OnModal;

// Copies free to lend that belong to no kit: 500 and 501 of the drill (TOOL), 510 of the laptop.
class DeskCheckOutTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        if (HasFatalFailure())
            return;
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (501, 20, 'I00501', NULL)");
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (510, 10, 'I00510', 'N')");
        DM->DefaultDueDatePeriod = 14;
    }
    // Undoes what the cases of a table change.
    void Reset()
    {
        Sql("DELETE FROM LOAN WHERE ID > 5");
        Sql("UPDATE ITEMS SET LOANED = '', MAINT_NEXT = NULL, CAL_NEXT = NULL WHERE ID IN (500, 501)");
        Sql("UPDATE BORROWERS SET EXPIRY = NULL");
        DM->MaxFine = 0;
        DM->MaxItems = 0;
        DM->LoanRulesList.DeleteAll();
        DM->ShowAutoProcessing = false;
        DM->AutoWarning = false;
    }
    int LoanRows() { return Value("SELECT COUNT(*) FROM LOAN").toInt(); }
    int OpenLoans(const QString &copy)
    {
        return Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = ? AND RETURNDATE IS NULL", {copy}).toInt();
    }
    QString Flag(const QString &copy) { return Value("SELECT LOANED FROM ITEMS WHERE ID = ?", {copy}).toString(); }
    // An open loan of copy to borrower, due on due.
    void Lend(int id, int borrower, int copy, int idno, const QDate &due)
    {
        Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, LOANDATE, DUEDATE) VALUES (?, ?, ?, ?, ?, ?)",
            {id, borrower, copy, idno, due.addDays(-14), due});
        Sql("UPDATE ITEMS SET LOANED = 'Y' WHERE ID = ?", {copy});
    }
};

TEST_F(DeskCheckOutTest, ACopyGetsOneLoanRowWithOnlyTheValuesGivenAndIsMarked)
{
    struct Case {
        const char *name;
        QString notes, extra1;
        QString storedNotes; // "" stays NULL
    } cases[] = {
        {"empty notes and extra boxes", "", "", ""},
        {"an apostrophe is kept", "Ann's bag", "Lab 'B'", "Ann's bag"},
    };
    DM->ShowNotesField = true;
    DM->DisplayExtra12Fields = true;
    const char *copies[] = {"I00500", "I00501"};
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Open(0);
        Scan("B00004");
        Scan(copies[i]);
        const QString id = desk->Session.I_Id;
        desk->LoanNotesEd->setText(c.notes);
        qobject_cast<QLineEdit *>(desk->PatronUsr1Ed)->setText(c.extra1);
        desk->LoanTimeEd->clear(); // the mask alone: no time
        sounds.sounds.clear();
        ASSERT_TRUE(desk->BitBtn1->isEnabled());
        desk->BitBtn1->click();
        const auto rows = Rows("SELECT BOR_IDNO, B_BARCODE, I_BARCODE, LOANDATE, LOANTIME, DUEDATE, DUETIME, NOTES, EXTRA1, "
                               "EXTRA2, RETURNDATE, KIT_ID, MAINT_CAL FROM LOAN WHERE ITEM_ID = ?",
                               {id});
        ASSERT_EQ(rows.size(), 1);
        const QVariantList &r = rows[0];
        EXPECT_EQ(r[0].toInt(), 4);
        EXPECT_EQ(r[1].toString(), "B00004");
        EXPECT_EQ(r[2].toString(), copies[i]);
        EXPECT_EQ(r[3].toDate(), testsupport::kSampleToday);
        EXPECT_FALSE(r[4].isValid()); // LOANTIME
        EXPECT_EQ(r[5].toDate(), testsupport::kSampleToday.addDays(14));
        EXPECT_EQ(r[6].toString(), "10:00");
        EXPECT_EQ(r[7].isValid(), !c.storedNotes.isEmpty());
        EXPECT_EQ(r[7].toString(), c.storedNotes);
        EXPECT_EQ(r[8].isValid(), !c.extra1.isEmpty());
        EXPECT_EQ(r[8].toString(), c.extra1);
        for (int k = 9; k < 13; ++k)
            EXPECT_FALSE(r[k].isValid()) << k;
        EXPECT_EQ(Flag(id), "Y");
        EXPECT_EQ(desk->ItemStatusL->text(), "Checked Out");
        EXPECT_EQ(sounds.sounds.value(0), "ok.wav");
        EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), QString("Active Loans(%1)").arg(i + 1));
        EXPECT_EQ(desk->LoansL->text(), QString::number(i + 1));
        EXPECT_FALSE(desk->BitBtn1->isEnabled()); // no second loan by a second press
        desk.reset();
        ++i;
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
}

TEST_F(DeskCheckOutTest, ALoanTableWithoutExtraTwoGetsNoSuchColumn)
{
    Sql("DROP INDEX IDX_LOAN_KIT_ID");
    Sql("ALTER TABLE LOAN DROP KIT_ID");
    Sql("ALTER TABLE LOAN DROP MAINT_CAL");
    Sql("ALTER TABLE LOAN DROP EXTRA2");
    DM->LoadFields();
    DM->DisplayExtra12Fields = true;
    Open(0);
    Scan("B00004");
    Scan("I00500");
    qobject_cast<QLineEdit *>(desk->PatronUsr2Ed)->setText("ignored");
    desk->BitBtn1->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_EQ(OpenLoans("500"), 1);
}

TEST_F(DeskCheckOutTest, AKitWithOneMemberOutLendsTheOtherTwoAndIsMarked)
{
    Lend(50, 2, 401, 41, testsupport::kSampleToday.addDays(3));
    Open(0);
    Scan("B00004");
    Scan("K00101");
    ASSERT_TRUE(desk->Session.I_IsBasket);
    desk->BitBtn1->click();
    const auto rows = Rows("SELECT ITEM_ID, KIT_ID FROM LOAN WHERE BOR_IDNO = 4 ORDER BY ITEM_ID");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toInt(), 400);
    EXPECT_EQ(rows[1][0].toInt(), 402);
    EXPECT_EQ(rows[0][1].toInt(), 101);
    EXPECT_EQ(rows[1][1].toInt(), 101);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE KIT_ID_LOAN = 101 AND LOANED = 'Y'").toInt(), 2);
    EXPECT_EQ(Value("SELECT LOANED FROM KITS WHERE KIT_ID = 101").toString(), "Y");
    EXPECT_EQ(OpenLoans("401"), 1); // still Ben's
}

// The operator lends a kit and clicks the CHECK IN tab, then lends to the next borrower: the kit
// lent is out and no longer shown, so nothing calls it not checked out or lends it twice.
TEST_F(DeskCheckOutTest, AKitLentThenTheCheckInTabIsAKitOutAndNoLongerShown)
{
    Open(0);
    Scan("B00004");
    Scan("K00101");
    ASSERT_TRUE(desk->Session.I_IsBasket);
    desk->BitBtn1->click();
    ASSERT_EQ(Value("SELECT LOANED FROM KITS WHERE KIT_ID = 101").toString(), "Y");
    sounds.sounds.clear();
    QTabBar *tabs = desk->TopPg->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(DeskCheckIn).center());
    ASSERT_EQ(desk->TopPg->currentIndex(), int(DeskCheckIn));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_FALSE(sounds.sounds.contains("error.wav"));
    EXPECT_FALSE(desk->Session.HasItem());
    EXPECT_EQ(desk->StatusText(), "Status: CHECK IN MODE; select Item");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE KIT_ID = 101 AND RETURNDATE IS NULL").toInt(), 3);

    // Lent again, and the next borrower scanned at once: the kit lent is not offered to them.
    desk.reset();
    Sql("UPDATE LOAN SET RETURNDATE = LOANDATE WHERE KIT_ID = 101");
    Sql("UPDATE ITEMS SET LOANED = 'N', KIT_ID_LOAN = NULL WHERE KIT_ID = 101");
    Sql("UPDATE KITS SET LOANED = 'N' WHERE KIT_ID = 101");
    Open(0);
    Scan("B00004");
    Scan("K00101");
    desk->BitBtn1->click();
    ASSERT_EQ(Value("SELECT LOANED FROM KITS WHERE KIT_ID = 101").toString(), "Y");
    Scan("T00001"); // Carl, the next borrower
    EXPECT_FALSE(desk->Session.HasItem());
    EXPECT_FALSE(desk->BitBtn1->isEnabled());
}

TEST_F(DeskCheckOutTest, AFailingKitUpdateLeavesNoLoanRowAndNoMemberMarked)
{
    Sql("CREATE EXCEPTION KIT_REFUSED 'kit refused'");
    Sql("CREATE TRIGGER KITS_REFUSE FOR KITS BEFORE UPDATE AS BEGIN EXCEPTION KIT_REFUSED; END");
    Open(0);
    Scan("B00004");
    Scan("K00101");
    const int before = LoanRows();
    desk->BitBtn1->click();
    EXPECT_EQ(LoanRows(), before);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ITEMS WHERE KIT_ID = 101 AND (LOANED = 'Y' OR KIT_ID_LOAN IS NOT NULL)").toInt(), 0);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("kit refused"));
    EXPECT_NE(desk->ItemStatusL->text(), "Checked Out");
    EXPECT_TRUE(desk->BitBtn1->isEnabled()); // the operator may try again
}

// Every override question in its place; a refusal writes nothing, an override lends.
TEST_F(DeskCheckOutTest, TheOverridesAsOneTable)
{
    struct Case {
        const char *name;
        std::function<void()> setup;
        const char *borrower, *copy;
        bool autoProcessing;
        QStringList asked;
    };
    const QString sooner = " Expiry Date is coming up sooner than item Due Date!";
    const Case cases[] = {
        {"suspended", {}, "B00002", "I00500", false, {"This borrower is Suspended (not Active)!"}},
        {"max fine", [] { DM->MaxFine = 10; }, "B00001", "I00500", false,
         {"Max Fine amount of " + QLocale().currencySymbol() + "10 exceeded!\nThe borrower should pay the fine first."}},
        {"three open loans of at most three", [] { DM->MaxItems = 3; }, "B00001", "I00500", false,
         {"Max # of Items (3) exceeded! \nThe borrower should return some items first."}},
        {"a rule of 2 with 2 open in the category",
         [this] {
             DM->LoanRulesList.AddRule("STUDENT", "TOOL", "14", "2");
             Lend(60, 4, 200, 20, testsupport::kSampleToday.addDays(5));
             Lend(61, 4, 501, 20, testsupport::kSampleToday.addDays(5));
         },
         "B00004", "I00500", false, {"Max # of Items (2) exceeded! \nThe borrower should return some items first."}},
        {"a rule of 2 with 1 open in the category",
         [this] {
             DM->LoanRulesList.AddRule("STUDENT", "TOOL", "14", "2");
             Lend(61, 4, 501, 20, testsupport::kSampleToday.addDays(5));
         },
         "B00004", "I00500", false, {}},
        {"a rule of 0 items", [] { DM->LoanRulesList.AddRule("STUDENT", "TOOL", "14", "0"); },
         "B00004", "I00500", false, {"This Item cannot be checked out (can only be used at this location)!"}},
        {"next maintenance before the due date",
         [this] { Sql("UPDATE ITEMS SET MAINT_NEXT = '2024-03-25' WHERE ID = 500"); }, "B00004",
         "I00500", false, {"Next Maintenance Date is coming up sooner than item Due Date!"}},
        {"next calibration before the due date",
         [this] { Sql("UPDATE ITEMS SET CAL_NEXT = '2024-03-25' WHERE ID = 500"); }, "B00004",
         "I00500", false, {"Next Calibration Date is coming up sooner than item Due Date!"}},
        {"service dates after the due date",
         [this] { Sql("UPDATE ITEMS SET MAINT_NEXT = '2024-05-01', CAL_NEXT = '2024-05-01' WHERE ID = 500"); },
         "B00004", "I00500", false, {}},
        {"expiry before the due date",
         [this] { Sql("UPDATE BORROWERS SET EXPIRY = '2024-03-25' WHERE BOR_IDNO = 4"); }, "B00004",
         "I00500", false, {"This borrower" + sooner}},
        {"no expiry", {}, "B00004", "I00500", false, {}},
        {"auto processing without warnings skips only the warnings",
         [this] {
             DM->ShowAutoProcessing = true;
             DM->AutoWarning = false;
             DM->LoanRulesList.AddRule("", "TOOL", "14", "0");
             Sql("UPDATE BORROWERS SET EXPIRY = '2024-03-25' WHERE BOR_IDNO = 2");
         },
         "B00002", "I00500", true,
         {"This Item cannot be checked out (can only be used at this location)!", "This borrower" + sooner}},
        {"auto processing with warnings", [] {
             DM->ShowAutoProcessing = true;
             DM->AutoWarning = true;
         },
         "B00002", "I00500", true, {"This borrower is Suspended (not Active)!"}},
    };
    for (const Case &c : cases) {
        for (const bool answer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (answer ? ", overridden" : ", refused"));
            Reset();
            if (c.setup)
                c.setup();
            overrides.clear();
            overrideAnswer = answer;
            Open(0);
            desk->AutoInOutCB->setChecked(c.autoProcessing);
            Scan(c.borrower);
            Scan(c.copy);
            const int before = LoanRows();
            desk->BitBtn1Click();
            desk->Timer3->stop();
            // A refusal stops at the first question.
            EXPECT_EQ(overrides, answer || c.asked.isEmpty() ? c.asked : c.asked.mid(0, 1));
            const bool lent = answer || c.asked.isEmpty();
            EXPECT_EQ(LoanRows(), before + (lent ? 1 : 0));
            EXPECT_EQ(Flag("500"), lent ? "Y" : "");
            desk.reset();
        }
    }
}

// Two desks lend copies of one record at the same moment, each leaving the record's reservation
// waiting again (the reservation dialog's first choice), so both write its row: the other desk
// holds the row until this desk's write waits on it, then commits. The engine refuses this
// desk's update as a conflict; the desk writes again and both loans stand, with no box.
TEST_F(DeskCheckOutTest, TwoDesksLendingCopiesOfOneRecordAtOnceBothWriteTheirLoans)
{
    Sql("INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS) "
        "VALUES (20, 20, 1, ?, ?, ?, 3)",
        {kSampleToday.addDays(-5), kSampleToday, kSampleToday.addDays(3)});
    const ReservationScope drill{"20", {}};
    Open(0);
    Scan("B00004");
    Scan("I00500");
    ASSERT_TRUE(desk->BitBtn1->isEnabled()) << messages.texts.join("|").toStdString();
    desk->Session.PendingReservationWrite = TReserveActionDlg::ChoiceWrite(drill, 1, {}, kSampleToday);

    std::promise<void> held;
    std::atomic<bool> deskWaited{false};
    LoanWriteOutcome other;
    std::thread otherDesk([&] {
        auto lend = testsupport::ConnectTo(db_);
        auto watch = testsupport::ConnectTo(db_);
        CheckOutBatch batch;
        batch.copies << LoanCopy{"501", "", {{"ITEM_ID", 501}, {"ITEM_IDNO", 20}, {"BOR_IDNO", 1}, {"LOANDATE", kSampleToday}}};
        batch.extraWrites = [&](DbConnection &c) {
            ResetAvailableReservations(c, drill, kSampleToday);
            held.set_value();
            // Until this desk's update of the row waits for this transaction (the monitoring
            // tables are read afresh in each transaction).
            QElapsedTimer t;
            t.start();
            while (!deskWaited && t.elapsed() < 60000) {
                TransactionScope look(*watch, TransactionScope::Access::ReadOnly);
                deskWaited = watch->QueryValue("SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                                               "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT CONTAINING "
                                               "'UPDATE RESERVE'")
                                 .toInt() > 0;
            }
        };
        other = WriteCheckOut(*lend, batch);
    });
    ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    desk->BitBtn1->click();
    otherDesk.join();
    EXPECT_TRUE(deskWaited);
    EXPECT_EQ(other.Result, LoanWriteResult::Written) << other.Error.toStdString();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_EQ(OpenLoans("500"), 1);
    EXPECT_EQ(OpenLoans("501"), 1);
    EXPECT_EQ(Flag("500"), "Y");
    EXPECT_EQ(desk->ItemStatusL->text(), "Checked Out");
}

TEST_F(DeskCheckOutTest, ACopyStillOutToAnotherBorrowerIsCheckedInAndLentAgain)
{
    Open(0);
    Scan("B00004");
    checkOutAnswer = 0;
    Scan("I00101"); // out to Ben
    EXPECT_EQ(checkOutWarnings, QStringList{"Laptop|Ben Carter"});
    EXPECT_TRUE(desk->Session.I_Id.isEmpty()); // "no action" drops it
    EXPECT_EQ(OpenLoans("101"), 1);

    checkOutAnswer = 1;
    Scan("I00101");
    EXPECT_EQ(desk->Session.I_Id, "101");
    EXPECT_TRUE(desk->Session.I_IsLoaned.isEmpty());
    EXPECT_EQ(desk->Session.B_Idno, "4");
    const auto old = Rows("SELECT RETURNDATE, NOTES FROM LOAN WHERE ID = 5");
    EXPECT_EQ(old[0][0].toDate(), testsupport::kSampleToday);
    EXPECT_EQ(old[0][1].toString(), "fixed return");
    EXPECT_TRUE(desk->BitBtn1->isEnabled());
    desk->BitBtn1->click();
    EXPECT_EQ(Value("SELECT BOR_IDNO FROM LOAN WHERE ITEM_ID = 101 AND RETURNDATE IS NULL").toInt(), 4);
    EXPECT_EQ(OpenLoans("101"), 1);
    EXPECT_EQ(Flag("101"), "Y");
}

TEST_F(DeskCheckOutTest, ACopyMarkedLoanedWithoutOpenLoanAsksBeforeWriting)
{
    Sql("UPDATE ITEMS SET LOANED = 'Y' WHERE ID = 500");
    Open(0);
    Scan("B00004");
    Scan("I00500"); // no open loan: shown like a free copy
    const int before = LoanRows();
    messages.QueueAnswer(MbNo);
    desk->BitBtn1->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! This item is marked as LOANED. Do you want to continue?"});
    EXPECT_EQ(LoanRows(), before); // answering No leaves no loan row behind
    messages.QueueAnswer(MbYes);
    desk->BitBtn1->click();
    EXPECT_EQ(LoanRows(), before + 1);
}

// Another workstation (a process of its own, through the loan writer) lends the drill shown here
// as free: the press is refused and the drill is shown as lent, to whom and with the choice to
// check it in and out; pressed again there is nothing to lend; scanned again and checked in and
// out, the drill still has one open loan.
TEST_F(DeskCheckOutTest, ACopyLentAtAnotherDeskMeanwhileIsRefusedAndShownAsLent)
{
    Open(0);
    Scan("B00004");
    Scan("I00500");
    ASSERT_EQ(desk->ItemStatusL->text(), "Available");
    ASSERT_TRUE(desk->BitBtn1->isEnabled());
    testsupport::ChildWrite other("LendCopies", db_, {"1", "500", "1", "", ""});
    other.Start();
    ASSERT_TRUE(other.WaitForEnd()) << other.Errors().toStdString();

    checkOutAnswer = 0;
    desk->BitBtn1->click();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
    EXPECT_EQ(checkOutWarnings, QStringList{"Drill|Anna Berg"});
    EXPECT_TRUE(desk->Session.I_Id.isEmpty());
    EXPECT_FALSE(desk->BitBtn1->isEnabled());

    messages.texts.clear();
    desk->BitBtn1Click(); // as automatic processing would press it
    EXPECT_EQ(messages.texts, QStringList{"Please, select a Loaned Item!"});
    EXPECT_EQ(OpenLoans("500"), 1);

    checkOutAnswer = 1;
    Scan("I00500");
    ASSERT_TRUE(desk->BitBtn1->isEnabled());
    desk->BitBtn1->click();
    EXPECT_EQ(OpenLoans("500"), 1);
    EXPECT_EQ(Value("SELECT BOR_IDNO FROM LOAN WHERE ITEM_ID = 500 AND RETURNDATE IS NULL").toInt(), 4);
    EXPECT_EQ(Flag("500"), "Y");
}

// A copy whose flag says it is out while no loan is open: "No" shows it again as it is, "Yes"
// lends it; a copy with an open loan but no flag is asked about as a lent copy when scanned.
TEST_F(DeskCheckOutTest, OnlyAFlagWithoutOpenLoanIsAskedAboutAndAnOpenLoanAlwaysIs)
{
    Open(0);
    Scan("B00004");
    Scan("I00500");
    Sql("UPDATE ITEMS SET LOANED = 'Y' WHERE ID = 500");
    messages.QueueAnswer(MbNo);
    desk->BitBtn1->click();
    EXPECT_EQ(messages.texts, QStringList{"WARNING! This item is marked as LOANED. Do you want to continue?"});
    EXPECT_EQ(desk->Session.I_IsLoaned, "Y"); // read again
    EXPECT_EQ(OpenLoans("500"), 0);

    Sql("UPDATE ITEMS SET LOANED = '' WHERE ID = 200"); // out to Anna all the same
    checkOutAnswer = 0;
    Scan("I00200");
    EXPECT_EQ(checkOutWarnings, QStringList{"Drill|Anna Berg"});
    EXPECT_TRUE(desk->Session.I_Id.isEmpty());
    EXPECT_EQ(OpenLoans("200"), 1);
}

// Scanning the borrower shown already reads their loans again: one was returned at another desk.
TEST_F(DeskCheckOutTest, ScanningTheSameBorrowerAgainShowsTheirLoansAsTheyAreNow)
{
    Lend(60, 4, 500, 20, testsupport::kSampleToday.addDays(7));
    Open(0);
    Scan("B00004");
    ASSERT_EQ(DM->ClientDataSet4.RecordCount(), 1);
    Sql("UPDATE LOAN SET RETURNDATE = ? WHERE ID = 60", {testsupport::kSampleToday});
    Scan("B00004");
    EXPECT_EQ(DM->ClientDataSet4.RecordCount(), 0);
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), "Active Loans(0)");
}

TEST_F(DeskCheckOutTest, TheFineFiguresFollowTheBalance)
{
    Open(0);
    Scan("B00001"); // Anna: -12.50
    EXPECT_EQ(desk->FinesDueCaptionL->text(), "Fines Due :");
    EXPECT_EQ(desk->FinesDueL->text(), FixedAmountText(12.5));
    EXPECT_FALSE(desk->FinesDueL->isHidden());
    EXPECT_EQ(desk->FinesDueL->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(desk->PastDueCaptionL->text(), "Overdue Fines :");
    EXPECT_TRUE(desk->PayBtn->isEnabled());
    EXPECT_TRUE(desk->PayBtn2->isEnabled());
    // Loan 2 is a day late at 0.25 a day.
    EXPECT_EQ(desk->NewFineL->text(), FixedAmountText(0.25));
    ASSERT_FALSE(messages.texts.isEmpty());
    EXPECT_TRUE(messages.texts.last().startsWith("WARNINGS: 2\n\n1. Items overdue: 1.        \n2. This borrower has some unpaid fines: "))
        << messages.texts.last().toStdString();

    QStringList shown;
    OnModal<TPayForm>([&shown](TPayForm *form) {
        ASSERT_TRUE(form);
        shown << form->PastDueLabel->text() << form->NewFineLabel->text();
        form->AmountEd->setText("12.50");
        form->NoteEd->setText("paid in cash");
        form->PayBtn->click();
    });
    desk->PayBtn->click();
    EXPECT_EQ(shown, (QStringList{FixedAmountText(12.5), FixedAmountText(0.25)}));
    EXPECT_EQ(Value("SELECT SUM(AMOUNT) FROM FINES WHERE BOR_IDNO = 1").toDouble(), 0.0);
    EXPECT_EQ(Value("SELECT NOTE FROM FINES WHERE BOR_IDNO = 1 ORDER BY ID DESC ROWS 1").toString(), "paid in cash");
    EXPECT_EQ(desk->FinesDueCaptionL->text(), "No fines due");
    EXPECT_TRUE(desk->FinesDueL->isHidden());
    EXPECT_FALSE(desk->PayBtn->isEnabled());
    EXPECT_FALSE(desk->PayBtn2->isEnabled());
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::FinesTab), "Fines / Payments(3)");

    Scan("B00002"); // Ben: +5.00
    EXPECT_EQ(desk->PastDueCaptionL->text(), "Overpaid :");
    EXPECT_EQ(desk->PastDueL->text(), FixedAmountText(5));
    EXPECT_EQ(desk->FinesDueCaptionL->text(), "No fines due");
}

TEST_F(DeskCheckOutTest, AddFineStoresAFineOrAPayment)
{
    Open(0);
    Scan("B00004");
    OnModal<TFineForm>([](TFineForm *form) {
        ASSERT_TRUE(form);
        form->WhatCB->setCurrentIndex(2); // "item lost"
        form->AmountEd->setText("3.5");
        form->NoteEd->setText("lost charger");
        form->BitBtn1->click();
    });
    desk->AddFineBtn->click();
    const auto rows = Rows("SELECT AMOUNT, WHAT, NOTE FROM FINES WHERE BOR_IDNO = 4");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), -3.5);
    EXPECT_EQ(rows[0][1].toString(), "item lost");
    EXPECT_EQ(rows[0][2].toString(), "lost charger");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::FinesTab), "Fines / Payments(1)");
    EXPECT_EQ(desk->FinesDueCaptionL->text(), "Fines Due :");
    EXPECT_TRUE(desk->PayBtn->isEnabled());
}

TEST_F(DeskCheckOutTest, OverdueShowsOnlyLoansDueBeforeTodayUntilTheListIsRefreshed)
{
    Open(0);
    Scan("B00001");
    ClientDataSet &loans = DM->ClientDataSet4;
    ASSERT_EQ(loans.RecordCount(), 3);
    desk->OverdueCB->click();
    EXPECT_EQ(loans.RecordCount(), 1); // due yesterday; the loan due today is not overdue
    EXPECT_EQ(desk->DBGrid2->model()->rowCount(), 1);
    EXPECT_EQ(loans.FieldByName("ITEM_ID").AsInteger(), 200);
    desk->RefreshActiveLoans();
    EXPECT_FALSE(desk->OverdueCB->isChecked());
    EXPECT_EQ(loans.RecordCount(), 3);
    desk->OverdueCB->click();
    desk->OverdueCB->click();
    EXPECT_EQ(loans.RecordCount(), 3);
}

TEST_F(DeskCheckOutTest, TheTabsShowTheBorrowerAndTheItem)
{
    Open(0);
    Scan("B00001");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), "Active Loans(3)");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::LoanHistoryTab), "Loan History(4)");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::FinesTab), "Fines / Payments(2)");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::BorrowerReservationsTab), "Reservation - Borrower(1)");
    EXPECT_EQ(desk->OverdueL->text(), "1");
    EXPECT_EQ(desk->ReservedL->text(), "1");
    EXPECT_TRUE(desk->DBGrid2->isColumnHidden(DM->ClientDataSet4.FieldIndex("ITEM_ID")));
    EXPECT_EQ(desk->DBGrid2->columnWidth(0), 300);
    Scan("I00500");
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ItemReservationsTab), "Reservation - Item(0)");
    Scan("I00400"); // record 40 is reserved by Ben (the kit)
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ItemReservationsTab), "Reservation - Item(1)");
    desk->BottomPg->setCurrentIndex(TCheckIOForm::ItemReservationsTab);
    EXPECT_EQ(DM->ClientDataSet11.Fields(1).AsString(), "Ben Carter");
}

TEST_F(DeskCheckOutTest, EditBorrowerEditsARowOfItsOwnAndShowsTheBorrowerAgain)
{
    const ChildOpener previous = RegisterChildWindow(ChildWindow::TPatronForm, [](QWidget *owner, const TChildModes &modes) {
        auto *d = new QDialog(owner);
        EXPECT_TRUE(modes.IsPatronDb);
        ClientDataSet *row = modes.ADataset;
        QTimer::singleShot(0, d, [d, row] {
            row->Edit();
            row->FieldByName("NAME").SetAsString("Dana O'Evans");
            row->Post();
            d->accept();
        });
        return d;
    });
    Open(0);
    Scan("B00004");
    Scan("I00400");
    desk->BottomPg->setCurrentIndex(TCheckIOForm::ItemReservationsTab);
    ASSERT_EQ(DM->ClientDataSet11.RecordCount(), 1);
    desk->BitBtn10->click();
    EXPECT_EQ(Value("SELECT NAME FROM BORROWERS WHERE BOR_IDNO = 4").toString(), "Dana O'Evans");
    EXPECT_EQ(desk->PatronNameL->text(), "Dana O'Evans");
    EXPECT_EQ(DM->ClientDataSet11.RecordCount(), 1); // the item's reservations are still there
    EXPECT_EQ(DM->ClientDataSet11.Fields(1).AsString(), "Ben Carter");
    RegisterChildWindow(ChildWindow::TPatronForm, previous);
}

// Another program renames a column (the reports' field rename), as the title column.
VESTAREL_CHILD_WRITE(RenameInventoryColumn)
{
    auto conn = testsupport::ConnectTo(ctx.database);
    conn->QueryValue("SELECT 1 FROM RDB$DATABASE");
    ctx.Report(1);
    conn->Execute(QString("ALTER TABLE INVENTORY ALTER COLUMN %1 TO %2").arg(ctx.args.value(0), ctx.args.value(1)));
    ctx.Report(2);
}

// The desk has read the copy, its title and the borrower's loans and sits idle: another
// program's rename of the title column goes through without waiting for the desk to close, and
// the desk's own program renames it back without waiting for its own reads.
TEST_F(DeskCheckOutTest, AColumnRenamedByAnotherProgramWhileTheDeskIsIdleDoesNotWait)
{
    Open(0);
    Scan("B00004");
    Scan("I00500");
    ASSERT_EQ(desk->ItemStatusL->text(), "Available");
    testsupport::ChildWrite other("RenameInventoryColumn", db_, {"ITEM_NAME", "ITEM_TITLE"});
    other.Start();
    ASSERT_TRUE(other.WaitForProgress(1, 60000)) << other.Errors().toStdString();
    // The program in its event loop, the rename goes through with the desk still open. Were the
    // desk's reads kept, it would wait until the desk closed.
    QElapsedTimer idle;
    idle.start();
    while (!other.WaitForProgress(2, 20) && idle.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(other.WaitForEnd(30000)) << other.Errors().toStdString();
    // Read under its new name, which holds the table again in this turn.
    EXPECT_EQ(Value("SELECT ITEM_TITLE FROM INVENTORY WHERE IDNO = 20").toString(), "Drill");
    DM->SQLQueryConnection1.Execute("ALTER TABLE INVENTORY ALTER COLUMN ITEM_TITLE TO ITEM_NAME");
    Scan("I00501");
    EXPECT_EQ(desk->ItemStatusL->text(), "Available");
}

TEST_F(DeskCheckOutTest, ScreenshotAfterACheckOut)
{
    Open(0);
    Scan("B00001");
    Scan("I00510");
    desk->BitBtn1->click();
    desk->BottomPg->setCurrentIndex(TCheckIOForm::ActiveLoansTab);
    QCoreApplication::processEvents();
    EXPECT_EQ(DM->ClientDataSet4.RecordCount(), 4);
    QCoreApplication::processEvents(); // the layout settles before the picture
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-after-checkout.png"));
}

} // namespace

namespace {

// The drill's copies: 200 out, 500 empty, 501 NULL, 502 'N': three free of four, counted from
// the copies list as the database counts them, before and after a check-out.
TEST_F(DeskCheckOutTest, TheFreeCopiesAreCountedFromTheCopiesList)
{
    Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (502, 20, 'I00502', 'N')");
    Open(0);
    Scan("B00004");
    Scan("I00500");
    EXPECT_EQ(desk->CopiesL->text(), "3/4");
    EXPECT_EQ(desk->PageControl1->tabText(TCheckIOForm::CopiesPage), "Items(4)");
    desk->BitBtn1->click();
    EXPECT_EQ(Flag("500"), "Y");
    EXPECT_EQ(desk->CopiesL->text(), "2/4");
    EXPECT_EQ(desk->Session.QtyAvail, 2);
}

} // namespace

// A check-out reads the tab in view; the loan history, not in view, is counted for its caption
// and read when shown.
TEST_F(DeskCheckOutTest, AHiddenTabIsCountedAfterACheckOutAndReadWhenShown)
{
    Open(0);
    desk->BottomPg->setCurrentIndex(TCheckIOForm::FinesTab);
    Scan("B00004");
    DM->ClientDataSet5.Close();
    Scan("I00500");
    ASSERT_TRUE(desk->BitBtn1->isEnabled());
    desk->BitBtn1->click();
    ASSERT_EQ(OpenLoans("500"), 1);
    const int history = Value("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 4").toInt();
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::LoanHistoryTab), QString("Loan History(%1)").arg(history));
    EXPECT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab),
              QString("Active Loans(%1)").arg(Value("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 4 AND RETURNDATE IS NULL").toInt()));
    EXPECT_FALSE(DM->ClientDataSet5.Active());
    EXPECT_TRUE(DM->ClientDataSet6.Active());
    desk->BottomPg->setCurrentIndex(TCheckIOForm::LoanHistoryTab);
    ASSERT_TRUE(DM->ClientDataSet5.Active());
    EXPECT_EQ(DM->ClientDataSet5.RecordCount(), history);
    Settle();
    EXPECT_EQ(testsupport::CutTextReport(desk.get()), "");
    EXPECT_TRUE(testsupport::SaveScreenshot(desk->grab(), ScreenshotDir() + "desk-history-shown-after-checkout.png"));
}

// After a check-out and after its return the desk shows what the database holds without reading
// it back: the copies list has the copy's flag, and the overdue count (counted by the engine
// where the loan desk keeps service loans apart) follows the loan made or closed overdue, for a
// loan due before today and one due later.
TEST_F(DeskCheckOutTest, WhatAWriteChangedIsShownAsTheDatabaseHoldsIt)
{
    struct Case {
        const char *name;
        int dueInDays;
    };
    for (const Case c : {Case{"overdue", -3}, Case{"due later", 14}}) {
        SCOPED_TRACE(c.name);
        const auto overdue = [this] {
            return QString::number(Value("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO = 4 AND RETURNDATE IS NULL "
                                         "AND DUEDATE < ?",
                                         {testsupport::kSampleToday})
                                       .toInt());
        };
        const auto copyFlag = [this](const QString &copy) {
            ClientDataSet &copies = DM->ClientDataSet7;
            return copies.Locate("ID", {copy}) ? copies.FieldByName("LOANED").AsString() : QString("(none)");
        };
        Open(0);
        Scan("B00004");
        Scan("I00500");
        ASSERT_TRUE(desk->BitBtn1->isEnabled());
        desk->DueDateDP->SetDate(testsupport::kSampleToday.addDays(c.dueInDays));
        desk->BitBtn1->click();
        ASSERT_EQ(OpenLoans("500"), 1);
        EXPECT_EQ(desk->OverdueL->text(), overdue());
        EXPECT_EQ(copyFlag("500"), Flag("500"));
        EXPECT_EQ(desk->CopiesL->text(), "1/3");

        desk->TopPg->setCurrentIndex(DeskCheckIn);
        Scan("I00500");
        ASSERT_TRUE(desk->BitBtn1->isEnabled());
        desk->BitBtn1->click();
        ASSERT_EQ(OpenLoans("500"), 0);
        EXPECT_EQ(desk->OverdueL->text(), overdue());
        EXPECT_EQ(copyFlag("500"), Flag("500"));
        EXPECT_EQ(desk->CopiesL->text(), "2/3");
        desk.reset();
        Reset();
    }
}
