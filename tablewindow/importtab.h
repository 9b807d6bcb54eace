#pragma once
// The import tab of the staging windows ("Add Items", "Add Borrowers"): its button opens the text
// import wizard (reached through the window registry) on the window's table. Whatever fills the
// table from outside (the wizard, a web look-up window) runs through RunDetached, which hands the
// window back its grid, reloaded, on every way out. The button is off while the wizard has no
// opener.
#include <QString>
#include <functional>

#include "tablewindow/tablemodule.h"

class QPushButton;

class TImportTab : public TTableModule {
public:
    using TTableModule::TTableModule;

    QPushButton *BitBtn18 = nullptr; // "Add Items From Text File"

    void Create() override;
    void Show() override;

    // The caption of the import button ("Add Borrowers From Text File").
    void SetButtonCaption(const QString &caption);
    // BitBtn18, the import button of the Add tab ("Add Items From Text File" unless set).
    void BitBtn18Click();
    // Runs open with the grid's dataset detached from the grid and its refresh unhooked; then,
    // also after an error, the grid is attached again, its rows read again and Timer1 started again
    // (its first-load run brings the counters and side panes up to date).
    void RunDetached(const std::function<void()> &open);
};
