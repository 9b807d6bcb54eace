#pragma once
// The inventory window's writes on copies and records, without widgets: deleting a copy (and the
// record it leaves without copies), deleting a record with its copies, moving a copy to the lost
// items, duplicating a copy and storing a new copy. Each runs as one transaction, or inside the
// caller's TransactionScope when there is one, so that a refused step leaves nothing half done.
// Keys and typed values are bound, never spliced. The window shows the texts and writes the log.
#include <QString>
#include <optional>

class ClientDataSet;

// What DeleteCopy did.
enum class TCopyDeleted {
    Failed,        // nothing changed
    Copy,          // the copy is gone, its record has copies left
    CopyAndRecord, // the copy was the record's last: the record is gone with it
};

// Deletes copy id of record idno, and the record when no copy of it is left: a record never
// stays without copies this way. Each deletion is confirmed by reading the row back.
TCopyDeleted DeleteCopy(const QString &id, const QString &idno);

// Deletes the copies of record idno and the record; false (nothing changed) when any is kept.
bool DeleteItemAndCopies(const QString &idno);

// Whether LOAN has a row whose column ITEM_ID (byRecord false) or ITEM_IDNO (true) is key.
bool HasLoanHistory(const QString &key, bool byRecord);

// Who has copy id on an open loan: the borrower's name (their key when the borrower's row is
// gone); nothing when the copy is in.
std::optional<QString> CopyOnLoanTo(const QString &id);

// What MoveCopyToLost did.
enum class TLostMove {
    ItemNotFound,  // the record or the copy is gone
    OnLoan,        // the copy has an open loan that was not to be closed: nothing changed
    NotWritten,    // the lost row was refused: nothing changed
    NotDeleted,    // the copy could not be deleted: nothing changed, the lost row undone too
    Moved,         // the lost row written, the copy deleted
    MovedWithRecord, // the same, and the record went with its last copy
};

// Writes copy id of record idno into INVENTORY_LOST (the record's columns, then the copy's over
// them, ITEM_ID the copy's key) and deletes the copy (DeleteCopy), all or nothing. A copy on loan
// is refused (OnLoan) unless closeLoan: then its loan is closed today with the fine a check-in
// would charge, in the same transaction, so no open loan is left on a copy that is gone. Reads
// the record into DM->ClientDataSet11, the copy into DM->TmpClientDataSet2 and writes through
// DM->TmpClientDataSet.
TLostMove MoveCopyToLost(const QString &idno, const QString &id, bool closeLoan = false);

// The new copy "Duplicate Item" made: its key (0 when nothing was kept). Nothing is kept when
// the copy's barcode was refused (BarcodeRefused) or the copy itself (Error: the database's
// reason).
struct TDuplicatedCopy {
    int Id = 0;
    bool BarcodeRefused = false;
    QString Error;
};

// Stores a copy of record idno with the values of copy id (none when id is empty), added today,
// print marker set, not loaned, and gives it the automatic barcode of the key the insert returns,
// in one transaction. Works in DM->TmpClientDataSet2.
TDuplicatedCopy DuplicateCopy(const QString &idno, const QString &id);

// The new-copy writer: completes the ITEMS row being inserted in row (record idno, added today,
// print marker set, not loaned; a barcode another copy has is dropped), stores it and gives every
// copy of the record without a barcode its automatic one. True when all was written. Joins the
// caller's TransactionScope; without one it makes its own.
bool WriteNewCopy(ClientDataSet &row, const QString &idno);

// Stores a new record with every column of record idno (its own IDNO from the insert) and one new
// copy for it through WriteNewCopy, all in one transaction. Returns the new record's IDNO; 0 when
// record idno is gone, -1 when a write was refused (nothing is then left of it). Works in
// DM->TmpClientDataSet.
int CopyRecordWithNewCopy(const QString &idno);
