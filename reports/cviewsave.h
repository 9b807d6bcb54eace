#pragma once
// "Save Custom View": names the view the custom views window saves, and orders, previews and
// deletes the views already saved (section "VIEWS" of "custview.ini").
#include <QDialog>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TSaveCustomViewForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveCustomViewForm(QWidget *parent = nullptr);

    // The name to save under, made fit to be a catalogue key (empty: nothing is saved).
    QString ViewName() const;

    void FormShow();
    // ListBox1, the saved views: the chosen one's definition in the memo.
    void ListBox1Click();
    void DeleteBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();

    QLineEdit *Edit1 = nullptr;
    QListWidget *ListBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *SaveBtn = nullptr, *CancelBtn = nullptr, *DeleteBtn = nullptr, *MoveUpBtn = nullptr,
                *MoveDownBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillList();
    void Move(int by);
};
