#pragma once
// The query builder of the table windows: the SELECT a window shows, made from its search values
// and its sort state, without widgets, so that it is tested as text. Names reach the text only
// through a column check that the window supplies (its table's column list by default); typed
// text only through EscapeQuotes. The advanced conditions are the user's own SQL by design and go
// in unchanged (the grid's query only reads).
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The date filter "Date Added :" ("ALL", "Less Than", "Equal To", "Greater Than").
enum class TDateFilter { All, LessThan, EqualTo, GreaterThan };

// The conditions of the search modules, in the order they enter the WHERE clause.
struct TSearchConditions {
    QString QuickField;   // "Field to Search:"; no condition unless both field and text are set
    QString QuickText;    // "Text to Find:" as typed
    QString DateField;    // the window's date-filter column
    TDateFilter DateOp = TDateFilter::All;
    QDate Date;
    QString Memo;         // "Search Conditions :", SQL text used unchanged
    // The instance's own conditions, joined with AND after the memo. Where there are any, the
    // memo goes in parentheses, so that an OR typed there cannot let rows past them.
    QStringList Extra;
};

// One entry of the sort list of the grid's pop-up menu.
struct TSortEntry {
    QString Field;
    bool Desc = false;
    bool operator==(const TSortEntry &o) const { return Field == o.Field && Desc == o.Desc; }
};

// How the rows are ordered, in the precedence the builder applies.
struct TSortState {
    bool SortFLstActive = false;        // the default sort list decides
    QStringList SortFieldsLst;          // "NAME=Type" lines, "~" at the end for descending
    QList<TSortEntry> MenuSortFieldsLst; // built from the pop-up menu
    QString SortColumnField;            // the field of the clicked column; "" for none
    bool IsSortDesc = false;
};

// The SQL text of a column the window names, or "" when the name is refused.
using TColumnSql = std::function<QString(const QString &field)>;

struct TQueryInput {
    QString SelectList = QStringLiteral("*");
    QString From;          // " FROM INVENTORY_NEW", joins included
    TSearchConditions Search;
    TSortState Sort;
    QString TitleField, KeyField;
    bool NewestFirst = false; // without a sorted column: the key descending, no title column
    TColumnSql Column;     // empty: names go in through QuoteReservedName unchecked
};

struct TBuiltQuery {
    QString Text;    // the whole SELECT without ROWS
    QString Where;   // "" or " WHERE " and the conditions (the window's LastWhere)
    QString OrderBy; // "" or " ORDER BY ..."
};

// The column check of a table: a name of the list (any case) as QuoteReservedName writes it.
TColumnSql ColumnsOf(const QStringList &columns);
// A column name the database gave as SQL text: in double quotes when it was made as a delimited
// identifier (another case or other characters), else as QuoteReservedName writes it.
QString ColumnNameText(const QString &name);

// "column<'M/dd/yyyy'" (or "=", ">"); "" for TDateFilter::All or an empty column.
QString DateCondition(const QString &column, TDateFilter op, const QDate &date);

// "UPPER(column) LIKE UPPER('%text%')": the typed text with its quotes doubled; "%" and "_" in it
// stay wildcards.
QString ContainsCondition(const QString &column, const QString &text);

QString BuildWhere(const TSearchConditions &search, const TColumnSql &column);
// newestFirst: without a sorted column or list, the key descending alone.
QString BuildOrderBy(const TSortState &sort, const QString &titleField, const QString &keyField,
                     const TColumnSql &column, bool newestFirst = false);
TBuiltQuery BuildTableQuery(const TQueryInput &input);

// The default sort list's column and direction of a line "NAME=Type" or "NAME=Type~".
QString SortLineField(const QString &line);
bool SortLineDesc(const QString &line);

// query followed by " ROWS first TO last" when pageSize is above 0.
QString PagedQuery(const QString &query, int pageSize, int first, int last);
