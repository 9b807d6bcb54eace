#pragma once
// "PRINT marker for All ..." on a table window's tool strip "Miscellaneous": "Set" and "Clear"
// mark or unmark every row the grid shows (the current page), one UPDATE by key each, after one
// question. The walk stops at the first row the database refuses; the window comes back either way.
// A window whose settings ask for it (PrintMarkerMenu) also finds the four marker commands in its
// grid's pop-up: the current record's by its "Print Marker" box, all shown rows by the walk. The walk
// writes the record table by the record key, so at a level of one row per copy each record is
// marked through its copies' rows.
#include <QString>

#include "tablewindow/tablemodule.h"

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;

class TPrintMarkers : public TTableModule {
public:
    explicit TPrintMarkers(TTableWindow &window);

    QGroupBox *PrintGroup = nullptr; // "PRINT marker for All Items"
    QPushButton *BitBtn10 = nullptr; // "Set"
    QPushButton *BitBtn14 = nullptr; // "Clear"

    // Sets (set) or clears the marker of every row shown; false when the user said No.
    bool BitBtn10Click(bool set);
    // "Set Print Marker" / "Clear Print Marker": the current record's "Print Marker" box ticked or
    // cleared as the user would, which saves the record; nothing when it already stands so.
    void SetPrintMarker(bool set);

    // The grid pop-up's commands (made with the module, added to the menu each time it opens).
    QAction *SetPrintMarker1 = nullptr, *ClearPrintMarker1 = nullptr, *SetPrintMarkerforAllItems1 = nullptr,
            *ClearPrintMarkerforAllItems1 = nullptr;

    void Create() override;
    void Show() override;

private:
    void GridMenuPopup(QMenu *menu);
    bool menuHooked_ = false;
};
