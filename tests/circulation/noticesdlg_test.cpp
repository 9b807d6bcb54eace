// Printed notices over the sample library: the dialog's rows and template, the notices of the
// checked borrowers on their own pages in a real PDF, and the page layout on a small page.
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "circulation/noticeprint.h"
#include "circulation/noticesdlg.h"
#include "circulation/model/noticetemplate.h"
#include "core/values/dates.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "print/reportcursor.h"
#include "support/pdf_text.h"
#include "support/output_options_recorder.h"
#include "support/report_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

namespace {

const QStringList kOverdueTemplate{"<DATE>", "<ADDRESS>", "", "Dear <BORROWER>,", "The following items are overdue:",
                                   "<ITEM_LIST>", "", "Please return them soon."};

using testsupport::PdfPageText;

QString PdfInfo(const QString &pdf, const QString &key)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith(key + ":"))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

class NoticesDlgTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        Sql("UPDATE BORROWERS SET ADDRESS1 = '12 Harbour Road', CITY = 'Lund', STATE = 'Skane', ZIP = '22100' "
            "WHERE BOR_IDNO = 1");
    }
    // The open loans with their borrowers, as the loans window hands them over.
    void OpenLoans()
    {
        dm_->ExecQuery("SELECT L.ID, L.BOR_IDNO, B.NAME, B.EMAIL, I.ITEM_NAME, L.LOANDATE, L.DUEDATE, L.RETURNDATE "
                       "FROM LOAN L JOIN BORROWERS B ON B.BOR_IDNO = L.BOR_IDNO "
                       "JOIN INVENTORY I ON I.IDNO = L.ITEM_IDNO WHERE L.RETURNDATE IS NULL ORDER BY L.BOR_IDNO, L.ID");
    }
    // Opens the dialog as "Print All" of the overdue loans does.
    void ShowOverdue(TNoticesDlg &dlg)
    {
        dlg.ADataSet = &dm_->ClientDataSet1;
        dlg.SendAll = true;
        dlg.LoanMode = lmOverdue;
        dlg.show();
    }
    void WriteTemplate(const char *file, const QStringList &lines) { ASSERT_TRUE(WriteTextLines(DbDir + file, lines)); }
    QStringList RowIds(const TNoticesDlg &dlg)
    {
        QStringList ids;
        for (int i = 0; i < dlg.ListView1->topLevelItemCount(); ++i)
            ids << dlg.ListView1->topLevelItem(i)->text(0) + " " + dlg.ListView1->topLevelItem(i)->text(1);
        return ids;
    }

    testsupport::OutputOptionsRecorder options;
    testsupport::ReportRecorder reports;
};

TEST_F(NoticesDlgTest, TwoCheckedBorrowersGiveTwoPagesInThePdf)
{
    // Values print as typed, never as markup.
    Sql("UPDATE BORROWERS SET NAME = '<b>Ben Carter' WHERE BOR_IDNO = 2");
    WriteTemplate("prt_overdue.txt", kOverdueTemplate);
    OpenLoans();
    TNoticesDlg dlg;
    ShowOverdue(dlg);
    EXPECT_EQ(dlg.windowTitle(), "Print Overdue/Reminder Notices");
    EXPECT_EQ(dlg.Memo1->toPlainText(), kOverdueTemplate.join('\n'));
    EXPECT_TRUE(dlg.BitBtn1->isDefault());
    // Anna's three loans give one row.
    EXPECT_EQ(RowIds(dlg), QStringList({"1 Anna Berg", "2 <b>Ben Carter"}));

    const QString pdf = Path() + "notices.pdf";
    options.QueueFile(pdf);
    dlg.BitBtn1Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(options.requests.size(), 1);
    ASSERT_EQ(PdfInfo(pdf, "Pages"), "2");
    EXPECT_EQ(PdfInfo(pdf, "Title"), "ReportPrinter Report");
    const QString first = PdfPageText(pdf, 1), second = PdfPageText(pdf, 2);
    const QString today = DateToShortStr(testsupport::kSampleToday);
    for (const QString &text : {today, QString("12 Harbour Road"), QString("Lund, Skane 22100"),
                                QString("Dear Anna Berg,"), QString("1) Laptop"), QString("2) Drill"),
                                QString("3) Multimeter"), QString("Due: ") + DateToShortStr(QDate(2024, 3, 27)),
                                QString("Please return them soon.")})
        EXPECT_TRUE(first.contains(text)) << text.toStdString();
    EXPECT_FALSE(first.contains("Ben Carter"));
    EXPECT_TRUE(second.contains("Dear <b>Ben Carter,"));
    EXPECT_TRUE(second.contains("1) Laptop"));
    EXPECT_FALSE(second.contains("Drill"));
    const QString artefact = ScreenshotDir() + "printed-notices.pdf";
    QFile::remove(artefact);
    EXPECT_TRUE(QFile::copy(pdf, artefact));
}

