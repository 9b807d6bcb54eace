#pragma once
// The record tools of a table window's right "Miscellaneous" tab: the current row's title and
// barcode, the "Actions :" list with "Execute" (the window's TTableSettings::Actions), and the box
// that gives the row a barcode ("Save Barcode"), with its two notes. The actions the item windows
// share (the copy count, the barcode check, the information page in printiteminfo.h) are routines
// here that a window names in its action list.
#include <QString>
#include <functional>

#include "tablewindow/tablemodule.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TRecordTools : public TTableModule {
public:
    explicit TRecordTools(TTableWindow &window);

    QLabel *TitleLbl = nullptr;
    QLabel *BarcodeLbl = nullptr;
    QListWidget *ActionLB = nullptr;
    QPushButton *BitBtn29 = nullptr; // "Execute"
    QLineEdit *Edit1 = nullptr;      // "Create/Modify Barcode:"
    QPushButton *BitBtn7 = nullptr;  // "Save Barcode"
    QLabel *Note1 = nullptr;
    QLabel *Note2 = nullptr;         // the window names its main table in it (SetMainTableWord)

    // The second note names the main table the rows move into ("LIBRARY" until a window says).
    void SetMainTableWord(const QString &word);

    // ---- "Save Barcode" as a window has it ----
    // The barcode goes through the grid's row (Edit, Post, apply), the apply's errors deciding,
    // instead of a statement read back.
    bool SavesBarcodeInGrid = false;
    QString BarcodeExistsText = QStringLiteral("WARNING! This Barcode cannot be used. It already Exists.");
    QString BarcodeLogNote = QStringLiteral("ID: "); // before the key in the log of a saved barcode

    // The barcode box and the two labels show the current row's barcode and title, or nothing.
    void ShowBarcodePanel();
    void BitBtn7Click();  // "Save Barcode"
    void BitBtn29Click(); // "Execute" and a double click on the list: the selected action

    // ---- actions the item windows share ----
    // "Number of Tools by Item Name"; needsRow false: also without a current row (an empty title).
    void ShowCopyCount(bool needsRow = true);
    void VerifyBarcode();  // "Barcode Verify"
    // The copy whose own barcode "Barcode Verify" passes (the inventory window's current copy, by
    // its ID); without it any copy carrying the barcode makes it taken.
    std::function<QString()> OwnCopyId;

    void Create() override;
    void Show() override;
    void RowMoved(bool hasRow) override;
    void EnableRecordButtons(bool enabled) override;

private:
    // Whether "Barcode Verify" may pass the barcode: no copy has it, or only the own copy.
    bool BarcodeIsFree(const QString &barcode) const;
    // Writes the barcode into the current row; true when it is stored.
    bool SaveBarcodeByStatement(const QString &barcode, const QString &key);
    bool SaveBarcodeInGrid(const QString &barcode);
};
