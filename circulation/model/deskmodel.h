#pragma once
// What every mode of the desk does without a window: the look-ups and checks a scan or the
// process button needs, the questions through the operator (circulation/model/deskoperator.h),
// the writes through the loan and service writers. A mode's object (deskcheckout.h,
// deskcheckin.h) works on the desk's session; the window shows the session and passes the
// operator's entries in.
#include <QString>
#include <QStringList>
#include <optional>

#include <functional>

#include "circulation/model/deskoperator.h"
#include "circulation/model/desksession.h"
#include "core/datamodule/gonecolumn.h"

class ClientDataSet;

class TDeskModel {
public:
    TDeskModel(TDeskSession &session, TDeskOperator &op) : S(session), Op(op) {}
    virtual ~TDeskModel() = default;
    TDeskModel(const TDeskModel &) = delete;
    TDeskModel &operator=(const TDeskModel &) = delete;

    // Whether the copy has an open loan (and whose); false when the look-up failed (told through
    // the operator): not knowing whether a copy is out must not lend it again.
    bool HasOpenLoan(const QString &copyId, bool &open, QString *borrower = nullptr);
    // Closes the copy's open loans as "fixed return" and empties its flag in one transaction;
    // false (told, nothing written) when that failed.
    bool FixedReturn(const QString &copyId);
    // The name of a borrower by key ("" when not found or on error).
    static QString BorrowerName(const QString &key);
    // The row of the active loans list for the shown copy (the list's current row when no copy
    // is shown); false when the list has none.
    bool ActiveLoanRowOfCopy() const;
    // The text of a column of a dataset's current row ("" when the row lacks it).
    static QString ColumnText(ClientDataSet &ds, const QString &column);

    // The free copies of the shown record (0 without one).
    int CountAvailableCopies();
    // The live reservations of a record (or of a kit), after expired ones were dropped and a
    // waiting one made available when a copy is free; the failed steps are told.
    // copyFree: whether a copy is free, when the desk knows it (the copies it read).
    int CountActiveReservations(const QString &key, bool byKit, std::optional<bool> copyFree = std::nullopt);
    // The shown item's live reservations (NoReserved) and free copies (QtyAvail; with
    // copiesCounted counted already from the copies just shown); a kit counts as one copy.
    void CountItemReservations(bool copiesCounted = false);
    // The same figures read as stored, changing no reservation: what "Reservations:" shows after
    // a return or a reservation, whose own writes already dealt with the line of reservations.
    void ReadItemReservations();
    // The shown borrower is active, or the operator lets a suspended one go on.
    bool ActiveOrOverridden();

    // ---- the checks while an item is shown: each false drops the item -------------------------
    // A copy of a kit scanned alone: whether to go on with it alone (asked on the check-out page
    // of a copy not out, on the check-in page of a copy lent with its kit, and on the others);
    // kitQuestion ends the question ("loan it?").
    bool AskKitMember(int page, const QString &kitQuestion);
    // The copy's service state against the desk's mode ("checked out for Maintenance", ...).
    bool CheckServiceState();
    // A copy marked failed in its last service.
    bool CheckFailedItem();
    // A copy the loan rules lend for no days (used in the library only); not asked on the
    // check-in page.
    bool CheckItemLoanPeriod(int page);

    // What showing a copy that is out (or has an open loan) leads to.
    enum class LoanedItem {
        Go,          // go on showing it
        Drop,        // drop the item
        Rescan,      // it was checked in ("fixed return"): scan it again, the borrower staying
        ShowHolder,  // the borrower of its open loan (holder), read into the scan result set,
                     // comes to the desk, then go on
        ToCheckOut,  // a copy not out scanned for a check-in: the check-out page takes it
    };
    // The loaned-item handling of a scan on the page; holder: the borrower of the open loan.
    LoanedItem HandleLoanedItem(int page, QString &holder);
    // A kit marked loaned on the check-out page: members still out are offered a fixed return;
    // false when one was refused or failed (the item is to be dropped). The kit shows free then.
    bool CheckKitMembersOut();
    // The borrower row by key read into the data module's scan result set; false when not found.
    static bool ReadBorrowerRow(const QString &key);

    // The shown borrower owes more than the largest fine allowed.
    bool IsOverMaxFine() const;
    // "This borrower is Suspended (not Active)!", asked at check-out, renewal and reservation.
    static QString SuspendedText();
    // The warnings about the shown borrower, in their order (suspended, overdue items, the
    // largest fine passed, unpaid fines); overdueCount is the count the borrower pane shows.
    QStringList BorrowerWarningList(const QString &overdueCount) const;

    // ---- the database as the window meets it, without reaching it --------------------------------
    // How many characters the boxes the desk writes take: what their columns hold, read from the
    // database (0 where there is no limit).
    struct EntryLimits {
        int loanNotes = 0, extra1 = 0, extra2 = 0, reservationNotes = 0;
    };
    static EntryLimits ReadEntryLimits();
    // Runs the reads of a refresh as one: they share the turn's read transaction (deskreads.h).
    static void ReadTogether(const std::function<void()> &reads);
    // Runs work; a lost server is told with Retry, which runs it again; false when given up.
    static bool RunRetrying(const std::function<void()> &work);
    // The same, where a lost server may leave a write's outcome unknown: while pendingText gives
    // a text (what is not known yet), the message of the lost server says it too.
    static bool RunRetrying(const std::function<void()> &work, const std::function<QString()> &pendingText);

    // ---- a write whose outcome is not known (the session's Unconfirmed) ----------------------------
    // Runs a check-out's or return's write (work, keeping its commit in lost): a lost server is
    // told with Retry, and while the outcome of a commit it sent is not known the message says so.
    // Given up then, the write becomes the session's Unconfirmed (unconfirmed, with lost and the
    // borrower shown) for the next action to read back. False when given up.
    bool RunWrite(LostCommit &lost, TDeskSession::UnconfirmedWrite unconfirmed, const std::function<void()> &work);
    // "Whether the check-out of "TITLE" was written is not known yet ..." ("" when none is).
    static QString UnconfirmedText(const TDeskSession::UnconfirmedWrite &write);
    QString UnconfirmedText() const { return UnconfirmedText(S.Unconfirmed); }
    enum class Confirmed {
        None,       // no write was unconfirmed
        Written,    // the database kept it: its effects are the session's Written
        NotWritten, // it was not kept: nothing of it is in the database
    };
    // Reads back whether the session's unconfirmed write was kept, and forgets it. While the
    // database cannot be reached this throws its DbError and the write stays unconfirmed.
    Confirmed ConfirmUnconfirmedWrite();
    // What the desk says of it once read back: "The check-out of "TITLE" was written." or that it
    // was not and how to do it again.
    static QString ConfirmedText(const TDeskSession::UnconfirmedWrite &write, bool written);
    // What the desk says when it closes while the database still cannot be asked.
    static QString UnknownText(const TDeskSession::UnconfirmedWrite &write);
    // The column an error says another program renamed or dropped under the open desk (none for
    // any other error), and the column names read again after one was (a failure is logged).
    static GoneColumn GoneColumnOf(const DbError &error);
    static void ReadColumnNamesAgain();
    // The way to the database was lost.
    static bool IsLostConnection(const DbError &error);

protected:
    // The largest fine allowed in the general number format ("10", "12.5").
    static QString MaxFineText();
    static QString CurrencySymbol();

    TDeskSession &S;
    TDeskOperator &Op;
};
