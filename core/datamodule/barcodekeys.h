#pragma once
// Copy and borrower barcodes are unique regardless of letter case: scanners and labels do not
// tell "tw-0001-x" from "TW-0001-X", so a second copy with such a code could never be found.
// The engine holds the rule, so that no writer and no two workstations racing can pass it:
//   - a unique index over the upper-cased non-blank barcode (blank and NULL stay allowed), which
//     also serves the look-ups written with BarcodeKey();
//   - a trigger that refuses a barcode another row holds, naming that row, before the index
//     would refuse it without a name (the index alone still refuses the loser of a race).
// A database that holds such twins already keeps them: its index leaves out all but the lowest
// key of each group, so those rows still open, print and edit, and the twins are told once.
#include <QString>
#include <QStringList>
#include <functional>

class DbConnection;

struct TBarcodeKeyTable {
    const char *table;      // ITEMS or BORROWERS
    const char *key;        // the row's key column (not renamable)
    const char *column;     // the barcode column's standard name
    const char *noun;       // how the refusal names the row holding the code
    const char *index;      // the unique index
    const char *lookup;     // the plain index a database with twins gets for BarcodeKey() look-ups
    const char *trigger;
};
extern const TBarcodeKeyTable kBarcodeKeyTables[2];

// The expression the index is built on, over a barcode column as written in SQL ("\"BARCODE\"",
// "I.\"BARCODE\""), for a look-up that compares it with BarcodeKeyOf(value):
// "WHERE <BarcodeKey> = <BarcodeKeyOf("?")>".
QString BarcodeKey(const QString &column);
// The same over a column's plain name, quoted.
QString BarcodeKeyOfColumn(const QString &barcodeColumn);
// The key of a value in SQL (a parameter mark, a column of another table).
QString BarcodeKeyOf(const QString &value);

// The statements that give a table the rule, its barcode column named as given; excluded: keys
// whose barcode is left out of the index (twins stored before the rule). Needs the exception of
// BarcodeExceptionDdl() first.
QStringList BarcodeKeyDdl(const TBarcodeKeyTable &t, const QString &barcodeColumn, const QStringList &excluded = {});
QString BarcodeExceptionDdl();

// The refusal of a write by the rule, as a user reads it, from the engine's text of an error;
// empty for any other error.
QString BarcodeRefusal(const QString &engineText);

// What the engine says to the row ownKey of table (ITEMS or BORROWERS; empty: a new row) given
// barcode, asked by a write of the barcode alone that is never kept: BarcodeRefusal of its refusal,
// naming the row that holds the code; empty when the engine would take it.
QString BarcodeRefusalOf(DbConnection &conn, const QString &table, const QString &barcodeColumn, const QString &barcode,
                         const QString &ownKey = {});

// The groups of twins joined by "; " within room characters (0: no limit); the groups that do not
// fit are counted at the end ("and 12 more").
QString TwinGroupsNote(const QStringList &groups, int room);

// Gives the open database the rule where it lacks it; barcodeColumnOf: the current name of a
// table's barcode column, from its standard name; told: called once per table whose twins were found, with a line per group
// of twins ("KEY:BARCODE, KEY:BARCODE").
void UpgradeBarcodeKeys(DbConnection &conn, const std::function<QString(const QString &table, const QString &column)> &barcodeColumnOf,
                        const std::function<void(const QString &table, const QStringList &twins)> &told);
