// The desk's check-in and renewal: the process button on the check-in and renew pages, "Return"
// and "Return All", "Renew" and "Renew All" under the active loans, and choosing a loan there.
// Every question is asked first; each return is one transaction of the loan writer
// (circulation/model/loanwriter.h), and the reservation dialog opens after it was committed.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "circulation/model/deskreads.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"

namespace {

constexpr auto Text = &TCheckIOForm::ColumnText;

QString OverdueNote(const QString &barcode) { return QStringLiteral("overdue item: ") + barcode; }

// The restoring of the item fields that "Return All" borrows for each loan.
struct KeepItemFields {
    TCheckIOForm *f;
    QString type, barcode, idno, title;
    explicit KeepItemFields(TCheckIOForm *form)
        : f(form), type(form->Session.I_Type), barcode(form->Session.I_Barcode), idno(form->Session.I_Idno), title(form->Session.I_Title)
    {
        f->DBGrid2->setUpdatesEnabled(false);
    }
    ~KeepItemFields()
    {
        f->Session.I_Type = type;
        f->Session.I_Barcode = barcode;
        f->Session.I_Idno = idno;
        f->Session.I_Title = title;
        f->DBGrid2->setUpdatesEnabled(true);
    }
};

} // namespace

LoanDateColumns TCheckIOForm::LoanDates()
{
    LoanDateColumns c;
    c.loanDate = DM->LoanLoanDateField;
    c.loanTime = DM->LoanLoanTimeField;
    c.dueDate = DM->LoanDueDateField;
    c.dueTime = DM->LoanDueTimeField;
    c.returnDate = DM->LoanReturnDateField;
    c.returnTime = DM->LoanReturnTimeField;
    return c;
}

// ---- check-in -------------------------------------------------------------------------------------

QDateTime TCheckIOForm::ReturnMoment() const
{
    const QDateTime now = Clock::Now();
    if (ActivePage() != DeskCheckIn || ReturnDateDP->IsBlank())
        return now;
    const QDate date = ReturnDateDP->TheDate();
    // The time typed counts where the time boxes show; otherwise a back-dated return keeps the
    // clock's time of day.
    const QTime typed = QTime::fromString(ReturnTimeEd->text(), QStringLiteral("hh:mm"));
    const QTime time = DM->UseTime && typed.isValid() ? typed : now.time();
    return {date.isValid() ? date : now.date(), time};
}

void TCheckIOForm::CheckIn()
{
    if (ReturnMoment().date() > Clock::Today()) {
        ShowError(QStringLiteral("ERROR! The return date cannot be later than today."));
        FocusBarcodeEdit();
        return;
    }
    BitBtn1->setEnabled(false);
    bool done = false;
    if (FIsReturnAll) {
        done = ReturnAllLoans();
    } else if (DM->UseBaskets && Session.I_IsBasket) {
        done = ReturnKit();
    } else {
        // With the list open the copy must be one of its loans (the current row when it is).
        const bool listOpen = DM->ClientDataSet4.Active();
        if (listOpen && !ActiveLoanRowOfCopy())
            ShowError(QStringLiteral("ERROR! LOAN table could not be updated."));
        else
            done = ReturnOneLoan(!listOpen);
    }
    const dbprobe::Phase refresh("refresh");
    const DeskReads reads;
    RefreshActiveLoans();
    if (DM->UseFines) {
        ReadBalance();
        Session.Fine = DM->GetNewFinesTotal(&DM->ClientDataSet4);
        ShowFineTotals();
        RefreshFines();
    }
    if (!done) {
        BitBtn1->setEnabled(!Session.I_Id.isEmpty() || Session.I_IsBasket);
        FocusBarcodeEdit();
        return;
    }
    ItemStatusL->setText(QStringLiteral("Checked In"));
    Session.I_IsLoaned = QStringLiteral("N");
    if (Session.I_IsBasket)
        Session.I_IsBasketLoaned.clear();
    Session.I_WasReturnedOrLoaned = true;
    FinishTransaction();
}

