#pragma once
// "Custom View Assistant": builds the SQL text of a custom view from choices on five numbered tabs
// (one table or a join of two, fields, conditions, order, row range). It reads the table list and
// the columns of the chosen tables; it writes nothing. The text itself is built by viewbuilder.h;
// on OK the caller reads it from the result record's value "SQLExprMemo".
#include <QDialog>
#include <QStringList>

#include "reports/model/viewbuilder.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TRadioGroup;

class TSQLForm : public QDialog {
    Q_OBJECT
public:
    explicit TSQLForm(QWidget *parent = nullptr);

    void FormShow();
    void JoinRGClick();
    // Table1LB "Select Table :".
    void Table1LBClickCheck(QListWidgetItem *item);
    // Table2LB "Select 2nd Table :".
    void Table2LBClickCheck(QListWidgetItem *item);
    void JoinFieldLBClick();
    void FieldsLBClickCheck(QListWidgetItem *item);
    void OrderLBClickCheck(QListWidgetItem *item);
    void UpdateBtnClick();      // "Update": adds the condition
    void ClearBtnClick();       // "Clear": the conditions
    void UpdateViewBtnClick();  // "Update View": builds the text
    void ClearViewBtnClick();   // "Clear View"
    void ScopeRGClick();

    // The choices as the tabs hold them now.
    TViewChoices Choices() const;

    QTabWidget *PageControl1 = nullptr;
    TRadioGroup *JoinRG = nullptr;
    QListWidget *Table1LB = nullptr, *Table2LB = nullptr, *JoinField1LB = nullptr, *JoinField2LB = nullptr;
    QLineEdit *JoinEd = nullptr; // "Selected Join Fields :"
    QWidget *JoinPanel = nullptr; // the second table and the join fields
    QListWidget *FieldsLB = nullptr;
    QListWidget *WhereFieldsLB = nullptr;
    QComboBox *OperatorCB = nullptr;
    QLineEdit *ValueEd = nullptr;
    QPushButton *UpdateBtn = nullptr, *ClearBtn = nullptr;
    TRadioGroup *AndOrRG = nullptr;
    QPlainTextEdit *WhereMemo = nullptr;
    QListWidget *OrderLB = nullptr;
    TRadioGroup *OrderRG = nullptr;
    TRadioGroup *ScopeRG = nullptr;
    QLineEdit *FirstEd = nullptr, *LastEd = nullptr;
    QWidget *RangePanel = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr, *UpdateViewBtn = nullptr, *ClearViewBtn = nullptr;
    QPlainTextEdit *SQLExprMemo = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void accept() override;

private:
    bool IsJoin() const;
    // The columns of a table through its first row's query; empty (the error shown) when it fails.
    QStringList TableColumns(const QString &table);
    void LoadTable1Columns();
    void AddTable2Columns();
    void SetOrderList();
    void ProposeJoinFields();
    void ShowJoinFields();
    // The second table unchecked, or only its columns, join fields and join box emptied.
    void ForgetTable2();
    void ClearTable2();
    // Unchecks every entry but keep (null: all) without sending the handlers.
    void UncheckOthers(QListWidget *list, QListWidgetItem *keep);
    static QString Checked(const QListWidget *list);

    QString table1_, table2_;
    QStringList columns1_, columns2_;
    TViewConditions conditions_;
    bool quiet_ = false; // check states set by the window, not by the user
};
