#pragma once
// The first load of a table window as the benchmarks time it: shown offscreen, Timer1's 100 ms
// wait skipped, from the start of its first DisplayPage until the window is painted; and the wait
// for the rows that paging off reads on a worker. Header only: only programs that link the
// table-window base include it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "tablewindow/tablewindow.h"

namespace testsupport {

inline double FirstLoadMs(TTableWindow &w)
{
    w.show();
    QCoreApplication::processEvents();
    w.Timer1->stop();
    QElapsedTimer t;
    t.start();
    w.Timer1Timer();
    w.repaint();
    return t.nsecsElapsed() / 1e6;
}

// Runs the event loop until the rows that paging off reads on the worker have all arrived.
inline void WaitForRows(TTableWindow &w)
{
    QElapsedTimer t;
    t.start();
    while (w.RowsArriving() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace testsupport
