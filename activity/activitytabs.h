#pragma once
// The four tabs under a borrower list that show what the current borrower has done: open loans
// with the fines they are running up, the loan history, fines and payments, and reservations,
// each caption carrying its row count ("Active Loans(3)"). The borrowers window and the loans
// window host it: the host says whose rows to show (CurrentKey), calls RowChanged after its
// current row moves, and may hand over the labels of its own fines panel.
//
// The tabs fill the data module's datasets ClientDataSet4 to ClientDataSet7, as the hosts'
// actions read them afterwards (the borrowers window's pay-fine takes its future fines from the
// active loans). With paging on (DM->PageSize > 0) only the open tab is queried.
#include <QTabWidget>
#include <functional>

#include "core/db/clientdataset.h"

class DataSetTableModel;
class QLabel;
class QTableView;
class TAmountDelegate;

class TBorrowerActivityTabs : public QTabWidget {
    Q_OBJECT
public:
    enum Tab { ActiveLoansTab = 0, LoanHistoryTab = 1, FinesTab = 2, ReservationsTab = 3 };

    explicit TBorrowerActivityTabs(QWidget *parent = nullptr);
    ~TBorrowerActivityTabs() override;

    // The current borrower's BOR_IDNO; empty when the host has none.
    std::function<QString()> CurrentKey;
    // The host's fines panel (any may stay null): the past balance caption and amount, and the
    // future fines caption and amount, which show only with future fines on.
    QLabel *Label39 = nullptr;
    QLabel *PastDueLabel = nullptr;
    QLabel *Label40 = nullptr;
    QLabel *NewFineLabel = nullptr;
    // The captions of the past balance (Label39 and the fines tab's Label43): owed, or overpaid
    // when the balance is above 0. The loans window reads "Overdue Fines :" and "Overpaid :".
    QString DueCaption = QStringLiteral("Past Due Fines :");
    QString OverpaidCaption = QStringLiteral("Past Overpaid :");

    // Shows or hides what follows the options: the fines tab (Use Fines) and the host's future
    // fines line (Use Future Fines). Call after the options change.
    void ApplyFineOptions();

    // Loaders, each for CurrentKey(); an empty key closes the tab's dataset and counts 0.
    void ShowActiveLoans();
    void ShowLoanHistory();
    void ShowFinesAndPayments();
    void ShowReservations();
    // The borrower's future fines (negative or 0), computed over a loan list of the tabs' own.
    double FutureFinesTotal(const QString &key);
    // "Active Loans(3)": the tab's base caption with the count.
    void SetTabCount(int count, int tab);
    // The host's current row moved. With paging only the open tab is loaded and the others lose
    // their counts; without paging all four load. hostHasRows false: all four close and count 0.
    void RowChanged(bool hostHasRows = true);
    // The open tab changed: with paging it is loaded now (the others lose their counts).
    void PageControl1Change(int index);
    // Closes the four datasets (the host does so when it closes).
    void CloseDataSets();

    static QString BaseCaption(int tab);

    QTableView *DBGrid2 = nullptr; // active loans
    QTableView *DBGrid3 = nullptr; // loan history
    QTableView *DBGrid4 = nullptr; // fines and payments
    QTableView *DBGrid5 = nullptr; // reservations
    QLabel *Label43 = nullptr;       // "Past Due Fines :" on the fines tab
    QLabel *PastDue1Label = nullptr; // the past balance on the fines tab

private:
    ClientDataSet &DataSetOf(int tab) const;
    QTableView *GridOf(int tab) const;
    void LoadTab(int tab);
    void PutBackBaseCaptions();
    // An empty key: close the tab's dataset and count 0; true when there is a key.
    bool KeyOrClose(int tab, QString &key);
    void SetWidths(QTableView *grid, int first, int between, int last);

    DataSetTableModel *models_[4] = {};
    TAmountDelegate *fineDelegate_ = nullptr;
    TAmountDelegate *amountDelegate_ = nullptr;
    ClientDataSet overdueLoans_{"ActivityOverdueLoans"};
};

// A host's fines panel ("PayPanel"): "Overdue Fines :" with the past balance and "Future Fines :"
// with the future fines, a caption and an amount a row. The host keeps the labels and hands them
// to its activity tabs, which fill them.
struct TFinesPanel {
    QWidget *Panel = nullptr;
    QLabel *Label39 = nullptr, *PastDueLabel = nullptr, *Label40 = nullptr, *NewFineLabel = nullptr;
};
TFinesPanel CreateFinesPanel(QWidget *parent);

// The future fines of a borrower computed into ds (the loans due before today that are still
// out, each with the fine it runs up so far): 0 unless fines and future fines are in use. Every
// caller passes a dataset of its own, so that no other window's list is refilled under it.
double ComputeFutureFines(const QString &borIdno, ClientDataSet &ds);
