#pragma once
// The SQL of the search, detail and borrower pages, built in one place. Column and table names
// come from the session's look-ups of the live database (and "isearch.txt", checked for plain
// names by the session); every typed value (search text, barcode, borrower key) is a bound
// parameter, never part of the text.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>

struct BoundQuery {
    QString sql;
    QVariantList params;
};

// Typed text (search text, barcode) is bound as a text of this many characters whatever the
// column it meets: Firebird types a bare marker like the column, and a longer text would fail
// with a truncation error instead of matching nothing. Longer texts are refused before SQL.
constexpr int WideTextChars = 8191; // the widest UTF-8 text a statement takes


// The names the page queries need; the pages take them from TIWUserSession.
struct PageQueryNames {
    QString inventoryTable = QStringLiteral("INVENTORY");
    QString titleField = QStringLiteral("ITEM_NAME");
    QString patronBarcodeField = QStringLiteral("BARCODE");
    QString loanDateField = QStringLiteral("LOANDATE");
    QString dueDateField = QStringLiteral("DUEDATE");
    QString returnDateField = QStringLiteral("RETURNDATE");
};

// Every copy with its record, first 100 by title (DoQuery0).
BoundQuery InitialListQuery(const PageQueryNames &n);

// Copies whose searched columns contain the text, in any letter case: each column of
// searchFields (or the title alone when it is empty) as UPPER(col) LIKE '%' || UPPER(?) || '%',
// joined by OR. "%" and "_" in the text keep acting as wildcards. Both sides are upper-cased by
// the database, so that letters such as "ß" compare the way the database folds them. The text
// must not be longer than WideTextChars.
BoundQuery SearchQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text);

// The search narrowed to the records of the given keys (the search memory's candidates): the
// same condition, order and limit, so the engine decides every row.
BoundQuery KeyedSearchQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                            const std::vector<qint32> &keys);

// The same rows in the same order as KeyedSearchQuery, in one statement that sorts the copies'
// keys alone and then joins them to their columns: the engine's sort carries every selected
// column of every row, and a copy joined to its record is some 16 KB wide, so the sort of the
// keys costs a fraction. The rows follow the sorted keys as the engine joins them, in a loop
// driven by the sorted keys; the caller checks the order of the titles.
BoundQuery KeyedSearchSortedKeysQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                                      const std::vector<qint32> &keys);

// The search's own statement (SearchQuery) with its walk of the title index bounded by the titles
// of two records: where no record that matches sorts before the first one's title, the same rows
// in the same order as far as the hundredth, when that lies within the bounds, and all of them
// when no record that matches sorts after the last one's title either (ties in the title come in
// the order of the whole walk). The engine reads little more than the rows it gives when
// the matches lie close together in title order.
BoundQuery TitleRangeSearchQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                                 qint32 firstKey, qint32 lastKey);

// A row when any record of the keys matches the search and has no title or one that sorts before
// the title of the record firstKey (or, given lastKey, after the title of that record).
BoundQuery MatchOutsideTitlesQuery(const PageQueryNames &n, const QStringList &searchFields, const QString &text,
                                   const std::vector<qint32> &keys, qint32 firstKey, std::optional<qint32> lastKey);

// One statement for what a search by memory needs to know first: the text as the engine folds it
// (FOLDED), the transaction's number (NOW_TX), the change log's trim boundary (BOUNDARY; marks of a
// restored database's older numbering, above the transaction, left out) and its
// entries from the transaction `from` on (TX, IDNO; one row with nulls when there is none), at
// most limit rows.
BoundQuery SearchChangesQuery(const QString &text, qint64 from, int limit);

// The borrower whose barcode column holds the barcode (at most WideTextChars long).
BoundQuery BorrowerQuery(const PageQueryNames &n, const QString &barcode);

// The borrower's open loans: title, LOAN, DUE, RETURN ("RETURN" quoted: Firebird reserves the word,
// as it does FROM and UNTIL).
BoundQuery OpenLoansQuery(const PageQueryNames &n, const QVariant &borrowerKey);

// The borrower's current reservations (no until-date, or one not before today): title,
// RESERVED, "FROM", "UNTIL". Today is bound from the program's clock, the same day the loans
// grid compares due dates with.
BoundQuery ReservationsQuery(const PageQueryNames &n, const QVariant &borrowerKey, const QDate &today);
