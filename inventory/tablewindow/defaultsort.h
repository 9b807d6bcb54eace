#pragma once
// The button "Default Sort Options" of a table window: it opens the shared TSortForm on the
// window's default sort list (TTableWindow::Sort, read from "<table>.sort" when the window is
// shown and written when it closes) and carries the list's columns in its hint.
#include <QObject>

#include "inventory/tablewindow/tablemodule.h"

class QPushButton;

class TDefaultSort : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TDefaultSort(TTableWindow &window) : TTableModule(window) {}

    QPushButton *SortOptBitBtn = nullptr;

    void SortOptBitBtnClick();
    // "Default Sort Options", then " : " and the list's columns joined by ", " when it has any.
    void SetHint();

    void Create() override;
    void Show() override;
};
