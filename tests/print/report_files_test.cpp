// One document saved in the four file types, read back with tools that do not know our pages
// (pdftotext and pdfinfo, QImageReader, the text and HTML as bytes), and the print system's run
// rules: pages kept by range, Cancel, no printer, no room on the page.
#include <QApplication>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "print_fixture.h"
#include "print/reportfiles.h"
#include "print/reportmetrics.h"
#include "print/reportstatus.h"
#include "print/reportsystem.h"
#include "support/file_dialog_recorder.h"
#include "support/message_recorder.h"
#include "support/output_options_recorder.h"
#include "support/report_recorder.h"

namespace {

using namespace printtest;

// Runs whole reports through ReportSystem and checks what they leave behind. A test sets OnPrint,
// which writes the pages through a cursor, then queues an answer for the output options and calls
// Execute(), or gives its choice straight to Run(). OnPrint asks Step() with the current page
// number as it goes and returns false as soon as Step() does, which is how a page range or Cancel
// ends a run early. Files are then read back; one that cannot be opened reads as empty bytes, so
// the content check fails.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ReportFilesTest : public testsupport::TempDirTest {
protected:
    // Three pages: a header line with the page number, a bold "<b>x" run, a picture on page 1.
    void WritesThreePages(ReportSystem &system)
    {
        system.Settings.Setup = LetterInch();
        system.OnPrint = [&system](ReportCursor &cursor) {
            // Two runs make up the header line, so the text output has to join them into "Page 1".
            cursor.onPageHeader = [](ReportCursor &c) {
                c.Print("Page ");
                c.PrintLn(QString::number(c.PageNumber()));
            };
            for (int page = 1; page <= 3; ++page) {
                if (!system.Step(cursor.PageNumber()))
                    return false;
                // One line of two runs in different weights. The text looks like a tag and has an
                // ampersand, which shows whether a format escapes it.
                cursor.SetBold(true);
                cursor.Print("<b>x");
                cursor.SetBold(false);
                cursor.Print(" & more");
                cursor.NewLine();
                cursor.PrintLn("Row " + QString::number(page));
                if (page == 1) {
                    QImage image(200, 100, QImage::Format_RGB32);
                    image.fill(Qt::red);
                    cursor.PrintImage(image, cursor.Left(), 2);
                }
                if (page < 3)
                    cursor.NewPage();
            }
            return true;
        };
    }

    // The recorders stand in for the options dialog, for the printers and the preview, and for the
    // messages. As fixture members they exist before a test's ReportSystem and outlive it, so they
    // are in place for the whole run.
    testsupport::OutputOptionsRecorder options;
    testsupport::ReportRecorder reports;
    testsupport::MessageRecorder messages;
};

TEST_F(ReportFilesTest, FileTypesFollowTheExtension)
{
    struct Case {
        const char *name;
        ReportFileFormat format;
    } cases[] = {{"a.pdf", ReportFileFormat::Pdf},   {"a.HTML", ReportFileFormat::Html},
                 {"a.htm", ReportFileFormat::Html},  {"a.jpg", ReportFileFormat::Jpeg},
                 {"a.JPEG", ReportFileFormat::Jpeg}, {"a.txt", ReportFileFormat::Text},
                 {"a", ReportFileFormat::Pdf}};
    // The case of the letters does not matter, and a name without an extension is a PDF.
    for (const Case &c : cases)
        EXPECT_EQ(ReportFileFormatOf(c.name), c.format) << c.name;
    // Page 1 keeps the chosen name; later pages get their number before the extension, or at the
    // end if there is none.
    EXPECT_EQ(ReportPageFileName("/t/r.html", 1), "/t/r.html");
    EXPECT_EQ(ReportPageFileName("/t/r.html", 3), "/t/r_3.html");
    EXPECT_EQ(ReportPageFileName("/t/r", 2), "/t/r_2");
}

TEST_F(ReportFilesTest, HtmlIsAFilePerPageWithEscapedTextAndPicturesBeside)
{
    ReportSystem system;
    WritesThreePages(system);
    const QString html = Path() + "report.html";
    options.QueueFile(html);
    ASSERT_TRUE(system.Execute());
    ASSERT_TRUE(QFile::exists(html));
    EXPECT_TRUE(QFile::exists(Path() + "report_2.html"));
    EXPECT_TRUE(QFile::exists(Path() + "report_3.html"));
    EXPECT_FALSE(QFile::exists(Path() + "report_4.html"));

    const QString first = QString::fromUtf8(ReadAll(html));
    // The printed text has to come out as text, since a raw tag would be read as markup. Real bold
    // is written as a style, so the check for the raw tag cannot hit it.
    EXPECT_TRUE(first.contains("&lt;b&gt;x")) << first.toStdString();
    EXPECT_FALSE(first.contains("<b>x"));
    EXPECT_TRUE(first.contains("&amp; more"));
    EXPECT_TRUE(first.contains("font-weight:bold"));
    EXPECT_TRUE(first.contains("left:1.0000in"));
    // The picture is a JPEG file beside the page, two inches wide there.
    EXPECT_TRUE(first.contains("src=\"report_p1_1.jpg\""));
    EXPECT_TRUE(first.contains("width:2.0000in;height:1.0000in"));
    QImageReader picture(Path() + "report_p1_1.jpg");
    EXPECT_EQ(picture.format(), "jpeg");
    // The file keeps the picture's own pixels; the style on the page scales it to 2 by 1 inches.
    EXPECT_EQ(picture.size(), QSize(200, 100));
    EXPECT_TRUE(QString::fromUtf8(ReadAll(Path() + "report_3.html")).contains("Row 3"));
}

