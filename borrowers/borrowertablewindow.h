#pragma once
// The table window with the borrower parts the three borrower windows share (active, new and old
// borrowers): the side pane with the barcode box, name, picture, "Print Marker" and the action
// list; the picture actions, the print marker, the info page, "Barcode Verify" and "Save Barcode";
// "Add" and "Edit" through the borrower editor, "Delete", Quick Add and Quick Edit, and the search
// fields. A window passes its table, key and texts in TBorrowerWindowTexts and overrides the hooks
// below; the parts only one window has (suspension, fines, activity tabs, moves) stay in it.
//
// Hooks, and when they are called:
// - MayDelete(key): before a single row is deleted, after the question; false keeps the row (the
//   active borrowers' loan check).
// - BorrowerChanged(): after the editor or Quick Edit saved a borrower and the page was read again
//   (the active borrowers' fines).
// - SidePanes(hasRow) (of the table window): a window that adds to the side pane calls this class's
//   version first; while it fills, Filling() is true and the check boxes store nothing.
#include <QString>
#include <QStringList>

#include "core/widgets/childwindows.h"
#include "tablewindow/tablewindow.h"

class QCheckBox;
class QLabel;
class QListWidget;
class TMoveTab;

// A log entry of one borrower action: "%1" in the notes stands for the key (or, for Quick Add, the
// name). An empty Operation writes no entry.
struct TBorrowerLog {
    QString Operation;
    QString Done;             // the notes after a success
    QString Failed;           // the notes after a failure
    QString FailedOperation;  // "" = Operation
};

// What the three windows say and do differently in the shared parts.
struct TBorrowerWindowTexts {
    // "Borrower" or "Patron": "<Word> changes saved.", "ERROR! <Word> could not be added." ...
    QString Word;
    // The borrower editor's mode for this table (IsPatronDb, IsNewPatronDb or IsOldPatronDb).
    bool TChildModes::*EditorMode = &TChildModes::IsPatronDb;

    // ---- pictures: "Change <PictureWord> Picture" / "Clear <PictureWord> Picture" ----
    QString PictureWord;
    QString PictureDoneNote;   // "%1": the key
    QString PictureFailedNote;

    // ---- barcodes ----
    // "Barcode Verify" and "Save Barcode" look in BORROWERS; in BORROWERS itself the current
    // borrower's own code passes.
    // true: a taken code shows the verify warning, then BarcodeTakenText as a warning; false:
    // BarcodeTakenText alone, as an error.
    bool BarcodeRefusalShowsVerify = true;
    QString BarcodeTakenText;
    bool BarcodeSaveAsks = false; // "Are you sure you want to Save a new barcode?" first
    TBorrowerLog BarcodeLog;      // the notes get "%1": the key

    // ---- the editor ----
    TBorrowerLog EditLog;         // "" operation: not logged
    QString AddedStatus;          // "Borrower Added." / "Patron added."
    TBorrowerLog AddLog;

    // ---- "Delete" ----
    QString DeleteQuestion;
    bool DeleteAsksConfirmAction = false; // the "Confirm Action" dialog instead of a Yes/No box
    bool DeletesSelection = true;         // several selected rows go together (else the current one)
    QString DeletedStatus;
    QString DeleteFailedStatus;
    bool DeleteFailureBox = true;         // the failure also as an error box
    TBorrowerLog DeleteLog;
    QString MultiDeletedStatus;           // "" leaves the status line as it was
    QString MultiDeleteFailedStatus = QStringLiteral("ERROR! Multiple patrons could not be deleted.");
    TBorrowerLog MultiDeleteLog;          // "%1": the number of rows

    // ---- Quick Add and Quick Edit ----
    bool QuickAddMakesBarcode = false;    // an empty barcode becomes the default one of the new key
    TBorrowerLog QuickAddLog;             // "%1": the name
    bool QuickAddLogsBlankName = false;   // a refused empty name is logged as a failure too
    bool QuickEditChecksName = true;
    TBorrowerLog QuickEditLog;

    // ---- the info page ----
    bool InfoPrintsLoans = false;         // the loan count and the open loans
};

