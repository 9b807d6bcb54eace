#pragma once
// The button "Default Sort Options" of a table window: it opens the shared TSortForm on the
// window's default sort list (TTableWindow::Sort, read from "<table>.sort" when the window is
// shown and written when it closes) and carries the list's columns in its hint.
#include <QObject>
#include <functional>

#include "tablewindow/tablemodule.h"

class ClientDataSet;
class QPushButton;

class TDefaultSort : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TDefaultSort(TTableWindow &window) : TTableModule(window) {}

    QPushButton *SortOptBitBtn = nullptr;
    // The dataset whose columns the dialog offers; unset: the table's own columns (a row of it
    // in ClientDataSet3). A window whose grid joins tables offers the grid's columns.
    std::function<ClientDataSet *()> ColumnsDataSet;
    // A second level's rows whose columns the dialog offers too (its IsCopies and CDS2); unset or
    // null: none. The inventory window gives its copies at each copy.
    std::function<ClientDataSet *()> SecondDataSet;
    // After OK the descending flag is cleared and the page loaded again even with an empty list
    // (the inventory window); otherwise only a list with entries loads the page.
    bool ReloadsAfterOk = false;
    // The dialog's "Show Only Grid Fields" box is offered.
    bool ShowGridFieldsBox = false;

    void SortOptBitBtnClick();
    // "Default Sort Options", then " : " and the list's columns joined by ", " when it has any.
    void SetHint();

    void Create() override;
    void Show() override;
};
