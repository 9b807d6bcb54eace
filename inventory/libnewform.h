#pragma once
// The window of new items, "INVENTORY_NEW Table": the staging table where new items wait, one row
// a copy, until an administrator moves them into the inventory. It is the table window with the
// new-items values; its show-time changes and its move are its only code.
#include "inventory/tablewindow/tablewindow.h"

class TLibNewForm : public TTableWindow {
    Q_OBJECT
public:
    explicit TLibNewForm(QWidget *parent = nullptr);

    // The values of this window, from the data module's column lists of the open database.
    static TTableSettings NewItemsSettings();
};