TEST_F(NoticesDlgTest, UncheckedRowsPrintNothingAndNoPageFollowsTheLast)
{
    WriteTemplate("prt_overdue.txt", kOverdueTemplate);
    OpenLoans();
    TNoticesDlg dlg;
    ShowOverdue(dlg);
    ASSERT_EQ(dlg.ListView1->topLevelItemCount(), 2);
    dlg.ListView1->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    options.QueuePreview();
    dlg.BitBtn1Click();
    ASSERT_EQ(reports.previews.size(), 1u);
    ASSERT_EQ(reports.previews[0].PageCount(), 1);
    EXPECT_TRUE(reports.previews[0].PageText(0).contains("Dear Anna Berg,"));

    // No row checked: no output dialog, no job, and the dialog still closes with OK.
    TNoticesDlg none;
    ShowOverdue(none);
    none.Button1Click();
    none.Button2Click();
    none.BitBtn1Click();
    EXPECT_EQ(none.result(), QDialog::Accepted);
    EXPECT_EQ(options.requests.size(), 1);
    EXPECT_EQ(reports.previews.size(), 1u);
}

TEST_F(NoticesDlgTest, CaptionAndTemplateByKind)
{
    WriteTemplate("prt_fine.txt", {"Fine <BORROWER>"});
    WriteTemplate("prt_reserve.txt", {"Reserve <BORROWER>"});
    WriteTemplate("prt_outstanding.txt", {"Reminder <BORROWER>"});
    OpenLoans();
    struct Case {
        bool fine, reservation;
        TLoanMode mode;
        QString caption, text;
    };
    const Case cases[] = {
        {true, true, lmOverdue, "Print Fine Notice", "Fine <BORROWER>"},
        {false, true, lmOverdue, "Print Reservation Notice", "Reserve <BORROWER>"},
        {false, false, lmOutstanding, "Print Overdue/Reminder Notices", "Reminder <BORROWER>"},
        // prt_overdue.txt is missing: the opener's text stays.
        {false, false, lmOverdue, "Print Overdue/Reminder Notices", "Hello <BORROWER>"},
        {false, false, lmAllLoanedOut, "Print Notices", "Hello <BORROWER>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        TNoticesDlg dlg;
        dlg.ADataSet = &dm_->ClientDataSet1;
        dlg.IsFine = c.fine;
        dlg.IsReservation = c.reservation;
        dlg.LoanMode = c.mode;
        dlg.Memo1->setPlainText("Hello <BORROWER>");
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), c.caption);
        EXPECT_EQ(dlg.Memo1->toPlainText(), c.text);
        // Without SendAll only the current record's borrower is listed.
        EXPECT_EQ(RowIds(dlg), QStringList({"1 Anna Berg"}));
    }
}

TEST_F(NoticesDlgTest, AOneLineTemplatePrintsOneLinePerBorrower)
{
    WriteTemplate("prt_overdue.txt", {"Notice for <BORROWER>"});
    OpenLoans();
    TNoticesDlg dlg;
    ShowOverdue(dlg);
    options.QueuePreview();
    dlg.BitBtn1Click();
    ASSERT_EQ(reports.previews.size(), 1u);
    const ReportDocument &doc = reports.previews[0];
    ASSERT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(doc.PageText(0), QStringList{"Notice for Anna Berg"});
    EXPECT_EQ(doc.PageText(1), QStringList{"Notice for Ben Carter"});
    EXPECT_EQ(doc.title, "ReportPrinter Report");
}