TEST_F(ReportFilesTest, JpegIsAFilePerPageAt72Dpi)
{
    ReportSystem system;
    WritesThreePages(system);
    const QString jpg = Path() + "report.jpg";
    options.QueueFile(jpg);
    ASSERT_TRUE(system.Execute());
    for (const QString &file : {jpg, Path() + "report_2.jpg", Path() + "report_3.jpg"}) {
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "jpeg") << file.toStdString();
        // 8.5 x 72 = 612 and 11 x 72 = 792.
        EXPECT_EQ(reader.size(), QSize(612, 792)) << file.toStdString();
    }
    // The page is really drawn: the red picture lies where it was placed.
    const QImage page(jpg);
    // The point is 2 inches from the left and from the top. The picture spans 1 to 3 inches across
    // and starts three lines below the 1 inch margin; being 1 inch high, it reaches past 2 inches
    // down. JPEG is lossy, so red is checked within limits.
    const QColor inPicture = page.pixelColor(72 + 72, 72 * 2);
    EXPECT_GT(inPicture.red(), 200);
    EXPECT_LT(inPicture.green(), 60);
}

TEST_F(ReportFilesTest, TextHasTheLinesInOrderAndFormFeedsBetweenPages)
{
    ReportSystem system;
    WritesThreePages(system);
    const QString txt = Path() + "report.txt";
    options.QueueFile(txt);
    ASSERT_TRUE(system.Execute());
    // Form feeds stand between pages and not after the last, or there would be a fourth, empty
    // part.
    const QStringList pages = QString::fromUtf8(ReadAll(txt)).split('\f');
    ASSERT_EQ(pages.size(), 3);
    // The text is not escaped here, and the picture on page 1 leaves no trace.
    EXPECT_EQ(pages[0], "Page 1\n<b>x & more\nRow 1\n");
    EXPECT_EQ(pages[2], "Page 3\n<b>x & more\nRow 3\n");
}

TEST_F(ReportFilesTest, OnlyThePagesInRangeAreKeptAndTheRunEndsAfterTheLast)
{
    ReportSystem system;
    system.Settings.FromPage = 2;
    system.Settings.ToPage = 3;
    int rows = 0;
    system.Settings.Setup = LetterInch();
    system.OnPrint = [&](ReportCursor &cursor) {
        cursor.onPageHeader = [](ReportCursor &c) { c.PrintLn("Page " + QString::number(c.PageNumber())); };
        // Far more rows than three pages hold. Once the cursor is past page 3 Step() returns
        // false, and although OnPrint then returns false too, Execute() still counts the run as a
        // success, unlike after Cancel.
        for (int i = 1; i <= 10000; ++i) {
            if (!system.Step(cursor.PageNumber()))
                return false;
            ++rows;
            cursor.PrintLn("Line " + QString::number(i));
        }
        return true;
    };
    const QString pdf = Path() + "range.pdf";
    options.QueueFile(pdf);
    ASSERT_TRUE(system.Execute());
    EXPECT_EQ(system.Document().PageCount(), 2);
    EXPECT_EQ(PdfPageCount(pdf), 2);
    EXPECT_TRUE(PdfPageText(pdf, 1).contains("Page 2"));
    EXPECT_TRUE(PdfPageText(pdf, 2).contains("Page 3"));
    EXPECT_LT(rows, 400); // not all 10,000 rows: the run stopped after page 3
}

// 3,000 rows of a few lines each: the event loop runs between rows while the pages are made and
// while they are written.
TEST_F(ReportFilesTest, TimersKeepFiringDuringALongRun)
{
    ReportSystem system;
    system.Settings.Setup = LetterInch();
    // The test runs no event loop of its own, so a tick can come only from events handled inside
    // Execute().
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    system.OnPrint = [&](ReportCursor &cursor) {
        for (int i = 1; i <= 3000; ++i) {
            if (!system.Step(cursor.PageNumber()))
                return false;
            cursor.PrintParagraph(QString("word ").repeated(30) + QString::number(i), cursor.Left(), cursor.Right());
        }
        return true;
    };
    const QString pdf = Path() + "long.pdf";
    options.QueueFile(pdf);
    ASSERT_TRUE(system.Execute());
    EXPECT_GT(PdfPageCount(pdf), 100);
    // A low bound, so that a fast machine passes too.
    EXPECT_GE(ticks, 2);
}

