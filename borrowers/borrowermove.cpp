/*
 * Moves patron rows from a staging or archive table into BORROWERS, one grid row at a time. The
 * base mover prepares its SQL once, against the columns both tables have, and offers the steps:
 * look for duplicates, insert, delete the source row. Two subclasses put these steps in order with
 * different rules: a new patron with a taken barcode gets a default one, a returning patron with a
 * taken barcode is marked and refused. Both work on the grid's current row, so the caller must
 * position the grid before each move. The set-up functions at the end give a move tab its texts,
 * its confirmation and a factory for the right mover.
 */
#include "borrowers/borrowermove.h"

#include "core/datamodule/barcodekeys.h"
#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/db/dbconnection.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/loginform.h"
#include "tablewindow/movetab.h"
#include "tablewindow/tablewindow.h"

namespace {

const QString kBarcodeExists = QStringLiteral("ERROR! This barcode already exists.");
const QString kNameMissing = QStringLiteral("ERROR! Patron NAME is missing.");
const QString kPatronExists = QStringLiteral("ERROR! This patron already exists (same name and zip code).");
// Serves both as the prefix written to a refused row and as the test for one refused earlier, so
// the two uses must stay the same string.
const QString kTakenMark = QStringLiteral("!!");

int IndexOf(const QStringList &columns, const QString &name)
{
    // Compares without regard to case, since the names sought come from settings and constants and
    // may be spelled differently from the database's own.
    for (int i = 0; i < columns.size(); ++i)
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A column of BORROWERS that the moves cannot do without.
QString BorrowerColumn(const QStringList &columns, const QString &name)
{
    // An empty name is refused here too, so that an unset field name ends in a clear error and not
    // in malformed SQL.
    if (name.isEmpty() || IndexOf(columns, name) < 0)
        throw DbError(QStringLiteral("Column unknown: %1.%2").arg(QLatin1String(names::Borrowers), name));
    return QuoteIdentifier(name);
}

} // namespace

// ---- TBorrowerMover -----------------------------------------------------------------------------

TBorrowerMover::TBorrowerMover(DbConnection &connection, ClientDataSet &grid, const QString &sourceTable)
    : conn_(connection), grid_(grid)
{
    // Nothing is written in this constructor: an unknown column throws before a row has been
    // touched. Afterwards a run over many rows only binds new values to the prepared statements.
    const QString borrowers = QLatin1String(names::Borrowers);
    const QStringList columns = conn_.TableColumns(borrowers);
    QString zipName = DM->GetFldName(borrowers, QStringLiteral("ZIP"));
    if (zipName.isEmpty())
        zipName = QStringLiteral("ZIP");
    const QString name = BorrowerColumn(columns, DM->PatronNameField);
    const QString barcode = BorrowerColumn(columns, DM->PatronBarcodeField);
    const QString zip = BorrowerColumn(columns, zipName);
    const QString key = QLatin1String(names::BorIdno);

    // The source row is read under the same names.
    nameAt_ = grid_.FieldIndex(DM->PatronNameField);
    // Name, barcode and ZIP may be absent from the source (index -1) and then read as empty text;
    // only the key is required, because without it the moved row could not be deleted.
    barcodeAt_ = grid_.FieldIndex(DM->PatronBarcodeField);
    zipAt_ = grid_.FieldIndex(zipName);
    keyAt_ = grid_.FieldIndex(QLatin1String(names::Id));
    if (keyAt_ < 0)
        throw DbError(QStringLiteral("Column unknown: %1.%2").arg(sourceTable, QLatin1String(names::Id)));

    // Both sides of the comparison go through the barcode key functions, so codes are compared by
    // key and not by raw text. The whole list of owners is fetched, which GiveDefaultBarcode needs
    // to tell this borrower from another.
    barcodeOwners_ = conn_.Prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                                       .arg(key, borrowers, BarcodeKeyOfColumn(DM->PatronBarcodeField), BarcodeKeyOf("?")));
    // The name's index finds the candidates; an empty ZIP is one value, NULL or ''.
    sameNameAndZip_ = conn_.Prepare(QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE %3 = ? AND COALESCE(%4, '') = ?")
                                        .arg(key, borrowers, name, zip));

