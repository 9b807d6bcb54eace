#include "support/report_recorder.h"

#include <QCoreApplication>
#include <QPrintPreviewDialog>

#include "print/pagedpreview.h"
#include "print/reportpainter.h"

namespace testsupport {

namespace {

// Keeps a copy of the document (a long one shares its page file), shows the window without
// blocking, lets the test look at it, and closes it.
template <class Dialog>
void Shown(std::vector<ReportDocument> &previews, Dialog &dialog, const ReportDocument &doc,
           const std::function<void(Dialog &)> &look)
{
    previews.push_back(doc);
    dialog.show();
    QCoreApplication::processEvents();
    if (look)
        look(dialog);
    dialog.close();
}

} // namespace

ReportRecorder::ReportRecorder()
{
    previousRunner_ = SetPreviewRunner([this](QPrintPreviewDialog &dialog, const ReportDocument &doc) {
        Shown(previews, dialog, doc, onPreview);
    });
    previousPagedRunner_ = SetPagedPreviewRunner([this](ReportPagedPreview &dialog, const ReportDocument &doc) {
        Shown(previews, dialog, doc, onPagedPreview);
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
    SetPagedPreviewRunner(std::move(previousPagedRunner_));
    SetPrintHandler(std::move(previousPrinter_));
    SetPrinterListHandler(std::move(previousPrinterList_));
}

} // namespace testsupport
