#include "circulation/model/deskrenew.h"

#include "circulation/model/deskqueries.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/values/names.h"

QList<LoanExtension> TRenewModel::KitLoans(const QDate &newDue)
{
    QList<LoanExtension> loans;
    try {
        const DeskQuery q = deskqueries::OpenKitLoanIds(S.I_BasketId, S.B_Idno);
        const auto rows = DM->SQLConnection1.QueryRows(q.sql, q.params);
        if (newDue.isValid())
            for (const QVariantList &r : rows)
                loans << LoanExtension{r.value(0).toString(), newDue};
    } catch (const DbError &e) {
        Op.Error(e.Message());
    }
    return loans;
}

QList<LoanExtension> TRenewModel::ListedLoans(int days)
{
    QList<LoanExtension> loans;
    ClientDataSet &list = DM->ClientDataSet4;
    if (!list.Active())
        return loans;
    for (list.First(); !list.Eof(); list.Next()) {
        const Field due = list.FindField(DM->LoanDueDateField);
        if (due.IsValid() && !due.IsNull())
            loans << LoanExtension{ColumnText(list, QLatin1String(names::Id)), due.AsDate().addDays(days)};
    }
    return loans;
}

bool TRenewModel::ShownLoan(int days, LoanExtension &extension, QDate &dueNow) const
{
    if (!ActiveLoanRowOfCopy())
        return false;
    ClientDataSet &loans = DM->ClientDataSet4;
    const Field due = loans.FindField(DM->LoanDueDateField);
    if (!due.IsValid() || due.IsNull())
        return false;
    dueNow = due.AsDate();
    extension = {ColumnText(loans, QLatin1String(names::Id)), dueNow.addDays(days)};
    return !extension.loanId.isEmpty();
}

bool TRenewModel::ExtendLoan(const QList<LoanExtension> &loans)
{
    QStringList notOpen;
    try {
        notOpen = ExtendLoans(DM->SQLQueryConnection1, DM->LoanDueDateField, DM->LoanReturnDateField, loans);
    } catch (const DbError &) {
        Op.Error(QStringLiteral("ERROR! Could not extend the loan."));
        return false;
    }
    if (!notOpen.isEmpty()) {
        Op.Error(QStringLiteral("ERROR! Could not extend the loan."));
        return false;
    }
    return true;
}
