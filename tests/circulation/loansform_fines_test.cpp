// The loans window's fines and notices over the sample library, offscreen: the fine summary's
// future fines against the data module's fine of each loan, the pay labels, Pay Fine and Add Fine
// through the action list, Delete ALL over the summary, and what each notice button hands to the
// e-mail and print dialogs (recorded instead of shown).
//
// The sample day is 2024-03-20 at 0.25 a day: Anna (1) owes 12.50 and her loan 2 is a day late;
// Ben (2) is 5.00 in credit and his loan 5 is ten days late.
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QProcess>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "activity/activitytabs.h"
#include "activity/fineform.h"
#include "activity/payform.h"
#include "circulation/emaildlg3.h"
#include "circulation/loansform.h"
#include "circulation/noticesdlg.h"
#include "core/values/dates.h"
#include "core/values/dboptions.h"
#include "core/values/money.h"
#include "core/files/textfile.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/deleteall.h"
#include "tablewindow/gridcontroller.h"
#include "loans_fixture.h"
#include "support/pdf_text.h"
#include "support/screenshot.h"
#include "support/text_fit.h"
#include "support/modal_dialog.h"
#include "support/local_smtp_server.h"
#include "support/output_options_recorder.h"

namespace {

using testsupport::OnModal;

// What a notice button handed to its dialog.
struct NoticeCall {
    QString dialog; // "TEmailDlg3" or "TNoticesDlg"
    // Kept for comparing with an expected address; it is not followed after the dialog has run.
    QWidget *parent = nullptr;
    ClientDataSet *data = nullptr;
    bool sendAll = false, isReservation = false, isFine = false, isFineSummary = false;
    TLoanMode loanMode = lmNone;
    TFineMode fineMode = fmAll;
    QString memo, subject;
    // The dataset's Tag while the dialog has control. It has to be copied at that moment, because
    // it is back to 0 once the button's click returns.
    int gridTag = 0;
};

// Adds to the window fixture a recorder for notice dialogs, readers for the fines on screen and in
// the database, and a way to run a line of the action list. Fines are negative amounts and
// payments positive, in the table as well as in the FUTURE_FINES sums.
class LoansFinesTest : public LoansWindowTest {
protected:
    void TearDown() override
    {
        // One test switches this global off. It is set back here so that the tests after it start
        // with future fines on, even when that test stops early.
        UseFutureFines = true;
        LoansWindowTest::TearDown();
    }
    // Opens the window and replaces the step that would show a notice dialog. The dialog arrives
    // already filled, its values are copied into calls, and the window carries on as soon as the
    // lambda returns, so nothing modal has to be answered. The lambda holds this, which is why the
    // window must not outlive the fixture.
    TLoansForm &OpenRecording(TLoansMode mode)
    {
        TLoansForm &w = Open(mode);
        w.RunNoticeDialog = [this](QDialog &d) {
            NoticeCall call;
            call.dialog = d.metaObject()->className();
            call.parent = d.parentWidget();
            call.gridTag = DM->ClientDataSet1.Tag;
            // Both dialog classes use the same member names for these values, so one generic
            // lambda reads either of them.
            auto fill = [&call](auto *dlg) {
                call.data = dlg->ADataSet;
                call.sendAll = dlg->SendAll;
                call.isReservation = dlg->IsReservation;
                call.isFine = dlg->IsFine;
                call.isFineSummary = dlg->IsFineSummary;
                call.loanMode = dlg->LoanMode;
                call.fineMode = dlg->FineMode;
                call.memo = dlg->Memo1->toPlainText();
            };
            if (auto *mail = qobject_cast<TEmailDlg3 *>(&d)) {
                fill(mail);
                // The print dialog's subject is not read, so subject stays empty for a
                // TNoticesDlg.
                call.subject = mail->EditSubject->text();
            } else if (auto *print = qobject_cast<TNoticesDlg *>(&d)) {
                fill(print);
            }
            calls.push_back(call);
        };
        return w;
    }
    // The summary's FUTURE_FINES by BOR_IDNO.
    QMap<QString, QString> FutureFines()
    {
        // Reads the rows that the dataset holds now, which with paging means the current page.
        // Amounts become text with two decimals, so that comparing them does not depend on
        // floating point. A borrower listed twice would keep the later row's sum.
        QMap<QString, QString> sums;
        ClientDataSet &ds = DM->ClientDataSet1;
        const int bor = ds.FieldIndex("BOR_IDNO"), future = ds.FieldIndex("FUTURE_FINES");
        for (int row = 0; row < ds.RecordCount(); ++row)
            sums[ds.TextAt(row, bor)] = QString::number(ds.ValueAt(row, future).toDouble(), 'f', 2);
        return sums;
    }
    // Each borrower's future fines as the data module's fine of each overdue loan adds them up.
    QString ExpectedFutureFines(const QString &borIdno)
    {
        // A dataset of its own takes the loans, so working out the expected sum does not go
        // through the grid's ClientDataSet1.
        ClientDataSet loans("ExpectedFutureFines");
        return QString::number(ComputeFutureFines(borIdno, loans), 'f', 2);
    }
    // Picks the line by its exact text and presses the button that runs it. If the line is
    // missing, the ASSERT leaves this helper but not the test, which then goes on without the
    // action having run. An action that opens a modal dialog returns after the dialog closes, so
    // its OnModal handler must be set up beforehand.
    void RunAction(TLoansForm &w, const QString &line)
    {
        const auto found = w.ActionLB->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << line.toStdString();
        w.ActionLB->setCurrentItem(found.first());
        w.BitBtn35->click();
    }
    // Ordered by ID, so last() is the newest row. Tests drop the generated ID with mid(1), which
    // leaves borrower, amount, kind and note.
    QList<QVariantList> Fines() { return Rows("SELECT ID, BOR_IDNO, AMOUNT, WHAT, NOTE FROM FINES ORDER BY ID"); }

