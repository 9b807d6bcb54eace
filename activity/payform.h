#pragma once
// "Pay Fine": the small dialog that shows what a borrower owes and takes the amount paid, and the
// pay-fine sequence around it (work out the amounts, show the dialog, store the payment), which
// the borrower editor, the borrowers window, the desk and the loans window run alike; only where
// the future fines come from differs, so that is a parameter.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TPayForm : public QDialog {
    Q_OBJECT
public:
    explicit TPayForm(QWidget *parent = nullptr);

    // Set before exec: the amounts shown, without sign, two decimals.
    QString PastDue;
    QString NewFine;
    QString TotalDue;

    QLabel *Label1 = nullptr; // "Overdue Fines :"
    QLabel *PastDueLabel = nullptr;
    QLabel *Label2 = nullptr; // "Future Fines :"
    QLabel *NewFineLabel = nullptr;
    QLabel *Label3 = nullptr; // "Total Due:" (hidden)
    QLabel *TotalDueLabel = nullptr;
    QLineEdit *AmountEd = nullptr;
    QLineEdit *NoteEd = nullptr;
    QPushButton *PayBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    void FormShow();
    // The note stored with the payment: what the operator left in the box, "fine payment" when
    // the box was emptied.
    QString PaymentNote() const;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int result) override;
};

// The borrower's future fines (negative or 0): the editor computes them afresh, the borrowers
// window sums its active-loans list.
using FutureFinesSource = std::function<double(const QString &borIdno)>;

enum class PayFineOutcome {
    FinesNotUsed, // "Fines are not used. Please, set Use Fines in Options."
    NoBorrower,   // no key: nothing happens
    NothingDue,   // "No fines are due."
    NotPaid,      // cancelled, or an amount that is empty, zero or no number
    Paid,         // the payment row is stored
    SaveFailed,   // the row could not be stored (the data module said so)
};

// The pay-fine sequence for borrower borIdno. The caller refreshes its fines display afterwards
// (the editor after Paid, the borrowers window whatever the outcome).
PayFineOutcome PayFine(QWidget *parent, const QString &borIdno, const FutureFinesSource &futureFines);
