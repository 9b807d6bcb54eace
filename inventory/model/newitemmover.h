#pragma once
// Moves one staging row of INVENTORY_NEW into the inventory (MoveNewItem): the row becomes a copy
// (ITEMS) of the item (INVENTORY) of its title and model number, or of a new item, and leaves the
// staging table. A copy whose barcode another copy has, or that has none, gets a generated
// barcode and the print marker, and so does every other copy of its item without one. It has no
// widgets: the window of new items drives it through the move run (tablewindow/moverun.h), whose
// batch transaction every statement here joins, so that a batch sees its own rows (one title and
// model twice make one item). Its statements are prepared once, when it is made, and run per row.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

#include "tablewindow/model/moverows.h"

class DbConnection;
class PreparedStatement;
class TCopyBarcodes;
class TNewItemInsert;
class TSourceRows;

// "If ITEM Exists", in the order of its radio buttons.
enum class TIfItemExists { AddAnotherCopy = 0, AddNewTool = 1, DoNotAdd = 2 };

class TNewItemMover : public TRowMover {
public:
    // currentKey: the ID of the staging row to move next (the grid's current row).
    TNewItemMover(DbConnection &connection, TIfItemExists ifExists, std::function<QVariant()> currentKey);
    ~TNewItemMover() override;

    int NewItemCnt = 0;
    int NewCopyCnt = 0;
    int NewBarCodeCnt = 0;

    // Moves the staging row of that ID; Moved, or NotMoved when it is gone, its item exists and
    // "Do not Add" is chosen, or a statement fails (the caller undoes its writes).
    TMoveOutcome MoveNewItem(const QVariant &key);

    TMoveOutcome MoveRow() override { return MoveNewItem(currentKey_()); }
    QString RowText() const override { return title_; }
    std::array<int, 3> Counters() const override { return {NewBarCodeCnt, NewItemCnt, NewCopyCnt}; }
    void SetCounters(const std::array<int, 3> &c) override;

private:
    void Prepare();

    DbConnection &conn_;
    TIfItemExists ifExists_;
    std::function<QVariant()> currentKey_;
    QString title_;

    // Positions in the staging SELECT's row.
    int modelAt_ = -1, barcodeAt_ = -1, takenAt_ = -1, foundAt_ = -1;
    QList<int> copyValues_; // staging positions written into ITEMS
    bool copyHasLoaned_ = false;
    bool copyHasBarcode_ = false;
    std::unique_ptr<TSourceRows> source_;
    std::unique_ptr<PreparedStatement> insertCopy_;
    std::unique_ptr<TNewItemInsert> insertItem_;
    // Every copy of the item without a barcode gets a generated one with a note and the print marker.
    std::unique_ptr<TCopyBarcodes> barcodes_;
};
