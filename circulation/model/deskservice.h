#pragma once
// The maintenance and calibration steps of the desk without a window: the pick lists read on
// opening a service check-in, and the writes a service check-out or check-in adds to the loan's
// transaction (circulation/model/servicewriter.h): the tool's state and last date, and with the
// check-in (or the one-step check-out) the result, the next service date and the history row.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "circulation/model/deskmodel.h"
#include "circulation/model/loanwriter.h"
#include "circulation/model/servicewriter.h"

class DbConnection;

class TServiceModel : public TDeskModel {
public:
    using TDeskModel::TDeskModel;

    // The statuses stored so far in the history, and (for maintenance) the types other than
    // "CALIBRATION"; a failed read is told and gives none.
    QStringList ServiceStatuses();
    QStringList MaintenanceTypes();

    // The service steps of a check-out of these copies, after the writes given, in the same
    // transaction: state and last date; on the one-step desk also the check-in with entry.
    // dateOut and timeOut: what the transaction panel holds (dateOut null: today).
    std::function<void(DbConnection &)> ServiceOutWrites(const QList<ServiceSubject> &copies,
                                                         std::function<void(DbConnection &)> before,
                                                         const ServiceEntry &entry, const QDate &dateOut,
                                                         const QString &timeOut) const;
    // The service steps of a return, per loan, in its transaction, with the entry.
    std::function<void(DbConnection &, const ReturnedLoan &)> ServiceInWrites(const QString &title,
                                                                              const ServiceEntry &entry) const;
};
