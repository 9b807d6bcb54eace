#pragma once
// The "Default Sort Options" dialog: edits a table window's default sort list (column, type and
// descending flag per line) from the columns of the window's datasets, and rewrites the caller's
// list only when closed with OK.
#include <QDialog>
#include <QStringList>

class ClientDataSet;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeWidget;

class TSortForm : public QDialog {
    Q_OBJECT
public:
    explicit TSortForm(QWidget *parent = nullptr);

    // Set by the caller before showing.
    QStringList *SFieldList = nullptr; // lines "NAME=Type" with "~" at the end for descending
    ClientDataSet *CDS = nullptr;
    ClientDataSet *CDS2 = nullptr;
    bool IsCopies = false;
    ClientDataSet *GridCDS = nullptr;
    // false: "Show Only Grid Fields" stays hidden even with a grid dataset (the table windows
    // offer the table's columns only).
    bool ShowGridFieldsBox = true;

    // The type a sort line gives a column of the dataset: "Text", "Date", "Numeric" or "".
    static QString SortTypeOf(ClientDataSet *ds, int fieldIndex);

    QTreeWidget *ListView1 = nullptr;
    QCheckBox *CheckBox1 = nullptr; // "Descending"
    QCheckBox *CheckBox2 = nullptr; // "Show Only Grid Fields"
    QComboBox *ComboBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel
    QPushButton *BitBtn3 = nullptr; // "Add to Sort Fields"
    QPushButton *BitBtn4 = nullptr; // "Move Up"
    QPushButton *BitBtn5 = nullptr; // "Move Down"
    QPushButton *BitBtn6 = nullptr; // "Delete"

    void FormShow();
    // CheckBox2 "Show Only Grid Fields".
    void CheckBox2Click();
    // BitBtn3 "Add to Sort Fields".
    void BitBtn3Click();
    // ListView1, the sort fields ("Sort Field", "Type", "Desc").
    void ListView1Click();
    // CheckBox1 "Descending" of the chosen sort field.
    void CheckBox1Click();
    // BitBtn4 "Move Up".
    void BitBtn4Click();
    // BitBtn5 "Move Down".
    void BitBtn5Click();
    // BitBtn6 "Delete".
    void BitBtn6Click();
    // BitBtn1 "OK".
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void OfferColumns(ClientDataSet *ds);
    void MoveSelected(int step);
    bool shown_ = false;
};
