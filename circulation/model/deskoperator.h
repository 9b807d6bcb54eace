#pragma once
// What the desk's modes ask of the person at the desk. The window implements it with its message
// boxes and dialogs; the modes' tests answer from a table. Every question is asked before a mode
// writes anything, so that no dialog waits while a transaction holds a copy's row against the
// other desks.
#include <QString>

class DbError;
struct ReservationHandOver;
struct ReturnedLoan;

class TDeskOperator {
public:
    virtual ~TDeskOperator() = default;

    // A question with Yes and No ("WARNING! This item is marked as LOANED. Do you want to
    // continue?"); true for Yes.
    virtual bool AskYesNo(const QString &question) = 0;
    // A question to confirm with Yes or No ("This item belongs to a kit ..."); true for Yes.
    virtual bool Confirm(const QString &question) = 0;
    // A check the operator may override (a suspended borrower, a limit reached); true to go on.
    virtual bool AskOverride(const QString &message) = 0;
    // A copy with an open loan is shown for a check-out: 1 to check it in ("fixed return") and
    // go on, anything else to drop it.
    virtual int AskCheckOutWarning(const QString &title, const QString &borrowerName) = 0;
    // A copy that is not out is scanned for a check-in: 1 to check it out instead, anything else
    // to drop it.
    virtual int AskCheckInWarning() = 0;
    // An error to read ("ERROR! Item not found.").
    virtual void Error(const QString &message) = 0;
    // A warning to read ("Please, select a Borrower!"); told as an error where nothing tells
    // them apart.
    virtual void Warn(const QString &message) { Error(message); }
    // An error the operator may try again ("Another desk was writing the same items ..."): true
    // for Retry.
    virtual bool AskRetry(const QString &message)
    {
        Error(message);
        return false;
    }
    // A message to read (a returned copy that no longer exists).
    virtual void Inform(const QString &message) = 0;
    // A database error met on the way: a lost connection or a column renamed under the desk goes
    // on to the desk's action (which offers Retry or says it in words); anything else is shown.
    virtual void DbFault(const DbError &error) = 0;

    // ---- what a check-in hands back ----------------------------------------------------------
    // The loan just returned, to show its dates in the transaction panel.
    virtual void ShowReturnedLoan(const ReturnedLoan &loan) = 0;
    // Someone waits for the returned copy (or kit): the reservation dialog, after the commit.
    virtual void HandOver(const ReservationHandOver &handOver, const QString &idno, const QString &title,
                          const QString &kitId) = 0;
};
