#pragma once
// The window of new items, "INVENTORY_NEW Table": the staging table where new items wait, one row
// a copy, until an administrator moves them into the inventory. It is the table window with the
// new-items values; its show-time changes and its move are its only code.
#include <memory>

#include "tablewindow/tablewindow.h"

class QLabel;
class QPushButton;
class TRadioGroup;
class TQuickAddLookup;
class TRowMover;

class TLibNewForm : public TTableWindow {
    Q_OBJECT
public:
    explicit TLibNewForm(QWidget *parent = nullptr);

    // "If ITEM Exists" on the tab "Move Items": "Add Another Copy", "Add New Tool", "Do not Add".
    TRadioGroup *RadioGroup1 = nullptr;
    // The tab "Add Items": "Auto Catalog" and "Add Items From MARC File" open the web and MARC
    // look-ups ("Add Records from Internet"); with their note they are hidden whenever the window
    // is shown, so only "Add Items From Text File" is offered.
    QPushButton *BitBtn15 = nullptr;
    QPushButton *BitBtn6 = nullptr;
    QLabel *AddNoteLabel = nullptr;
    // BitBtn15 "Auto Catalog".
    void BitBtn15Click();
    // BitBtn6 "Add Items From MARC File".
    void BitBtn6Click();
    // The web lookup of the tab "Quick Add", its controls hidden whenever the window is shown.
    TQuickAddLookup *QuickLookup = nullptr;

    // The move of one staging row into the inventory (TNewItemMover), by the choice in
    // RadioGroup1, reading the grid's current row.
    std::unique_ptr<TRowMover> MakeMover();

    // The values of this window, from the data module's column lists of the open database.
    static TTableSettings NewItemsSettings();

protected:
    void ShowInstance() override;

private:
    // Opens the look-up window in its mode with the grid detached, and reloads the page after.
    void OpenLookup(bool isMarc);
};
