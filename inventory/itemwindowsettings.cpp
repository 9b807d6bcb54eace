/*
 * Supplies the quick-search columns and the extra actions of the item windows; the columns depend
 * on the shared data module, while each action is handed the window it runs in and so needs none
 * when the list is made.
 */
#include "inventory/itemwindowsettings.h"

#include "core/datamodule/datamod.h"
#include "tablewindow/printiteminfo.h"
#include "tablewindow/recordtools.h"
#include "tablewindow/tablewindow.h"

QStringList ItemQuickSearchFields(const QString &table)
{
    QStringList fields;
    if (!DM->LibTitleField.isEmpty())
        fields << DM->LibTitleField;
    for (const char *column : {"CATEGORY", "TYPE", "MANUFACTURER", "MODEL", "STORAGE", "SUPPLIER", "NOTES"}) {
        const QString name = DM->GetFldName(table, QLatin1String(column));
        if (!name.isEmpty())
            fields << name;
    }
    return fields;
}

QList<TTableAction> ItemWindowActions(bool copyCountNeedsRow)
{
    // The flag is captured by value because the actions outlive this call.
    return {{QStringLiteral("Number of Tools by Item Name"),
             [copyCountNeedsRow](TTableWindow &w) { w.Module<TRecordTools>()->ShowCopyCount(copyCountNeedsRow); }},
            {QStringLiteral("Print Item Info"), [](TTableWindow &w) { PrintItemInfo(w); }},
            {QStringLiteral("Barcode Verify"), [](TTableWindow &w) { w.Module<TRecordTools>()->VerifyBarcode(); }}};
}
