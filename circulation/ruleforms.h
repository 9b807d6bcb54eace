#pragma once
// The dialogs that edit one loan rule or one fine rule: the rule's item and borrower columns are
// fixed by the options, the user picks or types the two values (offered from the columns' current
// contents) and the numbers. The opener writes the rule list itself from the texts read back.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What both rule dialogs share: the two columns, their value lists and the check on OK.
class TRuleValuesForm : public QDialog {
    Q_OBJECT
public:
    QString ItemField, PatronField;

    QLineEdit *RuleItemFieldEd, *RulePatronFieldEd;
    QComboBox *ItemValueCB, *PatronValueCB;
    QPushButton *OKBtn, *CancelBtn;

    void FormShow();

protected:
    explicit TRuleValuesForm(QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // OK with both values empty warns and keeps the dialog open; both temporary datasets close
    // on every real close.
    void done(int result) override;
    // What the subclass selects once the value lists are filled.
    virtual void SelectValues() = 0;
    // The subclass's texts for the opener's result record.
    virtual void HandBack() = 0;
};

// "Add / Edit Loan Period, Item Limits, Patron Limit Rule".
class TLoanRuleForm : public TRuleValuesForm {
    Q_OBJECT
public:
    explicit TLoanRuleForm(QWidget *parent = nullptr);

    // The values to preselect for an edit; a value the column no longer holds shows empty.
    QString ItemValue, PatronValue;
    QLineEdit *LoanPeriodEd, *QtyLimitEd;

protected:
    void SelectValues() override;
    void HandBack() override;
};

// "Add / Edit Fine Rule". The opener writes an edited rule's values straight into the boxes.
class TFineRuleForm : public TRuleValuesForm {
    Q_OBJECT
public:
    explicit TFineRuleForm(QWidget *parent = nullptr);

    QLineEdit *FineEd; // digits and "." only

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void SelectValues() override;
    void HandBack() override;
};

// Every value of a column of INVENTORY or BORROWERS once, in the order the query returns them,
// read through the data module's temporary dataset (second = TmpClientDataSet2). A column the
// table does not have (or "NONE", or none) gives no values and runs no query.
QStringList RuleColumnValues(const QString &table, const QString &field, bool second);
