/*
 * Replays the recorded steps of a page through a QPainter, whatever device is behind it.
 * PaintReport opens one painter for a run of pages and hands each to PaintReportPage, which takes
 * the scale from the device and picks the Paint overload for each step's type. SaveReportPdf and
 * RenderReportPage first set up a PDF writer or an image and then go the same way. Steps are
 * painted in recorded order, so a later one covers an earlier one.
 */
#include "print/reportpainter.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include "print/reportstatus.h"

namespace {

// Converts the recorded inches and points to the pixels of one device.
struct DeviceScale {
    double x, y;
    QPointF Point(const QPointF &p) const { return {p.x() * x, p.y() * y}; }
    QRectF Rect(const QRectF &r) const { return {r.x() * x, r.y() * y, r.width() * x, r.height() * y}; }
    // A 1.5 point pen is 1.5 * 600 / 72 = 12.5 pixels wide at 600 dpi.
    double Pen(double points) const { return points * y / 72.0; }
};

void Paint(QPainter &painter, const DeviceScale &scale, const ReportText &step)
{
    painter.setFont(step.font);
    painter.setPen(step.color);
    // An alignment recorded without a vertical part, such as the default AlignLeft, means the top
    // of the box.
    Qt::Alignment align = step.align;
    if (!(align & Qt::AlignVertical_Mask))
        align |= Qt::AlignTop;
    painter.drawText(scale.Rect(step.box), int(align) | Qt::TextSingleLine | Qt::TextDontClip,
                     step.text);
}

QPen MakePen(const DeviceScale &scale, const QColor &color, double width)
{
    QPen pen(color);
    pen.setWidthF(scale.Pen(width));
    // A cosmetic pen keeps its width under any scaling of the painter, so a zero width stays a
    // hairline.
    pen.setCosmetic(width == 0);
    return pen;
}

void Paint(QPainter &painter, const DeviceScale &scale, const ReportLine &step)
{
    painter.setPen(MakePen(scale, step.color, step.width));
    painter.drawLine(QLineF(scale.Point(step.line.p1()), scale.Point(step.line.p2())));
}

void Paint(QPainter &painter, const DeviceScale &scale, const ReportRect &step)
{
    painter.setPen(step.pen.isValid() ? MakePen(scale, step.pen, step.penWidth) : QPen(Qt::NoPen));
    painter.setBrush(step.fill.isValid() ? QBrush(step.fill) : QBrush(Qt::NoBrush));
    const QRectF box = scale.Rect(step.box);
    if (step.radius > 0)
        painter.drawRoundedRect(box, step.radius * scale.x, step.radius * scale.y);
    else
        painter.drawRect(box);
    // The painter is shared by the steps: a chart painted later would otherwise start with this
    // fill.
    painter.setBrush(Qt::NoBrush);
}

void Paint(QPainter &painter, const DeviceScale &scale, const ReportImage &step)
{
    if (step.image.isNull())
        return;
    painter.drawImage(scale.Rect(step.box), step.image);
}

void Paint(QPainter &painter, const DeviceScale &scale, const ReportPicture &step)
{
    // An empty size would make the scaling below divide by zero.
    if (!step.draw || step.size.isEmpty())
        return;
    const QRectF box = scale.Rect(step.box);
    painter.save();
    painter.translate(box.topLeft());
    // A 600 x 300 drawing in a 6 x 3 inch box at 600 dpi is scaled by 3600 / 600 = 6 both ways.
    painter.scale(box.width() / step.size.width(), box.height() / step.size.height());
    step.draw(painter);
    painter.restore();
}

} // namespace

void PaintReportPage(QPainter &painter, const ReportPage &page)
{
    // Fonts in points are sized by the same logical resolution, so text and boxes agree.
    const DeviceScale scale{double(painter.device()->logicalDpiX()),
                            double(painter.device()->logicalDpiY())};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const ReportStep &step : page.steps)
        std::visit([&](const auto &s) { Paint(painter, scale, s); }, step);
    painter.restore();
}

void PrepareReportPrinter(QPrinter &printer, const ReportDocument &doc)
{
    printer.setFullPage(true);
    printer.setPageLayout(doc.setup.Layout());
    printer.setDocName(doc.title);
}

bool PaintReport(const ReportDocument &doc, QPagedPaintDevice &device, int fromPage, int toPage,
                 ReportStatus *status)
{
    const int first = std::max(fromPage, 1);
    const int last = std::min(toPage, doc.PageCount());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int page = first; page <= last; ++page) {
        if (status && !status->Step(page))
            return false;
        // A freshly opened device already has its first page, so a new one is begun only between
        // pages.
        if (page > first)
            device.newPage();
        PaintReportPage(painter, doc.pages[size_t(page - 1)]);
    }
    return painter.end();
}

bool SaveReportPdf(const ReportDocument &doc, const QString &path, ReportStatus *status,
                   QString *error)
{
    // The bytes go to a temporary file that replaces `path` only at commit, so a cancelled run
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    bool painted = false;
    {
        // The writer has its own block so that it is done with the file before commit or
        // cancelWriting.
        QPdfWriter writer(&file);
        writer.setPageLayout(doc.setup.Layout());
        writer.setTitle(doc.title);
        writer.setCreator("vestarel");
        painted = PaintReport(doc, writer, 1, INT_MAX, status);
    }
    if (!painted) {
        file.cancelWriting();
        if (error)
            *error = status && status->Cancelled() ? QStringLiteral("Cancelled")
                                                   : QStringLiteral("The PDF could not be written.");
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QImage RenderReportPage(const ReportDocument &doc, int index, int dpi)
{
    if (index < 0 || index >= doc.PageCount())
        return {};
    const QSizeF paper = doc.setup.PaperSize();
    QImage image(qRound(paper.width() * dpi), qRound(paper.height() * dpi), QImage::Format_RGB32);
    // PaintReportPage takes its scale from these, so they are set before painting: 96 dpi gives 96
    // / 0.0254, rounded to 3780, which reads back as 96.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintReportPage(painter, doc.pages[size_t(index)]);
    return image;
}
