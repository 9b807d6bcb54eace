/*
 * Carries one run from the choice of destination to the output. Execute asks for the choice and
 * passes it to Run, which has OnPrint fill `doc_` through a cursor and then previews, prints or
 * saves it. While OnPrint works, `status_` and `cursor_` point to Run's local objects, which is
 * how Step reaches them; both are null again before output starts.
 */
#include "print/reportsystem.h"

#include "core/values/messages.h"
#include "print/reportfiles.h"
#include "print/reportoutput.h"
#include "print/reportstatus.h"

bool ReportSystem::Step(int page)
{
    if (status_ && !status_->Step(page))
        return false;
    return !cursor_ || !cursor_->Stopped();
}

bool ReportSystem::Execute(QWidget *parent)
{
    OutputOptionsRequest request;
    request.Caption = Settings.OutputCaption;
    request.Destination = Settings.DefaultDestination;
    request.FileName = Settings.DefaultFileName;
    request.FileFilter = Settings.FileFilter.isEmpty() ? ReportFileFilter() : Settings.FileFilter;
    const std::optional<OutputChoice> choice = AskOutputOptions(request, parent);
    if (!choice)
        return false;
    return Run(*choice, parent);
}

bool ReportSystem::Run(const OutputChoice &choice, QWidget *parent)
{
    // Only printing needs a printer: the pages are measured on the print layer's own device.
    if (choice.Destination == ReportDestination::Printer && !CheckPrinterPresent())
        return false;

    doc_ = ReportDocument(Settings.Setup);
    doc_.title = Settings.JobTitle;
    ReportStatus status(Settings.GeneratingText, parent);
    status_ = &status;
    bool written = true;
    QString error;
    {
        ReportCursor cursor(doc_);
        cursor.SetPageRange(Settings.FromPage, Settings.ToPage);
        cursor_ = &cursor;
        // A writer that returns false because Step stopped it after the last page wanted has still
        // succeeded.
        if (OnPrint)
            written = OnPrint(cursor) || cursor.PastLastPage();
        // Cancel wins even when the writer ignored it and returned true.
        written = written && !status.Cancelled();
        cursor.Finish();
        error = cursor.Error();
        cursor_ = nullptr;
    }
    status_ = nullptr;
    // Checked before `written`, so that a writer stopped by an error gets the box and not a silent
    // false.
    if (!error.isEmpty()) {
        status.hide();
        ShowError(error);
        return false;
    }
    if (!written)
        return false;

    switch (choice.Destination) {
    case ReportDestination::Preview:
        status.hide();
        PreviewReport(doc_, parent);
        return true;
    case ReportDestination::Printer:
        status.hide();
        return PrintReport(doc_, parent);
    case ReportDestination::File: {
        // The same window goes on into saving, so Cancel still works there.
        status.SetPattern(Settings.PrintingText);
        if (SaveReportFile(doc_, choice.FileName, &status, &error))
            return true;
        // A user who cancelled knows why there is no file; only a real failure gets a box.
        if (!status.Cancelled()) {
            status.hide();
            ShowError("ERROR! " + choice.FileName + ": " + error);
        }
        return false;
    }
    }
    return false;
}
