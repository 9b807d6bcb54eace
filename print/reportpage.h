#pragma once
// One page of a printout as drawing steps. Positions and sizes are inches from the paper's
// top-left corner; pen widths are points.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <variant>
#include <vector>

class QPainter;

// One line of text aligned inside its box, never wrapped and never clipped (a device whose font
// is a little wider than the one it was measured with must not lose the last letter).
struct ReportText {
    QRectF box;
    QString text;
    QFont font;
    QColor color = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
};

struct ReportLine {
    QLineF line;
    QColor color = Qt::black;
    double width = 0; // points; 0 is the thinnest line the device draws
};

// A rectangle, outlined when `pen` is valid and filled when `fill` is valid; `radius` (inches)
// rounds its corners, as label outlines are.
struct ReportRect {
    QRectF box;
    QColor pen = Qt::black;
    double penWidth = 0;
    QColor fill;
    double radius = 0;
};

// A picture stretched into its box.
struct ReportImage {
    QRectF box;
    QImage image;
};

// A drawing painted when the page is (a chart): `draw` paints in its own coordinates of `size`
// pixels, which are scaled into the box, so that it stays vector-sharp at the device's
// resolution. Its fonts are sized in pixels so that they scale with it (a font in points is
// measured at the device's resolution and would grow with the scaling). What it draws from must
// outlive the painting of the document.
struct ReportPicture {
    QRectF box;
    QSizeF size;
    std::function<void(QPainter &painter)> draw;
};

using ReportStep = std::variant<ReportText, ReportLine, ReportRect, ReportImage, ReportPicture>;

struct ReportPage {
    std::vector<ReportStep> steps;
};
