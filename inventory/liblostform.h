#pragma once
// The window of lost items, "INVENTORY_LOST Table": the copies declared lost in the inventory
// window, one row each with the fields of its item and of the copy. It is the table window with the
// lost-items values; its "Move Item" puts the current row back into the inventory (TLostItemMover)
// through the base's move run. Its show-time changes and its move are its only code.
#include <memory>

#include "tablewindow/tablewindow.h"

class TRadioGroup;
class TRowMover;

class TLibLostForm : public TTableWindow {
    Q_OBJECT
public:
    explicit TLibLostForm(QWidget *parent = nullptr);

    // "If ITEM Exists" on the tab "Move Items": "Add Another Tool", "Do not Add".
    TRadioGroup *RadioGroup1 = nullptr;

    // The move of the grid's current row back into the inventory, by the choice in RadioGroup1.
    std::unique_ptr<TRowMover> MakeMover();

    // The values of this window, from the data module's column lists of the open database.
    static TTableSettings LostItemsSettings();

protected:
    void ShowInstance() override;

private:
    // "Are you sure ...?", then the administrator login.
    bool ConfirmMove();
};