    QList<NoticeCall> calls;
};

TEST_F(LoansFinesTest, TheSummaryShowsEachBorrowersFutureFinesWithoutWritingThem)
{
    // The page size has to be set before the window opens and loads its first page.
    DM->PageSize = 1; // two pages: Anna, then Ben
    const auto finesBefore = Fines();
    TLoansForm &w = Open(TLoansMode::ManageFines);
    w.FineSummaryCB->click();
    ASSERT_GE(w.Grid->ColumnOfField("FUTURE_FINES"), 0);
    ASSERT_NE(w.FutureFinesWorkSet(), nullptr);
    EXPECT_EQ(w.FutureFinesWorkSet()->RecordCount(), 4); // every open loan
    // The title, the rule's item column, the barcode and the seven loan columns come first.
    EXPECT_EQ(w.FutureFinesWorkSet()->FieldIndex("TYPE"), 1);
    // Counting from 0: the title is 0, TYPE 1, the barcode 2 and the seven loan columns 3 to 9,
    // which puts FINE at 10.
    EXPECT_EQ(w.FutureFinesWorkSet()->FieldIndex("FINE"), 10);
    auto first = FutureFines();
    ASSERT_EQ(first.size(), 1);
    const QString key = first.firstKey();
    EXPECT_EQ(first.value(key), ExpectedFutureFines(key));
    // The sums are put into the rows without leaving a pending change, so no later save could
    // write them to the database.
    EXPECT_EQ(DM->ClientDataSet1.ChangeCount(), 0);

    // A row change fills the pay labels from another dataset; the next page still sums the work set.
    w.GridTimerTimer();
    // Turns to the next page, which holds the other borrower.
    w.BitBtn3Click();
    auto second = FutureFines();
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second.firstKey(), key);
    EXPECT_EQ(second.first(), ExpectedFutureFines(second.firstKey()));
    // Two empty results would also match each other, so the sum must be a real amount.
    EXPECT_NE(second.first(), "0.00");
    EXPECT_EQ(DM->ClientDataSet1.ChangeCount(), 0);
    EXPECT_EQ(Fines(), finesBefore);
}