std::function<double(const QDate &, const QString &)> TCheckIOForm::LoanFine(const QString &idno,
                                                                             const QString &type) const
{
    if (!DM->UseFines)
        return {};
    const bool typeKnown = !DM->FineItemField.isEmpty() && DM->FineItemField != QLatin1String("NONE");
    return [borrower = Session.B_Idno, borrowerType = Session.B_Type, idno, type = typeKnown ? type : QString(), typeKnown,
            at = ReturnMoment()](const QDate &due, const QString &dueTime) {
        // A fine that cannot be computed charges nothing.
        try {
            DM->FineRulesList.SetPatronType(borrowerType);
            return SafeStrToFloat(
                DM->GetFine(borrower, idno, due, at.date(), dueTime, TimeToHHMM(at.time()), type, typeKnown));
        } catch (const DbError &) {
            return 0.0;
        }
    };
}

bool TCheckIOForm::ReturnLoan(ReturnBatch &batch, const QString &title, bool reload, const QStringList &flagsRead)
{
    batch.loanedColumn = DM->ItemLoanedField;
    batch.columns = LoanDates();
    const QDateTime at = ReturnMoment();
    batch.date = at.date();
    batch.time = TimeToHHMM(at.time());
    // The copies' flags as read now; a copy marked returned already is asked about first.
    const bool flagsKnown = flagsRead.size() == batch.loans.size();
    for (int i = 0; i < batch.loans.size(); ++i) {
        LoanReturn &loan = batch.loans[i];
        if (flagsKnown) {
            loan.expectedLoaned = flagsRead[i];
        } else {
            QList<QVariantList> flag;
            try {
                const DeskQuery q = deskqueries::LoanedFlagOfLoan(loan.loanId);
                flag = DM->SQLConnection1.QueryRows(q.sql, q.params);
            } catch (const DbError &e) {
                TellDbError(e);
                return false;
            }
            loan.expectedLoaned = flag.isEmpty() ? QString() : flag.front().value(0).toString();
        }
        if (loan.expectedLoaned == QLatin1String("N")
            && ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! This item is marked as RETURNED. Do you want to continue?"),
                           MbYes | MbNo) != MbYes)
            return false;
    }
    batch.extraWrites = Mode().CheckInWrites(title);
    ReturnOutcome outcome;
    // A connection lost before the commit kept nothing: Retry returns it all afresh.
    const bool tried = RunWithServerRetry(CurrentDatabaseLocation, [&] {
        const dbprobe::Phase write("write");
        outcome = WriteReturn(DM->SQLQueryConnection1, batch);
    });
    if (!tried)
        return false;
    if (outcome.Result != ReturnResult::Returned) {
        ShowError(outcome.Message(title));
        return false;
    }
    if (reload && !outcome.Loans.isEmpty()) {
        const ReturnedLoan &loan = outcome.Loans.back();
        if (loan.loanDate.isValid())
            LoanDateDP->SetDate(loan.loanDate);
        LoanTimeEd->setText(loan.loanTime);
        if (loan.dueDate.isValid()) {
            DueDateDP->SetDate(loan.dueDate);
            DueDateEd->setText(DateToShortStr(loan.dueDate));
        }
        DueTimeEd->setText(loan.dueTime);
    }
    for (const ReturnedLoan &loan : outcome.Loans) {
        if (loan.copyGone)
            ShowMessage(MsgKind::Information, loan.GoneMessage());
        HandOverReservation(loan.handOver, loan.itemIdno, title, {});
    }
    if (!batch.kitId.isEmpty())
        HandOverReservation(outcome.KitHandOver, Session.I_Idno, Session.I_BasketName, batch.kitId);
    return true;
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

