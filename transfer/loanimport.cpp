/*
 * Turns the current record of a loan table into a LOAN row, one per call of MoveRow. The
 * constructor settles what stays the same for the run: the barcode columns, the source field
 * positions, the text lengths and the prepared statements. MoveRow then finds the borrower by name
 * and a copy by the companion table's barcode or, failing that, by title, writes the loan and
 * flags the copy of an open one. A loan that finds no place goes to the log through LogLoanError.
 * The current record comes from records_, which the helpers read again on each call, so it must
 * not change while a loan is being moved.
 */
#include "transfer/loanimport.h"

#include <QFileInfo>

#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/files/dbasetable.h"
#include "core/db/dbconnection.h"
#include "core/datamodule/openloan.h"
#include "core/datamodule/fieldlists.h"
#include "core/files/filelookup.h"
#include "core/values/sqlutil.h"
#include "transfer/importtext.h"
#include "transfer/sourcerecords.h"

namespace {

// This text is both written to a copy's notes and searched for there by MarkDuplicate; with
// another wording, notes marked before would be marked a second time.
const QString kDuplicateLoan = QStringLiteral("duplicate loan");

// Copy rows as the look-ups read them.
enum CopyColumn { CopyId, CopyIdno, CopyBarcode, CopyLoaned, CopyNotes };

// A length of 0 means that no limit is known, and the text stays whole.
QString Cut(const QString &text, int length) { return length > 0 && text.size() > length ? text.left(length) : text; }

QVariant CutValue(const QVariant &value, int length)
{
    // A null stays null here; toString() would turn it into an empty string.
    if (!value.isValid() || value.isNull())
        return {};
    return Cut(value.toString(), length);
}

// The declared characters of a text column (0 when unknown or not text).
int TextLength(DbConnection &connection, const QString &table, const QString &column)
{
    ClientDataSet ds;
    ds.SetConnection(&connection);
    // ROWS 0 fetches no data; the open result is needed for its column definitions alone.
    ds.Open(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(table) + QStringLiteral(" ROWS 0"));
    const int at = ds.FieldIndex(column);
    return at >= 0 && ds.Def(at).kind == FieldKind::Text ? ds.Def(at).size : 0;
}

// A barcode column named in OPTIONS, in the table's own spelling; empty means BARCODE.
QString CheckedBarcodeColumn(DbConnection &connection, const QString &table, QString column)
{
    if (column.trimmed().isEmpty())
        column = QStringLiteral("BARCODE");
    // The name ends up inside SQL text, where it cannot be a bound value. Taking it from the
    // table's own column list makes a wrong setting stop the import here, with a clear message,
    // before a statement is prepared with it.
    const QStringList columns = connection.TableColumns(table);
    const int at = IndexOfName(columns, column.trimmed());
    if (at < 0)
        throw TImportStop(
            QStringLiteral("The barcode column \"%1\" set in OPTIONS is not a column of %2.").arg(column, table));
    return columns[at];
}

bool HasRow(DbConnection &connection, const QString &table)
{
    try {
        return connection.QueryValue(QStringLiteral("SELECT 1 FROM ") + QuoteIdentifier(table) + QStringLiteral(" ROWS 1"))
            .isValid();
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

// ---- TLoanTables ---------------------------------------------------------------------------------

TLoanTables TLoanTables::For(const QStringList &targetTables)
{
    // The order of the values is that of the struct's fields: borrowers, items, copies, title
    // column. The name must match exactly, as contains() compares case-sensitively.
    if (targetTables.contains(QStringLiteral("LIBRARY_NEW")))
        return {QStringLiteral("BORROWERS"), QStringLiteral("LIBRARY"), QStringLiteral("LIB_COPIES"), QStringLiteral("TITLE")};
    return {QStringLiteral("BORROWERS"), QStringLiteral("INVENTORY"), QStringLiteral("ITEMS"), QStringLiteral("ITEM_NAME")};
}

// ---- TLoanImport ---------------------------------------------------------------------------------

bool TLoanImport::MainTablesReady(DbConnection &connection, const QStringList &targetTables)
{
    const TLoanTables t = TLoanTables::For(targetTables);
    // The staging table asked for is LIBRARY_NEW or INVENTORY_NEW, depending on the schema chosen
    // above. The row checks come last, so that no query runs when a staging table is not in the
    // list.
    return targetTables.contains(QStringLiteral("BORROWERS_NEW")) && targetTables.contains(t.Items + QStringLiteral("_NEW")) &&
           HasRow(connection, t.Borrowers) && HasRow(connection, t.Items) && HasRow(connection, t.Copies);
}

TLoanImport::TLoanImport(DbConnection &connection, const DbaseTable &loans, const TSourceRecords &records,
                         const TLoanImportSettings &settings, TImportLog &log)
    : connection_(connection), loans_(loans), records_(records), settings_(settings), log_(log), tables_(TLoanTables::For(settings.TargetTables))
{
    ClientDataSet options;
    options.SetConnection(&connection);
    options.Open(QStringLiteral("SELECT * FROM OPTIONS ROWS 1"));
    // A missing option column and an OPTIONS table without rows both give an empty text, which
    // CheckedBarcodeColumn turns into BARCODE.
    auto optionText = [&](const char *name) {
        const Field f = options.FindField(QLatin1String(name));
        return f.IsValid() && !options.IsEmpty() ? f.AsString() : QString();
    };
    copyBarcode_ = CheckedBarcodeColumn(connection, tables_.Copies, optionText("BC_FIELD_LIB"));
    borrowerBarcode_ = CheckedBarcodeColumn(connection, tables_.Borrowers, optionText("BC_FIELD_BOR"));

    auto sourceField = [&](const char *name) {
        const int at = loans.FieldIndex(QLatin1String(name));
        if (at < 0)
            throw TImportStop(QStringLiteral("Field '%1' not found.").arg(QLatin1String(name)));
        return at;
    };
    loanDate_ = sourceField("LoanDate");
    dueDate_ = sourceField("DueDate");
    returnDate_ = sourceField("ReturnDate");
    notes_ = sourceField("Notes");
    // Unlike the four fields above, this one may be missing: recId_ is then -1, no companion table
    // is opened and copies are found by title.
    recId_ = loans.FieldIndex(QStringLiteral("RECID"));

    // "...z.dbf" is the loans of the item table "....dbf" beside it.
    const QString fileName = QFileInfo(loans.FilePath()).fileName();
    // For "toolsz.dbf" z is 5, so the table looked for is "tools.dbf" in the same folder; the case
    // of the names does not matter.
    const qsizetype z = fileName.indexOf(QLatin1String("z.dbf"), 0, Qt::CaseInsensitive);
    if (recId_ >= 0 && z >= 0) {
        const QString companion =
            FindFileNoCase(QFileInfo(loans.FilePath()).absolutePath(), fileName.left(z) + QStringLiteral(".dbf"));
        if (!companion.isEmpty()) {
            try {
                companion_ = std::make_unique<DbaseTable>(companion);
                companionKey_ = companion_->FieldIndex(QStringLiteral("F0"));
                companionBarcode_ = companion_->FieldIndex(QStringLiteral("BARCODE"));
                // Without its key field no record can be looked up, so the table is dropped. A
                // missing BARCODE field is left to CompanionBarcode, which then returns an empty
                // text.
                if (companionKey_ < 0)
                    companion_.reset();
            } catch (const DbaseError &) {
                companion_.reset(); // an item table that cannot be read is not used
            }
        }
    }

    // These lengths are read once, because MoveRow and MarkDuplicate cut their texts to them for
    // each loan.
    iBarcodeLength_ = TextLength(connection, QStringLiteral("LOAN"), QStringLiteral("I_BARCODE"));
    bBarcodeLength_ = TextLength(connection, QStringLiteral("LOAN"), QStringLiteral("B_BARCODE"));
    notesLength_ = TextLength(connection, QStringLiteral("LOAN"), QStringLiteral("NOTES"));
    copyNotesLength_ = TextLength(connection, tables_.Copies, QStringLiteral("COPY_NOTES"));

    const QString borrowers = QuoteIdentifier(tables_.Borrowers);
    const QString items = QuoteIdentifier(tables_.Items);
    const QString copies = QuoteIdentifier(tables_.Copies);
    const QString copyBarcode = QuoteIdentifier(copyBarcode_);
    // The order must stay that of the CopyColumn enum, by which MoveRow and MarkDuplicate read the
    // rows of both copy statements.
    const QString copyColumns = QStringLiteral("ID, IDNO, ") + copyBarcode + QStringLiteral(", LOANED, COPY_NOTES");
    // "Lowest key first" is sorted after the look-up ("+ 0"): ordering by the key itself would
    // walk the whole primary key index for every loan.
    borrower_ = connection.Prepare(QStringLiteral("SELECT BOR_IDNO, ") + QuoteIdentifier(borrowerBarcode_) +
                                   QStringLiteral(" FROM ") + borrowers +
                                   QStringLiteral(" WHERE NAME = ? ORDER BY BOR_IDNO + 0 ROWS 1"));
    copyByBarcode_ = connection.Prepare(QStringLiteral("SELECT ") + copyColumns + QStringLiteral(" FROM ") + copies +
                                        QStringLiteral(" WHERE ") + copyBarcode + QStringLiteral(" = ? ORDER BY ID + 0 ROWS 1"));
    // MIN gives one row even when no title matches, with a null in it; MoveRow therefore tests the
    // value and not the number of rows.
    item_ = connection.Prepare(QStringLiteral("SELECT MIN(IDNO) FROM ") + items + QStringLiteral(" WHERE ") +
                               QuoteIdentifier(tables_.TitleColumn) + QStringLiteral(" = ?"));
    // The copies of the title's item record in one statement; the item look-up alone runs only when
    // no copy is found, to tell a missing item from an item without copies.
    copies_ = connection.Prepare(QStringLiteral("SELECT ") + copyColumns + QStringLiteral(" FROM ") + copies +
                                 QStringLiteral(" WHERE IDNO = (SELECT MIN(IDNO) FROM ") + items + QStringLiteral(" WHERE ") +
                                 QuoteIdentifier(tables_.TitleColumn) + QStringLiteral(" = ?) ORDER BY ID + 0"));
    // The nine marks are bound by position from the list built at the end of MoveRow. A column
    // added here needs its value at the same place there.
    insertLoan_ = connection.Prepare(QStringLiteral(
        "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, I_BARCODE, B_BARCODE, LOANDATE, LOANTIME, DUEDATE, "
        "DUETIME, RETURNDATE, RETURNTIME, NOTES) VALUES (0, ?, ?, ?, ?, ?, ?, '00:00', ?, '00:00', ?, '00:00', ?)"));
    markLoaned_ = connection.Prepare(QStringLiteral("UPDATE ") + copies + QStringLiteral(" SET LOANED = 'Y' WHERE ID = ?"));
    markDuplicate_ = connection.Prepare(QStringLiteral("UPDATE ") + copies + QStringLiteral(" SET COPY_NOTES = ? WHERE ID = ?"));
}

// Defined here and not in the header, because the unique_ptr members need the complete types,
// which the header only declares.
TLoanImport::~TLoanImport() = default;

QString TLoanImport::FieldText(int field) const
{
    // A field number outside the table, -1 included, reads as empty text. MoveRow relies on this
    // when it takes title and name by their positions 2 and 3.
    return field >= 0 && field < loans_.FieldCount() ? loans_.Text(records_.Record(), field) : QString();
}

QVariant TLoanImport::DateValue(int field) const
{
    // A null result is bound as NULL, as for the return date of an open loan. There is no range
    // check as in FieldText, since the constructor has made sure that the date fields exist.
    const QVariant value = loans_.Value(records_.Record(), field);
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value;
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    // A value that is neither a date nor a date with time is converted from its text; blanks alone
    // count as no date.
    const QString text = loans_.Text(records_.Record(), field).trimmed();
    if (text.isEmpty())
        return {};
    const QDate date = ShortStrToDate(text);
    if (!date.isValid())
        throw TImportStop(QStringLiteral("'%1' is not a valid date").arg(text));
    return date;
}

void TLoanImport::LogLoanError(const QString &reason)
{
    // The dates are logged as they stand in the source and do not pass through DateValue, so a
    // date that does not convert cannot stop the run from here.
    QStringList parts{reason, FieldText(2), FieldText(3)};
    for (int field : {loanDate_, dueDate_, returnDate_, notes_})
        parts << FieldText(field);
    log_.Line(parts.join(QStringLiteral("; ")));
}

QString TLoanImport::CompanionBarcode() const
{
    // A record number of 0 or less points to no item. An empty result, for whatever reason, sends
    // MoveRow to the title route.
    if (!companion_ || companionBarcode_ < 0 || recId_ < 0 || loans_.Number(records_.Record(), recId_) <= 0)
        return {};
    const int item = companion_->FindRecord(companionKey_, loans_.Text(records_.Record(), recId_));
    return item < 0 ? QString() : companion_->Text(item, companionBarcode_);
}

void TLoanImport::MarkDuplicate(const QVariantList &copy)
{
    // Empty notes become "duplicate loan"; "worn" becomes "duplicate loan", a line break and
    // "worn". Notes that already begin with the mark stay the same and cause no update. As the
    // mark stands in front, a cut to the column's length takes from the end of the old notes.
    const QString notes = copy.value(CopyNotes).toString();
    QString marked = notes;
    if (notes.isEmpty())
        marked = kDuplicateLoan;
    else if (notes != kDuplicateLoan && !notes.startsWith(kDuplicateLoan + QLatin1Char('\n')))
        marked = kDuplicateLoan + QLatin1Char('\n') + notes;
    if (marked != notes)
        markDuplicate_->Execute({Cut(marked, copyNotesLength_), copy.value(CopyId)});
}

bool TLoanImport::OnOpenLoan(const QVariantList &copy)
{
    CopyLoanColumns columns;
    columns.copiesTable = tables_.Copies;
    return OpenLoanHolder(connection_, columns, copy.value(CopyId).toString()).has_value();
}

TMoveOutcome TLoanImport::MoveRow()
{
    const QString title = FieldText(2);
    const QString name = FieldText(3);
    if (title.isEmpty()) {
        LogLoanError(QStringLiteral("NO ITEM NAME: "));
        return TMoveOutcome::Uncounted;
    }
    if (name.isEmpty()) {
        LogLoanError(QStringLiteral("NO BORROWER NAME: "));
        return TMoveOutcome::Uncounted;
    }
    // The statement returns one row at most: of several borrowers with the same name, the one with
    // the lowest BOR_IDNO gets the loan.
    const QList<QVariantList> borrower = borrower_->QueryRows({name});
    if (borrower.isEmpty()) {
        LogLoanError(QStringLiteral("BORROWER not found: "));
        return TMoveOutcome::NotMoved;
    }
    // A loan without a return date is open. This decides whether a free copy is searched for and
    // whether the copy is flagged at the end.
    const bool open = FieldText(returnDate_).trimmed().isEmpty();

    // The barcode route; a barcode no copy has leaves the title route.
    QList<QVariantList> copies;
    // A barcode names one particular copy, so the list holds one row at most and chosen stays 0;
    // no other copy of the title is tried in its place.
    if (const QString barcode = CompanionBarcode(); !barcode.isEmpty())
        copies = copyByBarcode_->QueryRows({barcode});
    int chosen = 0;
    if (copies.isEmpty()) {
        // The suffix has to come off here as well: when the mapped import removed it from the item
        // titles, "Drill-2" is found only as "Drill".
        const QString itemTitle = RemoveCopySuffix(title, settings_.CopySymbol, settings_.RemoveCopyNumbers);
        copies = copies_->QueryRows({itemTitle});
        if (copies.isEmpty()) {
            // The two value(0) calls give an invalid variant instead of failing on an empty list.
            const QVariant idno = item_->QueryRows({itemTitle}).value(0).value(0);
            LogLoanError(idno.isValid() && !idno.isNull() ? QStringLiteral("COPY not found: ")
                                                          : QStringLiteral("ITEM not found: "));
            return TMoveOutcome::NotMoved;
        }
        // An open loan takes the first copy, by ID, that is neither flagged nor on an open loan.
        // With the first copy flagged, the second unflagged but out and the third free, chosen
        // becomes 2. If none is free it stays -1, which must not reach the indexing below.
        if (open) {
            chosen = -1;
            for (int i = 0; i < copies.size() && chosen < 0; ++i)
                if (copies[i].value(CopyLoaned).toString() != QLatin1String("Y") && !OnOpenLoan(copies[i]))
                    chosen = i;
            if (chosen < 0) {
                LogLoanError(QStringLiteral("DUPLICATE LOAN: "));
                MarkDuplicate(copies.first());
                return TMoveOutcome::Refused;
            }
        }
    }
    const QVariantList &copy = copies[chosen];
    // A copy has one open loan at most: one out already, flagged or not, takes no second.
    if (copy.value(CopyLoaned).toString() == QLatin1String("Y") || (open && OnOpenLoan(copy))) {
        LogLoanError(QStringLiteral("DUPLICATE LOAN: "));
        MarkDuplicate(copies.first());
        return TMoveOutcome::Refused;
    }

    // The dates are converted only now, before the insert runs. A bad date therefore stops the run
    // with nothing written for this loan, while a loan already turned away above never gets this
    // far.
    const QVariantList loan = {copy.value(CopyId),
                               copy.value(CopyIdno),
                               borrower.first().value(0),
                               CutValue(copy.value(CopyBarcode), iBarcodeLength_),
                               CutValue(borrower.first().value(1), bBarcodeLength_),
                               DateValue(loanDate_),
                               DateValue(dueDate_),
                               DateValue(returnDate_),
                               Cut(FieldText(notes_), notesLength_)};
    insertLoan_->Execute(loan);
    // The copies are looked up anew for each loan, so this flag makes the next open loan of the
    // same title pass over the copy.
    if (open)
        markLoaned_->Execute({copy.value(CopyId)});
    return TMoveOutcome::Moved;
}
