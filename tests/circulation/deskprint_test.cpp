// The desk's printouts: their lines made from records held as text (the receipt's cut line, a
// fine's amount, the loans headings by mode and list, the two page-break rules), and over the
// sample library through "Output Options" into a PDF read back with pdftotext and into the
// preview.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "circulation/deskprint.h"
#include "core/values/dates.h"
#include "core/values/money.h"
#include "core/files/textfile.h"
#include "desk_fixture.h"
#include "print/reportcursor.h"
#include "print/print_fixture.h"
#include "support/output_options_recorder.h"
#include "support/report_recorder.h"
#include "support/screenshot.h"

namespace {

using testsupport::kSampleToday;

// Loans held as text, in the columns of the desk's active loans list.
TextNoticeRecords Loans(const QList<QStringList> &rows)
{
    // Each row needs seven strings in this column order. Dates and amounts go in as text already,
    // so a test can leave any cell empty to see its line left out.
    return TextNoticeRecords({"ITEM_NAME", "I_BARCODE", "LOANDATE", "DUEDATE", "RETURNDATE", "FINE", "NOTES"}, rows);
}

// Builds one context that serves loan rows and fine rows alike, since it names the columns of
// both. It is given the address of the records, so they must outlive every use of the context.
DeskPrintContext TextContext(const NoticeRecords *records)
{
    DeskPrintContext c;
    c.Notice.Today = kSampleToday;
    c.Notice.BorrowerName = "Anna Berg";
    c.Notice.Records = records;
    // The receipt and the current loans list are both expected to show "Fine :" lines, so the
    // switch is on for every text test.
    c.Notice.ShowLoanFines = true;
    c.Notice.Columns.Title = "ITEM_NAME";
    c.Notice.Columns.LoanDate = "LOANDATE";
    c.Notice.Columns.DueDate = "DUEDATE";
    c.Notice.Columns.ReturnDate = "RETURNDATE";
    c.Notice.Columns.FineDate = "FINEDATE";
    c.Notice.Columns.Amount = "AMOUNT";
    c.Notice.Columns.ReservedUntil = "RESERVEDUNTIL";
    c.LoanNotes = "NOTES";
    c.FineNote = "NOTE";
    c.ReservedOn = "RESERVEDON";
    return c;
}

// The lines of a printout that begin a numbered row ("1) ...").
QStringList Numbered(const QStringList &lines)
{
    // The anchor keeps out lines that merely contain "1) " further along, and the indented detail
    // lines under a row.
    static const QRegularExpression row(QStringLiteral("^\\d+\\) "));
    return lines.filter(row);
}

// A page with room for a known number of lines.
PageSetup SmallPage()
{
    PageSetup setup;
    // A small page keeps the number of lines per page low, so the page-break test fills two pages
    // with few lines.
    setup.pageSize = PageSetup::CustomSize(4, 3);
    return DeskPageSetup(setup);
}

// Of the three loans, yesterday's laptop is skipped and takes no number, so the long title becomes
// row 1 and the drill row 2. The drill also shows that an empty barcode and a fine of "0" each
// drop their line.
TEST(DeskPrintLines, TheBuiltInReceiptListsTodaysLoansWithALongTitleCut)
{
    const QString today = DateToShortStr(kSampleToday), due = DateToShortStr(kSampleToday.addDays(14));
    // With "1) " in front the line has 133 characters. The cut keeps the first 100, which are the
    // three of the number and 97 of the title, and then adds "...".
    const QString title(130, 'T');
    const TextNoticeRecords loans = Loans({
        {"Laptop", "I00100", DateToShortStr(kSampleToday.addDays(-1)), due, "", "0.00", ""},
        {title, "I00500", today, due, "", "1.5", ""},
        {"Drill", "", today, due, "", "0", ""},
    });
    // The text begins with a blank line, which is why the date stands at index 1 here and in the
    // second half of the test.
    const QStringList text = DeskReceipt(TextContext(&loans), "Tool Crib North").Text();
    const QStringList expected{"",
                               today + "  Tool Crib North   ",
                               "",
                               "Borrowed By: Anna Berg",
                               "",
                               "",
                               ("1) " + title).left(100) + "...",
                               "    I00500",
                               "    Loan Date: " + today,
                               "    Due: " + due,
                               "    Fine : " + CurrencyText(1.5),
                               "2) Drill",
                               "    Loan Date: " + today,
                               "    Due: " + due};
    EXPECT_EQ(text, expected);

    // Without a heading the date stands alone; yesterday's loan alone gives no numbered line.
    const TextNoticeRecords old = Loans({{"Laptop", "I00100", DateToShortStr(kSampleToday.addDays(-1)), due, "", "", ""}});
    // The records hold a row, so an empty result shows that the loan date was checked and not that
    // there was nothing to print. The value() calls give an empty string past the end, so a
    // printout that is too short fails the comparison without an index error.
    const QStringList none = DeskReceipt(TextContext(&old), "").Text();
    EXPECT_EQ(none.value(1), today + "  ");
    EXPECT_EQ(none.value(3), "Borrowed By: Anna Berg");
    EXPECT_TRUE(Numbered(none).isEmpty());
}

TEST(DeskPrintLines, ATemplateLineIsCutAfterItsPlaceholdersAreFilledIn)
{
    const TextNoticeRecords loans = Loans({{"Drill", "I00500", DateToShortStr(kSampleToday), "", "", "", ""}});
    DeskPrintContext c = TextContext(&loans);
    // The order of the two steps shows only because the name crosses the limit. Cut first, the
    // line would end in "<BORR" and the placeholder could no longer be filled in; filled first, it
    // keeps the 95 dots and "Anna " before the "...".
    const QString fill(95, '.'); // 104 characters with the name
    // The list placeholder grows into lines of its own, and the text that follows it on the same
    // template line is expected after the whole list.
    const DeskPrintout p = DeskTemplateReceipt({fill + "<BORROWER>", "<BOOK_LIST>Thank you"}, c);
    // A receipt made from a template must break pages by the same rule as the built-in one.
    EXPECT_EQ(p.rule, DeskLineRule::Receipt);
    const QStringList text = p.Text();
    ASSERT_GE(text.size(), 2);
    EXPECT_EQ(text[0], (fill + "Anna Berg").left(100) + "...");
    EXPECT_EQ(text[1], "1) Drill");
    EXPECT_EQ(text.last(), "Thank you");
}

TEST(DeskPrintLines, TheLoansHeadingsByModeAndList)
{
    // Maintenance has its history under the higher mode number (5) and calibration under the lower
    // one (6), so odd or even does not tell the two apart. The headings end in a space because the
    // borrower's name is joined straight on.
    struct Case {
        int initOp, loanReport;
        const char *heading;
    } const cases[] = {
        {0, 0, "Current Loans By: "},       {1, 1, "Loan History For: "},
        {4, 0, "In Maintenance By: "},      {5, 1, "Maintenance History For: "},
        {7, 0, "In Calibration By: "},      {6, 1, "Calibration History For: "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoanListHeading(c.initOp, c.loanReport), c.heading) << c.initOp << "/" << c.loanReport;
}

TEST(DeskPrintLines, CurrentLoansAndHistoryRows)
{
    const QString loaned = DateToShortStr(kSampleToday.addDays(-3)), due = DateToShortStr(kSampleToday.addDays(4));
    // One fully filled row feeds both lists, so any difference between them comes from the
    // arguments and not from the data.
    const TextNoticeRecords loans = Loans({{"Drill", "I00500", loaned, due, loaned, "0.75", "left in van"}});
    const QStringList active = DeskLoanList(TextContext(&loans), 0, 0).Text();
    // mid(3) skips the lines above the heading. The current list shows the barcode and the fine,
    // and leaves out the return date even though the row has one.
    EXPECT_EQ(active.mid(3), (QStringList{"Current Loans By: Anna Berg", "", "", "1) Drill", "    I00500",
                                          "    Loaned: " + loaned, "    Due: " + due, "    Fine : 0.75",
                                          "   Note: left in van", ""}));
    const QStringList history = DeskLoanList(TextContext(&loans), 1, 1).Text();
    // The history swaps these: "Returned:" appears, while the barcode and the fine are gone.
    EXPECT_EQ(history.mid(3), (QStringList{"Loan History For: Anna Berg", "", "", "1) Drill", "    Loaned: " + loaned,
                                           "    Due: " + due, "    Returned: " + loaned, "   Note: left in van", ""}));
}

TEST(DeskPrintLines, AFineAndAPaymentWithTheirNotes)
{
    // The sign of AMOUNT decides the wording: -3.5 is a fine and 3.5 a payment. Both print without
    // a sign.
    const TextNoticeRecords fines({"FINEDATE", "AMOUNT", "NOTE"},
                                  {{"3/1/24", "-3.5", "late drill"}, {"3/2/24", "3.5", ""}});
    const DeskPrintout p = DeskFines(TextContext(&fines), "3.50");
    const QStringList text = p.Text();
    EXPECT_EQ(text.mid(3, 2), (QStringList{"Fines By: Anna Berg", "Total Due Now: 3.50"}));
    ASSERT_EQ(p.lines.size(), 9);
    EXPECT_EQ(p.lines[7].text, "1) 3/1/24          Fine Amount: " + CurrencyText(3.5) + "   ");
    // The note is kept apart from the row's text so that printing can give it a position of its
    // own.
    EXPECT_EQ(p.lines[7].note, "   Note: late drill");
    EXPECT_EQ(p.lines[8].text, "2) 3/2/24         Payment Amt: " + CurrencyText(3.5) + "   ");

    // The note starts 2.5 inches from the left edge, or after a text that reaches past it.
    ReportDocument doc(SmallPage());
    {
        // The inner block ends the cursor's life before the document's steps are read.
        ReportCursor cursor(doc);
        // The first text ends well short of the note's column and the second, sixty wide letters,
        // runs past it, so each line takes one of the two placements.
        PrintListLine(cursor, {"1) short", "   Note: a"});
        PrintListLine(cursor, {QString(60, 'W'), "   Note: b"});
        cursor.Finish();
    }
    std::vector<double> noteLeft, textLeft;
    // Steps can be other things than text, so only the text ones are taken, then sorted into notes
    // and row texts by how they begin.
    for (const ReportStep &step : doc.pages[0].steps)
        if (const auto *t = std::get_if<ReportText>(&step))
            (t->text.startsWith("   Note") ? noteLeft : textLeft).push_back(t->box.left());
    ASSERT_EQ(noteLeft.size(), 2u);
    EXPECT_DOUBLE_EQ(textLeft[0], 0.2);
    EXPECT_DOUBLE_EQ(noteLeft[0], 2.5);
    EXPECT_GT(noteLeft[1], 2.5);
}

TEST(DeskPrintLines, TheReceiptBreaksWithFiveLinesLeftTheListsWithNone)
{
    ReportDocument probe(SmallPage());
    ReportCursor measure(probe);
    measure.SetY(measure.Top());
    // The room is measured on a fresh page and not written as a number, so the test holds when the
    // font or the margins change.
    const int room = measure.LinesLeft();
    ASSERT_GT(room, 6);

    for (DeskLineRule rule : {DeskLineRule::Receipt, DeskLineRule::List}) {
        DeskPrintout p;
        p.rule = rule;
        // Each line's text is its own position, so the first line of page two tells exactly where
        // the break fell. Twice the room is enough to reach a second page under either rule.
        for (int i = 1; i <= 2 * room; ++i)
            p.lines << DeskPrintLine{QString::number(i)};
        ReportDocument doc(SmallPage());
        {
            ReportCursor cursor(doc);
            ASSERT_TRUE(PrintDeskPrintout(cursor, p));
            cursor.Finish();
        }
        // With room for 20 lines, a receipt page takes 16 and the next starts with "17"; a list
        // page takes all 20 and the next starts with "21".
        const int perPage = rule == DeskLineRule::Receipt ? room - 4 : room;
        ASSERT_GE(doc.PageCount(), 2);
        EXPECT_EQ(doc.PageText(0).size(), perPage) << int(rule);
        EXPECT_EQ(doc.PageText(1).value(0), QString::number(perPage + 1)) << int(rule);
    }
}

// ---- over the sample library --------------------------------------------------------------------

class DeskPrintTest : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it is checked here
        // before the database is used.
        if (HasFatalFailure())
            return;
        // Anna already has the sample drill on loan, so the tests need a second copy that is free
        // to be checked out.
        Sql("INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED) VALUES (500, 20, 'I00500', '')");
        DM->DefaultDueDatePeriod = 14;
    }
    // Prints through the button to a PDF; its text, "" when nothing was written.
    QString PrintToPdf(QPushButton *button, const QString &name)
    {
        // The recorder has to exist, with its answer queued, before the click, because the click
        // asks for the output options at once.
        testsupport::OutputOptionsRecorder options;
        const QString pdf = Path() + name;
        options.QueueFile(pdf);
        button->click();
        // ASSERT macros cannot be used in a function that returns a value, so the checks here go
        // on after a failure and the index below is guarded by hand.
        EXPECT_EQ(options.requests.size(), 1);
        if (!options.requests.isEmpty()) {
            EXPECT_EQ(options.requests[0].Caption, "Output Options");
            // Preview is expected although a file was queued: the request holds what the desk
            // offers first, not the answer given.
            EXPECT_EQ(options.requests[0].Destination, ReportDestination::Preview);
        }
        // Use a new name for each call. If the click writes nothing, an older file of that name
        // would be read back as this printout.
        return QFile::exists(pdf) ? printtest::PdfAllText(pdf) : QString();
    }
    // Prints through the button to the preview; the document shown.
    ReportDocument PrintToPreview(QPushButton *button)
    {
        testsupport::OutputOptionsRecorder options;
        testsupport::ReportRecorder reports;
        options.QueuePreview();
        button->click();
        // Without a preview the caller gets an empty document, so callers should check the page
        // count before relying on its text.
        return reports.previews.empty() ? ReportDocument() : reports.previews.front();
    }
};

