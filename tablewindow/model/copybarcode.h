#pragma once
// The copies' barcode column and whether a copy carries a barcode, without widgets: the record
// tools of the item windows check a barcode against them before they save it, and the copy writers
// of the inventory's model before they store or generate one. The barcode is compared as the
// database's unique index compares it (barcodekeys.h), so that no look-up passes a code the index
// would refuse.
#include <QString>

// The current name of the copies' barcode column (which the item tables carry too).
QString CopyBarcodeField();
// Whether a copy of the inventory carries that barcode.
bool CopyHasBarcode(const QString &barcode);
