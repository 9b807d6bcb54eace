#pragma once
// The columns the user picks for a table window's grid: the pop-up submenus "Insert Field into
// Grid" and "Remove FieldFrom Grid", the lists of chosen columns (one a level: the record's, and in
// a window that also shows each copy the copy's), and their files in the settings folder, read
// when the window opens and written when it closes. The window's select list reads the lists; a
// command changes a list and loads the page with a fresh query.
#include <QObject>
#include <QString>
#include <QStringList>

#include "tablewindow/tablemodule.h"

class QMenu;

class TGridFieldLists : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TGridFieldLists(TTableWindow &window);

    // One level of columns.
    struct TLevel {
        QString Table;          // whose columns may be inserted
        QStringList Columns;    // the table's current columns, in the order offered
        QString File;           // "LIB_GRIDFIELDS.txt", in the settings folder
        QString OlderFile;      // an older installation's list, read once and deleted ("" none)
        QStringList Defaults;   // the list when no file is found
        bool OffersMemos = false; // memo columns may be inserted
    };

    // ---- set by the window before it is shown ----
    TLevel Levels[2];
    int LevelCount = 1;
    // The copy level's columns are in the grid (the window's second level is shown).
    bool SecondLevelShown = false;

    // ExtraGridFields (record level, Tag 0) and ExtraGridFields2 (copy level, Tag 1).
    QStringList ExtraGridFields, ExtraGridFields2;
    QStringList &List(int level) { return level == 0 ? ExtraGridFields : ExtraGridFields2; }
    const QStringList &List(int level) const { return level == 0 ? ExtraGridFields : ExtraGridFields2; }

    // The two submenus as the pop-up opens; their entries carry the column as caption and the
    // level in their data (the Tag).
    QMenu *InsertMenu = nullptr;
    QMenu *RemoveMenu = nullptr;
    void GridMenuPopup(QMenu *menu);
    void InsertGridField(const QString &name, int level);
    void RemoveGridField(const QString &name, int level);

    void Show() override;
    void Closing() override;

    // Reads the lists from their files (the older file first, written under the new name at once
    // and deleted), falling back to the defaults; names no longer columns are dropped.
    void LoadLists();
    // Writes both lists, empty names left out; errors ignored.
    void SaveLists() const;

private:
    bool IsMemo(int level, const QString &name) const;
    QStringList memos_[2];
};