TEST_F(DeskPrintTest, TheReceiptOfTodaysCheckOutToPdfAndPreview)
{
    DM->ReceiptHeading = "Tool Crib North";
    Open(0);
    Scan("B00001");
    Scan("I00500");
    desk->BitBtn1->click();
    // Fatal, because without the stored loan every check on the receipt below would fail for a
    // reason that is not the printing.
    ASSERT_EQ(Value("SELECT COUNT(*) FROM LOAN WHERE ITEM_ID = 500").toInt(), 1);
    ASSERT_TRUE(desk->PrintBtn->isEnabled());

    const QString today = DateToShortStr(kSampleToday);
    const QString text = PrintToPdf(desk->PrintBtn, "receipt.pdf");
    EXPECT_TRUE(text.contains(today + " Tool Crib North")) << text.toStdString(); // pdftotext keeps one space
    EXPECT_TRUE(text.contains("Borrowed By: Anna Berg"));
    EXPECT_TRUE(text.contains("1) Drill"));
    EXPECT_TRUE(text.contains("I00500"));
    EXPECT_TRUE(text.contains("Loan Date: " + today));
    EXPECT_TRUE(text.contains("Due: " + DateToShortStr(kSampleToday.addDays(14))));
    EXPECT_FALSE(text.contains("2) ")); // Anna's older loans are not on today's receipt
    EXPECT_EQ(DM->ClientDataSet4.RecNo(), 1);

    testsupport::OutputOptionsRecorder options;
    testsupport::ReportRecorder reports;
    // Runs while the preview dialog is open. The events are processed after the resize so that the
    // picture shows the new layout.
    reports.onPreview = [](QPrintPreviewDialog &dialog) {
        dialog.resize(900, 700);
        if (auto *preview = dialog.findChild<QPrintPreviewWidget *>())
            preview->fitInView();
        QCoreApplication::processEvents();
        QDir().mkpath(ScreenshotDir());
        EXPECT_TRUE(testsupport::SaveScreenshot(dialog.grab(), ScreenshotDir() + "desk-receipt-preview.png"));
    };
    options.QueuePreview();
    desk->PrintBtn->click();
    ASSERT_EQ(reports.previews.size(), 1u);
    EXPECT_EQ(reports.previews[0].title, "Rave Report");
    EXPECT_TRUE(reports.previews[0].PageText(0).contains("1) Drill"));
    // QFile::copy does not overwrite, so a copy left by an earlier run must go first.
    QFile::remove(ScreenshotDir() + "desk-receipt.pdf");
    EXPECT_TRUE(QFile::copy(Path() + "receipt.pdf", ScreenshotDir() + "desk-receipt.pdf"));
}

