#pragma once
// The print system of a window: one run asks "Output Options", writes the document page by page
// under "Report Status" ("Generating page %p"), and sends it to the printer, the preview or a
// file, PDF, HTML, JPEG or text by the name's extension ("Printing page %p"). The window gives
// what to write; the texts, the job title, the paper and the pages kept are settings, so that
// notices, receipts and reports share one run.
//
//     ReportSystem system;
//     system.Settings.JobTitle = "Rave Report";
//     system.OnPrint = [&](ReportCursor &cursor) {
//         for (...) { if (!system.Step(cursor.PageNumber())) return false; cursor.PrintLn("..."); }
//         return true;
//     };
//     system.Execute(this);
#include <limits>
#include <QString>
#include <functional>

#include "print/outputoptions.h"
#include "print/pagesetup.h"
#include "print/reportcursor.h"

class QWidget;
class ReportStatus;

struct ReportSystemSettings {
    QString JobTitle = QStringLiteral("ReportPrinter Report");
    QString OutputCaption = QStringLiteral("Output Options");
    QString GeneratingText = QStringLiteral("Generating page %p");
    QString PrintingText = QStringLiteral("Printing page %p");
    ReportDestination DefaultDestination = ReportDestination::Printer;
    QString DefaultFileName;
    QString FileFilter; // empty: the four file types of the print layer
    // The paper the document is laid out on; margins are the writer's own business.
    PageSetup Setup = PageSetup::FromDefaultPrinter();
    // The pages kept and sent, counted from 1; the pages before are written (page numbers and
    // breaks stay) but dropped, and the run ends after the last.
    int FromPage = 1;
    int ToPage = std::numeric_limits<int>::max();
};

class ReportSystem {
public:
    ReportSystemSettings Settings;

    // Writes the document through the cursor; the run lets events run and shows the page being
    // made at each Step. Returns false to abandon the run (nothing is output), unless the cursor
    // stopped after the last page wanted, which completes it.
    std::function<bool(ReportCursor &cursor)> OnPrint;

    // The whole run after "Output Options"; false when the user cancelled (output options,
    // status window, printer dialog), the writer abandoned it, or it failed (after an error box:
    // no printer, no room on the page, a file that could not be written).
    bool Execute(QWidget *parent = nullptr);
    // The same run to a destination already chosen ("Preview Report" goes straight to the
    // preview).
    bool Run(const OutputChoice &choice, QWidget *parent = nullptr);

    // The last run's document (kept for callers that look at what was made).
    const ReportDocument &Document() const { return doc_; }

    // For writers, once per row or line: lets events run and shows the page being made; false
    // once the user cancelled or the cursor stopped (past the last page wanted, or no room).
    bool Step(int page);

private:
    ReportDocument doc_;
    ReportStatus *status_ = nullptr;
    const ReportCursor *cursor_ = nullptr;
};
