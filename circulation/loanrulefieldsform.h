#pragma once
// "Change Loan Rule Fields": the item column and the borrower column that all rules of one list
// test (the fine rules' opener sets the caption "Change Fine Rule Fields"). The opener clears
// the rules when the choice changes.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

class TLoanRuleFieldsForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoanRuleFieldsForm(QWidget *parent = nullptr);

    QString ItemField, PatronField; // the columns chosen so far

    QComboBox *ItemFieldCB, *PatronFieldCB;
    QLabel *WarningLabel;
    QPushButton *OKBtn, *CancelBtn;

    // Fills both lists with the tables' columns and selects the current ones, else "TYPE", else
    // the first.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
};
