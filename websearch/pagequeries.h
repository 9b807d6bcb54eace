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

// The change log's small question, one row: the transaction's number (NOW_TX), the trimming's
// boundary (BOUNDARY; marks of a restored database's older numbering, above the transaction, left
// out), the log's oldest entry's transaction (OLDEST_ENTRY) and how many entries there are from the
// transaction bound on (ENTRIES). Its text never changes, so that it stays prepared.
QString ChangeLogQuestion();
// The entries from the transaction bound on: TX, IDNO, LAST_IDNO.
QString ChangeLogEntriesQuery();
// The records of the keys: key, title, then each searched column upper-cased as the search
// memory holds them.
BoundQuery ChangedRecordsQuery(const QString &table, const QString &keyField, const QString &titleField,
                               const QStringList &columns, const std::vector<qint32> &keys);
// The copies of the records of the keys: record key, copy key.
BoundQuery ChangedCopiesQuery(const std::vector<qint32> &keys);
// The search text as the engine upper-cases it (one row, one column).
QString FoldTextQuery();
// One copy with the columns of its record, by the copy's key (the detail page).
QString CopyByKeyQuery(const PageQueryNames &n);

// The borrower whose barcode column holds the barcode (at most WideTextChars long).
BoundQuery BorrowerQuery(const PageQueryNames &n, const QString &barcode);

// The borrower's open loans: title, LOAN, DUE, RETURN ("RETURN" quoted: Firebird reserves the word,
// as it does FROM and UNTIL).
BoundQuery OpenLoansQuery(const PageQueryNames &n, const QVariant &borrowerKey);

// The borrower's current reservations (no until-date, or one not before today): title,
// RESERVED, "FROM", "UNTIL". Today is bound from the program's clock, the same day the loans
// grid compares due dates with.
BoundQuery ReservationsQuery(const PageQueryNames &n, const QVariant &borrowerKey, const QDate &today);
