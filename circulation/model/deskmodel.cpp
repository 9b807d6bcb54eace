/*
 * Carries a scanned copy or kit through the desk's checks by reading the database, putting
 * questions to the operator and keeping the answers in the session that the window shows. Results
 * travel through that shared session: the copy's flags and holder steer HandleLoanedItem, and the
 * free copies counted first decide how reservations are counted afterwards. Failures of many
 * look-ups are told through the operator and turned into a result that stops the step, while
 * others let DbError pass to the caller. Loan writes run through RunWrite, which parks a commit of
 * unknown outcome in the session until ConfirmUnconfirmedWrite reads it back.
 */
#include "circulation/model/deskmodel.h"

#include <QLocale>
#include <cmath>
#include <optional>

#include "circulation/model/deskqueries.h"
#include "circulation/model/deskreads.h"
#include "circulation/model/reservations.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/fixedreturn.h"
#include "core/db/connectionfault.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/values/clock.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

bool TDeskModel::HasOpenLoan(const QString &copyId, bool &open, QString *borrower)
{
    // Cleared before the query, so a failed look-up never leaves an old true behind. The caller
    // must still test the return value first, because open is false both for a copy that is in and
    // for a failed read. The borrower is filled only when a loan is found.
    open = false;
    try {
        const DeskQuery q = deskqueries::OpenLoanHolder(copyId);
        const QList<QVariantList> rows = DM->SQLConnection1.QueryRows(q.sql, q.params);
        open = !rows.isEmpty();
        if (open && borrower)
            *borrower = rows.front().value(0).toString();
        return true;
    } catch (const DbError &e) {
        Op.DbFault(e);
        return false;
    }
}

bool TDeskModel::FixedReturn(const QString &copyId)
{
    try {
        WriteFixedReturn(DM->SQLQueryConnection1, DM->ItemLoanedField, DM->LoanReturnDateField, DM->LoanReturnTimeField,
                         DM->LoanNotesField, copyId, Clock::Today(), TimeToHHMM(Clock::Now().time()));
    } catch (const DbError &e) {
        Op.DbFault(e);
        return false;
    }
    // The session describes only the shown copy, so its flag is emptied just for that one.
    // CheckKitMembersOut also returns kit members that are not shown, and those must leave the
    // session alone.
    if (copyId == S.I_Id)
        S.I_IsLoaned.clear();
    return true;
}

QString TDeskModel::BorrowerName(const QString &key)
{
    if (key.isEmpty())
        return {};
    try {
        const DeskQuery q = deskqueries::BorrowerName(key);
        return DM->SQLConnection1.QueryValue(q.sql, q.params).toString();
    } catch (const DbError &) {
        // An error stays silent here because the name only fills in the text of a question; the
        // question can still be asked without it.
        return {};
    }
}

// Although const, this may move the current row of the loans list: Locate leaves the list on the
// copy's loan when it finds one. Callers can then read that row's columns. The current row is
// tested first, so a list already standing on the right copy is not moved.
bool TDeskModel::ActiveLoanRowOfCopy() const
{
    ClientDataSet &loans = DM->ClientDataSet4;
    if (!loans.Active() || loans.IsEmpty() || loans.Eof())
        return false;
    if (S.I_Id.isEmpty())
        return true;
    const Field item = loans.FindField(QStringLiteral("ITEM_ID"));
    if (!item.IsValid())
        return false;
    if (item.AsString() == S.I_Id)
        return true;
    return loans.Locate(QStringLiteral("ITEM_ID"), {S.I_Id});
}

QString TDeskModel::ColumnText(ClientDataSet &ds, const QString &column)
{
    if (column.isEmpty())
        return {};
    const Field f = ds.FindField(column);
    return f.IsValid() ? f.AsString() : QString();
}

// No error is caught here, unlike in CountActiveReservations: a DbError reaches the caller, and
// ReadItemReservations relies on that to tell it once for both of its figures.
int TDeskModel::CountAvailableCopies()
{
    if (S.I_Idno.isEmpty())
        return 0;
    const DeskQuery q = deskqueries::AvailableCopies(S.I_Idno);
    return DM->SQLConnection1.QueryValue(q.sql, q.params).toInt();
}