    // Every column of the source row that BORROWERS has, the key left to the database.
    QStringList insertColumns{key}, marks{QStringLiteral("0")};
    for (const QString &c : columns) {
        if (c.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        // A column the source lacks is dropped from the INSERT, except the barcode and DATE_ADDED:
        // those stay in with index -1, because InsertBorrower may be handed a value for them.
        const int from = grid_.FieldIndex(c);
        const bool isBarcode = c.compare(DM->PatronBarcodeField, Qt::CaseInsensitive) == 0;
        const bool isDate = c.compare(QLatin1String("DATE_ADDED"), Qt::CaseInsensitive) == 0;
        if (from < 0 && !isBarcode && !isDate)
            continue;
        // Taken before the append, so it is the position in the bound values. The key's literal 0
        // has no parameter, so this is one less than the position in insertColumns: with the key,
        // a name and then the barcode, it is 1 while insertColumns has the barcode at 2.
        if (isBarcode)
            insertBarcodeAt_ = int(insertFrom_.size());
        if (isDate)
            insertDateAt_ = int(insertFrom_.size());
        insertFrom_ << from;
        insertColumns << QuoteIdentifier(c);
        marks << QStringLiteral("?");
    }
    insert_ = conn_.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                                .arg(borrowers, insertColumns.join(','), marks.join(','), key));
    setBarcode_ = conn_.Prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(borrowers, barcode, key));
    deleteSource_ = conn_.Prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(sourceTable, QLatin1String(names::Id)));
    // Without a barcode column in the source this statement stays null, so MarkBarcodeTaken must
    // not be called then.
    if (barcodeAt_ >= 0)
        markSource_ = conn_.Prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                        .arg(sourceTable, QuoteIdentifier(DM->PatronBarcodeField), QLatin1String(names::Id)));
}

TBorrowerMover::~TBorrowerMover() = default;

QStringList TBorrowerMover::Statements() const
{
    QStringList texts;
    // Skips statements that were not prepared, as markSource_ may be.
    for (const auto *s : {&barcodeOwners_, &sameNameAndZip_, &insert_, &setBarcode_, &deleteSource_, &markSource_})
        if (*s)
            texts << (*s)->Sql();
    return texts;
}

QString TBorrowerMover::Text(int column) const
{
    // A missing column, a closed grid and an empty grid all give empty text, which the moves treat
    // like an empty field.
    if (column < 0 || !grid_.Active() || grid_.IsEmpty())
        return {};
    // RecNo counts from 1, the grid's row access from 0.
    return grid_.TextAt(grid_.RecNo() - 1, column);
}

bool TBorrowerMover::BarcodeTaken(const QString &code) { return !barcodeOwners_->QueryRows({code}).isEmpty(); }

bool TBorrowerMover::SameNameAndZipExists()
{
    return !sameNameAndZip_->QueryRows({Name(), Text(zipAt_)}).isEmpty();
}

QVariant TBorrowerMover::InsertBorrower(const std::optional<QVariant> &barcode, const std::optional<QVariant> &dateAdded)
{
    // An argument without a value means "use the source row's own"; one holding a null QVariant
    // means "store NULL". MoveNewBorrower relies on that difference to keep a taken barcode out of
    // BORROWERS.
    const int row = grid_.RecNo() - 1;
    QVariantList values;
    values.reserve(insertFrom_.size());
    for (int i = 0; i < insertFrom_.size(); ++i) {
        if (i == insertBarcodeAt_ && barcode)
            values << *barcode;
        else if (i == insertDateAt_ && dateAdded)
            values << *dateAdded;
        else
            values << (insertFrom_.at(i) < 0 ? QVariant() : grid_.ValueAt(row, insertFrom_.at(i)));
    }
    // The key as the database stored it, not the 0 sent in; GiveDefaultBarcode finds the new row
    // by it.
    return insert_->ExecuteReturning(values).value(0);
}

