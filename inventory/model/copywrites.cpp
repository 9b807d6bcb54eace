#include "inventory/model/copywrites.h"

#include <optional>

#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/fixedreturn.h"
#include "core/datamodule/openloan.h"
#include "core/values/dates.h"
#include "core/values/sqlutil.h"
#include "core/values/names.h"
#include "core/db/transaction.h"
#include "tablewindow/model/copybarcode.h"

namespace {

// The caller's transaction when it has one, else one of our own: the writes of one routine are
// kept together either way, and a caller's rollback takes them back with its own.
class TJoinedScope {
public:
    explicit TJoinedScope(DbConnection &c)
    {
        if (!c.Scope())
            own_.emplace(c);
    }
    void Commit()
    {
        if (own_)
            own_->Commit();
    }

private:
    std::optional<TransactionScope> own_;
};

DbConnection &Writes() { return DM->SQLQueryConnection1; }

CopyLoanColumns CopyLoans()
{
    CopyLoanColumns columns;
    columns.loanedColumn = DM->ItemLoanedField;
    columns.returnDateColumn = DM->LoanReturnDateField;
    return columns;
}

bool Exists(const QString &sql, const QString &key) { return Writes().QueryValue(sql, {key}).isValid(); }

QString ItemsColumn(const char *standard) { return DM->GetFldName(QLatin1String(names::Items), QLatin1String(standard)); }

void SetIfPresent(ClientDataSet &ds, const QString &column, const QVariant &value)
{
    if (column.isEmpty())
        return;
    Field f = ds.FindField(column);
    if (f.IsValid())
        f.SetValue(value);
}

// The values every new copy starts with: its record, today, the print marker, not loaned.
void NewCopyValues(ClientDataSet &row, const QString &idno)
{
    SetIfPresent(row, QLatin1String(names::Idno), idno);
    SetIfPresent(row, ItemsColumn("DATE_ADDED"), Clock::Today());
    SetIfPresent(row, QLatin1String(names::PrintItem), QStringLiteral("Y"));
    SetIfPresent(row, DM->ItemLoanedField, QString());
}

// The automatic barcode of copy id. The free-code test is asked here rather than through the
// data module's scratch dataset, which the callers may be walking.
QString AutomaticBarcode(int id)
{
    return DM->CreateItemBarcode(id, [](const QString &code) { return !CopyHasBarcode(code); });
}

} // namespace

TCopyDeleted DeleteCopy(const QString &id, const QString &idno)
{
    try {
        TJoinedScope scope(Writes());
        Writes().Execute(QStringLiteral("DELETE FROM ITEMS WHERE ID=?"), {id});
        if (Exists(QStringLiteral("SELECT ID FROM ITEMS WHERE ID=?"), id))
            return TCopyDeleted::Failed;
        bool recordGone = false;
        if (!Exists(QStringLiteral("SELECT FIRST 1 ID FROM ITEMS WHERE IDNO=?"), idno)) {
            Writes().Execute(QStringLiteral("DELETE FROM INVENTORY WHERE IDNO=?"), {idno});
            if (Exists(QStringLiteral("SELECT IDNO FROM INVENTORY WHERE IDNO=?"), idno))
                return TCopyDeleted::Failed;
            recordGone = true;
        }
        scope.Commit();
        return recordGone ? TCopyDeleted::CopyAndRecord : TCopyDeleted::Copy;
    } catch (const DbError &) {
        return TCopyDeleted::Failed;
    }
}