TEST_F(ReportFilesTest, CancelAfterPageThreeLeavesNoFile)
{
    ReportSystem system;
    system.Settings.Setup = LetterInch();
    int lastPage = 0;
    system.OnPrint = [&](ReportCursor &cursor) {
        for (int i = 1; i <= 3000; ++i) {
            if (!system.Step(cursor.PageNumber()))
                return false;
            lastPage = cursor.PageNumber();
            // On page 4 three pages are complete. The click comes from inside OnPrint, so the row
            // at hand is still printed; the next Step() returns false, and lastPage stays at 4.
            if (cursor.PageNumber() == 4)
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *status = qobject_cast<ReportStatus *>(w); status && status->isVisible())
                        status->CancelBtn->click();
            cursor.PrintParagraph(QString("word ").repeated(30) + QString::number(i), cursor.Left(), cursor.Right());
        }
        return true;
    };
    for (const char *name : {"cancelled.pdf", "cancelled.html", "cancelled.txt"}) {
        options.QueueFile(Path() + name);
        EXPECT_FALSE(system.Execute());
        EXPECT_FALSE(QFile::exists(Path() + name)) << name;
        EXPECT_EQ(lastPage, 4);
    }
    // Cancel is the user's choice and no error, so no message appears.
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(ReportFilesTest, WithoutPrintersPreviewAndFilesWorkButPrintingErrs)
{
    // Only printing needs a printer: after the error the same system goes on to preview and to
    // save a file, and the message count stays at 1.
    reports.printers.clear();
    ReportSystem system;
    WritesThreePages(system);
    options.QueuePrinter();
    EXPECT_FALSE(system.Execute());
    EXPECT_EQ(messages.texts, QStringList({"ERROR! No printers found on this system."}));
    EXPECT_TRUE(reports.prints.empty());

    options.QueuePreview();
    EXPECT_TRUE(system.Execute());
    EXPECT_EQ(reports.previews.size(), 1u);
    options.QueueFile(Path() + "no-printer.pdf");
    EXPECT_TRUE(system.Execute());
    EXPECT_EQ(PdfPageCount(Path() + "no-printer.pdf"), 3);
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(ReportFilesTest, APageWithoutRoomForALineEndsTheRunWithAnError)
{
    ReportSystem system;
    system.Settings.Setup = LetterInch();
    system.Settings.Setup.margins = QMarginsF(1, 5.5, 1, 5.45); // 0.05 in between
    int steps = 0;
    system.OnPrint = [&](ReportCursor &cursor) {
        for (int i = 0; i < 100000; ++i) {
            if (!system.Step(cursor.PageNumber()))
                return false;
            ++steps;
            // A new page has as little room as the old one, so without a stop the loop would go on
            // making pages for all its 100,000 rounds.
            if (cursor.LinesLeft() < 1)
                cursor.NewPage();
            cursor.PrintLn("x");
        }
        return true;
    };
    options.QueueFile(Path() + "noroom.pdf");
    EXPECT_FALSE(system.Execute());
    EXPECT_FALSE(QFile::exists(Path() + "noroom.pdf"));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].startsWith("ERROR! The page has no room for a line of text."));
    // The run ends after the first round at the latest.
    EXPECT_LE(steps, 1);
}

TEST_F(ReportFilesTest, PreviewSavesInTheFourTypes)
{
    testsupport::FileDialogRecorder files;
    ReportSystem system;
    WritesThreePages(system);
    // Two answers for the two triggers below, used in this order; the extension of each picks the
    // type.
    files.QueueAnswer(Path() + "saved.txt");
    files.QueueAnswer(Path() + "saved.pdf");
    reports.onPreview = [](QPrintPreviewDialog &dialog) {
        auto *save = dialog.findChild<QAction *>("SaveReportAction");
        ASSERT_NE(save, nullptr);
        save->trigger();
        save->trigger();
    };
    ASSERT_TRUE(system.Run(OutputChoice{ReportDestination::Preview, {}}));
    EXPECT_TRUE(options.requests.isEmpty()); // straight to the preview
    ASSERT_EQ(files.requests.size(), 2);
    EXPECT_EQ(files.requests[0].Filter, ReportFileFilter());
    EXPECT_TRUE(QString::fromUtf8(ReadAll(Path() + "saved.txt")).startsWith("Page 1\n<b>x & more\n"));
    EXPECT_EQ(PdfPageCount(Path() + "saved.pdf"), 3);
}

TEST_F(ReportFilesTest, TextRunsJoinIntoLinesByPosition)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    // These two runs meet, so they join with only the space they bring. The text at the right
    // margin stands apart and gets a single space before it, however wide the gap.
    cursor.Print("Name: ");
    cursor.Print("Ben");
    cursor.PrintRight("Page 1", cursor.Right());
    cursor.NewLine();
    cursor.PrintCenter("Title", 4.25);
    cursor.NewLine();
    cursor.Finish();
    EXPECT_EQ(ReportPageLines(doc, 0), QStringList({"Name: Ben Page 1", "Title"}));
}

} // namespace