bool TBorrowerMover::DeleteSource()
{
    // Anything but exactly one deleted row counts as failure, for example when the source row has
    // meanwhile gone.
    return deleteSource_->Execute({grid_.ValueAt(grid_.RecNo() - 1, keyAt_)}) == 1;
}

void TBorrowerMover::MarkBarcodeTaken()
{
    const int row = grid_.RecNo() - 1;
    const QString marked = kTakenMark + Barcode();
    // The table and the grid are changed together: "123" becomes "!!123" in both, so a second pass
    // over the same open grid sees the mark without reloading.
    markSource_->Execute({marked, grid_.ValueAt(row, keyAt_)});
    grid_.SetRowValue(row, barcodeAt_, marked);
}

bool TBorrowerMover::GiveDefaultBarcode(const QVariant &borIdno)
{
    const int n = borIdno.toInt();
    // The run's own look-up: a code is free when no borrower has it but this one.
    const QString code = DM->CreatePatronBarcode(n, [this, n](const QString &candidate) {
        // For borrower 57, a candidate owned by nobody or by 57 alone is accepted; one owned by
        // 12, or by both 57 and 12, is rejected and CreatePatronBarcode is told so.
        const QList<QVariantList> owners = barcodeOwners_->QueryRows({candidate});
        return owners.isEmpty() || (owners.size() == 1 && owners.first().value(0).toInt() == n);
    });
    return setBarcode_->Execute({code, borIdno}) == 1;
}

// ---- the two moves ----------------------------------------------------------------------------

TNewBorrowerMover::TNewBorrowerMover(DbConnection &connection, ClientDataSet &grid)
    : TBorrowerMover(connection, grid, QLatin1String(names::BorrowersNew))
{
}

TMoveOutcome TNewBorrowerMover::MoveNewBorrower()
{
    QString barcode = Barcode();
    if (!barcode.isEmpty() && BarcodeTaken(barcode))
        barcode.clear(); // the borrower gets a default barcode; the staging row keeps its own
    // Checked before the insert, so a row turned away here leaves both tables as they were.
    if (Name().isEmpty() || SameNameAndZipExists())
        return TMoveOutcome::NotMoved;
    // Without a barcode the row goes in with none (no placeholder another run could find) and
    // gets its default one from the key just made.
    const QVariant borIdno = InsertBorrower(barcode.isEmpty() ? QVariant() : QVariant(barcode), QVariant(Clock::Today()));
    if (barcode.isEmpty() && !GiveDefaultBarcode(borIdno))
        return TMoveOutcome::NotMoved;
    // The source row goes last, once the borrower is in place with a barcode.
    return DeleteSource() ? TMoveOutcome::Moved : TMoveOutcome::NotMoved;
}

TOldBorrowerMover::TOldBorrowerMover(DbConnection &connection, ClientDataSet &grid)
    : TBorrowerMover(connection, grid, QLatin1String(names::BorrowersOld))
{
}

TMoveOutcome TOldBorrowerMover::ReactivateBorrower()
{
    const QString barcode = Barcode();
    if (!barcode.isEmpty()) {
        // Tested before the look-up: "!!123" is itself a code BORROWERS probably lacks, so the
        // look-up alone would let the row through with the mark in its barcode.
        if (barcode.startsWith(kTakenMark)) {
            Tell(kBarcodeExists);
            return TMoveOutcome::NotMoved;
        }
        if (BarcodeTaken(barcode)) {
            // The mark stays, so that the next run refuses the row until its barcode is changed.
            MarkBarcodeTaken();
            // Differs from NotMoved in that the source row has been changed: the mark is written
            // by now.
            return TMoveOutcome::Refused;
        }
    }
    if (Name().isEmpty()) {
        Tell(kNameMissing);
        return TMoveOutcome::NotMoved;
    }
    if (SameNameAndZipExists()) {
        Tell(kPatronExists);
        return TMoveOutcome::NotMoved;
    }
    // No replacement values are passed, unlike in MoveNewBorrower, where the barcode and today's
    // date are set.
    InsertBorrower();
    return DeleteSource() ? TMoveOutcome::Moved : TMoveOutcome::NotMoved;
}

