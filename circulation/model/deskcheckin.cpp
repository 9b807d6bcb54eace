#include "circulation/model/deskcheckin.h"

#include "circulation/model/deskqueries.h"
#include "core/datamodule/datamod.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/values/clock.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

#include <utility>

namespace {

QString DeskOverdueNote(const QString &barcode) { return QStringLiteral("overdue item: ") + barcode; }

// The item fields of the session that "Return All" borrows for each loan, given back at the end.
struct KeepShownItemFields {
    TDeskSession &s;
    QString type, barcode, idno, title;
    explicit KeepShownItemFields(TDeskSession &session)
        : s(session), type(session.I_Type), barcode(session.I_Barcode), idno(session.I_Idno), title(session.I_Title)
    {
    }
    ~KeepShownItemFields()
    {
        s.I_Type = type;
        s.I_Barcode = barcode;
        s.I_Idno = idno;
        s.I_Title = title;
    }
};

} // namespace

LoanDateColumns CurrentLoanDateColumns()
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

QDateTime TCheckInModel::ReturnMoment(const TReturnEntry &entry)
{
    const QDateTime now = Clock::Now();
    if (!entry.checkInPage || entry.returnDate.isNull())
        return now;
    const QDate date = entry.returnDate;
    // The time typed counts where the time boxes show; otherwise a back-dated return keeps the
    // clock's time of day.
    const QTime typed = QTime::fromString(entry.typedTime, QStringLiteral("hh:mm"));
    const QTime time = DM->UseTime && typed.isValid() ? typed : now.time();
    return {date.isValid() ? date : now.date(), time};
}

bool TCheckInModel::ReturnDateAllowed(const TReturnEntry &entry)
{
    if (ReturnMoment(entry).date() <= Clock::Today())
        return true;
    Op.Error(QStringLiteral("ERROR! The return date cannot be later than today."));
    return false;
}

TCheckInModel::Outcome TCheckInModel::CheckIn(const TReturnEntry &entry, bool returnAll, const ModeWrites &modeWrites)
{
    if (!ReturnDateAllowed(entry))
        return Outcome::LaterThanToday;
    entry_ = entry;
    modeWrites_ = modeWrites;
    S.Written = {};
    S.Written.flag = QStringLiteral("N");
    bool done = false;
    if (returnAll) {
        done = ReturnAllLoans();
    } else if (DM->UseBaskets && S.I_IsBasket) {
        done = ReturnKit();
    } else {
        // With the list open the copy must be one of its loans (the current row when it is).
        const bool listOpen = DM->ClientDataSet4.Active();
        if (listOpen && !ActiveLoanRowOfCopy())
            Op.Error(QStringLiteral("ERROR! LOAN table could not be updated."));
        else
            done = ReturnOneLoan(!listOpen);
    }
    if (!done)
        return Outcome::NotReturned;
    ShowCheckedIn();
    return Outcome::Returned;
}

