#pragma once
// Stands in for the preview window and the printer in tests and keeps a copy of every document
// they were given. The preview window is really built and shown, without blocking, then closed.
#include <QString>
#include <functional>
#include <vector>

#include "print/reportoutput.h"

namespace testsupport {

class ReportRecorder {
public:
    ReportRecorder();
    ~ReportRecorder();

    std::vector<ReportDocument> previews;
    std::vector<ReportDocument> prints;

    // Called while the preview window is shown, to look at it or take its picture.
    std::function<void(QPrintPreviewDialog &dialog)> onPreview;
    // The same for the page-by-page window of a long document.
    std::function<void(ReportPagedPreview &dialog)> onPagedPreview;
    // When set, a printed document is also written to this PDF file.
    QString printPdf;
    // What printing reports to the caller (false: the user cancelled the printer dialog).
    bool printResult = true;
    // The installed printers the print layer sees; empty for a system without any.
    QStringList printers = {QStringLiteral("Test Printer")};

private:
    PreviewRunner previousRunner_;
    PagedPreviewRunner previousPagedRunner_;
    PrintHandler previousPrinter_;
    PrinterListHandler previousPrinterList_;
};

} // namespace testsupport