int TDeskModel::CountActiveReservations(const QString &key, bool byKit, std::optional<bool> copyFree)
{
    // Just one half of the scope is filled, the record or the kit, and the other stays empty.
    const ReservationScope scope = byKit ? ReservationScope{{}, key} : ReservationScope{key, {}};
    try {
        const ActiveReservations a =
            ::CountActiveReservations(DM->SQLQueryConnection1, scope, Clock::Today(), DM->ItemLoanedField, copyFree);
        // The value -1 means not known. Without it CountItemReservations could go on trusting a
        // count taken before the expired reservations were deleted.
        if (a.expiredDeleted > 0)
            S.I_ListedReservations = S.I_RecordReservations = -1; // the scan's counts are older
        if (a.deleteFailed)
            Op.Error(QStringLiteral("WARNING! Could not delete Expired Reservations."));
        if (a.activateFailed)
            Op.Error(QStringLiteral("WARNING! Could not activate a Reservation."));
        return a.live;
    } catch (const DbError &e) {
        Op.Error(e.Message());
        // After an error that was told, the count reads as no reservations, so 0 is not proof that
        // there are none.
        return 0;
    }
}

void TDeskModel::CountItemReservations(bool copiesCounted)
{
    if (S.I_Idno.isEmpty())
        return;
    // The kit itself is shown: it is one unit, so its member copies are not counted, and the
    // reservations are looked up by the kit's key instead of the record's.
    if (DM->UseBaskets && S.I_IsBasket && !S.I_BasketId.isEmpty()) {
        S.QtyAvail = 1;
        S.NoReserved = CountActiveReservations(S.I_BasketId, true);
        return;
    }
    const DeskReads reads;
    // QtyAvail has to be settled before the reservations are counted, since the last branch passes
    // on whether it is above zero to decide if a waiting reservation can be made available.
    if (!copiesCounted)
        S.QtyAvail = CountAvailableCopies();
    if (DM->UseBaskets && !S.I_BasketId.isEmpty())
        S.NoReserved = CountActiveReservations(S.I_BasketId, true);
    else if (S.I_ScanRead && S.I_RecordReservations == 0)
        S.NoReserved = 0; // the scan found the record without reservations
    else
        S.NoReserved = CountActiveReservations(S.I_Idno, false, S.QtyAvail > 0);
}

void TDeskModel::ReadItemReservations()
{
    if (S.I_Idno.isEmpty())
        return;
    const bool kit = DM->UseBaskets && !S.I_BasketId.isEmpty();
    const ReservationScope scope = kit ? ReservationScope{{}, S.I_BasketId} : ReservationScope{S.I_Idno, {}};
    try {
        const DeskReads reads;
        // A member copy shown alone still takes its reservations from the kit, but its free copies
        // from its own record. Only a kit shown as such counts as 1.
        S.QtyAvail = kit && S.I_IsBasket ? 1 : CountAvailableCopies();
        const QDate today = Clock::Today();
        int live = 0;
        // Expired rows are skipped in the count and left in the table. With three rows of which
        // one is no longer live today, NoReserved becomes 2.
        for (const Reservation &r : ReservationsOf(DM->SQLQueryConnection1, scope))
            live += r.Live(today) ? 1 : 0;
        S.NoReserved = live;
    } catch (const DbError &e) {
        Op.Error(e.Message());
    }
}

bool TDeskModel::ActiveOrOverridden() { return S.B_IsActive || Op.AskOverride(SuspendedText()); }

bool TDeskModel::AskKitMember(int page, const QString &kitQuestion)
{
    // Pages other than check-out and check-in keep this true, so they always ask.
    bool ask = true;
    if (page == DeskCheckOut)
        ask = S.I_IsLoaned != QLatin1String("Y");
    else if (page == DeskCheckIn) {
        // Read from the scan's result set, which must still hold the copy's row. ReadBorrowerRow
        // loads a borrower through the data module's query, so this check has to come before it.
        const Field kitLoan = DM->ClientDataSet1.FindField(QStringLiteral("KIT_ID_LOAN"));
        ask = kitLoan.IsValid() && !kitLoan.AsString().isEmpty();
    }
    if (!ask)
        return true;
    return Op.Confirm(QStringLiteral("This item belongs to a kit (KIT_ID: ") + S.I_BasketId + QStringLiteral(").")
                      + QLatin1Char('\n') + QStringLiteral("Do you still want to ") + kitQuestion);
}

