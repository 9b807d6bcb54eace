#pragma once
// The report and label designers' query text: the one-row query that learns the columns, the
// ordering by the Group By field, the quick preview's window of rows, the explicit select list
// that replaces the caller's "SELECT *" and the narrowing to the records from the caller's row on.
// Functions of text only; the column lists of the tables of a join come through a look-up.
#include <QString>
#include <QStringList>
#include <functional>

// The columns of a table by its name (upper case); empty when there is no such table.
using TTableColumnsLookup = std::function<QStringList(const QString &table)>;

// In a join of the copies with the inventory (a "B.*" and a blank followed by the inventory
// table's name), an IDNO in the ORDER BY part belongs to both tables: "B." is put before the
// first one. The tests are case-sensitive, as the queries the windows build are.
void InventoryOrderByRepair(QString &query);

// The query that learns the columns: the ORDER BY repair, a closing ";" dropped, any ROWS clause
// cut, " ROWS 1 TO 1" appended. "" for an empty query.
QString FieldListQuery(const QString &query);

// Orders the query by the Group By field first ("NONE" or "" leaves it as it is): appended as
// the ORDER BY clause, or moved to the front of the existing one (upper case, not repeated),
// before any ROWS clause.
QString OrderByGroupField(const QString &query, const QString &groupField);

// The quick preview's window: the first row of an existing ROWS clause (else 1, never below 1)
// and the ten rows after it; the old clause is cut.
QString QuickPreviewRows(const QString &query);

// What the select list is made of.
struct TSelectRewrite {
    // The fields included in the report, in report order; "+ " (a field on the line before) is
    // taken off.
    QStringList IncludedFields;
    // The fields of the query's result (the field list): names from elsewhere (a template, the
    // caller's sort) are spliced only when they are one of these or a plain column name.
    QStringList QueryFields;
    QString GroupByField;         // "NONE" or "" for none
    bool Grouped = false;         // the report prints group headers
    QStringList GroupHeaderFields;
    bool UsePrintMarker = false;     // "Use PRINT marker" is checked
    bool UsePrintItemMarker = false; // the copy marker box is checked
    QString KeyField;
    QString IsbnField;            // the ISBN column (DM->LibIsbnField)
    QString SortField;            // the caller's sort columns, ";"-separated
    // Narrowing to the records from the caller's current row on ("From Current").
    bool FromCurrent = false;
    QString SortField1Value;
    bool IsSortAsc = true;

    // The label designer's variant: no Group By step, "$SPACE" entries left out, and a column
    // counts as listed when the list holds its name followed by a comma.
    bool Labels = false;
};

// Rewrites a "SELECT * ", "SELECT A.*" or "SELECT B.*" query to select just the columns the report
// needs, qualified by the tables' alias letters in a join; any other query comes back unchanged.
// Narrows it by the first sort column's value when asked and when it has no WHERE, ROWS or
// HAVING. quickPreview: never narrowed.
QString RewriteSelectList(const QString &query, const TSelectRewrite &r, const TTableColumnsLookup &columns,
                          bool quickPreview);

// Steps 1-5 of a preview or print run: the closing ";", the Group By order, the quick preview's
// rows, the select list, the ORDER BY repair. "" for an empty query.
QString PrepareReportQuery(const QString &query, const TSelectRewrite &r, const TTableColumnsLookup &columns,
                           bool quickPreview);
