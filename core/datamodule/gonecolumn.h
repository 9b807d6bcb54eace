#pragma once
// A statement refused because it names a column that the open database no longer has: another
// program renamed or dropped it after the program read the column names. A window says so in
// words and which table lost it, instead of the engine's "Column unknown".
#include <QString>

class DbConnection;
class DbError;
class TFieldLists;

struct GoneColumn {
    QString Column, Table; // both empty when the refusal is of another kind
    bool IsGone() const { return !Column.isEmpty() && !Table.isEmpty(); }
    // "The column ITEM_NAME is no longer in INVENTORY; reopen the desk." for the window "desk".
    QString Text(const QString &window) const;
};

// The column an "unknown column" refusal names, when the column names the program read hold it
// in a table that no longer has it (read again on the connection). Nothing for any other error.
GoneColumn FindGoneColumn(const DbError &error, const TFieldLists &lists, DbConnection &connection);
