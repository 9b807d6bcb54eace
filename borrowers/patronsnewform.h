#pragma once
// The new borrowers window "BORROWERS_NEW Table": the borrower window over the staging table where
// borrowers wait, typed in, quick-added or imported from a text file, until an administrator
// moves them into the borrowers table ("Move Borrowers", shown to a logged-in administrator only).
// It is the shared borrower window with this table's values; the import and move tabs are modules
// of the table window.
#include "borrowers/borrowertablewindow.h"

class QLabel;
class QPushButton;

class TPatronsNewForm : public TBorrowerTableWindow {
    Q_OBJECT
public:
    explicit TPatronsNewForm(QWidget *parent = nullptr);

    // Set by the opener: the window opens on "Add Borrowers".
    bool IsAddPatrons = false;

    QPushButton *BitBtn6 = nullptr;     // "Add Borrowers From Text File" (the import tab's button)
    QLabel *AddNoteLabel = nullptr;     // "Borrowers will be added to BORROWERS_NEW table."

    static TTableSettings NewPatronsSettings();
    static TBorrowerWindowTexts NewPatronsTexts();

protected:
    void showEvent(QShowEvent *event) override;
};

// Registers the new borrowers window's opener (RegisterBorrowersWindows calls it).
void RegisterPatronsNewForm();
