#pragma once
// The two dialogs of the saved searches of a table window: "Save Search As" asks a new name for
// the current search, "Organize Search" shows, edits, deletes and reorders the saved searches of
// any category. Both keep "filters.ini" of the settings folder, whose key order is list order.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TSaveFilterForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveFilterForm(QWidget *parent = nullptr);

    QString DbName;      // in: the category (the caller's table name)
    QString FilterName;  // out: the name typed, after OK; empty otherwise
    QString SettingsDir; // folder of "filters.ini"; the selected database's DbDir at creation

    QLabel *Label2;
    QLineEdit *Edit1;
    QListWidget *ListBox1;
    QPushButton *SaveBtn;
    QPushButton *CancelBtn;

    void SaveBtnClick();

protected:
    void showEvent(QShowEvent *event) override;
};

class TOrgFilterForm : public QDialog {
    Q_OBJECT
public:
    explicit TOrgFilterForm(QWidget *parent = nullptr);

    QString DbName;      // in: the category shown first
    QString SettingsDir; // folder of "filters.ini"; the selected database's DbDir at creation
    bool FontLarge = false;

    QComboBox *CategoryCB;
    QListWidget *ListBox1;
    QPlainTextEdit *Memo1;
    QPushButton *SaveBtn;
    QPushButton *CloseBtn;
    QPushButton *DeleteBtn;
    QPushButton *MoveUpBtn;
    QPushButton *MoveDownBtn;

    void FillList();
    // ListBox1, the saved searches of the category: shows the chosen one in the memo.
    void ListBox1Click();
    void SaveBtnClick();
    void DeleteBtnClick();
    void MoveUpBtnClick();
    void MoveDownBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString Category() const;
    // Writes the category's searches again in the list's order with the given texts.
    void Rewrite(const QStringList &names, const QStringList &texts);
    QStringList Texts() const;
    void Move(int delta);
    bool prepared_ = false;
};
