/*
 * Tells whether a copy has a barcode by asking the items table for one matching row, with the
 * column and the parameter both put in key form.
 */
#include "tablewindow/model/copybarcode.h"

#include <QVariant>

#include "core/datamodule/barcodekeys.h"
#include "core/datamodule/datamod.h"
#include "core/values/names.h"

QString CopyBarcodeField()
{
    return DM->ItemBarcodeField.isEmpty() ? QString::fromLatin1(names::ItemBarcode) : DM->ItemBarcodeField;
}

bool CopyHasBarcode(const QString &barcode)
{
    const QVariant id = DM->SQLConnection1.QueryValue(
        QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE %3=%4")
            .arg(names::Id, names::Items, BarcodeKeyOfColumn(CopyBarcodeField()), BarcodeKeyOf("?")),
        {barcode});
    return id.isValid();
}
