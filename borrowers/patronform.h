#pragma once
// "Edit Borrower" / "Add Borrower": edits one row of BORROWERS, BORROWERS_NEW or BORROWERS_OLD, or
// adds one. It has no fixed fields: it builds a label and an editor for every column of the row
// it is given, on as many tab pages as they need (or as the table's ".frm" layout file says),
// around the borrower's picture, the barcode checks, "Suspended" and "Print Marker", the fines
// with "Pay Fine", and "Save && Next" / "Save && Prev" through the opener's grid.
//
// The opener sets the public fields between creation and exec, then reads the result, AddedKey
// and ADataset's current row and applies ADataset's pending edit of an existing row. A new row is
// written by the editor itself, whole, in one transaction, once every check has passed.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/db/clientdataset.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;
class TDropDownListClass;

class TPatronForm : public QDialog {
    Q_OBJECT
public:
    explicit TPatronForm(QWidget *parent = nullptr);
    ~TPatronForm() override;

    // ---- set by the opener ----
    ClientDataSet *ADataset = nullptr; // DM->ClientDataSet1 when left empty
    bool IsNewRecord = false;
    bool IsPatronDb = false;
    bool IsNewPatronDb = false;
    bool IsOldPatronDb = false;
    ClientDataSet *GridDS = nullptr;
    QString GridKeyField;              // "ID" when left empty
    TDropDownListClass *DropDownLists = nullptr;
    QStringList ReadOnlyFields;
    // ---- set by the form ----
    QString DbName;
    QString AddedKey;   // key of the row added by the last successful save of a new row
    QStringList EditedKeys; // keys of the rows saved, in order

    // ---- state ----
    QStringList DataFields;       // column names in display order
    QStringList Tabs;             // captions from the layout file
    QList<int> TabLimits;         // per caption, the place of its last column in DataFields
    QList<QWidget *> EditLst;     // the editor of each entry of DataFields
    QLineEdit *BarcodeEd = nullptr;
    QLineEdit *PatronNameEd = nullptr;
    QString Barcode0;
    QString PictureName;
    QStringList FilledTexts; // the editors' texts as last filled from the row or saved

    // ---- controls ----
    QTabWidget *TopTabs = nullptr;      // "Maintenance"
    QPushButton *BitBtn13 = nullptr;    // "Verify Barcode"
    QPushButton *BitBtn8 = nullptr;     // "Set Default Barcode"
    QCheckBox *CheckBox1 = nullptr;     // "Suspended"
    QCheckBox *CheckBox2 = nullptr;     // "Print Marker"
    QLabel *DefaultBarcodeHint = nullptr;
    QLabel *MoveHint = nullptr;
    QPushButton *BitBtn1 = nullptr;     // "Save && Close"
    QPushButton *BitBtn2 = nullptr;     // "Close"
    QPushButton *NextBtn = nullptr;     // "Save && Next"
    QPushButton *PrevBtn = nullptr;     // "Save && Prev"
    QCheckBox *ClearFormCB = nullptr;   // "Clear Form"
    QLabel *Image1 = nullptr;
    QPushButton *BitBtn4 = nullptr;     // "Select Picture"
    QPushButton *BitBtn3 = nullptr;     // "Clear Picture"
    QWidget *PayPanel = nullptr;
    QLabel *PastDueCaption = nullptr;
    QLabel *PastDueLbl = nullptr;
    QLabel *NewFineCaption = nullptr;
    QLabel *NewFineLbl = nullptr;
    QLabel *TotalCaption = nullptr;
    QLabel *TotalLbl = nullptr;
    QPushButton *Pay1Btn = nullptr;     // "Pay Fine"
    QTabWidget *PageControl2 = nullptr; // the field pages
    QLabel *StatusBar = nullptr;

    // ---- the form's routines ----
    void FormShow();
    void FormActivate();
    void LoadFormLayout();
    void BuildEditors();
    void FillEditors();
    void ShowPictureAndStatus();
    void ShowFines();
    bool SaveBorrower();
    bool IsBarcodeFree();
    void VerifyBarcode();
    void SetDefaultBarcode();
    void SelectPicture();
    void ClearPicture();
    void PayFineClick();
    void NextBtnClick() { SaveAndMove(true); }
    void PrevBtnClick() { SaveAndMove(false); }

    // The key column of the edited table: BOR_IDNO for BORROWERS, ID for the others.
    QString KeyColumn() const;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int result) override;
    bool event(QEvent *e) override;

private:
    QWidget *MakeEditor(int column, QWidget *page, int top, int width, int &height);
    QString EditorText(int i) const;
    bool IsReadOnly(const QString &column) const;
    // The new row of the appended dataset row, written whole in one transaction; false (with
    // nothing written) on a database error.
    bool InsertNewBorrower();
    void StoreStatusAndMarker();
    void WriteEditorsToRow();
    void SaveAndMove(bool forward);
    void Log(const QString &operation, const QString &notes);
    QString RowKey() const;
    QString ColumnOf(const char *standardName) const;
    bool HasCurrentRow() const;

    bool built_ = false;
    ClientDataSet futureLoans_{"PatronFutureLoans"};
};
