#pragma once
// The old borrowers window "BORROWERS_OLD Table (Old Patrons)": the borrower window over the
// borrowers moved out of the borrowers table, who keep their former key in BOR_IDNO. Old
// borrowers are searched, edited, printed and deleted here ("Delete All Borrowers" after the
// administrator login) and reactivated through "Move Borrowers"; nobody is added here.
#include "borrowers/borrowertablewindow.h"


class TPatronsOldForm : public TBorrowerTableWindow {
    Q_OBJECT
public:
    explicit TPatronsOldForm(QWidget *parent = nullptr);


    static TTableSettings OldPatronsSettings();
    static TBorrowerWindowTexts OldPatronsTexts();
};

// Registers the old borrowers window's opener (RegisterBorrowersWindows calls it).
void RegisterPatronsOldForm();
