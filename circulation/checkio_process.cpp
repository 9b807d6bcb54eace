// The desk's process button and the reservations shown with an item: check out, check in, renew
// and reserve run from here (BitBtn1's Tag says which; check-in and renewal are in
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
#include "circulation/model/deskreads.h"
#include "circulation/reserveactiondlg.h"
#include "circulation/model/loanwriter.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/connectionfault.h"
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
    RunDeskAction([&] { ModeOn(page).Process(); });
}

void TCheckIOForm::ProcessCheckOut()
{
    if (!CheckOutOverrides()) {
        FocusBarcodeEdit();
        return;
    }
    BitBtn1->setEnabled(false);
    if (!CheckOutSelected()) {
        // Only for an item still shown: a refused copy was shown again as it is now, or dropped.
        BitBtn1->setEnabled(!Session.I_Id.isEmpty() || Session.I_IsBasket);
        FocusBarcodeEdit();
        return;
    }
    const dbprobe::Phase refresh("refresh");
    const DeskReads reads;
    RefreshActiveLoans();
    FinishTransaction();
}

QList<QPair<QString, QVariant>> TCheckIOForm::LoanColumns(const QString &copyId, const QString &idno,
                                                          const QString &barcode) const
{
    QList<QPair<QString, QVariant>> columns;
    const auto add = [&columns](const char *standard, const QVariant &value) {
        const QString name = DM->GetFldName(names::Loan, QLatin1String(standard));
        const bool empty = !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
        if (!name.isEmpty() && !empty)
            columns << qMakePair(name, value);
    };
    // A time box left as its mask ("  :  ") holds no time.
    const auto time = [](const QLineEdit *box) {
        const QString t = box->text();
        return !t.isEmpty() && t.at(0).isDigit() ? t : QString();
    };
    add(names::ItemId, copyId);
    add(names::ItemIdno, idno);
    add(names::BorIdno, Session.B_Idno);
    add(names::IBarcode, barcode);
    add(names::BBarcode, Session.B_Barcode);
    add("LOANDATE", LoanDateDP->IsBlank() ? QVariant() : QVariant(LoanDateDP->TheDate()));
    add("LOANTIME", time(LoanTimeEd));
    add("DUEDATE", DueDateDP->IsBlank() ? QVariant() : QVariant(DueDateDP->TheDate()));
    add("DUETIME", time(DueTimeEd));
    add(names::Notes, LoanNotesEd->text());
    add("EXTRA1", ExtraEditText(PatronUsr1Ed));
    add("EXTRA2", ExtraEditText(PatronUsr2Ed));
    if (Session.IsServiceOut())
        add("MAINT_CAL", Session.ServiceMark());
    if (Session.IsInOut) {
        const QDateTime now = Clock::Now();
        add("RETURNDATE", now.date());
        add("RETURNTIME", TimeToHHMM(now.time()));
    }
    if (DM->UseBaskets && Session.I_IsBasket && IndexOfName(DM->LoanFieldList, QStringLiteral("KIT_ID")) >= 0)
        columns << qMakePair(QStringLiteral("KIT_ID"), QVariant(Session.I_BasketId));
    return columns;
}