// At most one message is chosen, and no message means the copy passes without a question. For
// example, with maintenance in use, a copy marked "M" passes in DeskMaintenanceIn but asks in any
// other mode, while an unmarked copy asks in DeskMaintenanceIn. A mark whose service is switched
// off is not looked at.
bool TDeskModel::CheckServiceState()
{
    const bool maint = DM->UseMaintenance, cali = DM->UseCalibration;
    QString message;
    if (maint && S.I_MainCali.isEmpty() && S.InitOp == DeskMaintenanceIn)
        message = QStringLiteral("This Item was not checked out for Maintenance! Please, use Check In function.");
    else if (cali && S.I_MainCali.isEmpty() && S.InitOp == DeskCalibrationIn)
        message = QStringLiteral("This Item was not checked out for Calibration! Please, use Check In function.");
    else if (maint && S.I_MainCali == QLatin1String("M") && S.InitOp != DeskMaintenanceIn)
        message = QStringLiteral("This Item was checked out for Maintenance! Please, use Maintenance Check In function.");
    else if (cali && S.I_MainCali == QLatin1String("C") && S.InitOp != DeskCalibrationIn)
        message = QStringLiteral("This Item was checked out for Calibration! Please, use Calibration Check In function.");
    return message.isEmpty() || Op.AskOverride(message);
}

bool TDeskModel::CheckFailedItem()
{
    if (!(DM->UseMaintenance || DM->UseCalibration) || S.I_Failed != QLatin1String("Y"))
        return true;
    return Op.AskOverride(
        QStringLiteral("This Item is marked as Failed and cannot be checked out until it is repaired or replaced."));
}

bool TDeskModel::CheckItemLoanPeriod(int page)
{
    // A longest period of 0 is what marks a copy as not lendable. The page is tested first, so a
    // check-in does not look up the rules at all.
    if (page == DeskCheckIn || DM->LoanRulesList.GetMaxPeriod(QString(), S.I_Idno, S.I_Id) != 0)
        return true;
    return Op.AskOverride(QStringLiteral("This Item cannot be checked out (can only be used in the library)!"));
}

// The session's flag and the real open loan are weighed separately, because either can be out of
// date. A copy flagged "Y" without an open loan simply goes on, and an unflagged copy with an open
// loan is still asked about at check-out. A marked kit is settled before this, through its
// members.
TDeskModel::LoanedItem TDeskModel::HandleLoanedItem(int page, QString &holder)
{
    const bool marked = S.I_IsLoaned == QLatin1String("Y");
    if (marked && S.I_IsBasket)
        return page != DeskCheckOut || CheckKitMembersOut() ? LoanedItem::Go : LoanedItem::Drop;
    // At check-out a copy is asked about whenever it has an open loan, also when its flag lost
    // track of it: no copy goes out twice.
    if (marked || (page == DeskCheckOut && !S.I_IsBasket)) {
        bool open = false;
        // At check-in and renewal the look-ups that follow read with this one; no question comes
        // before the borrower is shown.
        std::optional<DeskReads> reads;
        // Held in an optional of the enclosing block, so the shared read lasts through the loan
        // look-up and the borrower's row. At check-out it stays empty, because a question to the
        // operator and a write may follow.
        if (page != DeskCheckOut)
            reads.emplace();
        if (S.I_ScanRead) {
            // The scan's read of the copy said who has it.
            holder = S.I_Holder;
            // After a scan no query is needed: an empty holder means there is no open loan.
            open = !holder.isEmpty();
        } else if (!HasOpenLoan(S.I_Id, open, &holder)) {
            return LoanedItem::Drop;
        }
        if (!open)
            return LoanedItem::Go;
        // Check-in and renewal: the borrower of the open loan comes to the desk, unless it is
        // the one shown whose list holds that loan already.
        if (page != DeskCheckOut) {
            if (holder == S.B_Idno && DM->ClientDataSet4.Active() && ActiveLoanRowOfCopy())
                return LoanedItem::Go;
            // When the holder's row is not found there is nobody to show, so the item goes on with
            // the borrower already at the desk.
            return ReadBorrowerRow(holder) ? LoanedItem::ShowHolder : LoanedItem::Go;
        }
        if (Op.AskCheckOutWarning(S.I_Title, BorrowerName(holder)) != 1)
            return LoanedItem::Drop;
        // The return has changed the stored loan, so what the scan read about this copy is out of
        // date; a new scan reads it afresh before the check-out goes on.
        return FixedReturn(S.I_Id) ? LoanedItem::Rescan : LoanedItem::Drop;
    }
    // Only items not marked as loaned get here on the check-in page. An answer of 1 hands the item
    // to the check-out page, any other drops it.
    if (page == DeskCheckIn)
        return Op.AskCheckInWarning() == 1 ? LoanedItem::ToCheckOut : LoanedItem::Drop;
    return LoanedItem::Go;
}

