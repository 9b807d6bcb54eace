// The desk's activity tabs (active loans, loan history, fines and payments, the reservations of
// the borrower and of the item) and its fine figures. Until the tabs are filled each one stays
// closed and counts 0.
#include <QLabel>
#include <QTabWidget>

#include "circulation/checkioform.h"
#include "core/datamod.h"

void TCheckIOForm::RefreshActiveLoans()
{
    DM->ClientDataSet4.Close();
    SetTabCount(BottomPg, ActiveLoansTab, 0);
}

void TCheckIOForm::RefreshLoanHistory()
{
    DM->ClientDataSet5.Close();
    SetTabCount(BottomPg, LoanHistoryTab, 0);
}

void TCheckIOForm::RefreshFines()
{
    DM->ClientDataSet6.Close();
    SetTabCount(BottomPg, FinesTab, 0);
}

void TCheckIOForm::RefreshBorrowerReservations()
{
    DM->ClientDataSet10.Close();
    SetTabCount(BottomPg, BorrowerReservationsTab, 0);
}

void TCheckIOForm::RefreshItemReservations()
{
    DM->ClientDataSet11.Close();
    SetTabCount(BottomPg, ItemReservationsTab, 0);
}

// The balance under "Fines Due:" and "Overdue Fines:" (amount without sign).
void TCheckIOForm::ShowFineTotals()
{
    if (!DM->UseFines)
        return;
    const QString amount = QString::number(qAbs(PastDue), 'f', 2);
    PastDueL->setText(amount);
    FinesDueL->setText(amount);
    NewFineL->setText(QString::number(qAbs(Fine), 'f', 2));
}

void TCheckIOForm::RecalcNewFines() { ShowFineTotals(); }

// The active loans row of the shown copy: the current row when it is that copy's, else the
// first row with its ITEM_ID; the current row when no copy is shown.
bool TCheckIOForm::ActiveLoanRowOfCopy()
{
    ClientDataSet &loans = DM->ClientDataSet4;
    if (!loans.Active() || loans.IsEmpty() || loans.Eof())
        return false;
    if (I_Id.isEmpty())
        return true;
    const Field item = loans.FindField(QStringLiteral("ITEM_ID"));
    if (!item.IsValid())
        return false;
    if (item.AsString() == I_Id)
        return true;
    return loans.Locate(QStringLiteral("ITEM_ID"), {I_Id});
}