TEST_F(LoansFinesTest, TheSummaryWithPayLabelsAndOverpaidCaption)
{
    TLoansForm &w = Open(TLoansMode::ManageFines);
    w.FineSummaryCB->click();
    // At 0.25 a day, Anna's one late day makes -0.25 and Ben's ten late days make -2.50.
    EXPECT_EQ(FutureFines(), (QMap<QString, QString>{{"1", "-0.25"}, {"2", "-2.50"}}));
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {2}));
    // Locate moves the row and the timer handler fills the labels for it. Calling the handler
    // directly spares the test from waiting for the timer.
    w.GridTimerTimer();
    EXPECT_EQ(w.Label39->text(), "Overpaid :");
    // The caption tells the direction and the amount is shown without a sign: Ben's balance of
    // 5.00 is credit, and his future fines of -2.50 read as 2.50.
    EXPECT_EQ(w.PastDueLabel->text(), CurrencyText(5));
    EXPECT_EQ(w.NewFineLabel->text(), CurrencyText(2.5));
    EXPECT_FALSE(w.Label40->isHidden());
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {1}));
    w.GridTimerTimer();
    EXPECT_EQ(w.Label39->text(), "Overdue Fines :");
    // Anna's fine of 15.00 less her payment of 2.50 leaves a balance of -12.50, shown as 12.50
    // under the overdue caption.
    EXPECT_EQ(w.PastDueLabel->text(), CurrencyText(12.5));
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), ScreenshotDir() + "loans_fine_summary_future.png"));

    // No borrower: the labels are emptied.
    w.FineBorNameEd->setText("nobody of that name");
    w.FineSearchBtn->click();
    ASSERT_EQ(DM->ClientDataSet1.RecordCount(), 0);
    EXPECT_EQ(w.Label39->text(), "Overdue Fines :");
    EXPECT_TRUE(w.PastDueLabel->text().isEmpty());
    EXPECT_TRUE(w.NewFineLabel->text().isEmpty());
    // The name is taken out again so that the next listing depends on the Show choice alone.
    w.FineBorNameEd->clear();

    // "Overdue Fines": only balances below 0.
    w.FineShowRG->Item(1)->click();
    // Ben drops out although he has an overdue loan: his balance is 5.00, and still 2.50 with the
    // future fines taken off.
    ASSERT_EQ(DM->ClientDataSet1.RecordCount(), 1);
    EXPECT_EQ(DM->ClientDataSet1.FieldByName("BOR_IDNO").AsString(), "1");
    EXPECT_EQ(FutureFines(), (QMap<QString, QString>{{"1", "-0.25"}}));
}

TEST_F(LoansFinesTest, WithoutFutureFinesTheSummaryHasNoSuchColumnAndTheLabelsHide)
{
    // Set before the window opens, so that the summary is built without the column from the start.
    UseFutureFines = false;
    TLoansForm &w = Open(TLoansMode::ManageFines);
    w.FineSummaryCB->click();
    EXPECT_EQ(w.Grid->ColumnOfField("FUTURE_FINES"), -1);
    // The field is missing from the dataset too, not just hidden in the grid; -1 means not found
    // in both lookups.
    EXPECT_EQ(DM->ClientDataSet1.FieldIndex("FUTURE_FINES"), -1);
    EXPECT_TRUE(w.Label40->isHidden());
    EXPECT_TRUE(w.NewFineLabel->isHidden());
    EXPECT_EQ(w.FutureFinesWorkSet(), nullptr);
}

