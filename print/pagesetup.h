#pragma once
// The paper a document is laid out on: size, orientation and margins. Lengths are inches, the unit
// every printout and label layout of the program is written in; positions count from the paper's
// top-left corner, not from the printer's printable area, so a page looks the same on every device.
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>

class QPrinter;

struct PageSetup {
    QPageSize pageSize = QPageSize(QPageSize::Letter);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins; // inches: left, top, right, bottom

    // The paper's width and height in inches, turned by the orientation.
    QSizeF PaperSize() const;
    double Width() const { return PaperSize().width(); }
    double Height() const { return PaperSize().height(); }
    // The area inside the margins.
    QRectF Body() const;

    // The layout a printer or PDF writer takes: paper and orientation with no margins, since the
    // recorded positions already count from the paper's edge.
    QPageLayout Layout() const;

    // A paper of any size, such as a label sheet or the designers' "Custom" page.
    static QPageSize CustomSize(double widthInches, double heightInches);
    // Paper, orientation and printable margins of a printer.
    static PageSetup FromPrinter(const QPrinter &printer);
    // The default printer's setup; without a printer, the locale's usual paper (Letter where
    // inches are used, A4 elsewhere) with no margins.
    static PageSetup FromDefaultPrinter();
};