bool TCheckIOForm::ReturnOneLoan(bool reload)
{
    QList<QVariantList> open;
    try {
        // The copy's flag comes with the loan in one read.
        const DeskQuery q = deskqueries::OpenLoansWithFlag(Session.B_Idno, Session.I_Id);
        open = DM->SQLConnection1.QueryRows(q.sql, q.params);
    } catch (const DbError &e) {
        TellDbError(e);
        return false;
    }
    if (open.isEmpty()) {
        ShowError(QStringLiteral("ERROR! LOAN database could not be updated. Item Id: ") + Session.I_Id);
        return false;
    }
    ReturnBatch batch;
    LoanReturn loan;
    loan.loanId = open.front().value(0).toString();
    loan.fine = LoanFine(Session.I_Idno, Session.I_Type);
    loan.fineNote = OverdueNote(Session.I_Barcode);
    batch.loans << loan;
    return ReturnLoan(batch, Session.I_Title, reload, {open.front().value(1).toString()});
}

bool TCheckIOForm::ReturnKit()
{
    const QString rule = DM->RuleItemField;
    const bool withRule = !rule.isEmpty() && rule != QLatin1String("NONE") && DM->GetFieldNdx(names::Inventory, rule) >= 0;
    const DeskQuery q = deskqueries::OpenKitLoans(Session.B_Idno, Session.I_BasketId, withRule);
    QList<QVariantList> members;
    try {
        members = DM->SQLConnection1.QueryRows(q.sql, q.params);
    } catch (const DbError &e) {
        TellDbError(e);
        return false;
    }
    // The members and the kit in one transaction; the kit's reservations handed over once.
    ReturnBatch batch;
    batch.kitId = Session.I_BasketId;
    for (const QVariantList &m : members) {
        LoanReturn loan;
        loan.loanId = m.value(0).toString();
        loan.fine = LoanFine(m.value(1).toString(), withRule ? m.value(4).toString() : QString());
        loan.fineNote = OverdueNote(m.value(2).toString());
        loan.handOver = false;
        batch.loans << loan;
    }
    return ReturnLoan(batch, Session.I_BasketName, true);
}

