/*
 * Translates a column's standard name into the name the open database uses, by way of its
 * position. One static table pairs a database table with two list members of TFieldLists; the
 * lookup finds the name in the standard list and reads the current list at the same index. Both
 * lists must therefore be filled, in column order, before GetFldName, UseItemLinks or
 * SetMainFields gives a useful answer. An unknown table or name ends as -1, null or an empty
 * string, never as an exception.
 */
#include "core/datamodule/fieldlists.h"

#include "core/values/names.h"

namespace {

// The lists are held as pointers to members, not as addresses, so this one constant table serves
// every TFieldLists object; a method binds an entry to its own object with this->*.
struct TableLists {
    const char *table;
    QStringList TFieldLists::*standard;
    QStringList TFieldLists::*current;
};

// A table without a row here is not translated: Find gives null for it, and so each lookup on it
// fails. The two members of a row must belong to the same table, since their indexes are used
// interchangeably.
const TableLists kTables[] = {
    {names::Borrowers, &TFieldLists::BorFldLst, &TFieldLists::BorFieldList},
    {names::BorrowersNew, &TFieldLists::BorNewFldLst, &TFieldLists::BorNewFieldList},
    {names::BorrowersOld, &TFieldLists::BorOldFldLst, &TFieldLists::BorOldFieldList},
    {names::Fines, &TFieldLists::FinesFldLst, &TFieldLists::FinesFieldList},
    {names::Inventory, &TFieldLists::LibFldLst, &TFieldLists::LibFieldList},
    {names::InventoryNew, &TFieldLists::LibNewFldLst, &TFieldLists::LibNewFieldList},
    {names::InventoryLost, &TFieldLists::LibLostFldLst, &TFieldLists::LibLostFieldList},
    {names::Items, &TFieldLists::LibCopiesFldLst, &TFieldLists::LibCopiesFieldList},
    {names::Loan, &TFieldLists::LoanFldLst, &TFieldLists::LoanFieldList},
    {names::OldLoans, &TFieldLists::OldLoansFldLst, &TFieldLists::OldLoansFieldList},
    {names::Reserve, &TFieldLists::ResFldLst, &TFieldLists::ResFieldList},
    {names::MainCal, &TFieldLists::MainCaliFldLst, &TFieldLists::MainCaliFieldList},
};

// A null list counts as a list without the name, so callers need no separate check for an unknown
// table.
int IndexOf(const QStringList *list, const QString &name) { return list ? IndexOfName(*list, name) : -1; }

const TableLists *Find(const QString &db)
{
    for (const TableLists &t : kTables)
        if (db == QLatin1String(t.table))
            return &t;
    return nullptr;
}

} // namespace

int IndexOfName(const QStringList &names, const QString &name)
{
    // The first match wins if two names differ only in case.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const QStringList *TFieldLists::StandardList(const QString &db) const
{
    const TableLists *t = Find(db);
    return t ? &(this->*(t->standard)) : nullptr;
}

const QStringList *TFieldLists::CurrentList(const QString &db) const
{
    const TableLists *t = Find(db);
    return t ? &(this->*(t->current)) : nullptr;
}

QStringList *TFieldLists::StandardList(const QString &db)
{
    const TableLists *t = Find(db);
    return t ? &(this->*(t->standard)) : nullptr;
}

QStringList *TFieldLists::CurrentList(const QString &db)
{
    const TableLists *t = Find(db);
    return t ? &(this->*(t->current)) : nullptr;
}

int TFieldLists::GetFldNdx(const QString &db, const QString &fieldName) const
{
    return IndexOf(StandardList(db), fieldName);
}

int TFieldLists::GetFieldNdx(const QString &db, const QString &fieldName) const
{
    return IndexOf(CurrentList(db), fieldName);
}

QString TFieldLists::GetFldName(const QString &db, const QString &fieldName) const
{
    // The current list can be shorter than the standard one: a name at index 12 with only 12
    // current names (0 to 11) gives "" instead of reading past the end.
    const int ndx = GetFldNdx(db, fieldName);
    const QStringList *current = CurrentList(db);
    if (ndx < 0 || !current || ndx >= current->size())
        return {};
    return current->at(ndx);
}

bool TFieldLists::UseItemLinks() const
{
    return !GetFldName(names::Items, "CERTIFICATELINK").isEmpty();
}

void TFieldLists::SetMainFields()
{
    // These are copies, not live links: after the lists are reloaded this must run again, or the
    // members keep the former names.
    LibTitleField = GetFldName(names::Inventory, names::ItemName);
    ItemBarcodeField = GetFldName(names::Items, names::ItemBarcode);
    ItemLoanedField = GetFldName(names::Items, names::Loaned);
    LibIsbnField = GetFldName(names::Inventory, names::Isbn);
    PatronBarcodeField = GetFldName(names::Borrowers, names::BorBarcode);
    PatronPictureField = GetFldName(names::Borrowers, names::Picture);
    PatronNameField = GetFldName(names::Borrowers, names::Name);
    LoanLoanDateField = GetFldName(names::Loan, "LOANDATE");
    LoanLoanTimeField = GetFldName(names::Loan, "LOANTIME");
    LoanDueDateField = GetFldName(names::Loan, "DUEDATE");
    LoanDueTimeField = GetFldName(names::Loan, "DUETIME");
    LoanReturnDateField = GetFldName(names::Loan, "RETURNDATE");
    LoanReturnTimeField = GetFldName(names::Loan, "RETURNTIME");
    LoanNotesField = GetFldName(names::Loan, names::Notes);
    ItemPictureField = GetFldName(names::Inventory, "IMAGE");
}
