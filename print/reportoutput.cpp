/*
 * Shows a finished document in a preview, prints it through the printer dialog, or saves it from
 * the preview. PreviewReport chooses by page count between Qt's preview dialog and one that goes
 * page by page, and the save of both ends in SavePreviewed. Handlers can take the place of the
 * preview dialogs, the printing and the printer list; while a handler is empty, the normal dialog
 * or the system's list is used.
 */
#include "print/reportoutput.h"

#include <QAction>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStyle>
#include <QToolBar>

#include "core/values/messages.h"
#include "core/widgets/filedialogs.h"
#include "print/reportfiles.h"

#include "print/pagedpreview.h"
#include "print/reportpainter.h"
#include "print/reportstatus.h"

namespace {

// Built at first use, so a handler can be set whatever order static objects are initialised in.
// The three functions below work the same way.
PreviewRunner &Runner()
{
    static PreviewRunner runner;
    return runner;
}

PagedPreviewRunner &PagedRunner()
{
    static PagedPreviewRunner runner;
    return runner;
}

PrintHandler &Printer()
{
    static PrintHandler handler;
    return handler;
}

PrinterListHandler &PrinterList()
{
    static PrinterListHandler handler;
    return handler;
}

// The preview's save: the file dialog with the four file types, then the files.
void SavePreviewed(const ReportDocument &doc, QWidget *parent)
{
    const QString path = GetSaveFileName(parent, QStringLiteral("Save Report"), QString(),
                                         ReportFileFilter(), QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    ReportStatus status(QStringLiteral("Printing page %p"), parent);
    QString error;
    // A cancel in the status window also returns false, but the user chose it, so no error is
    // shown.
    if (!SaveReportFile(doc, path, &status, &error) && !status.Cancelled())
        ShowError("ERROR! " + path + ": " + error);
}

// The pages the printer dialog chose, or all of them.
void ChosenRange(const QPrinter &printer, const ReportDocument &doc, int &from, int &to)
{
    from = 1;
    to = doc.PageCount();
    // The first page is 0 when no range was set, and then the whole document is taken. A choice of
    // 5 to 3 prints page 5 alone.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage();
        to = std::max(printer.fromPage(), printer.toPage());
    }
}

bool PrintWithDialog(const ReportDocument &doc, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    // Done before the dialog opens, so that what the user chooses there comes last and is not
    // overwritten.
    PrepareReportPrinter(printer, doc);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle("Output Options");
    // A document without pages still gets the limits 1 to 1.
    dialog.setMinMax(1, std::max(doc.PageCount(), 1));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    int from = 1, to = 1;
    ChosenRange(printer, doc, from, to);
    ReportStatus status(QStringLiteral("Printing page %p"), parent);
    if (!PaintReport(doc, printer, from, to, &status)) {
        // Painting was cancelled or failed, so the print run is given up instead of being
        // completed when the printer object is destroyed.
        printer.abort();
        return false;
    }
    return true;
}

void PreviewPageByPage(const ReportDocument &doc, QWidget *parent)
{
    ReportPagedPreview dialog(doc, parent);
    dialog.setWindowTitle("Report Preview");
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    // The references stay valid because the dialog runs within this call. Printing goes through
    // PrintReport, so a print handler applies here as well.
    QObject::connect(dialog.PrintAction, &QAction::triggered, &dialog, [&doc, &dialog] { PrintReport(doc, &dialog); });
    QObject::connect(dialog.SaveAction, &QAction::triggered, &dialog, [&doc, &dialog] { SavePreviewed(doc, &dialog); });
    // The runner takes the place of exec(). The dialog is destroyed when this function returns, so
    // a runner must not keep a reference to it.
    if (PagedRunner())
        PagedRunner()(dialog, doc);
    else
        dialog.exec();
}

} // namespace

void PreviewReport(const ReportDocument &doc, QWidget *parent)
{
    // Qt's preview has its pages painted in a single request, so a document above the limit goes
    // to the page-by-page dialog instead.
    if (doc.PageCount() > kPagesPreviewedAtOnce) {
        PreviewPageByPage(doc, parent);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    PrepareReportPrinter(printer, doc);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle("Report Preview");
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    // The same request paints the preview's pages and, after the preview's own print button,
    // the real printer.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&doc](QPrinter *target) {
                         int from = 1, to = 1;
                         ChosenRange(*target, doc, from, to);
                         PaintReport(doc, *target, from, to);
                     });
    // The button is added to the first toolbar found inside Qt's dialog; if there is none, the
    // preview opens without a save button.
    if (auto *tools = dialog.findChild<QToolBar *>()) {
        QAction *save = tools->addAction(dialog.style()->standardIcon(QStyle::SP_DialogSaveButton),
                                         QStringLiteral("Save"));
        save->setObjectName("SaveReportAction");
        save->setToolTip(QStringLiteral("Save the report as PDF, HTML, JPEG or text"));
        QObject::connect(save, &QAction::triggered, &dialog, [&doc, &dialog] { SavePreviewed(doc, &dialog); });
    }
    if (Runner())
        Runner()(dialog, doc);
    else
        dialog.exec();
}

bool PrintReport(const ReportDocument &doc, QWidget *parent)
{
    return Printer() ? Printer()(doc, parent) : PrintWithDialog(doc, parent);
}

QStringList AvailablePrinters()
{
    return PrinterList() ? PrinterList()() : QPrinterInfo::availablePrinterNames();
}

bool CheckPrinterPresent()
{
    // Asks through AvailablePrinters, so a list handler decides here too.
    if (!AvailablePrinters().isEmpty())
        return true;
    ShowError("ERROR! No printers found on this system.");
    return false;
}

PrinterListHandler SetPrinterListHandler(PrinterListHandler handler)
{
    // Returns the handler that was set before, as the three setters below do, so a caller can put
    // it back later. Passing an empty handler brings back the default behaviour.
    return std::exchange(PrinterList(), std::move(handler));
}

PreviewRunner SetPreviewRunner(PreviewRunner runner)
{
    return std::exchange(Runner(), std::move(runner));
}

PagedPreviewRunner SetPagedPreviewRunner(PagedPreviewRunner runner)
{
    return std::exchange(PagedRunner(), std::move(runner));
}

PrintHandler SetPrintHandler(PrintHandler handler)
{
    return std::exchange(Printer(), std::move(handler));
}
