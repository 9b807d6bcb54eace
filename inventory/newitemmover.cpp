/*
 * Moves one staging row into the inventory: an item is inserted or an existing one reused, a copy
 * is inserted under it, missing barcodes are generated, and the staging row is deleted. The
 * constructor runs Prepare once, which builds the statements and the positions of their values
 * from the columns the tables have. MoveNewItem then runs those statements for a key and calls
 * GiveBarcodes when the copy has no usable barcode. The positions index the row read and must stay
 * in step with the statements' marks.
 */
#include "inventory/newitemmover.h"

#include "core/datamod.h"
#include "core/dbconnection.h"
#include "core/names.h"
#include "core/sqlutil.h"

namespace {

// Gives the first match without regard to case, or -1; callers use it both as an index and as a
// test for a column.
int IndexOf(const QStringList &list, const QString &name)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IsEmptyValue(const QVariant &v) { return !v.isValid() || v.isNull() || v.toString().isEmpty(); }

} // namespace

TNewItemMover::TNewItemMover(DbConnection &connection, TIfItemExists ifExists, std::function<QVariant()> currentKey)
    : conn_(connection), ifExists_(ifExists), currentKey_(std::move(currentKey))
{
    Prepare();
}

TNewItemMover::~TNewItemMover() = default;

// The order is barcodes, items, copies. MoveNewItem adds to these values: after {2, 5, 9} the next
// new item makes the item count 6.
void TNewItemMover::SetCounters(const std::array<int, 3> &c)
{
    NewBarCodeCnt = c[0];
    NewItemCnt = c[1];
    NewCopyCnt = c[2];
}

void TNewItemMover::Prepare()
{
    const QString staging = QLatin1String(names::InventoryNew);
    const QString inventory = QLatin1String(names::Inventory);
    const QString items = QLatin1String(names::Items);
    const QStringList stagingCols = conn_.TableColumns(staging);
    const QStringList itemCols = conn_.TableColumns(inventory);
    const QStringList copyCols = conn_.TableColumns(items);

    const int barcodeInStaging = IndexOf(stagingCols, DM->ItemBarcodeField);
    const bool copyHasBarcode = IndexOf(copyCols, DM->ItemBarcodeField) >= 0;
    const QString bc = QuoteIdentifier(DM->ItemBarcodeField);

    // The staging row, with two look-ups in the same statement: whether a copy has its barcode
    // already, and the first item of its title and model number.
    QStringList select;
    // The staging columns come first and in table order, so a position in stagingCols is also a
    // position in the row read. The look-ups must stay behind them.
    for (const QString &c : stagingCols)
        select << QStringLiteral("S.") + QuoteIdentifier(c);
    titleAt_ = IndexOf(stagingCols, DM->LibTitleField);
    const QString modelInStaging = DM->GetFldName(staging, QStringLiteral("MODELNR"));
    const QString modelInInventory = DM->GetFldName(inventory, QStringLiteral("MODELNR"));
    modelAt_ = modelInStaging.isEmpty() || modelInInventory.isEmpty() ? -1 : IndexOf(stagingCols, modelInStaging);
    barcodeAt_ = copyHasBarcode ? barcodeInStaging : -1;
    if (barcodeAt_ >= 0) {
        // The position is the list's size before the look-up is added: with 10 staging columns
        // this is 10 and foundAt_ becomes 11, or 10 without the barcode look-up.
        takenAt_ = int(select.size());
        select << QStringLiteral("(SELECT FIRST 1 1 FROM %1 I WHERE I.%2 = S.%2)").arg(items, bc);
    }
    if (modelAt_ >= 0 && titleAt_ >= 0 && IndexOf(itemCols, DM->LibTitleField) >= 0 &&
        ifExists_ != TIfItemExists::AddNewTool) {
        foundAt_ = int(select.size());
        // MIN rather than FIRST 1 ... ORDER BY: the latter may walk the whole key index in order.
        select << QStringLiteral("(SELECT MIN(V.%1) FROM %2 V WHERE V.%3 = S.%3 AND V.%4 = S.%5)")
                      .arg(names::Idno, inventory, QuoteIdentifier(DM->LibTitleField),
                           QuoteIdentifier(modelInInventory), QuoteIdentifier(modelInStaging));
    }
    readRow_ = conn_.Prepare(QStringLiteral("SELECT %1 FROM %2 S WHERE S.%3 = ?")
                                 .arg(select.join(QStringLiteral(", ")), staging, names::Id));

    // The new item: every staging column that INVENTORY has, the key left to the trigger.
    QStringList itemInsert{QLatin1String(names::Idno)}, itemMarks{QStringLiteral("0")};
    for (int i = 0; i < stagingCols.size(); ++i) {
        const QString &c = stagingCols.at(i);
        if (c.compare(QLatin1String(names::Idno), Qt::CaseInsensitive) == 0 || IndexOf(itemCols, c) < 0)
            continue;
        // Positions and marks grow together, so the values bound later match the column list. The
        // key has a literal 0 and takes no position.
        itemValues_ << i;
        itemInsert << QuoteIdentifier(c);
        itemMarks << QStringLiteral("?");
    }
    insertItem_ = conn_.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                    .arg(inventory, itemInsert.join(','), itemMarks.join(','), names::Idno));

    // The copy: its item, the loaned flag empty, the barcode, then the staging columns after the
    // barcode that ITEMS has (a staging loaned flag among them wins).
    QStringList copyInsert{QLatin1String(names::Id), QLatin1String(names::Idno)};
    QStringList copyMarks{QStringLiteral("0"), QStringLiteral("?")};
    const QString loaned = DM->ItemLoanedField;
    QList<int> after;
    // Without a barcode column in staging nothing more is carried over. With the barcode at
    // position 4 the loop starts at 5, so columns before the barcode do not reach the copy.
    for (int i = barcodeInStaging + 1; barcodeInStaging >= 0 && i < stagingCols.size(); ++i) {
        const QString &c = stagingCols.at(i);
        if (IndexOf(copyCols, c) < 0 || IndexOf({names::Id, names::Idno, DM->ItemBarcodeField}, c) >= 0)
            continue;
        after << i;
        copyHasLoaned_ = copyHasLoaned_ || c.compare(loaned, Qt::CaseInsensitive) == 0;
    }
    if (!copyHasLoaned_ && !loaned.isEmpty() && IndexOf(copyCols, loaned) >= 0) {
        copyInsert << QuoteIdentifier(loaned);
        copyMarks << QStringLiteral("''");
    }
    if (copyHasBarcode) {
        copyInsert << bc;
        copyMarks << QStringLiteral("?");
    }
    for (int i : after) {
        copyValues_ << i;
        copyInsert << QuoteIdentifier(stagingCols.at(i));
        copyMarks << QStringLiteral("?");
    }
    insertCopy_ = conn_.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                    .arg(items, copyInsert.join(','), copyMarks.join(','), names::Id));

    if (copyHasBarcode) {
        copiesWithout_ = conn_.Prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? AND (%4 IS NULL OR %4 = '')")
                                           .arg(names::Id, items, names::Idno, bc));
        barcodeOwners_ = conn_.Prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(names::Id, items, bc));
        QStringList set{bc + QStringLiteral(" = ?")};
        if (IndexOf(copyCols, QStringLiteral("ITEM_NOTES")) >= 0)
            set << QStringLiteral("ITEM_NOTES = 'new barcode'");
        if (IndexOf(copyCols, QStringLiteral("PRINT_ITEM")) >= 0)
            set << QStringLiteral("PRINT_ITEM = 'Y'");
        setBarcode_ = conn_.Prepare(
            QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(items, set.join(QStringLiteral(", ")), names::Id));
    }
    deleteRow_ = conn_.Prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(staging, names::Id));
}