TEST_F(DeskPrintTest, NoLoanTodayGivesTheHeadingAndNoNumberedLine)
{
    Open(0);
    Scan("B00001");
    const ReportDocument doc = PrintToPreview(desk->PrintBtn);
    ASSERT_EQ(doc.PageCount(), 1);
    const QStringList text = doc.PageText(0);
    // Blank lines draw no text, so the date is at index 0 of the page, not at 1 as in the
    // printout's own lines.
    EXPECT_EQ(text.value(0), DateToShortStr(kSampleToday) + "  ");
    EXPECT_EQ(text.value(1), "Borrowed By: Anna Berg");
    EXPECT_TRUE(Numbered(text).isEmpty()) << text.join("|").toStdString();
}

TEST_F(DeskPrintTest, TheReceiptTemplateOfTheSettingsFolder)
{
    ASSERT_TRUE(WriteTextLines(DbDir + "prt_receipt.txt", {"Receipt for <BORROWER>", "<BOOK_LIST>"}));
    Open(0);
    Scan("B00001");
    Scan("I00500");
    desk->BitBtn1->click();
    const QString text = PrintToPdf(desk->PrintBtn, "template.pdf");
    EXPECT_TRUE(text.contains("Receipt for Anna Berg")) << text.toStdString();
    EXPECT_FALSE(text.contains("Borrowed By:"));

    // A template that cannot be read ends the printout with the error; nothing is written.
    QFile::remove(DbDir + "prt_receipt.txt");
    // A folder under the template's name exists but cannot be read as a file, which brings on the
    // read error without changing any permissions. The desk stays open, so the template must be
    // looked up again at each print.
    ASSERT_TRUE(QDir().mkpath(DbDir + "prt_receipt.txt"));
    messages.texts.clear();
    // PrintToPdf still expects one options request, so the operator is asked for the output before
    // the error appears.
    EXPECT_EQ(PrintToPdf(desk->PrintBtn, "unreadable.pdf"), "");
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("ERROR! Cannot read the receipt template")) << messages.texts[0].toStdString();
    QDir(DbDir + "prt_receipt.txt").removeRecursively();
}