std::function<double(const QDate &, const QString &)> TCheckInModel::LoanFine(const QString &idno,
                                                                              const QString &type) const
{
    if (!DM->UseFines)
        return {};
    const bool typeKnown = !DM->FineItemField.isEmpty() && DM->FineItemField != QLatin1String("NONE");
    return [borrower = S.B_Idno, borrowerType = S.B_Type, idno, type = typeKnown ? type : QString(), typeKnown,
            at = ReturnMoment(entry_)](const QDate &due, const QString &dueTime) {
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

bool TCheckInModel::ReturnLoan(ReturnBatch &batch, const QString &title, bool reload, const QStringList &flagsRead)
{
    batch.loanedColumn = DM->ItemLoanedField;
    batch.columns = CurrentLoanDateColumns();
    const QDateTime at = ReturnMoment(entry_);
    batch.date = at.date();
    batch.time = TimeToHHMM(at.time());
    // The copies' flags as the desk read them (with the scan, or now); a copy marked returned
    // already is asked about first. The write changes a flag only while it holds what was read:
    // one changed since the scan is read now and asked about, and the return written again.
    const auto takeFlags = [&](bool readNow) {
        for (int i = 0; i < batch.loans.size(); ++i) {
            LoanReturn &loan = batch.loans[i];
            if (!readNow) {
                loan.expectedLoaned = flagsRead[i];
            } else {
                QList<QVariantList> flag;
                try {
                    const DeskQuery q = deskqueries::LoanedFlagOfLoan(loan.loanId);
                    flag = DM->SQLConnection1.QueryRows(q.sql, q.params);
                } catch (const DbError &e) {
                    Op.DbFault(e);
                    return false;
                }
                loan.expectedLoaned = flag.isEmpty() ? QString() : flag.front().value(0).toString();
            }
            if (loan.expectedLoaned == QLatin1String("N")
                && !Op.AskYesNo(QStringLiteral("WARNING! This item is marked as RETURNED. Do you want to continue?")))
                return false;
        }
        return true;
    };
    bool flagsKnown = flagsRead.size() == batch.loans.size();
    if (!takeFlags(!flagsKnown))
        return false;
    if (modeWrites_)
        batch.extraWrites = modeWrites_(title);
    ReturnOutcome outcome;
    // A commit whose answer was lost with the server is read back by Retry before it is written
    // again; given up while the server is away, the desk's next action reads it back.
    LostCommit lost;
    TDeskSession::UnconfirmedWrite unconfirmed;
    unconfirmed.checkOut = false;
    unconfirmed.kitId = batch.kitId;
    unconfirmed.title = title;
    unconfirmed.columns = batch.columns;
    for (;;) {
        // A connection lost before the commit kept nothing: Retry returns it all afresh.
        if (!RunWrite(lost, unconfirmed, [&] { outcome = WriteReturn(DM->SQLQueryConnection1, batch, lost); })) {
            if (S.Unconfirmed.Pending()) {
                // What it returned, and what that adds to what the run returned before it.
                for (const ReturnedLoan &loan : lost.returned.Loans)
                    S.Unconfirmed.copies << loan.copyId;
                S.Unconfirmed.effects = S.Written;
                AddReturnEffects(S.Unconfirmed.effects, S.Unconfirmed.lost.returned);
            }
            return false;
        }
        if (outcome.Result == ReturnResult::Busy) {
            if (Op.AskRetry(outcome.Message(title)))
                continue;
            return false;
        }
        if (outcome.Result != ReturnResult::NotMarked || !std::exchange(flagsKnown, false))
            break;
        if (!takeFlags(true))
            return false;
    }
    if (outcome.Result != ReturnResult::Returned) {
        Op.Error(outcome.Message(title));
        return false;
    }
    AddReturnEffects(S.Written, outcome);
    TellReturned(outcome, title, reload, batch.kitId);
    return true;
}

void TCheckInModel::AddReturnEffects(TDeskSession::WriteEffects &effects, const ReturnOutcome &outcome)
{
    for (const ReturnedLoan &loan : outcome.Loans) {
        if (!loan.copyGone)
            effects.copies << loan.copyId;
        if (loan.fine != 0) {
            ++effects.finesAdded;
            effects.fines += loan.fine;
        }
        if (loan.handOver.found || loan.handOver.expiredDeleted > 0)
            effects.reservations = true;
        if (loan.dueDate.isValid() && loan.dueDate < Clock::Today())
            --effects.overdue;
    }
    if (outcome.KitHandOver.found || outcome.KitHandOver.expiredDeleted > 0)
        effects.reservations = true;
}

void TCheckInModel::TellReturned(const ReturnOutcome &outcome, const QString &title, bool reload, const QString &kitId)
{
    if (reload && !outcome.Loans.isEmpty())
        Op.ShowReturnedLoan(outcome.Loans.back());
    for (const ReturnedLoan &loan : outcome.Loans) {
        if (loan.copyGone)
            Op.Inform(loan.GoneMessage());
        if (loan.handOver.found && loan.handOver.borrower != S.B_Idno)
            Op.HandOver(loan.handOver, loan.itemIdno, title, {});
    }
    if (!kitId.isEmpty() && outcome.KitHandOver.found && outcome.KitHandOver.borrower != S.B_Idno)
        Op.HandOver(outcome.KitHandOver, S.I_Idno, S.I_BasketName, kitId);
}

void TCheckInModel::ShowCheckedIn()
{
    S.I_IsLoaned = QStringLiteral("N");
    if (S.I_IsBasket)
        S.I_IsBasketLoaned.clear();
    S.I_WasReturnedOrLoaned = true;
}

bool TCheckInModel::ReturnOneLoan(bool reload)
{
    QList<QVariantList> open;
    if (!reload && S.I_ScanRead) {
        // The active loans list stands on the copy's loan, and the scan read the copy's flag.
        open << QVariantList{TDeskModel::ColumnText(DM->ClientDataSet4, QLatin1String(names::Id)), S.I_IsLoaned};
    } else {
        try {
            // The copy's flag comes with the loan in one read.
            const DeskQuery q = deskqueries::OpenLoansWithFlag(S.B_Idno, S.I_Id);
            open = DM->SQLConnection1.QueryRows(q.sql, q.params);
        } catch (const DbError &e) {
            Op.DbFault(e);
            return false;
        }
    }
    if (open.isEmpty()) {
        Op.Error(QStringLiteral("ERROR! LOAN database could not be updated. Item Id: ") + S.I_Id);
        return false;
    }
    ReturnBatch batch;
    LoanReturn loan;
    loan.loanId = open.front().value(0).toString();
    loan.fine = LoanFine(S.I_Idno, S.I_Type);
    loan.fineNote = DeskOverdueNote(S.I_Barcode);
    batch.loans << loan;
    return ReturnLoan(batch, S.I_Title, reload, {open.front().value(1).toString()});
}

bool TCheckInModel::ReturnKit()
{
    const QString rule = DM->RuleItemField;
    const bool withRule = !rule.isEmpty() && rule != QLatin1String("NONE") && DM->GetFieldNdx(names::Inventory, rule) >= 0;
    const DeskQuery q = deskqueries::OpenKitLoans(S.B_Idno, S.I_BasketId, withRule);
    QList<QVariantList> members;
    try {
        members = DM->SQLConnection1.QueryRows(q.sql, q.params);
    } catch (const DbError &e) {
        Op.DbFault(e);
        return false;
    }
    // The members and the kit in one transaction; the kit's reservations handed over once.
    ReturnBatch batch;
    batch.kitId = S.I_BasketId;
    for (const QVariantList &m : members) {
        LoanReturn loan;
        loan.loanId = m.value(0).toString();
        loan.fine = LoanFine(m.value(1).toString(), withRule ? m.value(4).toString() : QString());
        loan.fineNote = DeskOverdueNote(m.value(2).toString());
        loan.handOver = false;
        batch.loans << loan;
    }
    return ReturnLoan(batch, S.I_BasketName, true);
}

bool TCheckInModel::ReturnAllLoans()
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
        rows << Row{TDeskModel::ColumnText(loans, QLatin1String(names::Id)), TDeskModel::ColumnText(loans, QLatin1String(names::ItemIdno)),
                    TDeskModel::ColumnText(loans, DM->LibTitleField), TDeskModel::ColumnText(loans, QLatin1String(names::IBarcode)),
                    withRule ? TDeskModel::ColumnText(loans, rule) : QString()};
    KeepShownItemFields keep(S);
    // Loan by loan, each committed on its own: an error stops the run with every loan so far whole.
    for (const Row &row : rows) {
        S.I_Type = row.type;
        S.I_Title = row.title;
        S.I_Idno = row.idno;
        S.I_Barcode = row.barcode;
        ReturnBatch batch;
        LoanReturn loan;
        loan.loanId = row.id;
        loan.fine = LoanFine(row.idno, row.type);
        loan.fineNote = DeskOverdueNote(row.barcode);
        batch.loans << loan;
        if (!ReturnLoan(batch, row.title, false))
            return false;
    }
    return true;
}
