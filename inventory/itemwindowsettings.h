#pragma once
// Values that the one-level item windows (new items, lost items) give the table-window base
// alike: the columns of "Field to Search:" and the actions of the right "Miscellaneous" tab.
#include <QList>
#include <QString>
#include <QStringList>

#include "tablewindow/tablesettings.h"

// The title column, then the current names of CATEGORY, TYPE, MANUFACTURER, MODEL, STORAGE,
// SUPPLIER and NOTES that the table has, in this order.
QStringList ItemQuickSearchFields(const QString &table);

// "Number of Tools by Item Name", "Print Item Info" and "Barcode Verify". copyCountNeedsRow false:
// the copy count runs also on an empty grid (for an empty title).
QList<TTableAction> ItemWindowActions(bool copyCountNeedsRow = true);