// A page with room for a few lines: a new page begins before a line when fewer than three lines
// are left, a wrapped paragraph goes on at the top of the next page, and every notice starts a page.
TEST(NoticePagesTest, BreaksWhenFewerThanThreeLinesAreLeft)
{
    PageSetup small;
    small.pageSize = PageSetup::CustomSize(4, 3);
    ReportDocument doc(NoticePageSetup(small));
    ReportCursor cursor(doc);
    const int capacity = cursor.LinesLeft(); // lines between the top margin and the bottom margin
    ASSERT_GE(capacity, 6);
    const double width = cursor.PageWidth() - 0.5 - cursor.Left();
    EXPECT_DOUBLE_EQ(cursor.Left(), 0.5);
    EXPECT_DOUBLE_EQ(cursor.Top(), 1.0);

    QStringList first;
    for (int i = 1; i <= capacity + 2; ++i)
        first << "Line " + QString::number(i);
    // Written when exactly three lines are left: its wrapped lines run over onto the next page.
    QString paragraph;
    while (cursor.WrapText(paragraph, width).size() < 5)
        paragraph += "word ";
    QStringList second;
    for (int i = 1; i <= capacity - 3; ++i)
        second << "Row " + QString::number(i);
    second << paragraph.trimmed();
    const QStringList third{"Last notice"};

    int steps = 0;
    ASSERT_TRUE(PrintNoticePages(cursor, {first, second, third}, [&steps](int) { return ++steps > 0; }));
    cursor.Finish();
    EXPECT_EQ(steps, first.size() + second.size() + third.size());

    const int perPage = capacity - 2; // a line is written only while at least three are left
    ASSERT_EQ(doc.PageCount(), 5);
    EXPECT_EQ(doc.PageText(0), first.mid(0, perPage));
    EXPECT_EQ(doc.PageText(1), first.mid(perPage));
    const QStringList wrapped = cursor.WrapText(paragraph.trimmed(), width);
    EXPECT_EQ(doc.PageText(2), second.mid(0, capacity - 3) + wrapped.mid(0, 3));
    EXPECT_EQ(doc.PageText(3), wrapped.mid(3));
    EXPECT_EQ(doc.PageText(4), third);
    // Paragraphs stop half an inch before the paper's right edge.
    const auto &step = std::get<ReportText>(doc.pages[0].steps[0]);
    EXPECT_DOUBLE_EQ(step.box.left(), 0.5);
    EXPECT_DOUBLE_EQ(step.box.right(), 3.5);
}

TEST_F(NoticesDlgTest, Screenshot)
{
    Sql("INSERT INTO LOAN (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, B_BARCODE, LOANDATE, DUEDATE) "
        "VALUES (6, 4, 400, 40, 'I00400', 'B00004', '2024-03-01', '2024-03-15')");
    WriteTemplate("prt_overdue.txt", kOverdueTemplate);
    OpenLoans();
    TNoticesDlg dlg;
    ShowOverdue(dlg);
    EXPECT_EQ(RowIds(dlg), QStringList({"1 Anna Berg", "2 Ben Carter", "4 Dana Evans"}));
    EXPECT_TRUE(testsupport::SaveScreenshot(dlg.grab(), ScreenshotDir() + "notices-dialog.png"));
}

} // namespace

namespace {

class NoticeDatabaseTest : public testsupport::SampleLibraryTest {};

// The expander on the data module: renamed columns are read by their current names, and the
// receipt's fields come from the rows of the four tables found by their keys.
TEST_F(NoticeDatabaseTest, CurrentColumnNamesAndTheRowLookups)
{
    Sql("ALTER TABLE LOAN ALTER COLUMN DUEDATE TO DUE_ON");
    Sql("UPDATE BORROWERS SET PHONE = '555-0101' WHERE BOR_IDNO = 1");
    dm_->LoadFields();
    dm_->ExecQuery("SELECT L.*, I.ITEM_NAME FROM LOAN L JOIN INVENTORY I ON I.IDNO = L.ITEM_IDNO "
                   "WHERE L.BOR_IDNO = 1 AND L.RETURNDATE IS NULL ORDER BY L.ID");
    const DataSetNoticeRecords loans(&dm_->ClientDataSet1);
    ASSERT_EQ(loans.Count(), 3);

    NoticeContext printed = DefaultNoticeContext(NoticeKind::PrintedNotice);
    EXPECT_EQ(printed.Columns.DueDate, "DUE_ON");
    printed.Records = &loans;
    printed.BorrowerId = "1";
    printed.LoanMode = lmOverdue;
    EXPECT_EQ(ExpandNotice({"<ITEM_LIST>"}, printed).value(2), "    Due: " + DateToShortStr(testsupport::kSampleToday));

    NoticeContext receipt = DefaultNoticeContext(NoticeKind::ReceiptField);
    EXPECT_TRUE(receipt.ShowLoanFines);
    receipt.Records = &loans;
    receipt.BorrowerId = "1";
    dm_->ClientDataSet1.SetRecNo(3); // the multimeter
    EXPECT_EQ(ExpandNotice({"FIELD<BORROWERS:PHONE>", "FIELD<ITEMS:BARCODE>", "FIELD<INVENTORY:CATEGORY>",
                            "FIELD<LOAN:I_BARCODE>", "FIELD<ITEMS:NOPE>"},
                           receipt),
              QStringList({"555-0101", "I00300", "LAB", "I00300", ""}));
    EXPECT_EQ(dm_->ClientDataSet1.RecNo(), 3);
}

} // namespace