bool TCheckIOForm::CheckOutSelected()
{
    struct Copy {
        QString id, idno, barcode;
    };
    QList<Copy> copies;
    const bool kit = DM->UseBaskets && Session.I_IsBasket;
    if (kit) {
        try {
            DM->ExecQuery(Session.I_BasketQuery.sql, Session.I_BasketQuery.params);
        } catch (const DbError &e) {
            TellDbError(e);
            return false;
        }
        ClientDataSet &members = DM->ClientDataSet1;
        for (members.First(); !members.Eof(); members.Next()) {
            const Field barcode = members.FindField(DM->ItemBarcodeField);
            copies << Copy{members.FieldByName(QLatin1String(names::Id)).AsString(),
                           members.FieldByName(QLatin1String(names::Idno)).AsString(),
                           barcode.IsValid() ? barcode.AsString() : QString()};
        }
    } else {
        copies << Copy{Session.I_Id, Session.I_Idno, Session.I_Barcode};
    }

    // Every question before anything is written: no dialog waits while a transaction holds a
    // copy's row against the other desks.
    CheckOutBatch batch;
    batch.loanedColumn = DM->ItemLoanedField;
    batch.backAtOnce = Session.IsInOut;
    if (kit)
        batch.kitId = Session.I_BasketId;
    for (const Copy &c : copies) {
        QList<QVariantList> flag;
        try {
            const DeskQuery q = deskqueries::LoanedFlag(c.id);
            flag = DM->SQLConnection1.QueryRows(q.sql, q.params);
        } catch (const DbError &e) {
            TellDbError(e);
            return false;
        }
        if (flag.isEmpty()) {
            ShowError(QStringLiteral("ERROR! Item not found."));
            return false;
        }
        const QString loaned = flag.front().value(0).toString();
        if (loaned == QLatin1String("Y")) {
            // Lent meanwhile by another desk: shown as a scan of a lent copy shows it. The
            // question below is only for a flag that no open loan explains.
            bool open = false;
            if (!HasOpenLoan(c.id, open))
                return false;
            if (open) {
                ReadShownItemAgain();
                return false;
            }
            if (ShowMessage(MsgKind::Warning,
                            QStringLiteral("WARNING! This item is marked as LOANED. Do you want to continue?"),
                            MbYes | MbNo) != MbYes) {
                ReadShownItemAgain();
                return false;
            }
        }
        batch.copies << LoanCopy{c.id, loaned, LoanColumns(c.id, c.idno, c.barcode)};
    }
    QList<ServiceSubject> service;
    for (const Copy &c : copies) {
        ServiceSubject subject;
        subject.copyId = c.id;
        subject.idno = c.idno;
        subject.title = Session.I_Title;
        subject.barcode = c.barcode;
        service << subject;
    }
    // The reservation choice stays with the item until its check-out is written: a write that
    // fails is retried with it.
    batch.extraWrites = Mode().CheckOutWrites(service, Session.PendingReservationWrite);
    batch.returnDateColumn = DM->LoanReturnDateField;

    LoanWriteOutcome outcome;
    // A connection lost before the commit kept nothing: Retry writes it all afresh.
    const bool tried = RunWithServerRetry(CurrentDatabaseLocation, [&] {
        const dbprobe::Phase write("write");
        outcome = WriteCheckOut(DM->SQLQueryConnection1, batch);
    });
    if (!tried)
        return false;
    if (outcome.Result != LoanWriteResult::Written) {
        // A copy out already is told by showing it again (who has it, and the choice to check it
        // in and out); a flag changed under the desk is told, then the copy shown as it is now.
        if (outcome.Result != LoanWriteResult::AlreadyLoaned)
            ShowError(outcome.Message());
        if (outcome.Result == LoanWriteResult::AlreadyLoaned || outcome.Result == LoanWriteResult::NotMarked)
            ReadShownItemAgain();
        return false;
    }
    Session.PendingReservationWrite = {};
    Session.I_IsLoaned = Session.IsInOut ? QStringLiteral("N") : QStringLiteral("Y");
    if (kit)
        Session.I_IsBasketLoaned = QStringLiteral("Y");
    ItemStatusL->setText(Mode().CheckedOutStatus());
    Session.I_WasReturnedOrLoaned = true;
    return true;
}

void TCheckIOForm::FinishTransaction()
{
    {
        const DeskReads reads;
        ApplyOverdueFilter();
        RefreshLoanHistory();
        ShowCopies(true);
    }
    // The write may have closed or handed over reservations: both panes show them as stored.
    if (ActivePage() == DeskCheckOut)
        CountItemReservations(true);
    RefreshItemReservations();
    RefreshBorrowerReservations();
    PlayOkSound();
    FocusBarcodeEdit();
}

// ---- reservations ---------------------------------------------------------------------------------

int TCheckIOForm::CountActiveReservations(const QString &key, bool byKit)
{
    const ReservationScope scope = byKit ? ReservationScope{{}, key} : ReservationScope{key, {}};
    try {
        const ActiveReservations a =
            ::CountActiveReservations(DM->SQLQueryConnection1, scope, Clock::Today(), DM->ItemLoanedField);
        if (a.deleteFailed)
            ShowError(QStringLiteral("WARNING! Could not delete Expired Reservations."));
        if (a.activateFailed)
            ShowError(QStringLiteral("WARNING! Could not activate a Reservation."));
        return a.live;
    } catch (const DbError &e) {
        ShowError(e.Message());
        return 0;
    }
}

