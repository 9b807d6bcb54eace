#include "circulation/model/deskactivity.h"

#include "circulation/model/deskqueries.h"
#include "core/datamodule/datamod.h"
#include "core/values/clock.h"

void TDeskActivityModel::ReadActiveLoans()
{
    DM->ExecQuery4(deskqueries::ActiveLoans(S.B_Idno, S.IsService() ? S.ServiceMark() : QString()));
}

int TDeskActivityModel::OverdueCount()
{
    const DeskQuery overdue = deskqueries::OverdueCount(S.B_Idno, Clock::Today());
    return DM->SQLConnection1.QueryValue(overdue.sql, overdue.params).toInt();
}

bool TDeskActivityModel::ReadLoanHistory()
{
    if (S.IsService()) {
        const DeskQuery q = deskqueries::ServiceHistory(S.I_Idno, S.IsCalibration());
        if (q.sql.isEmpty())
            return false;
        DM->ExecQuery5(q.sql, q.params);
        return true;
    }
    DM->ExecQuery5(deskqueries::LoanHistory(S.B_Idno));
    return true;
}

void TDeskActivityModel::ReadFines() { DM->ExecQuery6(DM->GetFineQuery(S.B_Idno)); }

void TDeskActivityModel::ReadBorrowerReservations() { DM->ExecQuery10(DM->GetReservationQuery(S.B_Idno)); }

void TDeskActivityModel::ReadItemReservations()
{
    const DeskQuery q = deskqueries::ItemReservations(S.I_Idno);
    DM->ExecQuery11(q.sql, q.params);
}

void TDeskActivityModel::ReadBalance()
{
    S.PastDue = DM->GetFineTotal(S.B_Idno);
    S.B_Due = QString::number(S.PastDue, 'f', 2);
}

void TDeskActivityModel::RecalcNewFines(const QString &returnDate, const QString &returnTime)
{
    S.Fine = DM->ReCalcFines(S.B_Idno, &DM->ClientDataSet4, returnDate, returnTime);
}

void TDeskActivityModel::ListedNewFines() { S.Fine = DM->GetNewFinesTotal(&DM->ClientDataSet4); }

bool TDeskActivityModel::SaveFine(const QString &what, bool isFine, const QString &note, double amount)
{
    return DM->SaveFine(S.B_Due, S.B_Idno, amount, note, isFine, what);
}

void TDeskActivityModel::ReadBorrowerToEdit(ClientDataSet &row)
{
    if (!row.Connection())
        row.SetConnection(&DM->SQLConnection1);
    const DeskQuery q = deskqueries::BorrowerByKey(S.B_Idno);
    row.Open(q.sql, q.params);
}
