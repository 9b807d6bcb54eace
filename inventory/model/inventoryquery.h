#pragma once
// The inventory window's query, without widgets: one row per record of INVENTORY, or one row per
// copy of ITEMS (A) joined with its record (B), with the key columns, the service dates in use and
// the columns the user picked, searched by the table window's conditions and by the copies' next
// maintenance and calibration dates. Names reach the text only through the two tables' column
// lists; the day count is a number.
#include <QString>
#include <QStringList>
#include <functional>

#include "tablewindow/model/tablequery.h"

// "Find Items with Maintenance :" and "Find Items with Calibration :", in the order listed.
enum class TServiceChoice {
    All,
    Scheduled,
    NotScheduled,
    Missed,
    ThisWeek,
    NextWeek,
    ThisMonth,
    NextMonth,
    InLessThan,
    InMoreThan,
    NextDay,
};
QStringList ServiceChoiceCaptions();
// The condition of a choice on a copy's next service date (column: its SQL text, "A.MAINT_NEXT");
// days counts for "in Less Than" and "in More Than". "" for "ALL".
QString ServiceCondition(TServiceChoice choice, const QString &column, int days);

// The search of one service tab.
struct TServiceSearch {
    bool Shown = false;                       // the service is in use (its tab shows)
    QString Column;                           // the copies' next date (current name)
    TServiceChoice Choice = TServiceChoice::All;
    int Days = 0;                             // 0..365
};

struct TInventoryQuery {
    bool EachCopy = true;          // one row per copy; false: one row per record
    QStringList LibFields;         // current columns of INVENTORY
    QStringList CopyFields;        // current columns of ITEMS
    QString TitleField;
    QStringList ExtraGridFields;   // record columns the grid shows (after TranslateGridEntries)
    QStringList ExtraGridFields2;  // copy columns the grid shows at each copy
    // The copies' last, next and start dates of each service, selected at each copy when the
    // database keeps a service history and the service is in use: current names, in that order.
    QStringList MaintenanceColumns, CalibrationColumns;
    TServiceSearch Maintenance, Calibration;
};

// The SQL text of a column the window names at the query's level: INVENTORY's columns plain at
// the record level; at each copy a record column as "B.", a copy column as "A." (IDNO is the
// record's). "" for a name of neither table.
QString InventoryColumn(const TInventoryQuery &q, const QString &field);
QString InventorySelectList(const TInventoryQuery &q);
QString InventoryFrom(const TInventoryQuery &q);
// The copies' service conditions (none at the record level or for a hidden tab).
QStringList ServiceConditions(const TInventoryQuery &q);
// The whole query without ROWS: the table window's conditions and sort, the service conditions
// after them. The tie-break after a sorted column is its own table's key: B.IDNO after a record
// column (the first page then walks the title index), A.ID after a copy column.
TBuiltQuery BuildInventoryQuery(const TInventoryQuery &q, TSearchConditions search, const TSortState &sort);

// Grid-list entries that are no longer columns of their table, read as standard names
// (standardName: the current name of a standard column, "" when the table lacks it): a
// different current name replaces the entry, an entry without one is left out.
void TranslateGridEntries(QStringList &list, const QStringList &columns,
                          const std::function<QString(const QString &)> &standardName);
