// The desk's printouts: "Print Receipt" and the "Print" buttons of the activity tabs. The lines
// come from deskprint.h; here they get the desk's lists, borrower and settings, and go through the
// print layer's report system, the preview chosen first.
#include <QFile>
#include <QLabel>
#include <QTabWidget>

#include "circulation/checkioform.h"
#include "circulation/deskprint.h"
#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/files/textfile.h"
#include "print/reportsystem.h"

namespace {

// What a desk printout reads from the desk: its borrower and the list printed.
DeskPrintContext Context(const QString &borrower, const NoticeRecords *records)
{
    // Current() supplies the rest of the context. The list is kept as a pointer, so the caller's
    // records object must live until the printout is done; the print methods below hold it as a
    // local for that reason.
    DeskPrintContext context = DeskPrintContext::Current();
    context.Notice.BorrowerName = borrower;
    context.Notice.Records = records;
    return context;
}

// Writes a printout in a run of the report system, which shows each page being made.
bool Print(ReportCursor &cursor, ReportSystem &system, const DeskPrintout &printout)
{
    // Step's answer for the page is passed straight back to the printing code.
    return PrintDeskPrintout(cursor, printout, [&system](int page) { return system.Step(page); });
}

} // namespace

// The printouts differ just in the member function passed in; job title, preview, page set-up and
// the return of the focus are shared here.
void TCheckIOForm::RunDeskReport(bool (TCheckIOForm::*print)(ReportCursor &, ReportSystem &))
{
    ReportSystem system;
    system.Settings.JobTitle = QStringLiteral("Rave Report");
    system.Settings.DefaultDestination = ReportDestination::Preview;
    system.Settings.Setup = DeskPageSetup(system.Settings.Setup);
    // The handler holds the local system by reference, so it may be called only while Execute runs
    // and must not be kept afterwards.
    system.OnPrint = [this, print, &system](ReportCursor &cursor) { return (this->*print)(cursor, system); };
    system.Execute(this);
    FocusBarcodeEdit();
}

void TCheckIOForm::PrintBtnClick() { RunDeskReport(&TCheckIOForm::RvSystem1Print); }

void TCheckIOForm::PrtBtnClick()
{
    // Set before the report runs, because RvSystem2Print reads LoanReport during Execute to choose
    // the list: 1 takes the loan history, 0 the active loans.
    LoanReport = BottomPg->currentIndex() == LoanHistoryTab ? 1 : 0;
    if (LoanReport == 1)
        ReadTabIfMarked(LoanHistoryTab);
    RunDeskReport(&TCheckIOForm::RvSystem2Print);
}

void TCheckIOForm::Prt2BtnClick()
{
    // Has to come before the report: RvSystem3Print takes ClientDataSet6 as it stands and reads
    // nothing itself.
    ReadTabIfMarked(FinesTab);
    RunDeskReport(&TCheckIOForm::RvSystem3Print);
}

void TCheckIOForm::Prt3BtnClick()
{
    // As for the fines, RvSystem4Print prints ClientDataSet10 as it finds it.
    ReadTabIfMarked(BorrowerReservationsTab);
    RunDeskReport(&TCheckIOForm::RvSystem4Print);
}

bool TCheckIOForm::RvSystem1Print(ReportCursor &cursor, ReportSystem &system)
{
    ClientDataSet &loans = DM->ClientDataSet4;
    const QString path = DbDir + QLatin1String(kReceiptTemplate);
    QStringList templateLines;
    // A template that does not exist is no error: the built-in receipt with the configured heading
    // is printed. One that exists but cannot be read stops the run with a message before anything
    // is printed.
    const bool useTemplate = QFile::exists(path);
    if (useTemplate) {
        bool readOk = false;
        templateLines = ReadTextLines(path, &readOk);
        if (!readOk) {
            ShowError("ERROR! Cannot read the receipt template " + path + ".");
            return false;
        }
    }
    const DataSetNoticeRecords records(&loans);
    DeskPrintContext context = Context(Session.B_Name, &records);
    context.Notice.BorrowerId = Session.B_Idno;
    const DeskPrintout printout =
        useTemplate ? DeskTemplateReceipt(templateLines, context) : DeskReceipt(context, DM->ReceiptHeading);
    // The result is kept so that the loans list, which was printed from directly, can be put back
    // on its first row before returning. A closed list is left alone.
    const bool printed = Print(cursor, system, printout);
    if (loans.Active())
        loans.First();
    return printed;
}

bool TCheckIOForm::RvSystem2Print(ReportCursor &cursor, ReportSystem &system)
{
    // The same LoanReport value picks the dataset here and is passed on to DeskLoanList, so rows
    // and layout agree.
    const DataSetNoticeRecords records(LoanReport == 1 ? &DM->ClientDataSet5 : &DM->ClientDataSet4);
    return Print(cursor, system, DeskLoanList(Context(Session.B_Name, &records), Session.InitOp, LoanReport));
}

bool TCheckIOForm::RvSystem3Print(ReportCursor &cursor, ReportSystem &system)
{
    const DataSetNoticeRecords records(&DM->ClientDataSet6);
    return Print(cursor, system, DeskFines(Context(Session.B_Name, &records), FinesDueL->text()));
}

bool TCheckIOForm::RvSystem4Print(ReportCursor &cursor, ReportSystem &system)
{
    const DataSetNoticeRecords records(&DM->ClientDataSet10);
    return Print(cursor, system, DeskReservations(Context(Session.B_Name, &records)));
}
