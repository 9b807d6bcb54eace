#pragma once
// "Delete ALL ..." on a table window's tool strip "Miscellaneous": deletes every row the grid
// shows (with paging, the current page), after the administrator login where the window asks for
// it and one question; the rows the database refuses are counted and reported.
#include <QString>

#include "inventory/tablewindow/tablemodule.h"

class QPushButton;

class TDeleteAll : public TTableModule {
public:
    explicit TDeleteAll(TTableWindow &window);

    QPushButton *BitBtn26 = nullptr; // "Delete ALL Items"
    // The log note of a deletion without failures: "<n> records deleted", else empty.
    bool LogsDeletedCount = true;
    // The log operation of a deletion without failures (a failure always logs "Delete ALL Records").
    QString DoneLogOperation = QStringLiteral("Delete ALL Records");

    void BitBtn26Click();

    void Create() override;
};
