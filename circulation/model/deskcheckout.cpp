#include "circulation/model/deskcheckout.h"

#include "circulation/model/deskqueries.h"
#include "circulation/model/loanwriter.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/fieldlists.h"
#include "core/db/connectionfault.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

#include <algorithm>
#include <utility>

bool TCheckOutModel::CheckOutOverrides(bool warnings, bool loanMode, const QDate &due)
{
    const auto refused = [this](const QString &message) { return !Op.AskOverride(message); };
    const QString who = QString::fromLatin1(names::BorrowerWord);
    if (!loanMode)
        return true;
    if (warnings && !S.B_IsActive && refused(SuspendedText()))
        return false;
    if (warnings && DM->UseFines && IsOverMaxFine()
        && refused(QStringLiteral("Max Fine amount of ") + CurrencySymbol() + MaxFineText() + QStringLiteral(" exceeded!")
                   + QLatin1Char('\n') + QStringLiteral("The ") + who + QStringLiteral(" should pay the fine first.")))
        return false;
    const auto tooMany = [&who](int max) {
        return QStringLiteral("Max # of Items (") + QString::number(max) + QStringLiteral(") exceeded! ") + QLatin1Char('\n')
               + QStringLiteral("The ") + who + QStringLiteral(" should return some items first.");
    };
    if (warnings && DM->MaxItems > 0) {
        // Counted in the database: the list may be filtered, or closed while processing runs.
        int open = 0;
        try {
            const DeskQuery q = deskqueries::OpenLoanCount(S.B_Idno);
            open = DM->SQLConnection1.QueryValue(q.sql, q.params).toInt();
        } catch (const DbError &e) {
            Op.DbFault(e);
            return false;
        }
        if (open >= DM->MaxItems && refused(tooMany(DM->MaxItems)))
            return false;
    }
    if (DM->LoanRulesList.Count() > 0) {
        DM->LoanRulesList.SetItemType(S.I_MaxItemsFieldVal);
        DM->LoanRulesList.SetPatronType(S.B_MaxItemsFieldVal);
        const int max = DM->LoanRulesList.GetMaxQty(S.B_Idno, S.I_Idno, S.I_Id);
        if (max > 0 && warnings
            && DM->CountPatronLoanedItemsInCategory(S.B_Idno, DM->RuleItemField, S.I_MaxItemsFieldVal) >= max
            && refused(tooMany(max)))
            return false;
        if (max == 0 && refused(QStringLiteral("This Item cannot be checked out (can only be used at this location)!")))
            return false;
    }
    if (DM->IsMainCaliSystem && !S.IsService()) {
        if (S.I_MainNext.isValid() && due > S.I_MainNext
            && refused(QStringLiteral("Next Maintenance Date is coming up sooner than item Due Date!")))
            return false;
        if (S.I_CaliNext.isValid() && due > S.I_CaliNext
            && refused(QStringLiteral("Next Calibration Date is coming up sooner than item Due Date!")))
            return false;
    }
    const QDate expiry = ShortStrToDate(S.B_ExpiryDate);
    if (expiry.isValid() && expiry > QDate(1899, 12, 30) && due.isValid() && expiry < due) {
        const QString message = S.IsService()
                                    ? QStringLiteral("This technician's Expiry Date is coming up sooner than item Due Date!")
                                    : QStringLiteral("This ") + who + QStringLiteral(" Expiry Date is coming up sooner than item Due Date!");
        if (refused(message))
            return false;
    }
    return true;
}