class TBorrowerTableWindow : public TTableWindow {
    Q_OBJECT
public:
    TBorrowerTableWindow(const TTableSettings &settings, const TBorrowerWindowTexts &texts, QWidget *parent = nullptr);
    ~TBorrowerTableWindow() override;

    // The settings the three windows share, for a table of borrowers with that key.
    static TTableSettings BorrowerSettings(const QString &table, const QString &key);

    TBorrowerWindowTexts Texts;

    // ---- the side pane ("Miscellaneous" of the right pane) -------------------------------------
    QLineEdit *Edit1 = nullptr;          // "Create/Modify Barcode:"
    QPushButton *BitBtn7 = nullptr;      // "Save Barcode"
    QLabel *NameLabel = nullptr;
    QLabel *BarcodeLabel = nullptr;
    QLabel *Image1 = nullptr;
    QCheckBox *PrintMarkerCB = nullptr;  // "Print Marker"
    QListWidget *ActionLB = nullptr;
    QPushButton *BitBtn29 = nullptr;     // "Execute"

    // The tab "Move Borrowers" of the new and old borrowers (null in a window without it); the
    // borrower moves configure it.
    TMoveTab *MoveTab() const;

    // The barcode box and the picture from the current borrower record (after an action).
    void RefreshBarcodeAndPicture();

    // ---- the borrower's actions ------------------------------------------------------------------
    void BitBtn4Click();   // "Edit"
    void BitBtn23Click();  // "Add"
    void BitBtn5Click();   // "Delete"
    void BitBtn20Click();  // Quick Edit "Save"
    void BitBtn22Click();  // Quick Add "Save New"
    // Writes the Quick Add panel as a new borrower (with the default barcode where the window
    // makes one), in one transaction; false when nothing was written.
    bool SaveQuickAdd();
    void SaveBarcodeClick(); // "Save Barcode"
    // "Barcode Verify"; quiet: no message when the code can be used. True when it can.
    bool VerifyBarcode(bool quiet = false);
    void SelectPictureClick();
    void ClearPictureClick();
    void PrintBorrowerInfoClick();
    // "Print Marker" ticked or cleared by the user (also the pop-up's "Set Print Marker" and
    // "Clear Print Marker", which click it): the current borrower's PRINT.
    void PrintMarkerCBClick();

protected:
    void SetColumnWidths() override;
    void ShowInstance() override;
    void SidePanes(bool hasRow) override;

    virtual bool MayDelete(const QString &key);
    virtual void BorrowerChanged() {}

    // Columns set to 60 pixels after each load (the key's).
    QStringList NarrowColumns;

    bool Filling() const { return filling_; }
    void SetFilling(bool filling) { filling_ = filling; }
    // Empties what shows the current borrower.
    virtual void ClearSidePane();
    // The current borrower record read again by the grid row's key; false without one.
    bool ReadCurrentBorrower();
    // The text of a column of the current borrower record ("" without it).
    QString BorrowerText(const QString &field) const;
    // Writes a value into the current borrower record and applies it; true when stored. The grid
    // row shows it too when the grid has the column (locally).
    bool StoreInBorrower(const QString &field, const QString &value);
    // The current borrower's barcode stored, logged under log, and shown; on a refusal the failure
    // box and false.
    bool StoreBarcode(const QString &code, const TBorrowerLog &log, const QString &failure);
    // A log entry of the window's table; "%1" in its notes becomes arg.
    void Log(const TBorrowerLog &log, bool done, const QString &arg);

private:
    void BuildSidePane();
    void ConnectRecordButtons();
    // The current borrower's picture file (empty: none) stored, reported and logged.
    void StorePicture(const QString &path);
    // Deletes those grid rows (0-based, ascending) and applies it: all go, or none; true when they went.
    bool DeleteGridRows(const QList<int> &rows);
    void DeleteSelectedRows(const QList<int> &rows);
    void DeleteCurrentRow(const QString &key);
    TChildModes EditorModes();

    bool filling_ = false; // the side pane is being filled: the boxes store nothing
};
