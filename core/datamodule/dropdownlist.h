#pragma once
// User-defined value lists of the text columns of one table, which editors offer in drop-downs.
// Lists are kept by column position, never by name, so that a list stays with its column when
// the column is renamed. Every change is written at once: the master file <TABLE>.lst holds one
// line <ndx>=<Mode> per column with a list, <TABLE>_<ndx>.txt holds the list's values.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// One value list and how an editor may use it: 0 Locked (only listed values), 1 Editable (free
// text too), 2 Auto-Add (a new value typed is added to the list).
class TTagStringList : public QStringList {
public:
    int Mode = 0;
};

class TDropDownListClass {
public:
    struct Column {
        QString name;
        bool text = false; // a single-line text column, the only kind that can carry a list
    };

    // Reads the columns of table aDbName (SELECT * ... ROWS 0 through the data module's
    // temporary dataset), then the master file of aDataDir. A table name that is not a plain
    // identifier gives no columns. Database errors propagate as DbError.
    TDropDownListClass(const QString &aDbName, const QString &aDataDir);
    // The same over columns the caller already knows.
    TDropDownListClass(const QString &aDbName, const QString &aDataDir, const std::vector<Column> &columns);
    virtual ~TDropDownListClass();

    TDropDownListClass(const TDropDownListClass &) = delete;
    TDropDownListClass &operator=(const TDropDownListClass &) = delete;

    QString DbName;  // the table
    QString DataDir; // folder of the list files, ending with "/"

    int FieldCount() const { return int(columns_.size()); }

    // The operations below ignore an ndx outside the columns and a column that neither is a
    // text column nor has a list (a master file may attach a list to any column).
    bool CanBeDropdownList(int ndx) const;
    bool IsDropdown(int ndx) const;
    int DropdownMode(int ndx) const;
    // Only for a text column: an empty list (when there is none) with this mode.
    void CreateList(int ndx, int mode);
    // The value file stays on disk.
    void RemoveList(int ndx);
    void SetListMode(int ndx, int mode);
    void ClearList(int ndx);
    void AssignListItems(int ndx, const QStringList &items);
    // Replaces items by the list's values; untouched when the column has no list.
    void GetListItems(int ndx, QStringList &items) const;
    // Adds only in Auto-Add mode, never "" or " ", and only a value not yet listed in any
    // letter case.
    void AddListItem(int ndx, const QString &item);
    // Drops "" and " " values, then writes the value file (errors ignored).
    void SaveList(int ndx);
    // Reads the value file; a missing or unreadable file changes nothing.
    void LoadList(int ndx);
    void LoadMasterFile();
    void SaveMasterFile() const;
    // Frees all lists; nothing on disk changes.
    void ClearAll();
    // Appends the column names in order.
    void GetFields(QStringList *lst) const;

    QString MasterFileName() const { return DataDir + DbName + ".lst"; }
    QString ListFileName(int ndx) const { return DataDir + DbName + "_" + QString::number(ndx) + ".txt"; }

private:
    struct Entry {
        Column column;
        std::unique_ptr<TTagStringList> list;
    };
    TTagStringList *ListAt(int ndx) const;
    bool Usable(int ndx) const;
    void Init(const std::vector<Column> &columns);

    std::vector<Entry> columns_;
};

// The data module's five sets: INVENTORY, INVENTORY_NEW, BORROWERS, BORROWERS_NEW and ITEMS.
struct TDropdownFieldLists {
    std::unique_ptr<TDropDownListClass> LibDropdownFieldList;
    std::unique_ptr<TDropDownListClass> LibNewDropdownFieldList;
    std::unique_ptr<TDropDownListClass> BorDropdownFieldList;
    std::unique_ptr<TDropDownListClass> BorNewDropdownFieldList;
    std::unique_ptr<TDropDownListClass> LibCopiesDropdownFieldList;
};

// The process's five sets (empty until created).
TDropdownFieldLists &DropdownFieldLists();
// Frees and creates the five sets over the open database's columns with the list files of
// dataDir: once while the data module is created (before it switches to the default database)
// and again by the column-rename wizard. Errors of the database propagate as DbError.
void CreateDropdownFieldLists(const QString &dataDir);
