#pragma once
// "Organize Reports" ("Organize Labels"): the templates of a category, their descriptions edited,
// templates deleted and their order changed. Each change of the order or of a description rewrites
// the category in one write of the catalogue.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TOrgReportsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOrgReportsForm(QWidget *parent = nullptr);

    bool IsLabels = false; // label templates and "labels.ini"
    QString DbName;        // the category chosen when the dialog opens

    void FormShow();
    void CategoryCBChange();
    // ListBox1, the templates of the category: the chosen one's description.
    void ListBox1Click();
    void SaveBtnClick();
    void DeleteBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();

    QLabel *CategoryLbl, *ListLbl, *DescLbl;
    QComboBox *CategoryCB;
    QListWidget *ListBox1;
    QPlainTextEdit *Memo1;
    QPushButton *SaveBtn, *CloseBtn, *DeleteBtn, *MoveUpBtn, *MoveDownBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillList();
    void Move(int by);
    QString Category() const;
};
