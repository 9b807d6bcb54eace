#pragma once
// "Custom Views": lists the saved views (section "VIEWS" of "custview.ini"), shows and edits a
// view's SQL, runs it read-only into a grid over DM.TmpClientDataSet and saves it under a name
// that reports and labels then use. Its menu closes it with a window code that the main window
// runs afterwards.
#include <QDialog>

class DataSetTableModel;
class QComboBox;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTableView;

class TCustomViewForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomViewForm(QWidget *parent = nullptr);

    void FormShow();
    // ComboBox1 "Custom Views :": the chosen view's definition.
    void ComboBox1Change();
    void DisplayBtnClick();
    void SaveBtnClick();
    void AssistantBtnClick();
    // A menu command: closes the window with OK, leaving the command's window code as its Tag.
    void CheckInCheckOut1Click(int code);

    QMenuBar *MainMenu1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *DisplayBtn = nullptr, *SaveBtn = nullptr, *AssistantBtn = nullptr, *CloseBtn = nullptr;
    QTableView *DBGrid1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillViewList();
    void BuildMenu();

    DataSetTableModel *model_ = nullptr;
};
