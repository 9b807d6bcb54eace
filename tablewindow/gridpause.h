#pragma once
// Guards that a table window's long handlers hold while they walk the grid's rows or hand the
// grid's dataset to another window, so that every way out, an error included, gives the grid
// back live.
#include <QGuiApplication>

#include "core/db/clientdataset.h"
#include "tablewindow/tablewindow.h"

// The hourglass for as long as it lives.
class TWaitCursor {
public:
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// The grid's controls off and the window's after-scroll refresh suspended for as long as it
// lives; the controls come back before the refresh does, so that the scroll they send on coming
// back does not refresh the panes halfway.
class TGridPause {
public:
    explicit TGridPause(TTableWindow &w) : suspend_(w), ds_(w.GridData()) { ds_.DisableControls(); }
    ~TGridPause() { ds_.EnableControls(); }
    TGridPause(const TGridPause &) = delete;
    TGridPause &operator=(const TGridPause &) = delete;

private:
    TTableWindow::RefreshSuspender suspend_;
    ClientDataSet &ds_;
};