// A summary row stands for a borrower's total and not for one row of FINES. Even a confirmed
// Delete ALL must therefore leave the table as it was and report an error in the status text.
TEST_F(LoansFinesTest, DeleteAllOverTheSummaryDeletesNoFine)
{
    const auto before = Fines();
    TLoansForm &w = Open(TLoansMode::ManageFines);
    w.FineSummaryCB->click();
    // The answer is queued before the click, because the question comes up while the click is
    // still running.
    messages.QueueAnswer(MbYes);
    w.Module<TDeleteAll>()->BitBtn26->click();
    EXPECT_EQ(Fines(), before);
    EXPECT_TRUE(w.StatusText().startsWith("ERROR")) << w.StatusText().toStdString();
}

TEST_F(LoansFinesTest, PayFineSavesAPositivePaymentWithTheRowsBorrowersFutureFines)
{
    TLoansForm &w = Open(TLoansMode::ManageFines);
    ASSERT_EQ(w.ActivityTabs->currentIndex(), TBorrowerActivityTabs::FinesTab);
    // The lower tabs last showed Ben; the row is Anna's.
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {2}));
    w.GridTimerTimer();
    // The timer handler is not run after this move, so the pay labels still hold Ben's 5.00 and
    // 2.50. The dialog must take its amounts from the current row, which gives 12.50 and 0.25.
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {1}));
    QStringList shown;
    // Registered before the action runs, since RunAction does not return until the dialog has
    // closed.
    OnModal<TPayForm>([&shown](TPayForm *form) {
        ASSERT_TRUE(form);
        shown << form->PastDueLabel->text() << form->NewFineLabel->text();
        // A minus sign typed into a payment is dropped on saving: -5 is stored as 5.0. Stored as
        // typed, it would add to the debt.
        form->AmountEd->setText("-5");
        form->PayBtn->click();
    });
    RunAction(w, "Pay Fine");
    EXPECT_EQ(shown, (QStringList{FixedAmountText(12.5), FixedAmountText(0.25)}));
    const auto rows = Fines();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.last().mid(1), (QVariantList{1, 5.0, "payment", "fine payment"}));
    EXPECT_EQ(w.CurrentBorrower(), "1");
    // The sample has three fines, so the reloaded list holds four rows with the payment.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 4);
    // The balance goes from -12.50 to -7.50, and the label follows without another row change.
    EXPECT_EQ(w.PastDueLabel->text(), CurrencyText(7.5));
}

TEST_F(LoansFinesTest, PayFineFindsNothingDueWhenTheBalanceIsPaidThoughLoansAreOverdue)
{
    // Brings Anna's balance from -12.50 to exactly 0. What counts as due is the stored balance;
    // future fines of loans still out do not open the pay dialog.
    Sql("INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT, NOTE) VALUES (4, 1, '2024-03-01', 12.50, 'payment', '')");
    for (const int borrower : {1, 2}) { // balance 0 and 5.00 in credit, both with overdue loans
        SCOPED_TRACE(borrower);
        TLoansForm &w = Open(TLoansMode::ManageLoans);
        ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {borrower}));
        // Messages of the previous pass are cleared, so the comparison below sees this borrower's
        // alone.
        messages.texts.clear();
        RunAction(w, "Pay Fine");
        EXPECT_EQ(messages.texts, QStringList{"No fines are due."});
        // Three sample rows and the one inserted above: nothing was paid.
        EXPECT_EQ(Fines().size(), 4);
        // Frees this borrower's window before Open constructs the next one.
        form.reset();
    }
}

