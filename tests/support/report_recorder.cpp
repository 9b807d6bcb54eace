#include "support/report_recorder.h"

#include <QCoreApplication>
#include <QPrintPreviewDialog>

#include "print/reportpainter.h"

namespace testsupport {

ReportRecorder::ReportRecorder()
{
    previousRunner_ = SetPreviewRunner([this](QPrintPreviewDialog &dialog, const ReportDocument &doc) {
        previews.push_back(doc);
        dialog.show();
        QCoreApplication::processEvents();
        if (onPreview)
            onPreview(dialog);
        dialog.close();
    });
    previousPrinter_ = SetPrintHandler([this](const ReportDocument &doc, QWidget *) {
        prints.push_back(doc);
        if (!printPdf.isEmpty())
            SaveReportPdf(doc, printPdf);
        return printResult;
    });
    previousPrinterList_ = SetPrinterListHandler([this] { return printers; });
}

ReportRecorder::~ReportRecorder()
{
    SetPreviewRunner(std::move(previousRunner_));
    SetPrintHandler(std::move(previousPrinter_));
    SetPrinterListHandler(std::move(previousPrinterList_));
}

} // namespace testsupport
