#pragma once
// The renewal of the desk without a window: which loans move (the shown copy's, the shown kit's,
// or every loan of the active loans list, each from its own due date) and the write of their new
// due dates in one transaction (circulation/model/loanwriter.h).
#include <QDate>
#include <QList>

#include "circulation/model/deskmodel.h"
#include "circulation/model/loanwriter.h"

class TRenewModel : public TDeskModel {
public:
    using TDeskModel::TDeskModel;

    // The open loans of the shown kit to the shown borrower, all to newDue (none when newDue is
    // not a date); a failed read is told and gives none.
    QList<LoanExtension> KitLoans(const QDate &newDue);
    // Every loan the active loans list shows, each moved by days from its own due date.
    static QList<LoanExtension> ListedLoans(int days);
    // The shown copy's row of the active loans list moved by days; dueNow is its due date.
    // False when the list has no such row or the row no due date.
    bool ShownLoan(int days, LoanExtension &extension, QDate &dueNow) const;
    // Writes the new due dates together; false (told) when one was not extended (a loan
    // returned meanwhile is left out, the others renewed).
    bool ExtendLoan(const QList<LoanExtension> &loans);
};
