#pragma once
// "Print Item Info": one page (more when the values are long) about the current row of an item
// window, shown in the preview: "Item Information" centred in bold, then "column : value" for the
// title and a fixed set of columns. A window that tells more (the inventory window: copies and
// open loans) writes its own lines into the same page through ItemInfoDocument and PrintInfoLine.
#include <QString>
#include <QStringList>
#include <functional>

#include "print/reportdocument.h"

class ClientDataSet;
class ReportCursor;
class TTableWindow;

// The columns the page lists for the window's table: the title column, then the current names of
// TYPE, MODEL, MODELNR, BARCODE, SERIAL and ITEM_NOTES that the table has.
QStringList ItemInfoFields(const TTableWindow &w);
// The page's frame (margins, Arial 10, "Item Information" centred in bold and two empty lines);
// lines writes the body below it.
ReportDocument ItemInfoDocument(const std::function<void(ReportCursor &)> &lines);
// One line of the page: a new page first when fewer than 2 lines are left, then the text as plain
// text wrapped between the margins (braces and backslashes print as they stand).
void PrintInfoLine(ReportCursor &cursor, const QString &text);
// The page of the dataset's current row, listing those columns.
ReportDocument ItemInfoDocument(ClientDataSet &row, const QStringList &fields);
// Reads the current row by its key into ClientDataSet9 and shows its page in the preview; an
// unknown row shows nothing.
void PrintItemInfo(TTableWindow &w);
