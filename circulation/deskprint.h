#pragma once
// The desk's printouts: the receipt of the day's loans (the built-in layout, or the settings
// folder's "prt_receipt.txt"), and the selected borrower's current loans or loan history, fines
// and payments, and reservations. Each is made as plain lines first, without widgets, and then
// written line by line 0.2 inch from the paper's left edge; so what a printout says can be read
// without painting it.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "circulation/model/noticetemplate.h"
#include "print/pagesetup.h"

class ReportCursor;

// The template of the receipt in the settings folder.
inline constexpr const char *kReceiptTemplate = "prt_receipt.txt";

struct DeskPrintLine {
    QString text;
    // A fines row's note ("   Note: ..."), written at least 2.5 inches from the paper's left edge.
    QString note{};
};

enum class DeskLineRule {
    Receipt, // a new page before a line when fewer than 5 lines are left; long lines are cut
    List,    // a new page before a line when none is left
};

struct DeskPrintout {
    DeskLineRule rule = DeskLineRule::List;
    QList<DeskPrintLine> lines;

    // The lines as they print: a receipt line cut, a note after its row's text.
    QStringList Text() const;
};

// The records and names a desk printout reads: the records (the desk's list being printed), the
// borrower's name, today, the current column names and whether loan fines show are the
// receipt's notice context; the other columns are the current names of the lists' own.
struct DeskPrintContext {
    NoticeContext Notice = DefaultNoticeContext(NoticeKind::ReceiptList);
    QString LoanNotes;  // LOAN's notes
    QString FineNote;   // FINES' NOTE
    QString ReservedOn; // RESERVE's RESERVEDON

    // Today from the clock and the data module's current names.
    static DeskPrintContext Current();
};

// The built-in receipt: the date with the receipt heading ("IORECEIPT") when one is set,
// "Borrowed By: " and the name, then the loans made today or later.
DeskPrintout DeskReceipt(const DeskPrintContext &context, const QString &receiptHeading);
// The receipt from a template's lines, in the list or the field form the lines ask for.
DeskPrintout DeskTemplateReceipt(const QStringList &templateLines, const DeskPrintContext &context);

// The heading of the loans printout by the desk's mode (a DeskOp) and list (0 current loans,
// 1 history): "Current Loans By: ", "Loan History For: ", "In Maintenance By: " ...
QString LoanListHeading(int initOp, int loanReport);
// The current loans (loanReport 0) or the loan history (1) of the borrower.
DeskPrintout DeskLoanList(const DeskPrintContext &context, int initOp, int loanReport);
// The fines and payments, under "Total Due Now: " and the desk's text of what is due.
DeskPrintout DeskFines(const DeskPrintContext &context, const QString &dueText);
// The borrower's reservations with the dates reserved on and until.
DeskPrintout DeskReservations(const DeskPrintContext &context);

// A receipt line longer than 100 characters: its first 100 and "...".
QString ReceiptLineText(const QString &line);
// Writes a receipt line, on a new page when fewer than 5 lines are left.
void PrintReceiptLine(ReportCursor &cursor, const QString &line);
// Writes a list line, on a new page when no line is left.
void PrintListLine(ReportCursor &cursor, const DeskPrintLine &line);
// Writes every line by the printout's rule. `step` is called before each line with the page being
// written; false from it abandons the printout (false).
bool PrintDeskPrintout(ReportCursor &cursor, const DeskPrintout &printout, const std::function<bool(int page)> &step = {});

// The paper with the desk printouts' margins: 0.2 inch left and right, and at the top and bottom
// at least 0.2 inch or the printer's own.
PageSetup DeskPageSetup(PageSetup paper);
