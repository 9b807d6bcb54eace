#pragma once
// The loan import: each loan of the older program's loan table becomes one LOAN row against the
// borrowers and copies already moved into the main tables, found by name and by barcode or
// title; an open loan's copy is marked as out. A loan that cannot be placed is written to the log
// "loanerr.txt" with its reason. Like the mapped import it is the row step of a move run: the run
// gives batches, a savepoint per loan (the LOAN row and the copy's flag stand or fall together),
// "Abort" and the progress.
#include <QString>
#include <QStringList>
#include <memory>

#include "tablewindow/moverun.h"
#include "transfer/importlog.h"

class DbaseTable;
class DbConnection;
class PreparedStatement;
class TSourceRecords;

// The tables the loan import reads: the current schema's, or the older schema's when the target
// list holds "LIBRARY_NEW".
struct TLoanTables {
    QString Borrowers, Items, Copies, TitleColumn;
    static TLoanTables For(const QStringList &targetTables);
};

struct TLoanImportSettings {
    QStringList TargetTables;       // the database's tables the window lists
    QString CopySymbol;
    bool RemoveCopyNumbers = false;
};

class TLoanImport : public TRowMover {
public:
    // Whether items and borrowers have been imported and moved: the target list holds
    // BORROWERS_NEW and the items' staging table, and the borrowers, item records and copies have
    // rows. A table that cannot be read counts as empty.
    static bool MainTablesReady(DbConnection &connection, const QStringList &targetTables);

    // Reads the barcode columns from OPTIONS (checked against the tables' columns), opens the
    // companion item table when the loan table has one and "RECID", and prepares the statements.
    // Throws TImportStop (an unknown barcode column, a loan table without "LoanDate", "DueDate",
    // "ReturnDate" or "Notes") or DbError, before anything is written.
    TLoanImport(DbConnection &connection, const DbaseTable &loans, const TSourceRecords &records,
                const TLoanImportSettings &settings, TImportLog &log);
    ~TLoanImport() override;

    // One loan. A loan without title or borrower name is logged and Uncounted; one whose borrower,
    // item or copy is missing is logged and NotMoved; a duplicate is logged, its copy marked
    // "duplicate loan" and Refused. A date text that does not convert ends the run (TImportStop).
    TMoveOutcome MoveRow() override;

    // Writes the log line of the current loan: the reason, then title, borrower name, "LoanDate",
    // "DueDate", "ReturnDate" and "Notes" as text, each behind "; ".
    void LogLoanError(const QString &reason);

    bool CompanionInUse() const { return bool(companion_); }
    QString CopyBarcodeColumn() const { return copyBarcode_; }
    QString BorrowerBarcodeColumn() const { return borrowerBarcode_; }

private:
    QString FieldText(int field) const;
    QVariant DateValue(int field) const;
    QString CompanionBarcode() const;
    // Puts "duplicate loan" on its own line before the copy's notes (once).
    void MarkDuplicate(const QVariantList &copy);
    // Whether the copy is out on an open loan already (whatever its flag says).
    bool OnOpenLoan(const QVariantList &copy);

    DbConnection &connection_;
    const DbaseTable &loans_;
    const TSourceRecords &records_;
    TLoanImportSettings settings_;
    TImportLog &log_;
    TLoanTables tables_;
    QString copyBarcode_, borrowerBarcode_;
    int loanDate_ = -1, dueDate_ = -1, returnDate_ = -1, notes_ = -1, recId_ = -1;
    std::unique_ptr<DbaseTable> companion_;
    int companionKey_ = -1, companionBarcode_ = -1;
    int iBarcodeLength_ = 0, bBarcodeLength_ = 0, notesLength_ = 0, copyNotesLength_ = 0;
    std::unique_ptr<PreparedStatement> borrower_, copyByBarcode_, item_, copies_, insertLoan_, markLoaned_,
        markDuplicate_;
};
