/*
 * Holds the prepared statements that turn rows of a source table into records of INVENTORY and
 * give copies their barcodes. Each statement is prepared once and then executed for row after row.
 * A row read by TSourceRows goes to TNewItemInsert, which picks values by position, so it must be
 * built from the same column order. TCopyBarcodes works afterwards on the copies in ITEMS. No
 * transaction is opened here, so keeping the steps together is up to the caller.
 */
#include "inventory/model/itemmovesql.h"

#include "core/datamodule/barcodekeys.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"

int ColumnIndex(const QStringList &columns, const QString &name)
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---- TSourceRows ------------------------------------------------------------------------------

TSourceRows::TSourceRows(DbConnection &connection, const QString &table) : conn_(connection), table_(table)
{
    Columns = conn_.TableColumns(table);
    // -1 when the table has no title column; Read then leaves the title empty.
    TitleAt = ColumnIndex(Columns, DM->LibTitleField);
    for (const QString &c : Columns)
        select_ << QStringLiteral("S.") + QuoteIdentifier(c);
}

TSourceRows::~TSourceRows() = default;

// Returns the expression's position in the rows Read gives: after a table of 12 columns the first
// lookup is at 12. Call it before Prepare, which fixes the select list. The expression may refer
// to the source row as S.
int TSourceRows::AddLookup(const QString &expression)
{
    select_ << expression;
    return int(select_.size()) - 1;
}

// An expression for AddLookup: 1 when a copy in ITEMS has the source row's barcode, NULL when none
// has.
QString TSourceRows::BarcodeTakenLookup(const QString &barcodeColumn)
{
    // Letter case does not tell barcodes apart.
    return QStringLiteral("(SELECT FIRST 1 1 FROM %1 I WHERE %2 = %3)")
        .arg(QLatin1String(names::Items), BarcodeKey(QStringLiteral("I.") + QuoteIdentifier(barcodeColumn)),
             BarcodeKeyOf(QStringLiteral("S.") + QuoteIdentifier(barcodeColumn)));
}

// Must run before Read and Delete, which use these statements unchecked.
void TSourceRows::Prepare()
{
    read_ = conn_.Prepare(
        QStringLiteral("SELECT %1 FROM %2 S WHERE S.%3 = ?").arg(select_.join(QStringLiteral(", ")), table_, names::Id));
    delete_ = conn_.Prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table_, names::Id));
}

QVariantList TSourceRows::Read(const QVariant &key, QString &title)
{
    title.clear();
    // A row that is gone gives an empty list and an empty title.
    const QList<QVariantList> rows = read_->QueryRows({key});
    if (rows.isEmpty())
        return {};
    if (TitleAt >= 0)
        title = rows.first().value(TitleAt).toString();
    return rows.first();
}

// False also when the row was already gone, since exactly one deleted row is required.
bool TSourceRows::Delete(const QVariant &key) { return delete_->Execute({key}) == 1; }

// ---- TNewItemInsert ---------------------------------------------------------------------------

TNewItemInsert::TNewItemInsert(DbConnection &connection, const QStringList &sourceColumns)
{
    const QString inventory = QLatin1String(names::Inventory);
    const QStringList itemColumns = connection.TableColumns(inventory);
    // IDNO goes in as a literal 0 for the table's trigger to replace, and RETURNING brings back
    // the key really given.
    QStringList columns{QLatin1String(names::Idno)}, marks{QStringLiteral("0")};
    for (int i = 0; i < sourceColumns.size(); ++i) {
        const QString &c = sourceColumns.at(i);
        // The source's own IDNO is skipped because the column is already in the list; columns
        // INVENTORY lacks are skipped too.
        if (c.compare(QLatin1String(names::Idno), Qt::CaseInsensitive) == 0 || ColumnIndex(itemColumns, c) < 0)
            continue;
        // Positions and marks grow together: if only the second of three source columns is usable,
        // values_ is {1} and the marks are "0,?".
        values_ << i;
        columns << QuoteIdentifier(c);
        marks << QStringLiteral("?");
    }
    insert_ = connection.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                     .arg(inventory, columns.join(','), marks.join(','), names::Idno));
}

TNewItemInsert::~TNewItemInsert() = default;

QVariant TNewItemInsert::Insert(const QVariantList &sourceRow)
{
    // Lookup values at the end of the row are never picked, as values_ holds positions of table
    // columns only.
    QVariantList values;
    for (int i : values_)
        values << sourceRow.value(i);
    return insert_->ExecuteReturning(values).value(0);
}

// ---- TCopyBarcodes ----------------------------------------------------------------------------

TCopyBarcodes::TCopyBarcodes(DbConnection &connection, const QStringList &extraSets) : conn_(connection)
{
    const QString items = QLatin1String(names::Items);
    const QStringList copyColumns = conn_.TableColumns(items);
    // Without a barcode column no statement is prepared, and Give depends on Usable() to stop it
    // first.
    if (ColumnIndex(copyColumns, DM->ItemBarcodeField) < 0)
        return;
    const QString bc = QuoteIdentifier(DM->ItemBarcodeField);
    copiesWithout_ = conn_.Prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND (%4 IS NULL OR %4 = '')")
                                       .arg(names::Id, items, names::Idno, bc));
    owners_ = conn_.Prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(names::Id, items, BarcodeKeyOfColumn(DM->ItemBarcodeField), BarcodeKeyOf("?")));
    QStringList set{bc + QStringLiteral(" = ?")};
    // The text before the first "=" names the column, and a part whose column ITEMS lacks is
    // dropped. Parts enter the SQL as written and must hold no "?", since Give binds only the code
    // and the ID.
    for (const QString &part : extraSets)
        if (ColumnIndex(copyColumns, part.section(QLatin1Char('='), 0, 0).trimmed()) >= 0)
            set << part;
    setBarcode_ = conn_.Prepare(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(items, set.join(QStringLiteral(", ")), names::Id));
}

TCopyBarcodes::~TCopyBarcodes() = default;

int TCopyBarcodes::Give(const QVariant &idno, const QVariant &onlyCopy)
{
    if (!Usable())
        return 0;
    QList<QVariant> ids;
    // A copy named by the caller gets a new code even if it has one, and idno is then not used.
    if (onlyCopy.isValid()) {
        ids << onlyCopy;
    } else {
        for (const QVariantList &r : copiesWithout_->QueryRows({idno}))
            ids << r.value(0);
    }
    for (const QVariant &id : ids) {
        const int n = id.toInt();
        const QString code = DM->CreateItemBarcode(n, [this, n](const QString &candidate) {
            const QList<QVariantList> owners = owners_->QueryRows({candidate});
            // A code held by this copy alone counts as free, so a copy may keep its own.
            return owners.isEmpty() || (owners.size() == 1 && owners.first().value(0).toInt() == n);
        });
        // Written before the next copy's turn, so that copy's test already sees this code as
        // taken.
        setBarcode_->Execute({code, id});
    }
    return int(ids.size());
}