TEST_F(LoansFinesTest, AddFineStoresAFineNegativeAndAPaymentPositive)
{
    TLoansForm &w = Open(TLoansMode::ManageFines);
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {2}));
    OnModal<TFineForm>([](TFineForm *form) {
        ASSERT_TRUE(form);
        form->WhatCB->setCurrentIndex(3); // "damage"
        // The amount is typed without a sign; the chosen kind decides how it is stored. "damage"
        // turns 12 into -12.0, while "payment" below keeps 3 as 3.0.
        form->AmountEd->setText("12");
        form->NoteEd->setText("dented");
        form->BitBtn1->click();
    });
    RunAction(w, "Add Fine");
    EXPECT_EQ(Fines().last().mid(1), (QVariantList{2, -12.0, "damage", "dented"}));
    EXPECT_EQ(w.CurrentBorrower(), "2");

    OnModal<TFineForm>([](TFineForm *form) {
        ASSERT_TRUE(form);
        form->WhatCB->setCurrentIndex(0); // "payment"
        form->AmountEd->setText("3");
        form->BitBtn1->click();
    });
    RunAction(w, "Add Fine");
    EXPECT_EQ(Fines().last().mid(1, 3), (QVariantList{2, 3.0, "payment"}));
    // Three sample rows, the damage and the payment.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 5);
}

// A 300-character note (FINES.NOTE holds 255): the box takes what the column keeps and the fine is
// stored; a fine the database refuses keeps the dialog open with everything typed.
TEST_F(LoansFinesTest, AddFineTakesWhatTheColumnsKeepAndARefusalKeepsTheDialog)
{
    TLoansForm &w = Open(TLoansMode::ManageFines);
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {2}));
    // The phrase has 15 characters, and 20 of them make 300, which is 45 more than the column
    // holds.
    const QString note = QString("damaged cover, ").repeated(20);
    ASSERT_EQ(note.size(), 300);
    bool closed = false;
    OnModal<TFineForm>([&](TFineForm *form) {
        ASSERT_TRUE(form);
        QTest::keyClicks(form->AmountEd, "12");
        QTest::keyClicks(form->NoteEd, note);
        EXPECT_EQ(form->NoteEd->text(), note.left(255));
        // An empty report means that no text in the dialog is cut off.
        EXPECT_EQ(testsupport::CutTextReport(form), "");
        EXPECT_TRUE(testsupport::SaveScreenshot(form->grab(), ScreenshotDir() + "add-fine-long-note.png"));
        form->BitBtn1->click();
        // Read inside the handler, right after the save button, to tell whether the save itself
        // closed the dialog.
        closed = !form->isVisible();
    });
    RunAction(w, "Add Fine");
    EXPECT_TRUE(closed);
    // The kind was not touched, so "fine" is the dialog's own first choice, and the amount is
    // stored as negative.
    EXPECT_EQ(Fines().last().mid(1), (QVariantList{2, -12.0, "fine", note.left(255)}));
    EXPECT_TRUE(messages.texts.filter("ERROR! Fine could not be saved in FINES table.").isEmpty());

    // The database refuses the next fine: the error is told and the dialog stays with its values.
    Sql("CREATE EXCEPTION FINE_REFUSED 'No fines today.'");
    Sql("CREATE TRIGGER FINES_REFUSED FOR FINES BEFORE INSERT AS BEGIN EXCEPTION FINE_REFUSED; END");
    const int before = int(Fines().size());
    bool stayed = false;
    OnModal<TFineForm>([&](TFineForm *form) {
        ASSERT_TRUE(form);
        QTest::keyClicks(form->AmountEd, "7");
        QTest::keyClicks(form->NoteEd, "late again");
        form->BitBtn1->click();
        // All four conditions are taken before the dialog is closed: it is still open, and amount,
        // note and kind are as they were.
        stayed = form->isVisible() && form->AmountEd->text() == "7" && form->NoteEd->text() == "late again" &&
                 form->WhatCB->currentText() == "fine";
        // The refused save left the dialog open, so it is closed here; otherwise RunAction below
        // would not return.
        form->BitBtn2->click();
    });
    RunAction(w, "Add Fine");
    EXPECT_TRUE(stayed);
    // The message with the database's reason, the trigger's own words.
    EXPECT_TRUE(messages.texts.last().startsWith("ERROR! Fine could not be saved in FINES table.\n"));
    EXPECT_TRUE(messages.texts.last().contains("No fines today.")) << messages.texts.last().toStdString();
    EXPECT_EQ(Fines().size(), before);
}