bool DeleteItemAndCopies(const QString &idno)
{
    try {
        TJoinedScope scope(Writes());
        Writes().Execute(QStringLiteral("DELETE FROM ITEMS WHERE IDNO=?"), {idno});
        if (Exists(QStringLiteral("SELECT FIRST 1 IDNO FROM ITEMS WHERE IDNO=?"), idno))
            return false;
        Writes().Execute(QStringLiteral("DELETE FROM INVENTORY WHERE IDNO=?"), {idno});
        if (Exists(QStringLiteral("SELECT IDNO FROM INVENTORY WHERE IDNO=?"), idno))
            return false;
        scope.Commit();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool HasLoanHistory(const QString &key, bool byRecord)
{
    return DM->SQLConnection1
        .QueryValue(byRecord ? QStringLiteral("SELECT FIRST 1 ITEM_IDNO FROM LOAN WHERE ITEM_IDNO=?")
                             : QStringLiteral("SELECT FIRST 1 ITEM_IDNO FROM LOAN WHERE ITEM_ID=?"),
                    {key})
        .isValid();
}

std::optional<QString> CopyOnLoanTo(const QString &id)
{
    DbConnection &reads = DM->SQLConnection1;
    const std::optional<QString> borrower = OpenLoanHolder(reads, CopyLoans(), id, {}, false);
    if (!borrower)
        return std::nullopt;
    const QVariant name = reads.QueryValue(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3=?").arg(DM->PatronNameField, names::Borrowers, names::BorIdno),
        {*borrower});
    return name.isValid() && !name.toString().isEmpty() ? name.toString() : *borrower;
}

TLostMove MoveCopyToLost(const QString &idno, const QString &id, bool closeLoan)
{
    ClientDataSet &record = DM->ClientDataSet11;
    ClientDataSet &copy = DM->TmpClientDataSet2;
    ClientDataSet &lost = DM->TmpClientDataSet;
    TLostMove result = TLostMove::NotWritten;
    try {
        TJoinedScope scope(Writes());
        // The copy's row is taken first: a desk lending it meanwhile waits for this move.
        if (OpenLoanHolder(Writes(), CopyLoans(), id)) {
            if (!closeLoan)
                return TLostMove::OnLoan;
            LoanCloseColumns columns;
            columns.dueDate = DM->LoanDueDateField;
            columns.returnDate = DM->LoanReturnDateField;
            columns.returnTime = DM->LoanReturnTimeField;
            const QDateTime now = Clock::Now();
            CloseLoansWithFines(Writes(), columns, id, now.date(), TimeToHHMM(now.time()),
                                [today = now.date()](const QString &borrower, const QString &recordKey, const QDate &due) {
                                    return SafeStrToFloat(
                                        DM->GetFine(borrower, recordKey, due, today, {}, {}, {}, false));
                                });
        }
        DM->ExecQuery11(QStringLiteral("SELECT * FROM INVENTORY WHERE IDNO=?"), {idno});
        if (record.IsEmpty())
            return TLostMove::ItemNotFound;
        DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ITEMS WHERE ID=?"), {id});
        if (copy.IsEmpty())
            return TLostMove::ItemNotFound;
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM INVENTORY_LOST ROWS 0"));
        lost.Append();
        // The record's columns, then the copy's own from its third (after ID and IDNO) over them:
        // a column both have keeps the copy's value. A column the lost table lacks is skipped.
        for (int c = 0; c < record.FieldCount(); ++c)
            SetIfPresent(lost, record.Def(c).name, record.Fields(c).Value());
        SetIfPresent(lost, QLatin1String(names::ItemId), copy.FieldByName(QLatin1String(names::Id)).Value());
        for (int c = 2; c < copy.FieldCount(); ++c)
            SetIfPresent(lost, copy.Def(c).name, copy.Fields(c).Value());
        lost.FieldByName(QLatin1String(names::Id)).SetAsInteger(-1); // the table's trigger gives the key
        lost.Post();
        if (lost.ApplyUpdates(0) != 0) {
            lost.Close();
            return TLostMove::NotWritten;
        }
        const TCopyDeleted deleted = DeleteCopy(id, idno);
        if (deleted == TCopyDeleted::Failed) {
            result = TLostMove::NotDeleted;
        } else {
            scope.Commit();
            result = deleted == TCopyDeleted::CopyAndRecord ? TLostMove::MovedWithRecord : TLostMove::Moved;
        }
    } catch (const DbError &) {
        result = TLostMove::NotWritten;
    }
    // Rolled back, the lost row would be pending again in memory; the dataset is done with.
    lost.Close();
    return result;
}

TDuplicatedCopy DuplicateCopy(const QString &idno, const QString &id)
{
    ClientDataSet &ds = DM->TmpClientDataSet2;
    TDuplicatedCopy made;
    bool atBarcode = false;
    try {
        TJoinedScope scope(Writes());
        DM->ExecQueryTmp2(id.isEmpty() ? QStringLiteral("SELECT * FROM ITEMS ROWS 0")
                                       : QStringLiteral("SELECT * FROM ITEMS WHERE ID=?"),
                          id.isEmpty() ? QVariantList{} : QVariantList{id});
        QVariantList values;
        if (!ds.IsEmpty())
            for (int c = 0; c < ds.FieldCount(); ++c)
                values << ds.Fields(c).Value();
        ds.Append();
        for (int c = 0; c < values.size(); ++c) {
            try {
                ds.Fields(c).SetValue(values.at(c));
            } catch (const DbError &) {
                // A value the column cannot take again is left out.
            }
        }
        ds.FieldByName(QLatin1String(names::Id)).SetAsInteger(0);
        SetIfPresent(ds, CopyBarcodeField(), QVariant());
        NewCopyValues(ds, idno);
        ds.Post();
        if (ds.ApplyUpdates(0) != 0)
            throw DbError(ds.LastApplyError());
        // The key comes back from the insert itself, never by looking for a marker barcode.
        const int key = ds.FieldByName(QLatin1String(names::Id)).AsInteger();
        if (key <= 0)
            throw DbError(QStringLiteral("The new copy got no key."));
        atBarcode = true;
        ds.Edit();
        ds.FieldByName(CopyBarcodeField()).SetAsString(AutomaticBarcode(key));
        ds.Post();
        if (ds.ApplyUpdates(0) != 0)
            throw DbError(ds.LastApplyError());
        scope.Commit();
        made.Id = key;
    } catch (const DbError &e) {
        // One transaction: a copy whose barcode was refused is not kept either.
        made = {};
        made.BarcodeRefused = atBarcode;
        made.Error = e.Message();
    }
    ds.Close();
    return made;
}

bool WriteNewCopy(ClientDataSet &row, const QString &idno)
{
    const QString barcodeColumn = CopyBarcodeField();
    try {
        TJoinedScope scope(Writes());
        NewCopyValues(row, idno);
        Field barcode = row.FindField(barcodeColumn);
        if (barcode.IsValid() && !barcode.AsString().isEmpty() && CopyHasBarcode(barcode.AsString()))
            barcode.Clear();
        const bool keepsBarcode = barcode.IsValid() && !barcode.AsString().isEmpty();
        row.Post();
        if (row.ApplyUpdates(0) != 0)
            return false;
        if (!keepsBarcode) {
            ClientDataSet &copies = DM->TmpClientDataSet2;
            DM->ExecQueryTmp2(QStringLiteral("SELECT * FROM ITEMS WHERE IDNO=?"), {idno});
            for (copies.First(); !copies.Eof(); copies.Next()) {
                Field code = copies.FieldByName(barcodeColumn);
                if (!code.AsString().isEmpty())
                    continue;
                copies.Edit();
                code.SetAsString(AutomaticBarcode(copies.FieldByName(QLatin1String(names::Id)).AsInteger()));
                copies.Post();
            }
            const bool written = copies.ChangeCount() == 0 || copies.ApplyUpdates(0) == 0;
            copies.Close();
            if (!written)
                return false;
        }
        scope.Commit();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

int CopyRecordWithNewCopy(const QString &idno)
{
    ClientDataSet &ds = DM->TmpClientDataSet;
    int made = -1;
    try {
        TJoinedScope scope(Writes());
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM INVENTORY WHERE IDNO=?"), {idno});
        if (ds.IsEmpty()) {
            ds.Close();
            return 0;
        }
        QVariantList values;
        for (int c = 0; c < ds.FieldCount(); ++c)
            values << ds.Fields(c).Value();
        DM->ExecQueryTmp(QStringLiteral("SELECT * FROM INVENTORY ROWS 0"));
        ds.Append();
        for (int c = 0; c < values.size() && c < ds.FieldCount(); ++c) {
            try {
                ds.Fields(c).SetValue(values.at(c));
            } catch (const DbError &) {
                // A value the column cannot take again is left out.
            }
        }
        ds.FieldByName(QLatin1String(names::Idno)).SetAsInteger(0); // the table's trigger gives the key
        ds.Post();
        // The key comes back from the insert itself, never by looking for a marker title.
        const int key = ds.ApplyUpdates(0) == 0 ? ds.FieldByName(QLatin1String(names::Idno)).AsInteger() : 0;
        if (key > 0) {
            DM->ExecQueryTmp(QStringLiteral("SELECT * FROM ITEMS ROWS 0"));
            ds.Append();
            ds.FieldByName(QLatin1String(names::Id)).SetAsInteger(-1);
            if (WriteNewCopy(ds, QString::number(key))) {
                scope.Commit();
                made = key;
            }
        }
    } catch (const DbError &) {
        made = -1;
    }
    // Rolled back, the rows would be pending again in memory; the dataset is done with.
    ds.Close();
    return made;
}
