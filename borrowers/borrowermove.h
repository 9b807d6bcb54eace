#pragma once
// The two moves of borrowers into BORROWERS, one row at a time through the move run (moverun.h):
// new borrowers out of BORROWERS_NEW (MoveNewBorrower) and old ones back out of BORROWERS_OLD
// (ReactivateBorrower). Each reads the grid's current row and writes through statements prepared
// once per run, which join the run's batch transaction, so that a borrower's insert, its default
// barcode and the removal of its source row stand or fall together. The two differ over a barcode
// that a borrower in BORROWERS has already: a new borrower gets a default barcode, an old one is
// refused and its barcode is marked with "!!" until someone changes it.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "tablewindow/moverun.h"

class ClientDataSet;
class DbConnection;
class PreparedStatement;
class TMoveTab;
class TTableWindow;

// What both moves share: the grid row's values, the look-ups in BORROWERS, the insert with the new
// key and the removal of the source row.
class TBorrowerMover : public TRowMover {
public:
    ~TBorrowerMover() override;
    // The current row's name, for the progress window's status bar.
    QString RowText() const override { return Text(nameAt_); }
    // The texts of the statements run per row (benchmarks print their plans).
    QStringList Statements() const;

protected:
    // grid: the window's dataset over sourceTable (keyed by ID); its current row moves.
    TBorrowerMover(DbConnection &connection, ClientDataSet &grid, const QString &sourceTable);

    QString Name() const { return Text(nameAt_); }
    QString Barcode() const { return Text(barcodeAt_); }
    // Whether a borrower in BORROWERS has this barcode.
    bool BarcodeTaken(const QString &code);
    // Whether a borrower in BORROWERS has the current row's name and ZIP; an empty ZIP, NULL or
    // '', is one value on both sides.
    bool SameNameAndZipExists();
    // Inserts the current row's columns that BORROWERS has, the key made by the database; a given
    // barcode or dateAdded (a null one included) takes the place of the row's own. Returns the new
    // BOR_IDNO.
    QVariant InsertBorrower(const std::optional<QVariant> &barcode = {}, const std::optional<QVariant> &dateAdded = {});
    // Removes the current row from the source table; false when it was gone already.
    bool DeleteSource();
    // Marks the current row's barcode with "!!" in the source table and in the grid.
    void MarkBarcodeTaken();
    // Gives the borrower of that key its default barcode (one no other borrower has); false when
    // the row was not there to take it.
    bool GiveDefaultBarcode(const QVariant &borIdno);

private:
    QString Text(int column) const;

    DbConnection &conn_;
    ClientDataSet &grid_;
    int nameAt_ = -1, barcodeAt_ = -1, zipAt_ = -1, keyAt_ = -1;
    QList<int> insertFrom_; // grid columns of the insert's values, in order (-1: NULL)
    int insertBarcodeAt_ = -1, insertDateAt_ = -1; // their places in the insert
    std::unique_ptr<PreparedStatement> barcodeOwners_, sameNameAndZip_, insert_, setBarcode_, deleteSource_,
        markSource_;
};

// The move of one staging row of BORROWERS_NEW. Not moved: no name, or a borrower of the same name
// and ZIP (an empty ZIP included) exists. A barcode another borrower has, or none, becomes the
// default barcode of the new key; the staging row keeps its own while it stays.
class TNewBorrowerMover : public TBorrowerMover {
public:
    TNewBorrowerMover(DbConnection &connection, ClientDataSet &grid);
    TMoveOutcome MoveNewBorrower();
    TMoveOutcome MoveRow() override { return MoveNewBorrower(); }
};

// The move of one old row of BORROWERS_OLD back into BORROWERS under a new BOR_IDNO, keeping its
// barcode and DATE_ADDED. Refused with a message (the run shows the first one, Tell): a barcode
// marked "!!", no name, a borrower of the same name and ZIP. A barcode another borrower has gets
// the "!!" mark, which stays although the row counts as not moved.
class TOldBorrowerMover : public TBorrowerMover {
public:
    TOldBorrowerMover(DbConnection &connection, ClientDataSet &grid);
    TMoveOutcome ReactivateBorrower();
    TMoveOutcome MoveRow() override { return ReactivateBorrower(); }
};

// The "Move Borrowers" tab of the new borrowers window and of the old borrowers window: texts,
// choices, question, log entry, the progress window's borrower texts (the new borrowers only) and
// the mover, which moves the current row of window's grid.
void SetUpNewBorrowerMove(TMoveTab &tab, TTableWindow &window);
void SetUpOldBorrowerMove(TMoveTab &tab, TTableWindow &window);
