#pragma once
// The check-in of the desk without a window: the copy shown, a kit, or every loan of the active
// loans list ("Return All"), each return one transaction of the loan writer
// (circulation/model/loanwriter.h) with its fine and the mode's service steps; the dates of the
// returned loan and the reservation hand-overs go back to the operator after the commit.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "circulation/model/deskmodel.h"
#include "circulation/model/loanwriter.h"

// What the transaction panel holds for a return.
// The loan's date and time columns under the names the open database gives them now.
LoanDateColumns CurrentLoanDateColumns();

struct TReturnEntry {
    // The desk is on its check-in page: the return date and time below count.
    bool checkInPage = false;
    QDate returnDate;  // "Return Date:", null when blank
    QString typedTime; // "hh:mm" as typed in the return time box
};

class TCheckInModel : public TDeskModel {
public:
    using TDeskModel::TDeskModel;

    // The mode's writes of each returned loan in its transaction (the service steps), or none,
    // for the returns of the item of that title.
    using LoanWrites = std::function<void(DbConnection &, const ReturnedLoan &)>;
    using ModeWrites = std::function<LoanWrites(const QString &title)>;

    // The return to write now: the entry's date (today when blank), with the typed time where
    // the time boxes show, else the clock's time; the clock's moment off the check-in page.
    static QDateTime ReturnMoment(const TReturnEntry &entry);

    enum class Outcome {
        Returned,     // written; the session shows the copy (or kit) back
        NotReturned,  // nothing (more) written: an error told, or a question answered No
        LaterThanToday, // the return date lies after today: refused before anything
    };
    // The return date lies after today: told, and false.
    bool ReturnDateAllowed(const TReturnEntry &entry);
    // The process button on the check-in page: every loan of the list (returnAll), the kit
    // shown, or the copy shown (one of the list's loans while the list is open).
    Outcome CheckIn(const TReturnEntry &entry, bool returnAll, const ModeWrites &modeWrites);

    // The fine of a loan of the record at the return's moment, by the fine rules, for the writer
    // to store (none without fines).
    std::function<double(const QDate &, const QString &)> LoanFine(const QString &idno, const QString &type) const;
    // Asks the questions (a copy marked returned already), writes the batch, tells its error or
    // hands back the returned loans. flagsRead: the copies' flags when the caller read them with
    // the loans (one per loan); reload: the last loan's dates go to the panel.
    bool ReturnLoan(ReturnBatch &batch, const QString &title, bool reload, const QStringList &flagsRead = {});
    // The open loan of the shown copy.
    bool ReturnOneLoan(bool reload);
    // The shown kit's open loans, the kit's reservations handed over once.
    bool ReturnKit();
    // Every loan the active loans list shows, each committed on its own.
    bool ReturnAllLoans();

    // What a return did to the desk's figures, added to effects.
    static void AddReturnEffects(TDeskSession::WriteEffects &effects, const ReturnOutcome &outcome);
    // What the operator is told of a return written: the returned loan's dates (reload), a copy
    // gone, the reservation dialog when someone else is next in line.
    void TellReturned(const ReturnOutcome &outcome, const QString &title, bool reload, const QString &kitId);
    // The session shows the copy (or kit) shown as back: after its return was written, or read
    // back as written.
    void ShowCheckedIn();

private:
    TReturnEntry entry_;
    ModeWrites modeWrites_;
};