TEST_F(LoansFinesTest, WithoutFinesTheActionListHasNoFineLines)
{
    // Switched off before the window opens, so the action list is filled without the fine lines.
    DM->UseFines = false;
    TLoansForm &w = Open(TLoansMode::ManageLoans);
    EXPECT_TRUE(w.ActionLB->findItems("Pay Fine", Qt::MatchExactly).isEmpty());
    EXPECT_TRUE(w.ActionLB->findItems("Add Fine", Qt::MatchExactly).isEmpty());
    // No line chosen: nothing runs.
    w.ActionLB->setCurrentItem(nullptr);
    w.BitBtn35->click();
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(LoansFinesTest, EmailAllOfOverdueLoansHandsOverThePageInOverdueMode)
{
    // With this off, the choice of loans is made in the ShowRG radio group; with it on, the
    // ShowRG1 list is used.
    DM->IsMainCaliSystem = false;
    TLoansForm &w = OpenRecording(TLoansMode::ManageLoans);
    w.ShowRG->Item(2)->click(); // "Overdue"
    // The two overdue loans are Anna's loan 2 and Ben's loan 5.
    ASSERT_EQ(DM->ClientDataSet1.RecordCount(), 2);
    // Leaves the first row on purpose, so that RecNo 1 at the end shows that the notice run moved
    // the cursor back to the start.
    DM->ClientDataSet1.Last();
    w.LoanNotices.EmailAll->click();
    ASSERT_EQ(calls.size(), 1);
    const NoticeCall &c = calls[0];
    EXPECT_EQ(c.dialog, "TEmailDlg3");
    // The e-mail dialog gets no parent window, whereas the print dialog gets the loans window.
    EXPECT_EQ(c.parent, nullptr);
    EXPECT_EQ(c.data, &DM->ClientDataSet1);
    EXPECT_TRUE(c.sendAll);
    EXPECT_EQ(c.loanMode, lmOverdue);
    EXPECT_FALSE(c.isFine || c.isReservation || c.isFineSummary);
    EXPECT_TRUE(c.memo.isEmpty());
    // Tag is 1 while the dialog works with the grid's dataset and 0 again afterwards, with the
    // controls enabled.
    EXPECT_EQ(c.gridTag, 1);
    EXPECT_EQ(DM->ClientDataSet1.Tag, 0);
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), 1);
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
}

// Overdue and outstanding loans have a loan mode of their own and come with an empty memo. The
// other choices pass lmNone, so the window supplies the text, and its caption names the choice.
TEST_F(LoansFinesTest, AllAndAllLoanedOutGetThePreparedNoticeAndItsSubject)
{
    DM->IsMainCaliSystem = false;
    TLoansForm &w = OpenRecording(TLoansMode::ManageLoans);
    w.LoanNotices.EmailOne->click(); // Show "All"
    w.ShowRG->Item(3)->click();      // "All Loaned Out"
    w.LoanNotices.PrintAll->click();
    w.ShowRG->Item(1)->click(); // "Outstanding"
    w.LoanNotices.PrintOne->click();
    // One call for each button pressed, in the order of the clicks.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].memo, "<DATE>\n\n<BORROWER>\n\nAll Loans :\n<ITEM_LIST>");
    EXPECT_EQ(calls[0].subject, "Notice");
    EXPECT_FALSE(calls[0].sendAll);
    EXPECT_EQ(calls[0].loanMode, lmNone);
    EXPECT_EQ(calls[1].dialog, "TNoticesDlg");
    EXPECT_EQ(calls[1].parent, &w);
    EXPECT_EQ(calls[1].memo, "<DATE>\n\n<BORROWER>\n\nAll Loaned Out Items :\n<ITEM_LIST>");
    EXPECT_TRUE(calls[1].sendAll);
    EXPECT_EQ(calls[2].loanMode, lmOutstanding);
    EXPECT_TRUE(calls[2].memo.isEmpty());
}