QList<QPair<QString, QVariant>> TCheckOutModel::LoanColumns(const QString &copyId, const QString &idno,
                                                            const QString &barcode, const TCheckOutEntry &entry) const
{
    QList<QPair<QString, QVariant>> columns;
    const auto add = [&columns](const char *standard, const QVariant &value) {
        const QString name = DM->GetFldName(names::Loan, QLatin1String(standard));
        const bool empty = !value.isValid() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
        if (!name.isEmpty() && !empty)
            columns << qMakePair(name, value);
    };
    const auto date = [](const QDate &d) { return d.isNull() ? QVariant() : QVariant(d); };
    add(names::ItemId, copyId);
    add(names::ItemIdno, idno);
    add(names::BorIdno, S.B_Idno);
    add(names::IBarcode, barcode);
    add(names::BBarcode, S.B_Barcode);
    add("LOANDATE", date(entry.loanDate));
    add("LOANTIME", entry.loanTime);
    add("DUEDATE", date(entry.dueDate));
    add("DUETIME", entry.dueTime);
    add(names::Notes, entry.notes);
    add("EXTRA1", entry.extra1);
    add("EXTRA2", entry.extra2);
    if (S.IsServiceOut())
        add("MAINT_CAL", S.ServiceMark());
    if (S.IsInOut) {
        const QDateTime now = Clock::Now();
        add("RETURNDATE", now.date());
        add("RETURNTIME", TimeToHHMM(now.time()));
    }
    if (DM->UseBaskets && S.I_IsBasket && IndexOfName(DM->LoanFieldList, QStringLiteral("KIT_ID")) >= 0)
        columns << qMakePair(QStringLiteral("KIT_ID"), QVariant(S.I_BasketId));
    return columns;
}