bool TCheckIOForm::ReturnAllLoans()
{
    struct Row {
        QString id, idno, title, barcode, type;
    };
    QList<Row> rows;
    ClientDataSet &loans = DM->ClientDataSet4;
    if (!loans.Active())
        return false;
    const QString rule = DM->RuleItemField;
    const bool withRule = !rule.isEmpty() && rule != QLatin1String("NONE") && loans.FindField(rule).IsValid();
    // The loans the list shows (only the overdue ones while "Overdue" is checked).
    for (loans.First(); !loans.Eof(); loans.Next())
        rows << Row{Text(loans, QLatin1String(names::Id)), Text(loans, QLatin1String(names::ItemIdno)),
                    Text(loans, DM->LibTitleField), Text(loans, QLatin1String(names::IBarcode)),
                    withRule ? Text(loans, rule) : QString()};
    KeepItemFields keep(this);
    // Loan by loan, each committed on its own: an error stops the run with every loan so far whole.
    for (const Row &row : rows) {
        Session.I_Type = row.type;
        Session.I_Title = row.title;
        Session.I_Idno = row.idno;
        Session.I_Barcode = row.barcode;
        ReturnBatch batch;
        LoanReturn loan;
        loan.loanId = row.id;
        loan.fine = LoanFine(row.idno, row.type);
        loan.fineNote = OverdueNote(row.barcode);
        batch.loans << loan;
        if (!ReturnLoan(batch, row.title, false))
            return false;
    }
    return true;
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
    const QString code = Text(loans, QLatin1String(names::IBarcode));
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

bool TCheckIOForm::RenewGridLoan(int days, LoanExtension &extension)
{
    if (!ActiveLoanRowOfCopy())
        return false;
    ClientDataSet &loans = DM->ClientDataSet4;
    const Field due = loans.FindField(DM->LoanDueDateField);
    if (!due.IsValid() || due.IsNull())
        return false;
    const QDate newDue = due.AsDate().addDays(days);
    DueDateEd->setText(DateToShortStr(due.AsDate()));
    NewDueDateEd->setText(DateToShortStr(newDue));
    extension = {Text(loans, QLatin1String(names::Id)), newDue};
    return !extension.loanId.isEmpty();
}

bool TCheckIOForm::ExtendLoan(const QList<LoanExtension> &loans)
{
    QStringList notOpen;
    try {
        notOpen = ExtendLoans(DM->SQLQueryConnection1, DM->LoanDueDateField, DM->LoanReturnDateField, loans);
    } catch (const DbError &) {
        ShowError(QStringLiteral("ERROR! Could not extend the loan."));
        return false;
    }
    // A loan returned meanwhile is left out; the others are renewed.
    if (!notOpen.isEmpty()) {
        ShowError(QStringLiteral("ERROR! Could not extend the loan."));
        return false;
    }
    return true;
}

void TCheckIOForm::RenewBtnClick(bool all)
{
    if (Session.B_Idno.isEmpty()) {
        ShowMessage(MsgKind::Warning, QStringLiteral("Please, select a Borrower!"));
        FocusBarcodeEdit();
        return;
    }
    if (Session.I_Id.isEmpty() && !Session.I_IsBasket) {
        ShowMessage(MsgKind::Warning, QStringLiteral("Please, select a Loaned Item!"));
        FocusBarcodeEdit();
        return;
    }
    if (!Session.B_IsActive && !DeskAskOverride(SuspendedText(), this)) {
        FocusBarcodeEdit();
        return;
    }
    // A number the box cannot take stays shown while its value is the last good one: refused.
    if (!RenewDaysEd->hasAcceptableInput()) {
        ShowMessage(MsgKind::Warning, QStringLiteral("Extra Days: enter a number from 1 to 100."));
        RenewDaysEd->setFocus();
        return;
    }
    BitBtn1->setEnabled(false);
    const int days = RenewDaysEd->value();
    QList<LoanExtension> loans;
    bool kit = false;
    if (DM->UseBaskets && Session.I_IsBasket && !Session.I_BasketId.isEmpty()) {
        kit = true;
        const QDate newDue = ShortStrToDate(NewDueDateEd->text());
        try {
            const DeskQuery q = deskqueries::OpenKitLoanIds(Session.I_BasketId, Session.B_Idno);
            const auto rows = DM->SQLConnection1.QueryRows(q.sql, q.params);
            if (newDue.isValid())
                for (const QVariantList &r : rows)
                    loans << LoanExtension{r.value(0).toString(), newDue};
        } catch (const DbError &e) {
            ShowError(e.Message());
        }
    } else if (all) {
        ClientDataSet &list = DM->ClientDataSet4;
        if (list.Active()) {
            // Each loan moves from its own due date.
            for (list.First(); !list.Eof(); list.Next()) {
                const Field due = list.FindField(DM->LoanDueDateField);
                if (due.IsValid() && !due.IsNull())
                    loans << LoanExtension{Text(list, QLatin1String(names::Id)), due.AsDate().addDays(days)};
            }
        }
    } else {
        LoanExtension one;
        if (RenewGridLoan(days, one))
            loans << one;
    }
    if (!loans.isEmpty() && ExtendLoan(loans)) {
        if (kit) {
            const QDate current = ShortStrToDate(NewDueDateEd->text());
            DueDateEd->setText(NewDueDateEd->text());
            if (current.isValid())
                NewDueDateEd->setText(DateToShortStr(current.addDays(days)));
        } else if (!all) {
            DueDateEd->setText(DateToShortStr(loans.front().newDueDate));
        }
    }
    const DeskReads reads;
    RefreshActiveLoans();
    RefreshLoanHistory();
    FocusBarcodeEdit();
}
