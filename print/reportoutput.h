#pragma once
// Where a finished document goes: the preview window ("Report Preview", from which the user may
// print) or the printer after its dialog ("Output Options"). Both go through seams: the desktop
// program keeps the defaults, tests install handlers, so no test waits on a window or reaches a
// real printer.
#include <QString>
#include <QStringList>
#include <functional>

#include "print/reportdocument.h"

class QPrintPreviewDialog;
class QWidget;
class ReportPagedPreview;

// Shows the document in the preview window, maximised, until the user closes it. Its tool bar's
// save button (object name "SaveReportAction") writes the document as PDF, HTML, JPEG or text.
// A document of more than kPagesPreviewedAtOnce pages shows in ReportPagedPreview, page by page:
// Qt's preview window would hold a drawing of every page at once.
void PreviewReport(const ReportDocument &doc, QWidget *parent = nullptr);
constexpr int kPagesPreviewedAtOnce = 100;

// Prints the document after the printer dialog (copies, page range, printer); false when the
// user cancelled there or in the status window, or printing failed.
bool PrintReport(const ReportDocument &doc, QWidget *parent = nullptr);

// Runs the preview window, which is ready to show with the document. The default shows it modally.
using PreviewRunner = std::function<void(QPrintPreviewDialog &dialog, const ReportDocument &doc)>;
// The same for the page-by-page window of a long document; its print button prints through
// PrintReport.
using PagedPreviewRunner = std::function<void(ReportPagedPreview &dialog, const ReportDocument &doc)>;
// Prints a document. The default asks with the printer dialog and paints onto the printer.
using PrintHandler = std::function<bool(const ReportDocument &doc, QWidget *parent)>;

// The names of the installed printers. The default asks the system.
using PrinterListHandler = std::function<QStringList()>;
QStringList AvailablePrinters();
// True when the system has a printer; otherwise false after the print layer's error box.
bool CheckPrinterPresent();

// Each installs a handler (an empty one restores the default) and returns the previous one.
PreviewRunner SetPreviewRunner(PreviewRunner runner);
PagedPreviewRunner SetPagedPreviewRunner(PagedPreviewRunner runner);
PrintHandler SetPrintHandler(PrintHandler handler);
PrinterListHandler SetPrinterListHandler(PrinterListHandler handler);
