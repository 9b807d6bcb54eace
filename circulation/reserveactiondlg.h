#pragma once
// "WARNING! This item is Reserved": the reservations of an item (or of a kit) with the borrowers
// who made them, opened when a reserved item is about to be lent and when it comes back while
// someone else waits. The operator sees each borrower's details, may delete reservations or
// e-mail the borrowers that the item is available, and, at check-out, chooses what to do with
// the loan. The choice is not written here: the desk writes it with the loan, in the loan's
// transaction (ChoiceWrite), so that a loan that is refused or fails leaves the reservations as
// they were. "Delete Selected Reservations" acts at once.
#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

#include "circulation/model/reservations.h"

class ClientDataSet;
class DbConnection;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class TRadioGroup;

class TReserveActionDlg : public QDialog {
    Q_OBJECT
public:
    explicit TReserveActionDlg(QWidget *parent = nullptr);
    ~TReserveActionDlg() override;

    // ---- set by the opener before AddItems -------------------------------------------------
    QString ItemIdNo;     // the record (IDNO)
    QString BasketId;     // a kit's KIT_ID: the kit's reservations are listed
    QString BorrowerIdNo; // the borrower at the desk
    bool IsItemReturned = false;
    int CopiesAvail = -1; // below 0: not shown

    // Fills the list (call after the fields above, before exec).
    void AddItems();
    // Empties the borrower panel.
    void ClearBorrower();

    // The chosen action: 0 "Do not loan this item.", 1 leave, 2 delete the selected, 3 delete all.
    int Choice() const;
    // The borrowers of the checked rows, in list order.
    QStringList CheckedBorrowers() const;
    // What the choice writes (nothing for 0 and 1 without rows to reset), for the loan's
    // transaction; null when it writes nothing.
    static std::function<void(DbConnection &)> ChoiceWrite(const ReservationScope &scope, int choice,
                                                           const QStringList &checkedBorrowers, const QDate &today);
    ReservationScope Scope() const { return {ItemIdNo, BasketId}; }

    // ---- handlers --------------------------------------------------------------------------------
    void FormShow();
    // ListView1, the "Reservations:" list: shows the chosen row's borrower.
    void ListView1Click();
    void BitBtn2Click();  // "Delete Selected Reservations"
    void BitBtn10Click(); // "Email Notices To Selected Borrowers"
    void BitBtn1Click();  // "Continue"
    // No close box: Escape does nothing, "Continue" is the way out.
    void reject() override;

    // ---- controls ----------------------------------------------------------------------------------
    QLabel *Label1; // "Reserved Item:" / "Reserved Kit :"
    QLineEdit *Edit1;
    QLabel *Label4; // "Items Available:"
    QLineEdit *Edit2;
    QTreeWidget *ListView1;
    QPushButton *BitBtn2, *BitBtn10;
    QLabel *Image3, *StatusLabel;
    QPlainTextEdit *Memo1;
    TRadioGroup *RadioGroup1;
    QLabel *Label3;
    QPushButton *BitBtn1;

    // The reservation rows with their borrowers (RESERVE's columns first, then BORROWERS').
    ClientDataSet &Rows() { return *rows_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Index of a BORROWERS column in the rows (after RESERVE's columns), -1 when missing.
    int BorrowerColumn(const QString &standard) const;
    // Every column of the list at least as wide as its title and its values ("Available From",
    // "Reserved Until" and their dates whole); the borrower's name 180 pixels as designed.
    void SizeColumns();

    std::unique_ptr<ClientDataSet> rows_;
    int reserveColumns_ = 0;
    bool shown_ = false;
};
