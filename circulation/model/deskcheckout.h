#pragma once
// The check-out of the desk without a window: the override questions, the LOAN rows of the shown
// copy or kit, and the write in one transaction (circulation/model/loanwriter.h) with what the
// reservation dialog chose and the mode's service steps. The window passes in what its
// transaction panel holds (TCheckOutEntry) and shows the session afterwards.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

#include "circulation/model/deskmodel.h"
#include "circulation/model/servicewriter.h"

class DbConnection;

// What the transaction panel holds for a check-out.
struct TCheckOutEntry {
    QDate loanDate, dueDate; // null when the box is blank
    QString loanTime, dueTime; // "" when the box holds no time
    QString notes, extra1, extra2;
};

class TCheckOutModel : public TDeskModel {
public:
    using TDeskModel::TDeskModel;

    // The override questions of a check-out in their order (suspended, the largest fine, the
    // number of items, the loan rules, the next service dates, the borrower's expiry); false when
    // one was refused or a count could not be read. warnings: the desk's warnings are on;
    // loanMode: the desk is on its check-out page (otherwise nothing is asked).
    bool CheckOutOverrides(bool warnings, bool loanMode, const QDate &due);

    // The LOAN row of a copy: the columns the table has, with the values that are not empty.
    QList<QPair<QString, QVariant>> LoanColumns(const QString &copyId, const QString &idno, const QString &barcode,
                                                const TCheckOutEntry &entry) const;

    enum class Outcome {
        Written,   // the loan is written; the session shows the copy (or kit) out
        Refused,   // nothing written: a question answered No or an error told
        ShowAgain, // nothing written: the copy (or kit) is out or changed, to be shown as it is now
    };
    // Writes that go into the check-out's transaction, after its rows.
    using Writes = std::function<void(DbConnection &)>;
    // The mode's writes of a check-out of these copies after the writes given (the service
    // steps; the loan modes give the writes back as they are).
    using ModeWrites = std::function<Writes(const QList<ServiceSubject> &, Writes)>;
    // Writes the check-out of the shown copy or kit in one transaction, every question asked
    // before (a flag "Y" no open loan explains).
    Outcome CheckOutSelected(const TCheckOutEntry &entry, const ModeWrites &modeWrites);
    // The session shows the copy (or kit) shown as lent: after its check-out was written, or
    // read back as written.
    void ShowCheckedOut();
};