bool TDeskModel::CheckKitMembersOut()
{
    // Every member of the kit, also those still flagged as out: those are the ones to ask about.
    const DeskQuery members = deskqueries::KitMembers(S.I_BasketId, DeskReserve, false);
    QList<QVariantList> rows;
    try {
        rows = DM->SQLConnection1.QueryRows(members.sql, members.params);
    } catch (const DbError &e) {
        Op.Error(e.Message());
        return false;
    }
    // One question covers the whole kit: it names the borrower of the first member found out, and
    // the answer holds for the rest. With members A in, B out and C out, the operator is asked at
    // B, then B and C are both returned.
    bool asked = false;
    for (const QVariantList &member : rows) {
        const QString id = member.value(0).toString();
        bool open = false;
        QString borrower;
        if (!HasOpenLoan(id, open, &borrower))
            return false;
        if (!open)
            continue;
        if (!asked) {
            asked = true;
            if (Op.AskCheckOutWarning(S.I_Title, BorrowerName(borrower)) != 1)
                return false;
        }
        // Each member is returned by its own call, so a failure at a later member stops the loop
        // and keeps the returns already made.
        if (!FixedReturn(id))
            return false;
    }
    S.QtyAvail = 1;
    return true;
}

bool TDeskModel::ReadBorrowerRow(const QString &key)
{
    const DeskQuery q = deskqueries::BorrowerByKey(key);
    DM->ExecQuery(q.sql, q.params);
    return !DM->ClientDataSet1.IsEmpty();
}

bool TDeskModel::IsOverMaxFine() const
{
    // Debts are negative in PastDue, and a MaxFine of 0 means no limit. With MaxFine 10, a PastDue
    // of -10 is still allowed and -10.5 is over.
    return !S.B_Idno.isEmpty() && DM->UseFines && DM->MaxFine > 0 && S.PastDue < 0 && std::fabs(S.PastDue) > DM->MaxFine;
}

QString TDeskModel::SuspendedText()
{
    return QStringLiteral("This ") + QString::fromLatin1(names::BorrowerWord) + QStringLiteral(" is Suspended (not Active)!");
}

QString TDeskModel::MaxFineText() { return QString::number(DM->MaxFine, 'g', 15); }

QString TDeskModel::CurrencySymbol() { return QLocale().currencySymbol(); }

QStringList TDeskModel::BorrowerWarningList(const QString &overdueCount) const
{
    const QString who = QString::fromLatin1(names::BorrowerWord);
    QStringList warnings;
    if (!S.B_IsActive)
        warnings << QString::fromLatin1(names::BorrowerWordCap) + QStringLiteral(" status: Suspended.");
    if (!overdueCount.isEmpty() && overdueCount != QLatin1String("0"))
        warnings << QStringLiteral("Items overdue: ") + overdueCount + QLatin1Char('.');
    if (DM->UseFines && IsOverMaxFine())
        warnings << QStringLiteral("Max Fine amount of ") + CurrencySymbol() + MaxFineText() + QStringLiteral(" exceeded.")
                        + QLatin1Char('\n') + QStringLiteral("    The ") + who + QStringLiteral(" should pay the fine first.");
    // Rounded to whole cents first, so a remainder such as -0.004 becomes 0 and gives no warning
    // of "0.00" owed, while -0.01 becomes -1 and does.
    if (DM->UseFines && qRound64(S.PastDue * 100) < 0)
        warnings << QStringLiteral("This ") + who + QStringLiteral(" has some unpaid fines: ") + CurrencySymbol()
                        + QString::number(std::fabs(S.PastDue), 'f', 2);
    return warnings;
}

TDeskModel::EntryLimits TDeskModel::ReadEntryLimits()
{
    DbConnection &conn = DM->SQLConnection1;
    EntryLimits limits;
    limits.loanNotes = conn.ColumnLength(names::Loan, DM->LoanNotesField);
    limits.extra1 = conn.ColumnLength(names::Loan, DM->GetFldName(names::Loan, QStringLiteral("EXTRA1")));
    limits.extra2 = conn.ColumnLength(names::Loan, DM->GetFldName(names::Loan, QStringLiteral("EXTRA2")));
    limits.reservationNotes = conn.ColumnLength(names::Reserve, DM->GetFldName(names::Reserve, QLatin1String(names::Notes)));
    return limits;
}

