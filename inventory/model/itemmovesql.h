#pragma once
// The statements that the moves into the inventory (new items, lost items back) share: reading
// and removing the source row, the new item made of a source row's columns of the same name, and
// the generated barcodes given to the copies of an item that have none. Prepared once per run on the run's connection, so that they
// join its batch transaction.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class DbConnection;
class PreparedStatement;

// The place of a column in a list of names, without regard to case; -1 when it is not there.
int ColumnIndex(const QStringList &columns, const QString &name);

// The rows a move takes from its source table, keyed by ID: one read with look-ups after the
// table's columns (expressions over the row, alias S), and the removal of a moved one.
class TSourceRows {
public:
    TSourceRows(DbConnection &connection, const QString &table);
    ~TSourceRows();
    QStringList Columns; // the table's columns, in order
    int TitleAt = -1;    // the title column's place, -1 without one
    // Adds a look-up after the columns (before Prepare); returns its place in a row read.
    int AddLookup(const QString &expression);
    // Whether a copy of the inventory carries the row's barcode (its barcode column given).
    static QString BarcodeTakenLookup(const QString &barcodeColumn);
    void Prepare();
    // The row of that ID with its look-ups, empty when it is gone; title: its title.
    QVariantList Read(const QVariant &key, QString &title);
    // Removes the row; false when no row went.
    bool Delete(const QVariant &key);

private:
    DbConnection &conn_;
    QString table_;
    QStringList select_;
    std::unique_ptr<PreparedStatement> read_, delete_;
};

// INSERT INTO INVENTORY of every source column that INVENTORY has (the key left to the trigger),
// RETURNING IDNO.
class TNewItemInsert {
public:
    TNewItemInsert(DbConnection &connection, const QStringList &sourceColumns);
    ~TNewItemInsert();
    // The new item's IDNO, from the source row's values (in the order of sourceColumns).
    QVariant Insert(const QVariantList &sourceRow);

private:
    QList<int> values_;
    std::unique_ptr<PreparedStatement> insert_;
};

// Gives copies without a barcode a generated one (CreateItemBarcode of the copy's ID; a code
// another copy carries is passed over), with the window's extra SET parts.
class TCopyBarcodes {
public:
    // extraSets: further "COLUMN = value" parts of the UPDATE, for the columns ITEMS has.
    TCopyBarcodes(DbConnection &connection, const QStringList &extraSets = {});
    ~TCopyBarcodes();
    // False when ITEMS has no barcode column: nothing is given.
    bool Usable() const { return bool(setBarcode_); }
    // Every copy of item idno without a barcode, or the copy onlyCopy alone when it is given (a new
    // item has no other); returns the number of barcodes given.
    int Give(const QVariant &idno, const QVariant &onlyCopy = {});

private:
    DbConnection &conn_;
    std::unique_ptr<PreparedStatement> copiesWithout_, owners_, setBarcode_;
};
