// A recorded document reaches a PDF, a printer, an image and the preview window with the same
// pages.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "print/reportoutput.h"
#include "print/reportpainter.h"
#include "sample_document.h"
#include "support/report_recorder.h"
#include "support/screenshot.h"

namespace {

using namespace printtest;

// Sends a two-page sample document along the ways out of the print layer and checks what arrives:
// PDFs with poppler's tools, a rendered page by its dark pixels. Tests that call PrintReport or
// PreviewReport create a ReportRecorder first, which has to be alive during the call, as it
// collects the documents handed over and gives the test the open preview dialog. Each test gets a
// fresh fixture and with it a fresh document.
class PrintOutputTest : public testsupport::TempDirTest {
protected:
    ReportDocument doc_ = SampleDocument();
};

// The barcodes of the sample table on a page's text, in order.
QStringList Barcodes(const QString &text)
{
    QStringList found;
    // A whole word of B and four digits: B0012 matches, the heading Barcode and B00123 do not.
    static const QRegularExpression code("\\bB\\d{4}\\b");
    for (auto it = code.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    return found;
}

TEST_F(PrintOutputTest, PdfHoldsEachWordOnItsPage)
{
    ASSERT_EQ(doc_.PageCount(), 2);
    const QString pdf = Path() + "sample.pdf";
    QString error;
    ASSERT_TRUE(SaveReportPdf(doc_, pdf, nullptr, &error)) << error.toStdString();
    ASSERT_EQ(PdfPageCount(pdf), 2);

    const QString first = PdfPageText(pdf, 1);
    const QString second = PdfPageText(pdf, 2);
    EXPECT_TRUE(first.contains("Item Information"));
    EXPECT_TRUE(first.contains("Title : Torque wrench"));
    EXPECT_TRUE(first.contains("Page 1"));
    EXPECT_FALSE(second.contains("Item Information"));
    EXPECT_TRUE(second.contains("Page 2"));
    // The table's heading stands on both pages, its rows on one page each, in order.
    EXPECT_TRUE(first.contains("Barcode"));
    EXPECT_TRUE(second.contains("Barcode"));
    const QStringList onFirst = Barcodes(first), onSecond = Barcodes(second);
    ASSERT_FALSE(onFirst.isEmpty());
    ASSERT_FALSE(onSecond.isEmpty());
    QStringList expected;
    for (int row = 1; row <= kSampleRows; ++row)
        expected << SampleBarcode(row);
    // Comparing the joined lists finds a row that is lost, repeated or out of order at the page
    // break; the two checks for empty lists make sure that the table does run over a break.
    EXPECT_EQ(onFirst + onSecond, expected);
    // The long note wraps inside its cell and keeps every word.
    const QString flat = first.simplified();
    for (const QString &word : SampleNote().split(' '))
        EXPECT_TRUE(flat.contains(word)) << word.toStdString();
}

TEST_F(PrintOutputTest, PrinterTakesTheChosenPages)
{
    const QString pdf = Path() + "printer.pdf";
    QPrinter printer(QPrinter::HighResolution);
    PrepareReportPrinter(printer, doc_);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // Page numbers count from 1 here and both ends are included. The one page printed still reads
    // Page 2, so the number belongs to the document and not to the print job.
    ASSERT_TRUE(PaintReport(doc_, printer, 2, 2));
    ASSERT_EQ(PdfPageCount(pdf), 1);
    const QString text = PdfPageText(pdf, 1);
    EXPECT_TRUE(text.contains("Page 2"));
    EXPECT_TRUE(text.contains(SampleBarcode(kSampleRows)));
    EXPECT_FALSE(text.contains("Item Information"));
}

TEST_F(PrintOutputTest, PrintingGoesThroughTheSeam)
{
    testsupport::ReportRecorder recorder;
    recorder.printPdf = Path() + "printed.pdf";
    EXPECT_TRUE(PrintReport(doc_));
    ASSERT_EQ(recorder.prints.size(), 1u);
    EXPECT_EQ(recorder.prints[0].PageCount(), 2);
    EXPECT_EQ(PdfPageCount(recorder.printPdf), 2);
    // A print that fails has to come back as false from PrintReport.
    recorder.printResult = false;
    EXPECT_FALSE(PrintReport(doc_));
}

// The PDF's first page size as pdfinfo reports it ("432 x 288 pts").
QString PdfPageSize(const QString &pdf)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Page size:"))
            return line.mid(10).trimmed();
    // Empty when pdfinfo gave no such line, so the comparison in the test fails.
    return {};
}

TEST_F(PrintOutputTest, ChosenPaperAndOrientationReachThePdf)
{
    PageSetup setup;
    setup.pageSize = PageSetup::CustomSize(4, 6);
    setup.orientation = QPageLayout::Landscape;
    ReportDocument labels(setup);
    ReportCursor cursor(labels);
    // Landscape turns the 4 by 6 inch paper, so its width is 6; at 72 points an inch the PDF page
    // is 432 by 288.
    EXPECT_DOUBLE_EQ(cursor.PageWidth(), 6);
    cursor.DrawRect(QRectF(0.2, 0.2, 2.6, 1.0), Qt::black, 0, QColor(), 0.2);
    cursor.TextAt(QRectF(0.3, 0.3, 2.4, 0.2), "TOOL-0042");
    cursor.Finish();
    const QString pdf = Path() + "labels.pdf";
    ASSERT_TRUE(SaveReportPdf(labels, pdf));
    EXPECT_TRUE(PdfPageSize(pdf).startsWith("432 x 288 pts")) << PdfPageSize(pdf).toStdString();
    EXPECT_TRUE(PdfPageText(pdf, 1).contains("TOOL-0042"));
}

// Dark pixels' bounding box of a picture.
QRect Ink(const QImage &image)
{
    // A null rectangle united with the first dark pixel is just that pixel, and a picture without
    // dark pixels gives a null box. The threshold of 128 leaves out the pale edges of smoothed
    // glyphs, which would widen the box.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(PrintOutputTest, PageRendersToAnImageAsTheyPdfDraws)
{
    constexpr int dpi = 100;
    // The first page is index 0 here but page 1 for PdfPageImage below. 8.5 by 11 inches at 100
    // dpi give 850 by 1100 pixels.
    const QImage page = RenderReportPage(doc_, 0, dpi);
    ASSERT_EQ(page.size(), QSize(850, 1100));
    QDir().mkpath(ScreenshotFolder());
    page.save(ScreenshotFolder() + "report-page1.png");

    // Nothing is drawn in the side margins, the ink starts at the left margin, and the same page
    // drawn from the PDF by another renderer has its ink in the same place.
    const QRect ink = Ink(page);
    // One inch is 100 pixels, so the ink may start at 99 to 102 and end at 751 at most.
    EXPECT_GE(ink.left(), dpi - 1);
    EXPECT_LE(ink.left(), dpi + 2);
    EXPECT_LE(ink.right(), 850 - dpi + 1);
    const QString pdf = Path() + "sample.pdf";
    ASSERT_TRUE(SaveReportPdf(doc_, pdf));
    const QImage poppler = PdfPageImage(pdf, 1, dpi, Path());
    ASSERT_EQ(poppler.size(), page.size());
    const QRect other = Ink(poppler);
    // Two renderers round and smooth glyphs differently, so the edges may differ by 2 or 3 pixels,
    // 0.03 inch at most.
    EXPECT_LE(std::abs(ink.left() - other.left()), 2);
    EXPECT_LE(std::abs(ink.top() - other.top()), 2);
    EXPECT_LE(std::abs(ink.right() - other.right()), 3);
    EXPECT_LE(std::abs(ink.bottom() - other.bottom()), 3);
}

TEST_F(PrintOutputTest, PreviewWindowOpensWithThePages)
{
    testsupport::ReportRecorder recorder;
    int shownPages = 0;
    QString caption;
    // The ASSERT inside leaves only this lambda; shownPages then stays 0, and the check after
    // PreviewReport fails as well.
    recorder.onPreview = [&](QPrintPreviewDialog &dialog) {
        caption = dialog.windowTitle();
        auto *preview = dialog.findChild<QPrintPreviewWidget *>();
        ASSERT_NE(preview, nullptr);
        dialog.resize(1100, 800);
        preview->setViewMode(QPrintPreviewWidget::AllPagesView);
        preview->fitInView();
        // Lets the dialog handle its pending layout and paint events before the pages are counted
        // and the window is grabbed.
        QCoreApplication::processEvents();
        shownPages = preview->pageCount();
        QDir().mkpath(ScreenshotFolder());
        EXPECT_TRUE(testsupport::SaveScreenshot(dialog.grab(), ScreenshotFolder() + "report-preview.png"));
    };
    PreviewReport(doc_);
    EXPECT_EQ(caption, "Report Preview");
    EXPECT_EQ(shownPages, 2);
    ASSERT_EQ(recorder.previews.size(), 1u);
    EXPECT_EQ(recorder.previews[0].PageText(1), doc_.PageText(1));
}

} // namespace
