// The desk's process button and the reservations shown with an item: the button runs the
// current mode's Process (circulation/deskmodes.cpp), which calls the mode's model; what a
// check-out and a reservation came to is shown from here (check-in and renewal in
// checkio_return.cpp). A check-out asks all its questions first and then writes in one
// transaction (circulation/model/loanwriter.h), with what the reservation dialog chose.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "circulation/reserveactiondlg.h"
#include "circulation/model/loanwriter.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/datamodule/fieldlists.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/sounds.h"

void TCheckIOForm::BitBtn1Click()
{
    const dbprobe::Phase phase("process");
    // "Return All" returns the listed loans, not the item shown (whose copy may be gone).
    const bool hasItem = !Session.I_Id.isEmpty() || Session.I_IsBasket || FIsReturnAll;
    if (!hasItem || (DM->UseBaskets && Session.I_IsBasket && Session.I_BasketId.isEmpty())) {
        ShowMessage(MsgKind::Warning, QStringLiteral("Please, select a Loaned Item!"));
        FocusBarcodeEdit();
        return;
    }
    if (Session.B_Idno.isEmpty()) {
        ShowMessage(MsgKind::Warning, QStringLiteral("Please, select a Borrower!"));
        FocusBarcodeEdit();
        return;
    }
    // The mode of the page the button was set up for. Its first read after a lost connection
    // (a server restarted meanwhile) is said with Retry, which runs it again on a new attachment.
    const int page = WindowTag(BitBtn1);
    RunDeskAction([&] {
        TabCountTurn counts(this);
        if (!SettleUnconfirmedWrite({}))
            ModeOn(page).Process();
        counts.Finish();
    });
}

bool TCheckIOForm::SettleUnconfirmedWrite(const QString &code)
{
    if (!Session.Unconfirmed.Pending())
        return false;
    const TDeskSession::UnconfirmedWrite write = Session.Unconfirmed;
    const TDeskModel::Confirmed confirmed = checkOut_->ConfirmUnconfirmedWrite();
    // The operator gave up and stayed with the item: it is still shown, with its borrower.
    const bool shown = Session.HasItem() && !Session.I_WasReturnedOrLoaned && Session.B_Idno == write.borrower &&
                       (write.kitId.isEmpty() ? write.copies.contains(Session.I_Id)
                                              : Session.I_IsBasket && Session.I_BasketId == write.kitId);
    // The action is about that item: the process button (no code), or a scan of its label.
    const QString label = Session.I_IsBasket ? Session.I_BasketBarcode : Session.I_Barcode;
    const bool same = shown && (code.isEmpty() || code.compare(label, Qt::CaseInsensitive) == 0);
    if (confirmed == TDeskModel::Confirmed::NotWritten) {
        // The process button pressed again writes it now; anything else is told it was not.
        if (!(same && code.isEmpty())) {
            PlayErrorSound();
            ShowError(TDeskModel::ConfirmedText(write, false));
        }
        return false;
    }
    if (shown) {
        // Shown done as its write would have shown it (the session's Written holds what it did).
        BitBtn1->setEnabled(false);
        if (write.checkOut) {
            checkOut_->ShowCheckedOut();
            ShowCheckOut(TCheckOutModel::Outcome::Written);
        } else {
            checkIn_->TellReturned(write.lost.returned, write.title, false, write.kitId);
            checkIn_->ShowCheckedIn();
            ShowCheckIn(TCheckInModel::Outcome::Returned);
        }
    }
    if (!same)
        ShowMessage(MsgKind::Information, TDeskModel::ConfirmedText(write, true));
    return same;
}

void TCheckIOForm::ShowCheckOut(TCheckOutModel::Outcome outcome)
{
    using O = TCheckOutModel::Outcome;
    if (outcome == O::ShowAgain)
        ReadShownItemAgain(); // the copy as it is now, or dropped
    if (outcome != O::Written) {
        // Only for an item still shown.
        BitBtn1->setEnabled(!Session.I_Id.isEmpty() || Session.I_IsBasket);
        FocusBarcodeEdit();
        return;
    }
    ItemStatusL->setText(Mode().CheckedOutStatus());
    const dbprobe::Phase refresh("refresh");
    ShowAfterWrite([this] {
        RefreshActiveLoans(true);
        FinishTransaction();
    });
}

void TCheckIOForm::ShowAfterWrite(const std::function<void()> &show)
{
    TDeskModel::RunRetrying([&show] { TDeskModel::ReadTogether(show); });
}

TCheckOutEntry TCheckIOForm::CheckOutEntry() const
{
    // A time box left as its mask ("  :  ") holds no time.
    const auto time = [](const QLineEdit *box) {
        const QString t = box->text();
        return !t.isEmpty() && t.at(0).isDigit() ? t : QString();
    };
    TCheckOutEntry entry;
    entry.loanDate = LoanDateDP->IsBlank() ? QDate() : LoanDateDP->TheDate();
    entry.loanTime = time(LoanTimeEd);
    entry.dueDate = DueDateDP->IsBlank() ? QDate() : DueDateDP->TheDate();
    entry.dueTime = time(DueTimeEd);
    entry.notes = LoanNotesEd->text();
    entry.extra1 = ExtraEditText(PatronUsr1Ed);
    entry.extra2 = ExtraEditText(PatronUsr2Ed);
    return entry;
}

