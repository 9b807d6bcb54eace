/*
 * Keeps optional pick lists for the columns of one table in text files: a master file with a
 * "column=mode" line for each list, and a file of items per list. A column is known by its
 * position in the table, not its name, so the files depend on the column order. Construction reads
 * the columns, then the master file, which loads the lists; later edits to a list or its mode are
 * written out at once. The functions at the end hold one shared set of these objects for five
 * tables.
 */
#include "core/datamodule/dropdownlist.h"

#include <QFile>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/names.h"
#include "core/values/sqlutil.h"
#include "core/files/textfile.h"

namespace {

std::vector<TDropDownListClass::Column> ReadColumns(const QString &table)
{
    // The name is joined into the SQL text, so anything but a plain identifier gives no columns.
    if (!IsPlainIdentifier(table))
        return {};
    if (!DM)
        throw DbError("The data module has not been created.");
    // ROWS 0 fetches no data; only the field definitions are needed.
    DM->ExecQueryTmp("SELECT * FROM " + table + " ROWS 0");
    std::vector<TDropDownListClass::Column> columns;
    ClientDataSet &ds = DM->TmpClientDataSet;
    for (int i = 0; i < ds.FieldCount(); ++i)
        columns.push_back({ds.Def(i).name, ds.Def(i).kind == FieldKind::Text});
    return columns;
}

// Only an empty string or a single space is blank; two spaces count as a value.
bool IsBlankValue(const QString &s) { return s.isEmpty() || s == " "; }

} // namespace

TDropDownListClass::TDropDownListClass(const QString &aDbName, const QString &aDataDir)
    : DbName(aDbName), DataDir(aDataDir)
{
    Init(ReadColumns(aDbName));
}

TDropDownListClass::TDropDownListClass(const QString &aDbName, const QString &aDataDir,
                                       const std::vector<Column> &columns)
    : DbName(aDbName), DataDir(aDataDir)
{
    Init(columns);
}

TDropDownListClass::~TDropDownListClass() = default;

void TDropDownListClass::Init(const std::vector<Column> &columns)
{
    // The columns must be in place first, because the master file's positions are checked against
    // them.
    for (const Column &c : columns)
        columns_.push_back({c, nullptr});
    LoadMasterFile();
}

TTagStringList *TDropDownListClass::ListAt(int ndx) const
{
    if (ndx < 0 || ndx >= FieldCount())
        return nullptr;
    return columns_[size_t(ndx)].list.get();
}

// A column that is not text passes if it already has a list, since the master file can give it
// one; CreateList would refuse it.
bool TDropDownListClass::Usable(int ndx) const
{
    return ndx >= 0 && ndx < FieldCount() && (columns_[size_t(ndx)].column.text || ListAt(ndx));
}

bool TDropDownListClass::CanBeDropdownList(int ndx) const
{
    return ndx >= 0 && ndx < FieldCount() && columns_[size_t(ndx)].column.text;
}

bool TDropDownListClass::IsDropdown(int ndx) const { return ListAt(ndx) != nullptr; }

// Gives 0 both for no list and for a list of mode 0; IsDropdown tells them apart.
int TDropDownListClass::DropdownMode(int ndx) const
{
    const TTagStringList *list = ListAt(ndx);
    return list ? list->Mode : 0;
}

void TDropDownListClass::CreateList(int ndx, int mode)
{
    if (!CanBeDropdownList(ndx))
        return;
    auto &entry = columns_[size_t(ndx)];
    // An existing list keeps its items and only changes mode.
    if (!entry.list)
        entry.list = std::make_unique<TTagStringList>();
    entry.list->Mode = mode;
    SaveMasterFile();
}

void TDropDownListClass::RemoveList(int ndx)
{
    if (!Usable(ndx))
        return;
    // Only the list in memory and its master line go; the item file is not touched.
    columns_[size_t(ndx)].list.reset();
    SaveMasterFile();
}

void TDropDownListClass::SetListMode(int ndx, int mode)
{
    TTagStringList *list = Usable(ndx) ? ListAt(ndx) : nullptr;
    if (!list || list->Mode == mode)
        return;
    list->Mode = mode;
    SaveMasterFile();
}

void TDropDownListClass::ClearList(int ndx)
{
    TTagStringList *list = Usable(ndx) ? ListAt(ndx) : nullptr;
    if (!list)
        return;
    list->clear();
    SaveList(ndx);
}