TEST_F(LoansFinesTest, AMaintenanceSystemsListChoosesTheNoticeKind)
{
    DM->IsMainCaliSystem = true;
    TLoansForm &w = OpenRecording(TLoansMode::ManageLoans);
    ASSERT_FALSE(w.ShowRG1->isHidden());
    // The maintenance and calibration entries are expected to share the caption of "All Loaned
    // Out"; "All" has its own.
    const struct {
        const char *entry;
        TLoanMode mode;
        const char *caption; // of the prepared notice; "" for none
    } cases[] = {{"Overdue", lmOverdue, ""},
                 {"Outstanding", lmOutstanding, ""},
                 {"All Loaned Out", lmNone, "All Loaned Out Items :"},
                 {"In Maintenance", lmNone, "All Loaned Out Items :"},
                 {"In Calibration", lmNone, "All Loaned Out Items :"},
                 {"All", lmNone, "All Loans :"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        w.ShowRG1->setCurrentIndex(w.ShowRG1->findText(c.entry));
        // The handler is called directly, so that the chosen entry takes effect before the notice
        // is asked for.
        w.ShowRGClick();
        calls.clear();
        RunAction(w, "Print Notice");
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].loanMode, c.mode);
        // An empty caption is contained in any text, so for "Overdue" and "Outstanding" the check
        // that follows is the one that decides.
        EXPECT_EQ(calls[0].memo.contains(c.caption), true);
        EXPECT_EQ(calls[0].memo.isEmpty(), QString(c.caption).isEmpty());
    }
}

TEST_F(LoansFinesTest, TheFinesAndReservationsTabsPassTheirKinds)
{
    TLoansForm &w = OpenRecording(TLoansMode::ManageFines);
    w.FineShowRG->Item(2)->click(); // "Payments"
    w.FineNotices.PrintOne->click();
    // "Payments" was chosen a moment ago, yet the summary passes fmAll: a summary notice covers
    // the whole balance and not one kind of row.
    w.FineSummaryCB->click();
    w.FineNotices.PrintOne->click();
    RunAction(w, "Email Notice");
    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls[0].isFine);
    EXPECT_EQ(calls[0].fineMode, fmPayments);
    EXPECT_FALSE(calls[0].isFineSummary);
    EXPECT_TRUE(calls[1].isFineSummary);
    EXPECT_EQ(calls[1].fineMode, fmAll);
    EXPECT_EQ(calls[2].dialog, "TEmailDlg3");
    EXPECT_TRUE(calls[2].isFineSummary);
    EXPECT_FALSE(calls[2].sendAll);
    // The fines window is freed before the reservations window is constructed.
    form.reset();

    calls.clear();
    TLoansForm &res = OpenRecording(TLoansMode::ManageReservations);
    res.ResNotices.EmailAll->click();
    res.ResNotices.PrintAll->click();
    ASSERT_EQ(calls.size(), 2);
    for (const NoticeCall &c : calls) {
        EXPECT_TRUE(c.isReservation);
        EXPECT_FALSE(c.isFine);
        EXPECT_TRUE(c.sendAll);
    }
    EXPECT_EQ(res.ResNotices.PrintAll->objectName(), "BitBtn25");
}

TEST_F(LoansFinesTest, TheGridComesBackWhenTheDialogFails)
{
    TLoansForm &w = Open(TLoansMode::ManageFines);
    w.RunNoticeDialog = [](QDialog &) { throw std::runtime_error("printer gone"); };
    DM->ClientDataSet1.Last();
    // The method is called directly and not through a button, because Qt does not support
    // exceptions thrown through its event handling. The window has to undo its preparations on the
    // way out: Tag, disabled controls and the cursor.
    EXPECT_THROW(w.NoticeClick(false, true), std::runtime_error);
    EXPECT_EQ(DM->ClientDataSet1.Tag, 0);
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), 1);
}

} // namespace

