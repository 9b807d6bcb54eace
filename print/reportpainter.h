#pragma once
// Puts recorded pages onto a device: the preview's and a real printer, a PDF writer, an image.
// Inches become device pixels at the device's resolution; text keeps its point size.
#include <QImage>
#include <QString>
#include <climits>

#include "print/reportdocument.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class ReportStatus;

// Paints one page on a painter that is open on a device.
void PaintReportPage(QPainter &painter, const ReportPage &page);

// Sets a printer to the document's paper, orientation and job name, positions counting from the
// paper's edge.
void PrepareReportPrinter(QPrinter &printer, const ReportDocument &doc);

// Paints pages `fromPage` to `toPage` (counted from 1, clamped to the document) onto a device
// prepared for the document, one device page each. With a status window each page is a step
// ("Printing page %p"); false when the user cancelled or the device could not be opened.
bool PaintReport(const ReportDocument &doc, QPagedPaintDevice &device, int fromPage = 1,
                 int toPage = INT_MAX, ReportStatus *status = nullptr);

// Writes the document as a PDF file; a file is left only when every page was written.
bool SaveReportPdf(const ReportDocument &doc, const QString &path, ReportStatus *status = nullptr,
                   QString *error = nullptr);

// One page as a picture at `dpi` dots per inch on white paper.
QImage RenderReportPage(const ReportDocument &doc, int index, int dpi = 96);