TCheckOutModel::Outcome TCheckOutModel::CheckOutSelected(const TCheckOutEntry &entry, const ModeWrites &modeWrites)
{
    // Each copy with its loaned flag as the desk read it: the write changes the flag only while
    // it still holds that, so nothing read here is asked again before the write.
    struct Copy {
        QString id, idno, barcode, loaned;
    };
    QList<Copy> copies;
    const bool kit = DM->UseBaskets && S.I_IsBasket;
    if (kit) {
        try {
            DM->ExecQuery(S.I_BasketQuery.sql, S.I_BasketQuery.params);
        } catch (const DbError &e) {
            Op.DbFault(e);
            return Outcome::Refused;
        }
        ClientDataSet &members = DM->ClientDataSet1;
        for (members.First(); !members.Eof(); members.Next()) {
            const Field barcode = members.FindField(DM->ItemBarcodeField);
            const Field loaned = members.FindField(DM->ItemLoanedField);
            copies << Copy{members.FieldByName(QLatin1String(names::Id)).AsString(),
                           members.FieldByName(QLatin1String(names::Idno)).AsString(),
                           barcode.IsValid() ? barcode.AsString() : QString(), loaned.IsValid() ? loaned.AsString() : QString()};
        }
    } else {
        copies << Copy{S.I_Id, S.I_Idno, S.I_Barcode, S.I_IsLoaned};
    }

    // Every question before anything is written: no dialog waits while a transaction holds a
    // copy's row against the other desks.
    CheckOutBatch batch;
    batch.loanedColumn = DM->ItemLoanedField;
    batch.backAtOnce = S.IsInOut;
    if (kit)
        batch.kitId = S.I_BasketId;
    for (const Copy &c : copies) {
        if (c.loaned == QLatin1String("Y")) {
            // A copy out is shown as a scan of a lent copy shows it. The question below is only
            // for a flag that no open loan explains.
            bool open = false;
            if (!kit && S.I_ScanRead)
                open = !S.I_Holder.isEmpty();
            else if (!HasOpenLoan(c.id, open))
                return Outcome::Refused;
            if (open)
                return Outcome::ShowAgain;
            if (!Op.AskYesNo(QStringLiteral("WARNING! This item is marked as LOANED. Do you want to continue?")))
                return Outcome::ShowAgain;
        }
        batch.copies << LoanCopy{c.id, c.loaned, LoanColumns(c.id, c.idno, c.barcode, entry)};
    }
    QList<ServiceSubject> service;
    for (const Copy &c : copies) {
        ServiceSubject subject;
        subject.copyId = c.id;
        subject.idno = c.idno;
        subject.title = S.I_Title;
        subject.barcode = c.barcode;
        service << subject;
    }
    // The reservation choice stays with the item until its check-out is written: a write that
    // fails is retried with it.
    batch.extraWrites = modeWrites ? modeWrites(service, S.PendingReservationWrite) : S.PendingReservationWrite;
    batch.returnDateColumn = DM->LoanReturnDateField;

    // What the check-out does to the desk's figures once it is written (known before it is).
    TDeskSession::WriteEffects effects;
    for (const Copy &c : copies)
        effects.copies << c.id;
    effects.flag = S.IsInOut ? QStringLiteral("N") : QStringLiteral("Y");
    effects.loansAdded = int(copies.size());
    if (!S.IsInOut && entry.dueDate.isValid() && entry.dueDate < Clock::Today())
        effects.overdue = int(copies.size());
    effects.reservations = bool(S.PendingReservationWrite);

    LoanWriteOutcome outcome;
    // A commit whose answer was lost with the server is read back by Retry before it is written
    // again; given up while the server is away, the desk's next action reads it back.
    LostCommit lost;
    TDeskSession::UnconfirmedWrite unconfirmed;
    unconfirmed.checkOut = true;
    unconfirmed.copies = effects.copies;
    unconfirmed.kitId = kit ? S.I_BasketId : QString();
    unconfirmed.title = kit ? S.I_BasketName : S.I_Title;
    unconfirmed.effects = effects;
    for (bool again = true;;) {
        // A connection lost before the commit kept nothing: Retry writes it all afresh.
        if (!RunWrite(lost, unconfirmed, [&] { outcome = WriteCheckOut(DM->SQLQueryConnection1, batch, lost); }))
            return Outcome::Refused;
        if (outcome.Result == LoanWriteResult::Busy) {
            if (Op.AskRetry(outcome.Message()))
                continue;
            return Outcome::Refused;
        }
        // A flag changed since the desk read it, with no open loan to explain it: read now and
        // asked about as a flag read before the write is, and the check-out written again.
        if (outcome.Result != LoanWriteResult::NotMarked || !outcome.Borrower.isEmpty() || !std::exchange(again, false))
            break;
        const auto copy = std::find_if(batch.copies.begin(), batch.copies.end(),
                                       [&outcome](const LoanCopy &c) { return c.copyId == outcome.CopyId; });
        if (copy == batch.copies.end())
            break;
        QList<QVariantList> flag;
        try {
            const DeskQuery q = deskqueries::LoanedFlag(copy->copyId);
            flag = DM->SQLConnection1.QueryRows(q.sql, q.params);
        } catch (const DbError &e) {
            Op.DbFault(e);
            return Outcome::Refused;
        }
        if (flag.isEmpty()) {
            Op.Error(QStringLiteral("ERROR! Item not found."));
            return Outcome::Refused;
        }
        copy->expectedLoaned = flag.front().value(0).toString();
        if (copy->expectedLoaned == QLatin1String("Y")
            && !Op.AskYesNo(QStringLiteral("WARNING! This item is marked as LOANED. Do you want to continue?")))
            return Outcome::ShowAgain;
    }
    if (outcome.Result != LoanWriteResult::Written) {
        // A copy out already is told by showing it again (who has it, and the choice to check it
        // in and out), also when another desk lent it since it was shown; any other flag changed
        // under the desk is told, then the copy shown as it is now.
        const bool out = outcome.Result == LoanWriteResult::AlreadyLoaned
                         || (outcome.Result == LoanWriteResult::NotMarked && !outcome.Borrower.isEmpty());
        if (!out)
            Op.Error(outcome.Message());
        if (out)
            return Outcome::ShowAgain;
        if (outcome.Result == LoanWriteResult::AlreadyLoaned || outcome.Result == LoanWriteResult::NotMarked)
            return Outcome::ShowAgain;
        return Outcome::Refused;
    }
    S.Written = effects;
    ShowCheckedOut();
    return Outcome::Written;
}

void TCheckOutModel::ShowCheckedOut()
{
    S.PendingReservationWrite = {};
    S.I_IsLoaned = S.IsInOut ? QStringLiteral("N") : QStringLiteral("Y");
    if (DM->UseBaskets && S.I_IsBasket)
        S.I_IsBasketLoaned = QStringLiteral("Y");
    S.I_WasReturnedOrLoaned = true;
}
