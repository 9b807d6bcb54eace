#pragma once
// "Kits Maintenance": the kits of table KITS, the copies of the current kit, and adding copies to
// a kit by barcode (typed or scanned) or from a lookup by record fields. "Edit Kit" / "Add Kit" is
// the small dialog of one kit's fields. Every typed text, barcode and key goes into the SQL bound.
#include <QDialog>
#include <functional>

#include "core/widgets/dbnavigator.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTabWidget;
class QTimer;
class DataSetTableModel;

// The default barcode of kit n: the kit prefix and n's last digits padded to the kit barcode
// length; a code that another kit or a copy carries turns its first, then its second character
// to "9", then gets a suffix "0" ... "999". Empty for n <= 0.
QString DefaultKitBarcode(int n);
// True unless a kit other than kitId or a copy carries barcode.
bool IsKitBarcodeFree(const QString &barcode, int kitId);

class TBasketEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TBasketEditForm(QWidget *owner = nullptr);
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5; // name, barcode, user 1-3
    QPlainTextEdit *Memo1;                            // notes
    QPushButton *BitBtn1, *BitBtn2;                   // OK, Cancel
    int IsNewBasket = 0;

protected:
    void showEvent(QShowEvent *e) override;
};

class TEditBasketsForm : public QDialog {
    Q_OBJECT
public:
    explicit TEditBasketsForm(QWidget *owner = nullptr);
    ~TEditBasketsForm() override;

    QComboBox *FindCB, *FieldFindCB;
    QPushButton *BitBtn7, *BitBtn13;           // Search, Clear
    QPushButton *BitBtn21, *BitBtn4, *BitBtn5; // Add Kit, Edit Kit, Delete Kit
    QTableView *DBGrid1, *DBGrid2, *DBGrid3;   // kits, copies of the kit, lookup
    QTabWidget *PageControl1;
    QComboBox *ItemFieldFindCB, *ItemFindCB;
    QPushButton *BitBtn6, *BitBtn8;            // lookup Search, Select
    QLineEdit *Edit1;                          // "Item Barcode :"
    QLabel *Label4;                            // the chosen copy's name
    QCheckBox *CheckBox1;                      // "Auto Adding"
    QPushButton *BitBtn2, *BitBtn3;            // Add Item to Kit, Delete Item from Kit
    QComboBox *ReportCB, *LabelsCB;
    QLabel *RecNoLabel;
    QPushButton *BitBtn24, *BitBtn25;          // Previous Record, Next Record
    TDbNavigator *DBNavigator1;                // first, previous page, next page, last
    QPushButton *BitBtn12, *BitBtn1;           // Web Help, Close
    QTimer *Timer1;                            // single shot, 1000 ms after the last change of Edit1

    QString ItemId;       // the copy chosen for adding ("" none)
    QString ItemIsLoaned; // its loaned column
    int RecCount = 0;

    // Shows the kit dialog; tests answer it in place of a user.
    std::function<int(TBasketEditForm &)> ExecKitDialog = [](TBasketEditForm &f) { return f.exec(); };

    void FormShow();
    void LoadKits();
    void LoadKitItems();
    void KitScrolled();
    void ShowKitCount();
    void ForceReturn(const QString &id);
    // BitBtn7 "Search" of the kits' search page.
    void BitBtn7Click() { LoadKits(); }
    // BitBtn13 "Clear" of the kits' search page.
    void BitBtn13Click();
    void BitBtn21Click(); // Add Kit
    void BitBtn4Click();  // Edit Kit
    void BitBtn5Click();  // Delete Kit
    void BitBtn6Click();  // lookup Search
    void BitBtn8Click();  // Select
    // Edit1, the "Item Barcode :" box: a change starts Timer1.
    void Edit1Change();
    // Timer1 (1 s, one shot): looks up the barcode typed into Edit1.
    void Timer1Timer();
    void BitBtn2Click();  // Add Item to Kit
    void BitBtn3Click();  // Delete Item from Kit
    // BitBtn24 "Previous Record".
    void BitBtn24Click();
    // BitBtn25 "Next Record".
    void BitBtn25Click();
    // First and last move to that kit; the page buttons scroll the kits grid only.
    void DBNavigator1BeforeAction(TNavButton button);
    // BitBtn12 "Web Help".
    void BitBtn12Click();
    void ReportCBClick() { OpenDesigner(false); }
    void LabelsCBClick() { OpenDesigner(true); }
    void FillReportLists();
    int CurrentKitId() const;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void ClearChosen();
    void LocateKit(int kitId);
    void OpenDesigner(bool labels);
    bool WriteKit(TBasketEditForm &f, int kitId);
    DataSetTableModel *kitsModel_, *itemsModel_, *lookupModel_;
    bool shown_ = false, scrolling_ = false, addingKit_ = false, selecting_ = false;
};
