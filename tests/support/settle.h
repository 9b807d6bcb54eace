#pragma once
// What the event loop does before a shown window is painted, for a test that looks at it at once:
// the layouts it asked for (tabs fitted to the page shown, strips moved below them) are applied.
// A picture taken before shows the controls half laid out, over each other.
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace testsupport {

inline void SettleLayouts(QWidget &window)
{
    // A fit that runs from the queue asks for a layout again: bounded, until the window's stands.
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!window.layout() || window.layout()->geometry().isValid())
            return;
    }
}

} // namespace testsupport