TMoveOutcome TNewItemMover::MoveNewItem(const QVariant &key)
{
    // Cleared first, so that a key with no staging row does not leave the previous row's title.
    title_.clear();
    const QList<QVariantList> rows = readRow_->QueryRows({key});
    if (rows.isEmpty())
        return TMoveOutcome::NotMoved;
    const QVariantList &row = rows.first();
    if (titleAt_ >= 0)
        title_ = row.value(titleAt_).toString();

    // A barcode that a copy has already is replaced by a generated one below.
    QString barcode = barcodeAt_ >= 0 ? row.value(barcodeAt_).toString() : QString();
    if (!barcode.isEmpty() && takenAt_ >= 0 && !IsEmptyValue(row.value(takenAt_)))
        barcode.clear();

    // An existing item is reused only for a model number that is not empty; otherwise items of
    // equal title and blank model number would become one.
    const QString modelNr = modelAt_ >= 0 ? row.value(modelAt_).toString() : QString();
    QVariant idno;
    if (ifExists_ != TIfItemExists::AddNewTool && !modelNr.isEmpty() && foundAt_ >= 0 &&
        !IsEmptyValue(row.value(foundAt_))) {
        if (ifExists_ == TIfItemExists::DoNotAdd)
            return TMoveOutcome::NotMoved;
        idno = row.value(foundAt_);
    }

    const bool newItem = !idno.isValid();
    if (newItem) {
        QVariantList values;
        for (int i : itemValues_)
            values << row.value(i);
        idno = insertItem_->ExecuteReturning(values).value(0);
        ++NewItemCnt;
    }

    // The order follows the marks of insertCopy_: item key, barcode if ITEMS has the column, then
    // the carried columns. An empty barcode is still bound because its mark is there; an added
    // loaned flag is a literal and takes no value.
    QVariantList copy{idno};
    if (barcodeAt_ >= 0 || setBarcode_)
        copy << barcode;
    for (int i : copyValues_)
        copy << row.value(i);
    const QVariant copyId = insertCopy_->ExecuteReturning(copy).value(0);
    ++NewCopyCnt;

    if (barcode.isEmpty() && setBarcode_)
        GiveBarcodes(idno, copyId, newItem);

    // The earlier NotMoved returns come before any write; this one comes after the inserts and the
    // raised counters.
    if (deleteRow_->Execute({key}) != 1)
        return TMoveOutcome::NotMoved;
    return TMoveOutcome::Moved;
}

void TNewItemMover::GiveBarcodes(const QVariant &idno, const QVariant &newCopyId, bool newItem)
{
    // A new item has no copy but the one just made.
    QList<QVariant> ids;
    if (newItem) {
        ids << newCopyId;
    } else {
        // For an existing item this finds the copy just inserted without a barcode and any older
        // copies lacking one, so one move can raise NewBarCodeCnt by more than 1.
        for (const QVariantList &r : copiesWithout_->QueryRows({idno}))
            ids << r.value(0);
    }
    for (const QVariant &id : ids) {
        const int n = id.toInt();
        const QString code = DM->CreateItemBarcode(n, [this, n](const QString &candidate) {
            const QList<QVariantList> owners = barcodeOwners_->QueryRows({candidate});
            // A candidate is free when no copy has it, or when its single owner is copy n itself.
            return owners.isEmpty() || (owners.size() == 1 && owners.first().value(0).toInt() == n);
        });
        // Written before the next copy is handled, so that its check finds this code taken.
        setBarcode_->Execute({code, id});
        ++NewBarCodeCnt;
    }
}
