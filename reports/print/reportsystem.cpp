/*
 * Runs one print job from the output question to the printer, the preview or a PDF file. Execute
 * asks first, then lets OnPrint write into doc_ through a cursor, and sends the document on only
 * if the writer returned true and the user did not cancel. While OnPrint runs, status_ points at
 * the status window on Execute's stack, which is how Step reaches it; after that it is null again
 * and Step answers true.
 */
#include "reports/print/reportsystem.h"

#include "core/messages.h"
#include "reports/print/reportoutput.h"
#include "reports/print/reportpainter.h"
#include "reports/print/reportstatus.h"

bool ReportSystem::Step(int page)
{
    return !status_ || status_->Step(page);
}

bool ReportSystem::Execute(QWidget *parent)
{
    OutputOptionsRequest request;
    request.Caption = Settings.OutputCaption;
    request.Destination = Settings.DefaultDestination;
    request.FileName = Settings.DefaultFileName;
    request.FileFilter = Settings.FileFilter;
    const std::optional<OutputChoice> choice = AskOutputOptions(request, parent);
    if (!choice)
        return false;

    doc_ = ReportDocument(Settings.Setup);
    doc_.title = Settings.JobTitle;
    ReportStatus status(Settings.GeneratingText, parent);
    status_ = &status;
    bool written = true;
    {
        ReportCursor cursor(doc_);
        if (OnPrint)
            written = OnPrint(cursor) && !status.Cancelled();
        cursor.Finish();
    }
    status_ = nullptr;
    if (!written)
        return false;

    switch (choice->Destination) {
    case ReportDestination::Preview:
        status.hide();
        PreviewReport(doc_, parent);
        return true;
    case ReportDestination::Printer:
        status.hide();
        return PrintReport(doc_, parent);
    case ReportDestination::File: {
        status.SetPattern(Settings.PrintingText);
        QString error;
        if (SaveReportPdf(doc_, choice->FileName, &status, &error))
            return true;
        // A cancelled save fails too, but the user knows the reason, so only a real failure gets
        // the error box.
        if (!status.Cancelled())
            ShowError("ERROR! " + choice->FileName + ": " + error);
        return false;
    }
    }
    return false;
}