void TCheckIOForm::CountItemReservations(bool copiesCounted)
{
    if (Session.I_Idno.isEmpty())
        return;
    if (DM->UseBaskets && Session.I_IsBasket && !Session.I_BasketId.isEmpty()) {
        Session.QtyAvail = 1;
        Session.NoReserved = CountActiveReservations(Session.I_BasketId, true);
    } else {
        const DeskReads reads;
        if (!copiesCounted)
            Session.QtyAvail = CountAvailableCopies();
        Session.NoReserved = DM->UseBaskets && !Session.I_BasketId.isEmpty() ? CountActiveReservations(Session.I_BasketId, true)
                                                             : CountActiveReservations(Session.I_Idno, false);
    }
    ReservationsL->setText(QString::number(Session.NoReserved));
    ResWaitEd->setText(Session.NoReserved < Session.QtyAvail ? QStringLiteral("0")
                                             : QString::number((Session.NoReserved - Session.QtyAvail + 1) * GetDuePeriod()));
}

// The reservations of the shown item at check-out and in the service check-out modes: waiting
// time and the question whether to lend it. What the dialog chose is written with the loan.
void TCheckIOForm::ShowItemReservations()
{
    if (Session.I_Idno.isEmpty())
        return;
    const bool kit = DM->UseBaskets && Session.I_IsBasket && !Session.I_BasketId.isEmpty();
    CountItemReservations();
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

void TCheckIOForm::ReserveBtnClick()
{
    if (!Session.B_IsActive && !DeskAskOverride(SuspendedText(), this)) {
        FocusBarcodeEdit();
        return;
    }
    bool written = false, duplicate = false;
    if (DM->UseBaskets && Session.I_IsBasket && !Session.I_BasketId.isEmpty()) {
        QVariant member;
        try {
            const DeskQuery q = deskqueries::FirstKitMemberRecord(Session.I_BasketId);
            member = DM->SQLConnection1.QueryValue(q.sql, q.params);
        } catch (const DbError &e) {
            ShowError(e.Message());
        }
        if (member.isValid())
            AddReservation(member.toString(), written, duplicate);
    } else {
        AddReservation(Session.I_Idno, written, duplicate);
    }
    if (duplicate)
        return;
    if (written)
        ShowMessage(MsgKind::Information, QStringLiteral("Reservation successful."));
    else
        ShowError(QStringLiteral("ERROR! Reservion could not be created!"));
}

void TCheckIOForm::AddReservation(const QString &record, bool &written, bool &duplicate)
{
    written = duplicate = false;
    const bool kit = DM->UseBaskets && Session.I_IsBasket && !Session.I_BasketId.isEmpty();
    NewReservation n;
    n.scope = kit ? ReservationScope{record, Session.I_BasketId} : ReservationScope{record, {}};
    n.borrower = Session.B_Idno;
    n.reservedOn = ResOnDP->IsBlank() ? QDate() : ResOnDP->TheDate();
    n.days = ResForEd->value();
    n.notes = ResNotesEd->text();
    // Held from today only when a copy is free beyond the live reservations, counted now.
    Session.QtyAvail = kit ? (Session.I_IsBasketLoaned == QLatin1String("Y") ? 0 : 1) : CountAvailableCopies();
    Session.NoReserved = kit ? CountActiveReservations(Session.I_BasketId, true) : CountActiveReservations(record, false);
    n.availableNow = Session.NoReserved < Session.QtyAvail;
    try {
        if (::AddReservation(DM->SQLQueryConnection1, n, Clock::Today()) == AddReservationResult::Duplicate) {
            ShowMessage(MsgKind::Warning, QStringLiteral("ALERT! This item is already Reserved by the same borrower!"));
            duplicate = true;
        } else {
            BitBtn1->setEnabled(false);
            written = true;
        }
    } catch (const DbError &) {
        // "ERROR! Reservion could not be created!" follows.
    }
    RefreshBorrowerReservations();
    RefreshItemReservations();
    FocusBarcodeEdit();
}
