#pragma once
// The log viewer's query and its deletion cut-off, without widgets, so that both are tested as
// text and dates. The order is newest first with the key after the date, so that the rows of one
// day keep one order from page to page.
#include <QDate>
#include <QString>

#include "tablewindow/model/tablequery.h"

// The search panel's values: the date comparison and the five "... Contains:" texts as typed.
struct TLogSearch {
    TDateFilter DateOp = TDateFilter::All;
    QDate Date; // a null date is the stored files' date zero
    QString IpAddress, PcName, Operation, TableName, Notes;
};

// "SELECT * FROM LOG", the date condition, the contains conditions in the panel's order (IP
// address, PC name, operation, table name, notes), " ORDER BY DATE_ADDED DESC, ID DESC"; Where is
// the WHERE part for the whole-result count.
TBuiltQuery LogQuery(const TLogSearch &search);

// Entries added before this day are deleted by "Delete Log Items older than 6 months": today six
// months back, on the last day of that month when it is shorter (31 March gives 30 September).
QDate LogCutOffDate(const QDate &today);