void TCheckIOForm::FinishTransaction()
{
    // What the write changed is shown from what it wrote; the lists in view are read again.
    TDeskModel::ReadTogether([this] {
        ApplyOverdueFilter();
        ShowWrittenHistory();
        ShowWrittenCopies();
    });
    // "Reservations:" of the item shown tells what is left after the write on every page: at
    // check-out as the desk counts them, elsewhere read as the write left them.
    const bool checkOut = ActivePage() == DeskCheckOut;
    if (Session.Written.reservations) {
        // The write closed or handed over reservations: both panes show them as stored.
        Session.I_RecordReservations = Session.I_ListedReservations = -1;
        if (checkOut) {
            CountItemReservations(true);
        } else if (!Session.I_Idno.isEmpty()) {
            reserve_->ReadItemReservations();
            ShowReservationFigures();
        }
        RefreshItemReservations();
        RefreshBorrowerReservations();
    } else if (!checkOut && !Session.I_Idno.isEmpty()) {
        reserve_->ReadItemReservations();
        ShowReservationFigures();
    } else if (!Session.I_Idno.isEmpty()) {
        ShowReservationFigures(); // the copies free changed, and with them the waiting time
    }
    PlayOkSound();
    FocusBarcodeEdit();
}

// ---- reservations ---------------------------------------------------------------------------------

void TCheckIOForm::CountItemReservations(bool copiesCounted)
{
    if (Session.I_Idno.isEmpty())
        return;
    reserve_->CountItemReservations(copiesCounted);
    ShowReservationFigures();
}

void TCheckIOForm::ShowReservationFigures()
{
    ReservationsL->setText(QString::number(Session.NoReserved));
    ResWaitEd->setText(Session.NoReserved < Session.QtyAvail ? QStringLiteral("0")
                                             : QString::number((Session.NoReserved - Session.QtyAvail + 1) * GetDuePeriod()));
}

// The reservations of the shown item at check-out and in the service check-out modes: waiting
// time and the question whether to lend it. What the dialog chose is written with the loan.
void TCheckIOForm::ShowItemReservations(bool copiesCounted)
{
    if (Session.I_Idno.isEmpty())
        return;
    const bool kit = DM->UseBaskets && Session.I_IsBasket && !Session.I_BasketId.isEmpty();
    CountItemReservations(copiesCounted);
    const bool fromGrid = WindowTag(DBGrid2) == 1;
    if (Session.NoReserved <= 0 || fromGrid || Session.I_IsLoaned == QLatin1String("Y") || ActivePage() != DeskCheckOut)
        return;
    TReserveRequest request;
    request.ItemIdNo = Session.I_Idno;
    request.BasketId = Session.I_BasketId;
    request.IsKit = kit;
    request.Title = kit ? Session.I_BasketName : Session.I_Title;
    request.CopiesAvail = kit ? -1 : Session.QtyAvail;
    request.BorrowerIdNo = Session.B_Idno;
    DeskShowReservations(request, this);
    if (request.Choice == 0) {
        ClearItem();
        FocusBarcodeEdit();
        return;
    }
    Session.PendingReservationWrite = TReserveActionDlg::ChoiceWrite({Session.I_Idno, DM->UseBaskets ? Session.I_BasketId : QString()},
                                                             request.Choice, request.CheckedBorrowers, Clock::Today());
}

TReservationEntry TCheckIOForm::ReservationEntry() const
{
    TReservationEntry entry;
    entry.reservedOn = ResOnDP->IsBlank() ? QDate() : ResOnDP->TheDate();
    entry.days = ResForEd->value();
    entry.notes = ResNotesEd->text();
    return entry;
}

void TCheckIOForm::ReserveBtnClick()
{
    const TabCountTurn counts(this);
    ShowReservation(reserve_->Reserve(ReservationEntry()));
}

void TCheckIOForm::ShowReservation(TReserveModel::Outcome outcome)
{
    using O = TReserveModel::Outcome;
    if (outcome == O::NotAsked) {
        FocusBarcodeEdit();
        return;
    }
    if (outcome != O::NoRecord) {
        if (outcome == O::Duplicate)
            ShowMessage(MsgKind::Warning, QStringLiteral("ALERT! This item is already Reserved by the same borrower!"));
        else if (outcome == O::Written)
            BitBtn1->setEnabled(false);
        RefreshBorrowerReservations();
        RefreshItemReservations();
        if (!Session.I_Idno.isEmpty()) {
            reserve_->ReadItemReservations(); // "Reservations:" with the one just written
            ShowReservationFigures();
        }
        FocusBarcodeEdit();
    }
    if (outcome == O::Duplicate)
        return;
    if (outcome == O::Written)
        ShowMessage(MsgKind::Information, QStringLiteral("Reservation successful."));
    else
        ShowError(QStringLiteral("ERROR! Reservion could not be created!"));
}