namespace {

using testsupport::PdfPages;

TEST_F(LoansFinesTest, PrintAllOfManageLoansGivesOneNoticePerBorrower)
{
    DM->IsMainCaliSystem = false;
    testsupport::OutputOptionsRecorder output;
    const QString pdf = Path() + "loan-notices.pdf";
    // Queued before printing starts, so that the output request is answered with this file.
    output.QueueFile(pdf);
    TLoansForm &w = Open(TLoansMode::ManageLoans); // Show "All": Anna's four loans and Ben's one
    OnModal<TNoticesDlg>([](TNoticesDlg *dlg) {
        ASSERT_TRUE(dlg);
        dlg->BitBtn1->click();
    });
    w.LoanNotices.PrintAll->click();
    ASSERT_EQ(output.requests.size(), 1);
    const QStringList pages = PdfPages(pdf);
    // Five loans make two pages, because the loans are gathered by borrower.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("Anna Berg"));
    EXPECT_TRUE(pages[0].contains("All Loans :"));
    EXPECT_TRUE(pages[0].contains("Multimeter"));
    EXPECT_FALSE(pages[0].contains("Ben Carter"));
    EXPECT_TRUE(pages[1].contains("Ben Carter"));
    // Printing walks through the loans, so the cursor must be put back on the first row.
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), 1);
}

TEST_F(LoansFinesTest, EmailOneOfManageFinesDeliversTheBorrowersFineNotice)
{
    testsupport::LocalSmtpServer server;
    ASSERT_TRUE(server.Started()) << server.StartError().toStdString();
    // Mail goes to a server inside the test, on the port it was given, so nothing leaves the
    // machine.
    DM->SmtpServerAddress = "127.0.0.1";
    DM->SmtpPort = server.Port();
    DM->SmtpFrom = "library@example.org";
    DM->SmtpLoginType = 0;
    DM->SmtpUseSSL = false;
    // The first line of the template becomes the subject and the rest the body. The file has to
    // exist before the dialog is opened.
    ASSERT_TRUE(WriteTextLines(DbDir + "email_fine.txt", {"Your fines", "Dear <BORROWER>,", "<FINE_LIST>"}));
    TLoansForm &w = Open(TLoansMode::ManageFines);
    ASSERT_TRUE(DM->ClientDataSet1.Locate("BOR_IDNO", {1}));
    OnModal<TEmailDlg3>([](TEmailDlg3 *dlg) {
        ASSERT_TRUE(dlg);
        dlg->CheckBox1->setChecked(true);
        dlg->ButtonSendClick();
        // A run that cannot end closes the dialog all the same.
        QTimer::singleShot(30000, dlg, [dlg] { dlg->reject(); });
    });
    w.FineNotices.EmailOne->click();
    // The rows are expected with the later date first, then the total: 15.00 less 2.50 is 12.50.
    const QList<QByteArray> mails = server.Messages();
    ASSERT_EQ(mails.size(), 1);
    const QString mail = QString::fromUtf8(mails[0]);
    EXPECT_TRUE(mail.contains("To: anna@example.org"));
    EXPECT_TRUE(mail.contains("Subject: Your fines"));
    EXPECT_TRUE(mail.contains("Dear Anna Berg,"));
    // Her two rows, and nothing of Ben's payment.
    for (const QString &line : {"1) " + DateToShortStr(QDate(2024, 2, 1)) + " payment : " + CurrencyText(2.5),
                                "2) " + DateToShortStr(QDate(2024, 1, 20)) + " fine : " + CurrencyText(15),
                                "Fines Due : " + CurrencyText(12.5)})
        EXPECT_TRUE(mail.contains(line)) << line.toStdString() << "\n" << mail.toStdString();
    EXPECT_FALSE(mail.contains(CurrencyText(5)));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
}

} // namespace
