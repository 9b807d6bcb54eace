#include "inventory/model/lostitemmover.h"

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "inventory/model/itemmovesql.h"

namespace {

// The mark of a barcode that another copy carries.
const QString kDuplicateMark = QStringLiteral("!!");

} // namespace

TLostItemMover::TLostItemMover(DbConnection &connection, TIfLostItemExists ifExists,
                               std::function<QVariant()> currentKey, std::function<void(const QString &)> marked)
    : conn_(connection), ifExists_(ifExists), currentKey_(std::move(currentKey)), marked_(std::move(marked))
{
    Prepare();
}

TLostItemMover::~TLostItemMover() = default;

void TLostItemMover::Prepare()
{
    const QString lost = QLatin1String(names::InventoryLost);
    const QString inventory = QLatin1String(names::Inventory);
    const QString items = QLatin1String(names::Items);
    source_ = std::make_unique<TSourceRows>(conn_, lost);
    const QStringList &lostCols = source_->Columns;
    const QStringList copyCols = conn_.TableColumns(items);
    const QString bc = QuoteIdentifier(DM->ItemBarcodeField);
    copyHasBarcode_ = ColumnIndex(copyCols, DM->ItemBarcodeField) >= 0;

    // The lost row, with two look-ups in the same statement: whether a copy carries its barcode,
    // and the first item of its title.
    barcodeAt_ = ColumnIndex(lostCols, DM->ItemBarcodeField);
    if (barcodeAt_ >= 0 && copyHasBarcode_)
        takenAt_ = source_->AddLookup(TSourceRows::BarcodeTakenLookup(DM->ItemBarcodeField));
    if (source_->TitleAt >= 0 && ColumnIndex(conn_.TableColumns(inventory), DM->LibTitleField) >= 0) {
        // MIN rather than FIRST 1 ... ORDER BY: the latter may walk the whole key index in order.
        foundAt_ = source_->AddLookup(QStringLiteral("(SELECT MIN(V.%1) FROM %2 V WHERE V.%3 = S.%3)")
                                          .arg(names::Idno, inventory, QuoteIdentifier(DM->LibTitleField)));
    }
    source_->Prepare();
    if (barcodeAt_ >= 0)
        markRow_ = conn_.Prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(lost, bc, names::Id));

    insertItem_ = std::make_unique<TNewItemInsert>(conn_, lostCols);

    // The copy: its item, then every ITEMS column after ID and IDNO: the loaned flag empty, the
    // barcode the row's, the others from the lost row's column of the same name.
    QStringList copyInsert{QLatin1String(names::Id), QLatin1String(names::Idno)};
    QStringList copyMarks{QStringLiteral("0"), QStringLiteral("?")};
    for (int i = 2; i < copyCols.size(); ++i) {
        const QString &c = copyCols.at(i);
        if (c.compare(DM->ItemLoanedField, Qt::CaseInsensitive) == 0) {
            copyInsert << QuoteIdentifier(c);
            copyMarks << QStringLiteral("''");
        } else if (c.compare(DM->ItemBarcodeField, Qt::CaseInsensitive) == 0) {
            copyInsert << QuoteIdentifier(c);
            copyMarks << QStringLiteral("?");
            copyValues_ << barcodeAt_; // -1 without a barcode in the lost row: empty
        } else if (const int at = ColumnIndex(lostCols, c); at >= 0) {
            copyInsert << QuoteIdentifier(c);
            copyMarks << QStringLiteral("?");
            copyValues_ << at;
        }
    }
    insertCopy_ = conn_.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(items, copyInsert.join(','), copyMarks.join(',')));

    barcodes_ = std::make_unique<TCopyBarcodes>(conn_);
}

TMoveOutcome TLostItemMover::MoveLostItem(const QVariant &key)
{
    const QVariantList row = source_->Read(key, title_);
    if (row.isEmpty())
        return TMoveOutcome::NotMoved;

    const QString barcode = barcodeAt_ >= 0 ? row.value(barcodeAt_).toString() : QString();
    if (barcode.startsWith(kDuplicateMark)) {
        Tell(QStringLiteral("ERROR! This barcode already exists."));
        return TMoveOutcome::NotMoved;
    }
    if (!barcode.isEmpty() && takenAt_ >= 0 && !row.value(takenAt_).isNull()) {
        const QString marked = kDuplicateMark + barcode;
        markRow_->Execute({marked, key});
        if (marked_)
            marked_(marked);
        return TMoveOutcome::Refused;
    }

    QVariant idno;
    if (foundAt_ >= 0 && !row.value(foundAt_).isNull()) {
        if (ifExists_ == TIfLostItemExists::DoNotAdd)
            return TMoveOutcome::NotMoved;
        idno = row.value(foundAt_);
    } else {
        // The key the insert gives back, not a second look-up by title: another workstation may
        // add an item of that title meanwhile.
        idno = insertItem_->Insert(row);
    }

    QVariantList copy{idno};
    for (int at : copyValues_)
        copy << (at >= 0 ? row.value(at) : QVariant(QString()));
    insertCopy_->Execute(copy);

    if (barcode.isEmpty())
        barcodes_->Give(idno);

    if (!source_->Delete(key))
        return TMoveOutcome::NotMoved;
    return TMoveOutcome::Moved;
}
