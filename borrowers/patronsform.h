#pragma once
// The borrowers window "BORROWERS Table": the table window over the active borrowers. Its grid
// shows the key and the columns the user picks; beside it the current borrower's page, the quick
// panes and a side pane with the barcode box, name, picture, "Suspended", "Print Marker", the
// fines and the action list, and under them the four activity tabs. The borrower's own actions
// (editor, delete with the loan check, barcode tools, pictures, print marker, info page) are in
// patronsform_records.cpp; suspension, the default barcode and the move to the old borrowers in
// patronsform_status.cpp.
#include <QString>
#include <QStringList>

#include "inventory/tablewindow/tablewindow.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class TBorrowerActivityTabs;
class TGridFieldLists;

class TPatronsForm : public TTableWindow {
    Q_OBJECT
public:
    explicit TPatronsForm(QWidget *parent = nullptr);
    ~TPatronsForm() override;

    // The table window's values of this window, from the open database's column lists.
    static TTableSettings PatronsSettings();

    // ---- the side pane ("Miscellaneous" of the right pane) -------------------------------------
    QLineEdit *Edit1 = nullptr;          // "Create/Modify Barcode:"
    QPushButton *BitBtn6 = nullptr;      // "Save Barcode"
    QLabel *NameLabel = nullptr;
    QLabel *BarcodeLabel = nullptr;
    QLabel *Image1 = nullptr;
    QCheckBox *SuspendedCB = nullptr;    // "Suspended"
    QCheckBox *PrintMarkerCB = nullptr;  // "Print Marker"
    QWidget *PayPanel = nullptr;
    QLabel *Label39 = nullptr, *PastDueLabel = nullptr, *Label40 = nullptr, *NewFineLabel = nullptr;
    QListWidget *ActionLB = nullptr;
    QPushButton *BitBtn29 = nullptr;     // "Execute"
    TBorrowerActivityTabs *ActivityTabs = nullptr;
    // ---- the tool strip's "Miscellaneous" ----
    QGroupBox *SuspendGroup = nullptr;   // "SUSPENDED status for All Borrowers"
    QPushButton *BitBtn13 = nullptr;     // "Set"
    QPushButton *BitBtn14 = nullptr;     // "Clear"
    // ---- the grid pop-up's suspension commands ----
    QAction *SetSuspended1 = nullptr, *ClearSuspended1 = nullptr, *SetSuspendedforAllPatrons1 = nullptr,
            *ClearSuspendedforAllPatrons1 = nullptr;

    // The columns after the key (ExtraGridFields, kept in "BOR_GRIDFIELDS.txt").
    TGridFieldLists *GridFields() const;
    const QStringList &ExtraGridFields() const;

    // ---- the base's hooks ----------------------------------------------------------------------
    QString SelectList() const override;

    // ---- the side pane ---------------------------------------------------------------------------
    // The barcode box and the picture from the current borrower record (after an action).
    void RefreshBarcodeAndPicture();
    // The Fines / Payments tab and the fines panel again.
    void RefreshFines();

    // ---- the borrower's actions (patronsform_records.cpp) ------------------------------------------
    void BitBtn4Click();   // "Edit"
    void BitBtn23Click();  // "Add"
    void BitBtn5Click();   // "Delete"
    void BitBtn20Click();  // Quick Edit "Save"
    void BitBtn22Click();  // Quick Add "Save New"
    // Writes the Quick Add panel as a new borrower with its barcode (typed, or the default one of
    // its new key), in one transaction; false when nothing was written.
    bool SaveQuickAdd();
    void BitBtn6Click();   // "Save Barcode"
    void BitBtn29Click();  // "Execute" (and a double click on the action list)
    // "Barcode Verify"; quiet: no message when the code can be used. True when it can.
    bool VerifyBarcode(bool quiet = false);
    void SelectPictureClick();
    void ClearPictureClick();
    void PayFineClick();
    void PrintBorrowerInfoClick();
    // "Print Marker" ticked or cleared by the user (also the pop-up's "Set Print Marker" and
    // "Clear Print Marker", which click it): the current borrower's PRINT.
    void PrintMarkerCBClick();

    // ---- suspension, default barcode, move (patronsform_status.cpp) ----------------------------------
    void SuspendedCBClick();
    void SetSuspended(bool set); // pop-up "Set Suspended" / "Clear Suspended": the box clicked
    // "Set" / "Clear" of "SUSPENDED status for All Borrowers" and the pop-up's "for All Patrons";
    // false when the user said No.
    bool SetSuspendedForAll(bool set);
    void BarcodeSetDefaultClick();
    void MoveBorrowerClick();

protected:
    void SetColumnWidths() override;
    void ShowInstance() override;
    void SidePanes(bool hasRow) override;
    void FirstLoadDone() override;
    void done(int result) override;

private:
    void BuildSidePane();
    void BuildMiscTab();
    void BuildActivityTabs();
    void ConnectRecordButtons();
    void GridMenuPopup(QMenu *menu);
    // Empties what shows the current borrower.
    void ClearSidePane();
    // The current borrower record read again by the grid row's key; false without one.
    bool ReadCurrentBorrower();
    // The text of a column of the current borrower record ("" without it).
    QString BorrowerText(const QString &field) const; // reads ClientDataSet3
    // Writes a value into the current borrower record and applies it; true when stored. The grid
    // row shows it too when the grid has the column (locally).
    bool StoreInBorrower(const QString &field, const QString &value);
    void ShowLocally(const QString &field, const QString &value);
    // The current borrower's barcode stored, logged under logOperation, and shown; on a refusal
    // the failure box and false.
    bool StoreBarcode(const QString &code, const QString &logOperation, const QString &failure);
    // The current borrower's picture file (empty: none) stored, reported and logged.
    void StorePicture(const QString &path);
    // A statement run for every row shown, then the page read again.
    void UpdateAllShown(const QString &field, const QString &value);
    // The barcode a borrower's default code would be (CreatePatronBarcode of the key).
    static QString DefaultBarcode(const QString &key);

    bool filling_ = false; // the side pane is being filled: the boxes store nothing
};

// Registers the borrowers window's opener (RegisterBorrowersWindows calls it).
void RegisterPatronsForm();
