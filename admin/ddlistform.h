#pragma once
// "Dropdown Lists": which text columns of the five tables with value lists offer a drop-down,
// each list's type and its values. It edits the process's five list sets directly; they write
// every change to their files at once, so there is nothing to save on "Close".
#include <QDialog>

class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class TDropDownListClass;
class TRadioGroup;

class TDDListForm : public QDialog {
    Q_OBJECT
public:
    explicit TDDListForm(QWidget *parent = nullptr);

    QComboBox *DbCB;
    QListWidget *FieldLB;  // one checkable line per column
    QPlainTextEdit *Memo1;
    TRadioGroup *RadioGroup1; // "Locked", "Editable", "Auto-Add"
    QPushButton *SaveItemsBtn, *DeleteAllBtn, *LoadFromFileBtn, *SaveToFileBtn, *CloseBtn;

    TDropDownListClass *lst = nullptr; // the table's set being edited

    void FormShow();
    void DbCBChange();
    void FieldLBClick();
    void FieldLBClickCheck(QListWidgetItem *item);
    // RadioGroup1 "Dropdown List TYPE:" (Locked, Editable, Auto-Add) of the chosen column.
    void RadioGroup1Click();
    void SaveItemsBtnClick();
    void DeleteAllBtnClick();
    void LoadFromFileBtnClick();
    void SaveToFileBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    int SelectedColumn() const;
    bool filling_ = false;
};