TEST_F(DeskPrintTest, TheListsOfTheActivityTabs)
{
    Open(0);
    Scan("B00001");
    desk->BottomPg->setCurrentIndex(TCheckIOForm::ActiveLoansTab);
    QString text = PrintToPdf(desk->PrtBtn, "loans.pdf");
    // The print button sets LoanReport, which chooses between the current and the history heading;
    // the history button must turn it to 1.
    EXPECT_EQ(desk->LoanReport, 0);
    EXPECT_TRUE(text.contains("Current Loans By: Anna Berg")) << text.toStdString();
    EXPECT_TRUE(text.contains("3) Laptop"));
    EXPECT_TRUE(text.contains("Loaned: " + DateToShortStr(QDate(2024, 3, 6))));

    desk->BottomPg->setCurrentIndex(TCheckIOForm::LoanHistoryTab);
    text = PrintToPdf(desk->PrtHistoryBtn, "history.pdf");
    EXPECT_EQ(desk->LoanReport, 1);
    EXPECT_TRUE(text.contains("Loan History For: Anna Berg")) << text.toStdString();
    EXPECT_TRUE(text.contains("Returned: " + DateToShortStr(QDate(2024, 1, 20))));

    desk->BottomPg->setCurrentIndex(TCheckIOForm::FinesTab);
    text = PrintToPdf(desk->Prt2Btn, "fines.pdf");
    EXPECT_TRUE(text.contains("Fines By: Anna Berg")) << text.toStdString();
    // Compared with the label and not with a fixed amount, so the paper and the screen must agree.
    EXPECT_TRUE(text.contains("Total Due Now: " + desk->FinesDueL->text()));
    EXPECT_TRUE(text.contains("Fine Amount: " + CurrencyText(15)));
    EXPECT_TRUE(text.contains("Payment Amt: " + CurrencyText(2.5)));
    EXPECT_TRUE(text.contains("Note: late laptop"));

    desk->BottomPg->setCurrentIndex(TCheckIOForm::BorrowerReservationsTab);
    text = PrintToPdf(desk->Prt3Btn, "reservations.pdf");
    EXPECT_TRUE(text.contains("Reservations By: Anna Berg")) << text.toStdString();
    EXPECT_TRUE(text.contains("1) Multimeter"));
    EXPECT_TRUE(text.contains("Reserved On: " + DateToShortStr(QDate(2024, 3, 18))));
}

TEST_F(DeskPrintTest, TheMaintenanceDeskPrintsWhatIsInMaintenance)
{
    Open(4);
    Scan("T00001");
    Scan("I00500");
    desk->BitBtn1->click();
    // The tab's count proves the item was sent to maintenance before its list is printed.
    ASSERT_EQ(desk->BottomPg->tabText(TCheckIOForm::ActiveLoansTab), "In Maintenance(1)");
    desk->BottomPg->setCurrentIndex(TCheckIOForm::ActiveLoansTab);
    const ReportDocument doc = PrintToPreview(desk->PrtBtn);
    const QStringList text = doc.PageText(0);
    // On a string list contains() matches a whole line, so the heading must end right after the
    // name.
    EXPECT_TRUE(text.contains("In Maintenance By: Carl Dunn")) << text.join("|").toStdString();
    EXPECT_TRUE(text.contains("1) Drill"));
}

} // namespace
