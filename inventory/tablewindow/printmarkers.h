#pragma once
// "PRINT marker for All ..." on a table window's tool strip "Miscellaneous": "Set" and "Clear"
// mark or unmark every row the grid shows (the current page), one UPDATE by key each, after one
// question. The walk stops at the first row the database refuses; the window comes back either way.
#include <QString>

#include "inventory/tablewindow/tablemodule.h"

class QGroupBox;
class QPushButton;

class TPrintMarkers : public TTableModule {
public:
    explicit TPrintMarkers(TTableWindow &window);

    QGroupBox *PrintGroup = nullptr; // "PRINT marker for All Items"
    QPushButton *BitBtn10 = nullptr; // "Set"
    QPushButton *BitBtn14 = nullptr; // "Clear"

    // Sets (set) or clears the marker of every row shown; false when the user said No.
    bool BitBtn10Click(bool set);

    void Create() override;
};