void TDropDownListClass::AssignListItems(int ndx, const QStringList &items)
{
    TTagStringList *list = Usable(ndx) ? ListAt(ndx) : nullptr;
    if (!list)
        return;
    // The cast assigns the strings alone, so Mode survives.
    static_cast<QStringList &>(*list) = items;
    SaveList(ndx);
}

void TDropDownListClass::GetListItems(int ndx, QStringList &items) const
{
    const TTagStringList *list = Usable(ndx) ? ListAt(ndx) : nullptr;
    if (list)
        items = *list;
}

// Only a list with a mode above 1 grows, and case is ignored: with "Red" present, "red" is not
// added.
void TDropDownListClass::AddListItem(int ndx, const QString &item)
{
    TTagStringList *list = Usable(ndx) ? ListAt(ndx) : nullptr;
    if (!list || list->Mode <= 1 || IsBlankValue(item) || list->contains(item, Qt::CaseInsensitive))
        return;
    list->append(item);
    SaveList(ndx);
}

void TDropDownListClass::SaveList(int ndx)
{
    TTagStringList *list = Usable(ndx) ? ListAt(ndx) : nullptr;
    if (!list)
        return;
    // Runs backwards so that a removal does not shift the items still to be checked.
    for (int i = int(list->size()) - 1; i >= 0; --i)
        if (IsBlankValue(list->at(i)))
            list->removeAt(i);
    WriteTextLines(ListFileName(ndx), *list);
}

void TDropDownListClass::LoadList(int ndx)
{
    TTagStringList *list = Usable(ndx) ? ListAt(ndx) : nullptr;
    if (!list)
        return;
    QFile f(ListFileName(ndx));
    // An unreadable file leaves the list as it is.
    if (!f.open(QIODevice::ReadOnly))
        return;
    f.close();
    static_cast<QStringList &>(*list) = ReadTextLines(ListFileName(ndx));
}

void TDropDownListClass::LoadMasterFile()
{
    ClearAll();
    for (const QString &line : ReadTextLines(MasterFileName())) {
        const int eq = line.indexOf('=');
        bool ok = false;
        const int ndx = (eq < 0 ? line : line.left(eq)).trimmed().toInt(&ok);
        // A line of a column the table no longer has (one was dropped) is skipped.
        if (!ok || ndx < 0 || ndx >= FieldCount())
            continue;
        // "3=2" gives column 3 mode 2; "3", "3=x" and "3=7" all give it mode 0.
        int mode = eq < 0 ? 0 : line.mid(eq + 1).trimmed().toInt(&ok);
        if (!ok || mode > 2 || mode < 0)
            mode = 0;
        auto list = std::make_unique<TTagStringList>();
        list->Mode = mode;
        columns_[size_t(ndx)].list = std::move(list);
        LoadList(ndx);
    }
}

void TDropDownListClass::SaveMasterFile() const
{
    QStringList lines;
    for (int i = 0; i < FieldCount(); ++i)
        if (const TTagStringList *list = ListAt(i))
            lines << QString::number(i) + "=" + QString::number(list->Mode);
    WriteTextLines(MasterFileName(), lines);
}

// Clears memory only; no file changes.
void TDropDownListClass::ClearAll()
{
    for (Entry &e : columns_)
        e.list.reset();
}

void TDropDownListClass::GetFields(QStringList *lst) const
{
    if (!lst)
        return;
    for (const Entry &e : columns_)
        *lst << e.column.name;
}

TDropdownFieldLists &DropdownFieldLists()
{
    static TDropdownFieldLists lists;
    return lists;
}

void CreateDropdownFieldLists(const QString &dataDir)
{
    TDropdownFieldLists &l = DropdownFieldLists();
    // Drops the old objects first, so pointers to them become invalid; if a constructor throws,
    // the remaining lists stay unset.
    l = TDropdownFieldLists{};
    l.LibDropdownFieldList = std::make_unique<TDropDownListClass>(names::Inventory, dataDir);
    l.LibNewDropdownFieldList = std::make_unique<TDropDownListClass>(names::InventoryNew, dataDir);
    l.BorDropdownFieldList = std::make_unique<TDropDownListClass>(names::Borrowers, dataDir);
    l.BorNewDropdownFieldList = std::make_unique<TDropDownListClass>(names::BorrowersNew, dataDir);
    l.LibCopiesDropdownFieldList = std::make_unique<TDropDownListClass>(names::Items, dataDir);
}
