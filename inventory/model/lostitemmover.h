#pragma once
// Moves one row of INVENTORY_LOST back into the inventory (MoveLostItem): the row becomes a copy
// (ITEMS) of the item (INVENTORY) of its title, or of a new item made of its columns, and leaves
// the lost table. The copy takes the row's copy columns by name, its barcode, and an empty loaned
// flag; without a barcode it and every other copy of its item without one get generated ones.
// A barcode that a copy in the inventory carries is refused: the row's barcode is marked "!!" in
// front (a write that stays although the row does not move), and a marked row is refused with
// "ERROR! This barcode already exists." until the user gives it another barcode. It has no widgets:
// the window of lost items drives it through the move run (tablewindow/moverun.h), whose
// transaction every statement here joins, so that the item, the copy, the barcodes and the
// removal of the lost row stand or fall together.
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "tablewindow/model/moverows.h"

class DbConnection;
class PreparedStatement;
class TCopyBarcodes;
class TNewItemInsert;
class TSourceRows;

// "If ITEM Exists" of the window of lost items, in the order of its radio buttons.
enum class TIfLostItemExists { AddAnotherTool = 0, DoNotAdd = 1 };

class TLostItemMover : public TRowMover {
public:
    // currentKey: the ID of the lost row to move next (the grid's current row). marked: told the
    // marked barcode of a refused row, so that the grid shows it (may be empty).
    TLostItemMover(DbConnection &connection, TIfLostItemExists ifExists, std::function<QVariant()> currentKey,
                   std::function<void(const QString &barcode)> marked = {});
    ~TLostItemMover() override;

    // Moves the lost row of that ID: Moved; Refused when its barcode is in use (and now marked);
    // NotMoved when it is gone, marked already, its item exists and "Do not Add" is chosen, or a
    // statement fails (the run undoes its writes).
    TMoveOutcome MoveLostItem(const QVariant &key);

    TMoveOutcome MoveRow() override { return MoveLostItem(currentKey_()); }
    QString RowText() const override { return title_; }

private:
    void Prepare();

    DbConnection &conn_;
    TIfLostItemExists ifExists_;
    std::function<QVariant()> currentKey_;
    std::function<void(const QString &)> marked_;
    QString title_;

    // Positions in the lost row's SELECT.
    int barcodeAt_ = -1, takenAt_ = -1, foundAt_ = -1;
    QList<int> copyValues_; // lost-row positions written into ITEMS after IDNO, the barcode and the loaned flag
    bool copyHasBarcode_ = false;
    std::unique_ptr<TSourceRows> source_;
    std::unique_ptr<PreparedStatement> markRow_, insertCopy_;
    std::unique_ptr<TNewItemInsert> insertItem_;
    std::unique_ptr<TCopyBarcodes> barcodes_;
};