// ---- the move tabs ------------------------------------------------------------------------------

namespace {

// What both tabs share; Mover moves the current row of window's grid.
template <class Mover> void SetUpBorrowerMove(TMoveTab &tab, TTableWindow &window)
{
    TTableWindow *w = &window;
    // The factory runs later than this set-up, so the window must outlive it. Each call builds a
    // new mover, which looks up the grid's field positions and prepares its statements afresh.
    tab.MakeMover = [w]() -> std::unique_ptr<TRowMover> {
        return std::make_unique<Mover>(DM->SQLQueryConnection1, w->GridData());
    };
    tab.GroupTitle = QStringLiteral("Move");
    tab.ButtonCaption = QStringLiteral("Move Borrowers");
    tab.LogOperation = QStringLiteral("Move Record(s) to BORROWERS db");
    tab.ChoosesRows = true;
}

} // namespace

void SetUpNewBorrowerMove(TMoveTab &tab, TTableWindow &window)
{
    SetUpBorrowerMove<TNewBorrowerMover>(tab, window);
    tab.MoveChoices = {QStringLiteral("Selected Borrower(s)"), QStringLiteral("ALL Borrowers")};
    tab.Note = QStringLiteral("Use this function to add new Borrowers to main BORROWERS table.");
    tab.Prompt = QStringLiteral("Are you sure you want to MOVE the selected Patron(s)?");
    tab.NotMovedNote = QStringLiteral("some patrons not moved");
    tab.NotMovedMessage.clear();
    // The tab is there only for a logged-in administrator: the question alone.
    const QString prompt = tab.Prompt;
    // Holds a copy of the prompt, so changing tab.Prompt afterwards does not change the question
    // asked.
    tab.Confirm = [prompt] { return ConfirmAction(prompt); };
    tab.ShowsStatus = true;
    TMoveStatusTexts &texts = tab.StatusTexts;
    texts.Captions = {QStringLiteral("Total Number of Patrons to be Moved :"),
                      QStringLiteral("Number of Patrons Moved :"),
                      QStringLiteral("Percent of Patrons Processed :"),
                      QStringLiteral("Time Elapsed :"),
                      QStringLiteral("Estimated Time Remaining :"),
                      QStringLiteral("Patrons not Moved :")};
    texts.Note = QStringLiteral("NOTE: If a patron is not moved and '!!' is added to the front of the barcode it means "
                                "that this barcode already exists in main BORROWERS table.");
    texts.ShowCounters = false;
    texts.StatusPrefix = QStringLiteral("Moving Patron: ");
}

void SetUpOldBorrowerMove(TMoveTab &tab, TTableWindow &window)
{
    SetUpBorrowerMove<TOldBorrowerMover>(tab, window);
    tab.MoveChoices = {QStringLiteral("Selected Borrower"), QStringLiteral("ALL Borrowers")};
    tab.Note = QStringLiteral("Use this function to reactivate Borrowers that had been previously deactivated.");
    tab.Prompt = QStringLiteral("Are you sure you want to MOVE the selected Patron?");
    tab.NotMovedNote = QStringLiteral("errors");
    tab.NotMovedMessage = QStringLiteral("ERRORS! %1 record(s) could not be moved.");
    const QString prompt = tab.Prompt;
    // The login comes first: if it fails, the question is not shown and the move is not confirmed.
    tab.Confirm = [prompt] { return CheckAdminLogin() && ConfirmAction(prompt); };
    tab.ShowsStatus = false;
}
