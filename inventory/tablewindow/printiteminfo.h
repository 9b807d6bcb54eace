#pragma once
// "Print Item Info": one page (more when the values are long) about the current row of an item
// window, shown in the preview: "Item Information" centred in bold, then "column : value" for the
// title and a fixed set of columns.
#include <QString>
#include <QStringList>

#include "reports/print/reportdocument.h"

class ClientDataSet;
class TTableWindow;

// The columns the page lists for the window's table: the title column, then the current names of
// TYPE, MODEL, MODELNR, BARCODE, SERIAL and ITEM_NOTES that the table has.
QStringList ItemInfoFields(const TTableWindow &w);
// The page of the dataset's current row, listing those columns.
ReportDocument ItemInfoDocument(ClientDataSet &row, const QStringList &fields);
// Reads the current row by its key into ClientDataSet9 and shows its page in the preview; an
// unknown row shows nothing.
void PrintItemInfo(TTableWindow &w);