void TDeskModel::ReadTogether(const std::function<void()> &reads)
{
    // Must stay a named local: the reads share one transaction only for as long as this object
    // lives.
    const DeskReads together;
    reads();
}

bool TDeskModel::RunRetrying(const std::function<void()> &work) { return RunWithServerRetry(CurrentDatabaseLocation, work); }

bool TDeskModel::RunRetrying(const std::function<void()> &work, const std::function<QString()> &pendingText)
{
    return RunWithServerRetry(CurrentDatabaseLocation, work, MbCancel, {}, pendingText);
}

bool TDeskModel::RunWrite(LostCommit &lost, TDeskSession::UnconfirmedWrite unconfirmed,
                          const std::function<void()> &work)
{
    // Asked anew whenever the message is built, so it copies the state lost has by then; a copy
    // taken before the work ran would never show a pending commit.
    const auto pending = [&] {
        unconfirmed.lost = lost;
        return UnconfirmedText(unconfirmed);
    };
    if (RunRetrying(
            [&] {
                const dbprobe::Phase write("write");
                work();
            },
            pending))
        return true;
    // Giving up matters later only if a commit was sent without an answer. Otherwise the session's
    // Unconfirmed is left untouched and false alone tells the caller.
    if (lost.pending) {
        unconfirmed.lost = lost;
        unconfirmed.borrower = S.B_Idno;
        S.Unconfirmed = unconfirmed;
    }
    return false;
}

namespace {

QString WriteWord(const TDeskSession::UnconfirmedWrite &write)
{
    return write.checkOut ? QStringLiteral("check-out") : QStringLiteral("return");
}

} // namespace

QString TDeskModel::UnconfirmedText(const TDeskSession::UnconfirmedWrite &write)
{
    if (!write.Pending())
        return {};
    // Both values go into a single arg call, so a title that itself contains "%1" is shown as it
    // is; chained calls would replace text inside the title.
    return QStringLiteral("Whether the %1 of \"%2\" was written is not known yet: the desk checks it as soon as the "
                          "database answers again.")
        .arg(WriteWord(write), write.title);
}

QString TDeskModel::ConfirmedText(const TDeskSession::UnconfirmedWrite &write, bool written)
{
    if (written)
        return QStringLiteral("The %1 of \"%2\" was written.").arg(WriteWord(write), write.title);
    return QStringLiteral("ERROR! The %1 of \"%2\" was not written: the database went away before it was done.\r"
                          "Scan the item again to %3.")
        .arg(WriteWord(write), write.title,
             write.checkOut ? QStringLiteral("check it out") : QStringLiteral("check it in"));
}

QString TDeskModel::UnknownText(const TDeskSession::UnconfirmedWrite &write)
{
    return QStringLiteral("Whether the %1 of \"%2\" was written is not known: the database cannot be reached.\r"
                          "Look at the item's loans once it answers again.")
        .arg(WriteWord(write), write.title);
}

TDeskModel::Confirmed TDeskModel::ConfirmUnconfirmedWrite()
{
    if (!S.Unconfirmed.Pending())
        return Confirmed::None;
    // On the writes' connection, which attaches again by itself once the database answers.
    DbConnection &connection = DM->SQLQueryConnection1;
    // Nothing of the session is changed before this read-back returns, so a DbError thrown here
    // leaves the write pending for another try. Returns need their column names as well as the
    // lost commit.
    const bool kept = S.Unconfirmed.checkOut ? LostCheckOutKept(connection, S.Unconfirmed.lost)
                                             : LostReturnKept(connection, S.Unconfirmed.lost, S.Unconfirmed.columns);
    const TDeskSession::WriteEffects effects = S.Unconfirmed.effects;
    // Clearing lost is what ends the pending state; the title and the kind of write stay in place.
    // The effects reach Written only if the write was kept, so the window cannot show a loan or
    // return that the database does not have.
    S.Unconfirmed.lost = {};
    if (!kept)
        return Confirmed::NotWritten;
    S.Written = effects;
    return Confirmed::Written;
}

GoneColumn TDeskModel::GoneColumnOf(const DbError &error) { return FindGoneColumn(error, *DM, DM->SQLConnection1); }

void TDeskModel::ReadColumnNamesAgain()
{
    try {
        DM->LoadFields();
    } catch (const DbError &reading) {
        // Only logged, because this runs while another error is being dealt with, and a second one
        // thrown from here would take its place.
        LogDbError(reading);
    }
}

bool TDeskModel::IsLostConnection(const DbError &error) { return IsConnectionFault(error); }
