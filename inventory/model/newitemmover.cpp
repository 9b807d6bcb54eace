#include "inventory/model/newitemmover.h"

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "inventory/model/itemmovesql.h"

namespace {

bool IsEmptyValue(const QVariant &v) { return !v.isValid() || v.isNull() || v.toString().isEmpty(); }

} // namespace

TNewItemMover::TNewItemMover(DbConnection &connection, TIfItemExists ifExists, std::function<QVariant()> currentKey)
    : conn_(connection), ifExists_(ifExists), currentKey_(std::move(currentKey))
{
    Prepare();
}

TNewItemMover::~TNewItemMover() = default;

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
    source_ = std::make_unique<TSourceRows>(conn_, staging);
    const QStringList &stagingCols = source_->Columns;
    const QStringList copyCols = conn_.TableColumns(items);

    const int barcodeInStaging = ColumnIndex(stagingCols, DM->ItemBarcodeField);
    const bool copyHasBarcode = copyHasBarcode_ = ColumnIndex(copyCols, DM->ItemBarcodeField) >= 0;
    const QString bc = QuoteIdentifier(DM->ItemBarcodeField);

    // The staging row, with two look-ups in the same statement: whether a copy has its barcode
    // already, and the first item of its title and model number.
    const QString modelInStaging = DM->GetFldName(staging, QStringLiteral("MODELNR"));
    const QString modelInInventory = DM->GetFldName(inventory, QStringLiteral("MODELNR"));
    modelAt_ = modelInStaging.isEmpty() || modelInInventory.isEmpty() ? -1 : ColumnIndex(stagingCols, modelInStaging);
    barcodeAt_ = copyHasBarcode ? barcodeInStaging : -1;
    if (barcodeAt_ >= 0)
        takenAt_ = source_->AddLookup(TSourceRows::BarcodeTakenLookup(DM->ItemBarcodeField));
    if (modelAt_ >= 0 && source_->TitleAt >= 0 &&
        ColumnIndex(conn_.TableColumns(inventory), DM->LibTitleField) >= 0 && ifExists_ != TIfItemExists::AddNewTool) {
        // MIN rather than FIRST 1 ... ORDER BY: the latter may walk the whole key index in order.
        foundAt_ = source_->AddLookup(QStringLiteral("(SELECT MIN(V.%1) FROM %2 V WHERE V.%3 = S.%3 AND V.%4 = S.%5)")
                                          .arg(names::Idno, inventory, QuoteIdentifier(DM->LibTitleField),
                                               QuoteIdentifier(modelInInventory), QuoteIdentifier(modelInStaging)));
    }
    source_->Prepare();

    // The new item: every staging column that INVENTORY has, the key left to the trigger.
    insertItem_ = std::make_unique<TNewItemInsert>(conn_, stagingCols);

    // The copy: its item, the loaned flag empty, the barcode, then every other staging column that
    // ITEMS has (a staging loaned flag among them wins). Those before the barcode are the item's,
    // but a column the copy shares with it (DATE_ADDED) is the user's data for the copy too: an
    // exported and imported library keeps its dates; the database dates a row without one today.
    QStringList copyInsert{QLatin1String(names::Id), QLatin1String(names::Idno)};
    QStringList copyMarks{QStringLiteral("0"), QStringLiteral("?")};
    const QString loaned = DM->ItemLoanedField;
    QList<int> shared;
    for (int i = 0; barcodeInStaging >= 0 && i < stagingCols.size(); ++i) {
        const QString &c = stagingCols.at(i);
        if (ColumnIndex(copyCols, c) < 0 || ColumnIndex({names::Id, names::Idno, DM->ItemBarcodeField}, c) >= 0)
            continue;
        shared << i;
        copyHasLoaned_ = copyHasLoaned_ || c.compare(loaned, Qt::CaseInsensitive) == 0;
    }
    if (!copyHasLoaned_ && !loaned.isEmpty() && ColumnIndex(copyCols, loaned) >= 0) {
        copyInsert << QuoteIdentifier(loaned);
        copyMarks << QStringLiteral("''");
    }
    if (copyHasBarcode) {
        copyInsert << bc;
        copyMarks << QStringLiteral("?");
    }
    for (int i : shared) {
        copyValues_ << i;
        copyInsert << QuoteIdentifier(stagingCols.at(i));
        copyMarks << QStringLiteral("?");
    }
    insertCopy_ = conn_.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                    .arg(items, copyInsert.join(','), copyMarks.join(','), names::Id));

    // The marker goes into the copy's notes as the progress window tells, after a note the row
    // brought along when both fit the column; a note is never written over.
    QStringList sets{QStringLiteral("PRINT_ITEM = 'Y'")};
    const QString notes = DM->GetFldName(items, QStringLiteral("COPY_NOTES"));
    if (IsPlainIdentifier(notes) && ColumnIndex(copyCols, notes) >= 0) {
        const QString &n = notes;
        const int length = conn_.ColumnLength(items, notes);
        const QString marker = QStringLiteral("new barcode");
        sets << QStringLiteral("%1 = CASE WHEN COALESCE(%1, '') = '' THEN '%2' "
                               "WHEN %3 <= 0 OR CHAR_LENGTH(%1) + %4 <= %3 THEN %1 || '; %2' ELSE %1 END")
                    .arg(n, marker)
                    .arg(length)
                    .arg(marker.size() + 2);
    }
    barcodes_ = std::make_unique<TCopyBarcodes>(conn_, sets);
}

TMoveOutcome TNewItemMover::MoveNewItem(const QVariant &key)
{
    const QVariantList row = source_->Read(key, title_);
    if (row.isEmpty())
        return TMoveOutcome::NotMoved;

    // A barcode that a copy has already is replaced by a generated one below.
    QString barcode = barcodeAt_ >= 0 ? row.value(barcodeAt_).toString() : QString();
    if (!barcode.isEmpty() && takenAt_ >= 0 && !IsEmptyValue(row.value(takenAt_)))
        barcode.clear();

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
        idno = insertItem_->Insert(row);
        ++NewItemCnt;
    }

    QVariantList copy{idno};
    if (copyHasBarcode_)
        copy << barcode;
    for (int i : copyValues_)
        copy << row.value(i);
    const QVariant copyId = insertCopy_->ExecuteReturning(copy).value(0);
    ++NewCopyCnt;

    // A new item has no copy but the one just made.
    if (barcode.isEmpty())
        NewBarCodeCnt += barcodes_->Give(idno, newItem ? copyId : QVariant());

    if (!source_->Delete(key))
        return TMoveOutcome::NotMoved;
    return TMoveOutcome::Moved;
}
