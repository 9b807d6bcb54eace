#pragma once
// The print system of a window: one run asks "Output Options", writes the document page by page
// under "Report Status" ("Generating page %p"), and sends it to the printer, the preview or a PDF
// file ("Printing page %p"). The window gives what to write; the texts, the job title and the
// paper are settings, so that notices, receipts and reports share one run.
//
//     ReportSystem system;
//     system.Settings.JobTitle = "Rave Report";
//     system.OnPrint = [&](ReportCursor &cursor) { cursor.PrintLn("..."); return true; };
//     system.Execute(this);
#include <QString>
#include <functional>

#include "reports/print/outputoptions.h"
#include "reports/print/pagesetup.h"
#include "reports/print/reportcursor.h"

class QWidget;
class ReportStatus;

struct ReportSystemSettings {
    QString JobTitle = QStringLiteral("ReportPrinter Report");
    QString OutputCaption = QStringLiteral("Output Options");
    QString GeneratingText = QStringLiteral("Generating page %p");
    QString PrintingText = QStringLiteral("Printing page %p");
    ReportDestination DefaultDestination = ReportDestination::Printer;
    QString DefaultFileName;
    QString FileFilter = QStringLiteral("Adobe Acrobat (PDF)|*.pdf");
    // The paper the document is laid out on; margins are the writer's own business.
    PageSetup Setup = PageSetup::FromDefaultPrinter();
};

class ReportSystem {
public:
    ReportSystemSettings Settings;

    // Writes the document through the cursor; the run lets events run and shows the page being
    // made after each call of Step. Returns false to abandon the run (nothing is output).
    std::function<bool(ReportCursor &cursor)> OnPrint;

    // The whole run; false when the user cancelled (output options, status window, printer
    // dialog), the writer abandoned it, or the file could not be written (after an error box).
    bool Execute(QWidget *parent = nullptr);

    // The last run's document (kept for callers that look at what was made).
    const ReportDocument &Document() const { return doc_; }

    // For writers: lets events run and shows the page being made; false once the user
    // cancelled. Callers step once per line or row.
    bool Step(int page);

private:
    ReportDocument doc_;
    ReportStatus *status_ = nullptr;
};
