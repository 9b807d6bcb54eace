// The desk's check-in and renewal: the process button on the check-in and renew pages, "Return"
// and "Return All", "Renew" and "Renew All" under the active loans, and choosing a loan there.
// What a return asks and writes is the check-in model's (circulation/model/deskcheckin.h): every
// question first, each return one transaction of the loan writer, the reservation dialog after
// the commit; the window passes in the return date and shows the result.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"

namespace {

constexpr auto ReturnText = &TCheckIOForm::ColumnText;

} // namespace

// ---- check-in -------------------------------------------------------------------------------------

TReturnEntry TCheckIOForm::ReturnEntry() const
{
    TReturnEntry entry;
    entry.checkInPage = ActivePage() == DeskCheckIn;
    entry.returnDate = ReturnDateDP->IsBlank() ? QDate() : ReturnDateDP->TheDate();
    entry.typedTime = ReturnTimeEd->text();
    return entry;
}

void TCheckIOForm::BeginCheckIn()
{
    BitBtn1->setEnabled(false);
    // "Return All" borrows the shown item's fields loan by loan: the list is not redrawn meanwhile.
    if (FIsReturnAll)
        DBGrid2->setUpdatesEnabled(false);
}

void TCheckIOForm::ShowCheckIn(TCheckInModel::Outcome outcome)
{
    DBGrid2->setUpdatesEnabled(true);
    // Shown as soon as it is written, as a check-out is: a server lost before the lists are read
    // again must not leave a return that was done looking undone.
    if (outcome == TCheckInModel::Outcome::Returned)
        ItemStatusL->setText(QStringLiteral("Checked In"));
    const dbprobe::Phase refresh("refresh");
    ShowAfterWrite([&] {
        RefreshActiveLoans(true);
        if (DM->UseFines) {
            ShowWrittenFines();
            activity_->ListedNewFines();
            ShowFineTotals();
        }
        if (outcome != TCheckInModel::Outcome::Returned) {
            BitBtn1->setEnabled(!Session.I_Id.isEmpty() || Session.I_IsBasket);
            FocusBarcodeEdit();
            return;
        }
        FinishTransaction();
    });
}

void TCheckIOForm::ShowReturnedLoanDates(const ReturnedLoan &loan)
{
    if (loan.loanDate.isValid())
        LoanDateDP->SetDate(loan.loanDate);
    LoanTimeEd->setText(loan.loanTime);
    if (loan.dueDate.isValid()) {
        DueDateDP->SetDate(loan.dueDate);
        DueDateEd->setText(DateToShortStr(loan.dueDate));
    }
    DueTimeEd->setText(loan.dueTime);
}

void TCheckIOForm::HandOverReservation(const ReservationHandOver &handOver, const QString &idno, const QString &title,
                                       const QString &kitId)
{
    if (!handOver.found || handOver.borrower == Session.B_Idno)
        return;
    TReserveRequest request;
    request.Title = title;
    request.IsKit = !kitId.isEmpty();
    request.BasketId = kitId;
    request.ItemIdNo = idno;
    request.BorrowerIdNo = Session.B_Idno;
    request.IsItemReturned = true;
    DeskShowReservations(request, this);
}

void TCheckIOForm::ReturnBtnClick(bool all)
{
    FIsReturnAll = all;
    struct Clear {
        TCheckIOForm *f;
        ~Clear() { f->FIsReturnAll = false; }
    } clear{this};
    Session.I_IsLoaned = QStringLiteral("Y");
    DBGrid2DblClick();
    if (!Session.IsService()) {
        TopPg->setCurrentIndex(DeskCheckIn);
        BitBtn1Click();
    }
}

void TCheckIOForm::DBGrid2DblClick()
{
    ClientDataSet &loans = DM->ClientDataSet4;
    if (!loans.Active() || loans.IsEmpty() || loans.Eof())
        return;
    const QString code = ReturnText(loans, QLatin1String(names::IBarcode));
    const int page = ActivePage();
    if (page == DeskCheckOut && Session.IsServiceOut() && !Session.IsInOut) {
        SwitchToServiceCheckIn();
    } else if (page == DeskCheckOut) {
        TopPg->setCurrentIndex(DeskCheckIn);
        UpdateDeskMode();
    } else if (page == DeskRenew) {
        FillTransactionDates();
    }
    SetWindowTag(DBGrid2, 1);
    RescanCode(code);
    SetWindowTag(DBGrid2, 0);
}

// ---- renewal --------------------------------------------------------------------------------------

void TCheckIOForm::Renew1BtnClick(bool all)
{
    TopPg->setCurrentIndex(DeskRenew);
    UpdateDeskMode();
    DBGrid2DblClick();
    RenewBtnClick(all);
}

TRenewEntry TCheckIOForm::RenewEntry() const
{
    TRenewEntry entry;
    entry.days = RenewDaysEd->value();
    entry.daysTaken = RenewDaysEd->hasAcceptableInput();
    entry.kitNewDue = ShortStrToDate(NewDueDateEd->text());
    return entry;
}

void TCheckIOForm::RenewBtnClick(bool all) { ShowRenewal(renew_->Renew(RenewEntry(), all)); }

void TCheckIOForm::ShowRenewal(const TRenewal &r)
{
    using Step = TRenewal::Step;
    if (r.step == Step::NotAsked) {
        FocusBarcodeEdit();
        return;
    }
    if (r.step == Step::BadDays) {
        RenewDaysEd->setFocus();
        return;
    }
    BitBtn1->setEnabled(false);
    if (r.dueNow.isValid()) {
        DueDateEd->setText(DateToShortStr(r.dueNow));
        NewDueDateEd->setText(DateToShortStr(r.dueNow.addDays(r.days)));
    }
    if (r.extended && r.kit) {
        const QDate current = ShortStrToDate(NewDueDateEd->text());
        DueDateEd->setText(NewDueDateEd->text());
        if (current.isValid())
            NewDueDateEd->setText(DateToShortStr(current.addDays(r.days)));
    } else if (r.extended && !r.all) {
        DueDateEd->setText(DateToShortStr(r.newDue));
    }
    TDeskModel::ReadTogether([this] {
        RefreshActiveLoans();
        RefreshLoanHistory();
    });
    FocusBarcodeEdit();
}
