/*
 * Keeps, for each level, the list of fields the user has added to the grid, and offers the pop-up
 * entries that change it. Show loads the lists from files in the database folder and Closing
 * writes them back; between the two they live in memory. An insertion or removal edits the list
 * first and then has the window run a new query, so the grid's columns follow from the list. Field
 * names are compared without regard to case throughout.
 */
#include "tablewindow/gridfieldlists.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include "core/datamodule/datamod.h"
#include "core/db/dberror.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "tablewindow/gridcontroller.h"
#include "tablewindow/tablewindow.h"

namespace {

bool Holds(const QStringList &list, const QString &name) { return list.contains(name, Qt::CaseInsensitive); }

// Each name once, in the order first seen; blank lines dropped.
void AddNames(QStringList &list, const QStringList &names)
{
    // The first spelling stays: " Name" followed by "NAME" leaves just "Name".
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (!name.isEmpty() && !Holds(list, name))
            list << name;
    }
}

} // namespace

TGridFieldLists::TGridFieldLists(TTableWindow &window) : TTableModule(window)
{
    // The window rebuilds the menu's sort part first (its connection is older).
    connect(W.Grid, &TGridController::MenuPopup, this, &TGridFieldLists::GridMenuPopup);
}

void TGridFieldLists::Show()
{
    for (int level = 0; level < LevelCount; ++level) {
        // Cleared before the query, so a failed one leaves no names from an earlier showing.
        memos_[level].clear();
        if (Levels[level].OffersMemos || Levels[level].Table.isEmpty())
            continue;
        try {
            // The system table pads its names with blanks; without TRIM they would not match the
            // column names in Holds.
            for (const QVariantList &row : DM->SQLConnection1.QueryRows(
                     QStringLiteral("SELECT TRIM(r.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f "
                                    "ON f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE WHERE r.RDB$RELATION_NAME = ? "
                                    "AND f.RDB$FIELD_TYPE = 261 AND f.RDB$FIELD_SUB_TYPE = 1"),
                     {Levels[level].Table}))
                memos_[level] << row.value(0).toString();
        } catch (const DbError &) {
            // Without the list the grid's own field kinds still keep memos out.
        }
    }
    LoadLists();
}

void TGridFieldLists::Closing() { SaveLists(); }

// Sources by rank: the current file alone if it can be read, otherwise the older file's names
// followed by the defaults. A missing older file leaves just the defaults.
void TGridFieldLists::LoadLists()
{
    for (int level = 0; level < LevelCount; ++level) {
        const TLevel &l = Levels[level];
        QStringList &list = List(level);
        list.clear();
        QStringList names;
        const QString older = l.OlderFile.isEmpty() ? QString() : DbDir + l.OlderFile;
        const QString file = DbDir + l.File;
        const bool hadOlder = !older.isEmpty() && QFileInfo::exists(older);
        if (hadOlder)
            names = ReadTextLines(older);
        bool read = false;
        if (QFileInfo::exists(file)) {
            const QStringList lines = ReadTextLines(file, &read);
            if (read)
                names = lines; // the current file wins over the older one
        }
        // Defaults join only while no current file has been read; otherwise a default the user
        // removed would come back at the next opening.
        if (!read)
            AddNames(names, l.Defaults);
        if (hadOlder) {
            // The names move to the current file before the older one goes, so that a crash
            // before the window closes loses nothing.
            if (read || WriteTextLines(file, names))
                QFile::remove(older);
        }
        AddNames(list, names);
        // A name the level no longer has among its Columns is dropped here, after the move between
        // files, and so disappears from the file at the next save.
        list.removeIf([&l](const QString &name) { return !Holds(l.Columns, name); });
    }
}

// A list without names is written as well, replacing the names saved before.
void TGridFieldLists::SaveLists() const
{
    for (int level = 0; level < LevelCount; ++level) {
        QStringList names;
        for (const QString &name : List(level))
            if (!name.trimmed().isEmpty())
                names << name;
        WriteTextLines(DbDir + Levels[level].File, names); // a failed write keeps the old file
    }
}

// The names read in Show answer for fields the grid does not hold; the grid's field kinds can
// answer only for columns it has. A name known to neither counts as no memo.
bool TGridFieldLists::IsMemo(int level, const QString &name) const
{
    if (Holds(memos_[level], name))
        return true;
    return W.Grid->DataSet()->Active() && W.Grid->ColumnOfField(name) >= 0 &&
           W.Grid->IsMemoColumn(W.Grid->ColumnOfField(name));
}

// Both submenus are built anew at each opening from the grid's present columns. A field shown in
// the grid but absent from the level's list appears in neither, as there is no list entry to
// remove.
void TGridFieldLists::GridMenuPopup(QMenu *menu)
{
    InsertMenu = menu->addMenu(QStringLiteral("Insert Field into Grid"));
    RemoveMenu = menu->addMenu(QStringLiteral("Remove FieldFrom Grid"));
    InsertMenu->setObjectName(QStringLiteral("InsertFieldMenu"));
    RemoveMenu->setObjectName(QStringLiteral("RemoveFieldMenu"));
    const int levels = SecondLevelShown ? LevelCount : 1;
    auto entry = [this](QMenu *sub, const QString &name, int level, bool insert) {
        QAction *a = sub->addAction(name);
        a->setData(level);
        // Name and level are copied into the handler, which runs after the loops that supplied
        // them have ended.
        connect(a, &QAction::triggered, this, [this, name, level, insert] {
            if (insert)
                InsertGridField(name, level);
            else
                RemoveGridField(name, level);
        });
    };
    for (int level = 0; level < levels; ++level) {
        if (level > 0) {
            InsertMenu->addSeparator();
            RemoveMenu->addSeparator();
        }
        for (const QString &name : Levels[level].Columns) {
            if (W.Grid->ColumnOfField(name) >= 0)
                continue; // shown already
            if (!Levels[level].OffersMemos && IsMemo(level, name))
                continue;
            entry(InsertMenu, name, level, true);
        }
        // A listed field the grid does not show is left out here; the loop above offers it for
        // insertion, subject to the memo test.
        for (const QString &name : List(level))
            if (W.Grid->ColumnOfField(name) >= 0)
                entry(RemoveMenu, name, level, false);
    }
}

void TGridFieldLists::InsertGridField(const QString &name, int level)
{
    QStringList &list = List(level);
    // The name can be listed already without being shown; it is then not doubled, and the new
    // query still runs.
    if (!Holds(list, name))
        list << name;
    W.RefreshWithNewQuery();
}

void TGridFieldLists::RemoveGridField(const QString &name, int level)
{
    List(level).removeIf([&name](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    W.RefreshWithNewQuery();
}
