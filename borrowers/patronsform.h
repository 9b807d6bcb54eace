#pragma once
// The borrowers window "BORROWERS Table": the borrower window over the active borrowers. Its grid
// shows the key and the columns the user picks; beside it the current borrower's page, the quick
// panes and the shared side pane with "Suspended" and the fines added, and under them the four
// activity tabs. The borrower parts it shares with the new and old borrowers are in
// borrowertablewindow.h; suspension, the default barcode and the move to the old borrowers in
// patronsform_status.cpp.
#include <QString>
#include <QStringList>

#include "borrowers/borrowertablewindow.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class TBorrowerActivityTabs;
class TGridFieldLists;

class TPatronsForm : public TBorrowerTableWindow {
    Q_OBJECT
public:
    explicit TPatronsForm(QWidget *parent = nullptr);
    ~TPatronsForm() override;

    // The table window's values of this window, from the open database's column lists.
    static TTableSettings PatronsSettings();
    // What this window says in the borrower parts it shares with the new and old borrowers.
    static TBorrowerWindowTexts PatronsTexts();

    // ---- the side pane's own controls -----------------------------------------------------------
    QPushButton *BitBtn6 = nullptr;      // "Save Barcode" (BitBtn7 of the shared side pane)
    QCheckBox *SuspendedCB = nullptr;    // "Suspended"
    QWidget *PayPanel = nullptr;
    QLabel *Label39 = nullptr, *PastDueLabel = nullptr, *Label40 = nullptr, *NewFineLabel = nullptr;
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

    // The Fines / Payments tab and the fines panel again.
    void RefreshFines();
    void PayFineClick();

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
    void ClearSidePane() override;
    void FirstLoadDone() override;
    void done(int result) override;
    // Open and returned loans still in LOAN keep the borrower.
    bool MayDelete(const QString &key) override;
    void BorrowerChanged() override { RefreshFines(); }

private:
    void BuildSidePane();
    void BuildMiscTab();
    void BuildActivityTabs();
    void GridMenuPopup(QMenu *menu);
    // A statement run for every row shown, then the page read again.
    void UpdateAllShown(const QString &field, const QString &value);
};

// Registers the borrowers window's opener (RegisterBorrowersWindows calls it).
void RegisterPatronsForm();
