// The flowing writer: lines, paragraphs, pictures and tables move down the page and break pages
// where the printouts expect, without losing or repeating anything.
#include <gtest/gtest.h>

#include "print_fixture.h"
#include "print/reportcursor.h"
#include "print/reportmetrics.h"
#include "print/reporttable.h"

namespace {

using namespace printtest;

// Body lines of the default font on a letter page with one-inch margins.
int BodyLines()
{
    // Measured and not written down as a number, because the line height depends on the fonts of
    // the machine. The tests below derive their page breaks from it.
    ReportDocument doc(LetterInch());
    return ReportCursor(doc).LinesLeft();
}

QStringList Numbered(int from, int count, const QString &stem = "Line")
{
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines << QString("%1 %2").arg(stem).arg(i);
    return lines;
}

TEST(ReportCursorTest, ParagraphContinuesOnTheNextPage)
{
    const int n = BodyLines();
    ASSERT_GT(n, 40);
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    // Each text is short enough for one line, so n + 5 of them fill the first page and leave 5 for
    // the second. The \r\n between them must not count as two breaks.
    const QStringList lines = Numbered(1, n + 5);
    EXPECT_EQ(cursor.PrintParagraph(lines.join("\r\n"), cursor.Left(), cursor.Right()), n + 5);
    cursor.Finish();
    ASSERT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(doc.PageText(0), lines.mid(0, n));
    EXPECT_EQ(doc.PageText(1), lines.mid(n));
}

TEST(ReportCursorTest, FullPageEndsWithoutAnEmptyPage)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    for (const QString &line : Numbered(1, BodyLines()))
        cursor.PrintLn(line);
    // No line is left, yet the next page starts only when something more is written; otherwise an
    // empty page 2 would follow.
    EXPECT_EQ(cursor.LinesLeft(), 0);
    cursor.Finish();
    EXPECT_EQ(doc.PageCount(), 1);
}

TEST(ReportCursorTest, NothingWrittenStillGivesOnePage)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    cursor.Finish();
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_TRUE(doc.PageText(0).isEmpty());
}

TEST(ReportCursorTest, LeadingBlankLinesMoveTheFirstLineDown)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    cursor.NewLine(2);
    cursor.PrintLn("First");
    // Blank lines record no step, so the first step is the text, and its top is the 1 inch margin
    // plus two line heights.
    const auto &text = std::get<ReportText>(doc.pages[0].steps[0]);
    EXPECT_NEAR(text.box.top(), 1 + 2 * cursor.LineHeight(), 1e-9);
}

TEST(ReportCursorTest, HeaderAndFooterRunOnEveryPageInTheirOwnFont)
{
    const int n = BodyLines();
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    // The callbacks are set before the first line, so page 1 gets them too. The bold font chosen
    // here must not leak into the body, which the last check of this test looks at.
    cursor.onPageHeader = [](ReportCursor &c) {
        c.SetFont(ReportFont("Arial", 10, true));
        c.PrintLn("Heading");
    };
    cursor.onPageFooter = [](ReportCursor &c) {
        // Placed from Bottom() down, in the bottom margin, so the footer takes no line from the
        // body.
        c.TextAt(QRectF(c.Left(), c.Bottom(), c.Right() - c.Left(), c.LineHeight()),
                 QString("Page %1").arg(c.PageNumber()), Qt::AlignRight);
    };
    // The heading takes one of the n lines, so a page holds n - 1 body lines: with n = 54, 107
    // lines put 53 on each of two pages and one on the third.
    for (const QString &line : Numbered(1, 2 * (n - 1) + 1))
        cursor.PrintLn(line);
    cursor.Finish();
    ASSERT_EQ(doc.PageCount(), 3);
    for (int page = 0; page < 3; ++page) {
        const QStringList text = doc.PageText(page);
        EXPECT_EQ(text.first(), "Heading");
        EXPECT_EQ(text.last(), QString("Page %1").arg(page + 1));
    }
    EXPECT_EQ(doc.PageText(2), QStringList({"Heading", QString("Line %1").arg(2 * (n - 1) + 1), "Page 3"}));
    const auto &body = std::get<ReportText>(doc.pages[0].steps[1]);
    EXPECT_FALSE(body.font.bold());
}

TEST(ReportCursorTest, NeedLinesBreaksOnlyWhenTooFewAreLeft)
{
    const int n = BodyLines();
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    for (const QString &line : Numbered(1, n - 5))
        cursor.PrintLn(line);
    // With n - 5 lines written 5 are left, so nothing breaks. One more leaves 4, and the call
    // itself then starts page 2 and returns true; asked again on the fresh page it returns false,
    // so it does not break twice.
    EXPECT_FALSE(cursor.NeedLines(5));
    cursor.PrintLn("one more");
    EXPECT_TRUE(cursor.NeedLines(5));
    EXPECT_EQ(cursor.PageNumber(), 2);
    EXPECT_EQ(cursor.LinesLeft(), n);
    EXPECT_FALSE(cursor.NeedLines(5));
}

TEST(ReportCursorTest, CentredAndRightTextSitWhereAsked)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    // The position is the centre for PrintCenter and the right edge for PrintRight, in inches from
    // the left edge of the paper: 4.25 is the middle of 8.5, and 7.5 is the right margin.
    cursor.PrintCenter("Middle", 4.25);
    cursor.PrintRight("Page 1", 7.5);
    const auto &middle = std::get<ReportText>(doc.pages[0].steps[0]);
    const auto &right = std::get<ReportText>(doc.pages[0].steps[1]);
    EXPECT_NEAR(middle.box.center().x(), 4.25, 1e-9);
    EXPECT_NEAR(right.box.right(), 7.5, 1e-9);
    EXPECT_NEAR(right.box.width(), cursor.TextWidth("Page 1"), 1e-9);
}

TEST(ReportCursorTest, PictureThatDoesNotFitGoesToTheNextPage)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    cursor.PrintLn("Before");
    cursor.SetY(cursor.Bottom() - 0.5);
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // At 2 inches wide the 200 by 100 picture is 1 inch high, more than the 0.5 inch left. It
    // moves whole to page 2, from 1 to 2 inches down, and its height is returned; a null picture
    // returns 0.
    EXPECT_DOUBLE_EQ(cursor.PrintImage(picture, 2, 2), 1.0);
    ASSERT_EQ(doc.PageCount(), 2);
    const auto &image = std::get<ReportImage>(doc.pages[1].steps[0]);
    EXPECT_EQ(image.box, QRectF(2, 1, 2, 1));
    EXPECT_DOUBLE_EQ(cursor.Y(), 2.0);
    EXPECT_EQ(cursor.PrintImage(QImage(), 2, 2), 0);
}

TEST(ReportCursorTest, APageWithoutRoomForALineStopsTheCursor)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    // 200 blank lines overfill the page before any body line, and a new page would run the same
    // header again. The PrintLn calls after the stop record nothing.
    cursor.onPageHeader = [](ReportCursor &c) { c.NewLine(200); };
    for (int i = 0; i < 5; ++i)
        cursor.PrintLn(QString::number(i));
    cursor.Finish();
    // No page without end: the first page that cannot take a line stops the cursor with an error.
    EXPECT_TRUE(cursor.Stopped());
    EXPECT_FALSE(cursor.PastLastPage());
    EXPECT_TRUE(cursor.Error().startsWith("ERROR! The page has no room for a line of text."));
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_TRUE(doc.PageText(0).isEmpty());
}

TEST(ReportCursorTest, PagesOutsideTheRangeAreDropped)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    cursor.SetPageRange(2, 3);
    cursor.onPageHeader = [](ReportCursor &c) { c.PrintLn("Page " + QString::number(c.PageNumber())); };
    // The dropped pages still count, so the first page kept, index 0 in the document, reads Page
    // 2.
    for (int page = 1; page <= 5; ++page) {
        cursor.PrintLn("Body");
        cursor.NewPage();
    }
    cursor.Finish();
    EXPECT_TRUE(cursor.PastLastPage());
    ASSERT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(doc.PageText(0), QStringList({"Page 2", "Body"}));
    EXPECT_EQ(doc.PageText(1), QStringList({"Page 3", "Body"}));
}

TEST(ReportWrapTest, WrapsAtWordsAndBreaksLongWords)
{
    const QFont font = ReportFont();
    const double width = ReportTextWidth(font, "alpha beta") + 0.01;
    EXPECT_EQ(ReportWrapText(font, "alpha beta gamma", width), QStringList({"alpha beta", "gamma"}));
    EXPECT_EQ(ReportWrapText(font, "a\r\nb\rc\nd", 5), QStringList({"a", "b", "c", "d"}));
    // An empty text is one empty line, not none.
    EXPECT_EQ(ReportWrapText(font, "", 5), QStringList({""}));
    const QStringList broken = ReportWrapText(font, QString(40, 'W'), 1.0);
    EXPECT_GT(broken.size(), 1);
    // Joined without a separator the pieces give the word back, so nothing is lost and no hyphen
    // is added.
    EXPECT_EQ(broken.join(""), QString(40, 'W'));
    for (const QString &line : broken)
        EXPECT_LE(ReportTextWidth(font, line), 1.0 + 1e-6);
}

// Texts of one column of a table page (steps whose box starts at `left` plus the cell margin).
QStringList ColumnText(const ReportPage &page, double left)
{
    QStringList texts;
    // Boxes and pictures are skipped. The columns asked for start 0.52 inch apart, so the
    // tolerance of 0.1 takes in the cell margin but not the neighbour.
    for (const ReportStep &step : page.steps)
        if (const auto *text = std::get_if<ReportText>(&step); text && std::abs(text->box.left() - left) < 0.1)
            texts << text->text;
    return texts;
}

TEST(ReportTableTest, TallRowContinuesUnderTheHeadingAgain)
{
    const int n = BodyLines();
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    ReportTable table(cursor, {{"ID", 0.5, Qt::AlignLeft, 0.5}, {"Item", 5.98, Qt::AlignLeft, 1.02}});
    EXPECT_EQ(table.Columns()[1].left, 1.02);
    table.PrintHeading();
    // Under the heading a page has n - 1 lines, so the 2n lines split into n - 1, n - 1 and 2, and
    // row 8 follows on page 3. The ID 7 stands only where its row starts, not on the pages it runs
    // on to.
    const QStringList long_ = Numbered(1, 2 * n);
    table.AddRow({"7", long_.join("\n")});
    table.AddRow({"8", "Last"});
    cursor.Finish();
    ASSERT_EQ(doc.PageCount(), 3);
    QStringList items;
    for (int page = 0; page < 3; ++page) {
        const QStringList column = ColumnText(doc.pages[size_t(page)], 1.02);
        EXPECT_EQ(column.first(), "Item") << page;
        items << column.mid(1);
    }
    EXPECT_EQ(items, long_ + QStringList{"Last"});
    EXPECT_EQ(ColumnText(doc.pages[0], 0.5), QStringList({"ID", "7"}));
    EXPECT_EQ(ColumnText(doc.pages[2], 0.5), QStringList({"ID", "8"}));
}

TEST(ReportTableTest, RowStartsOnANewPageWhenTooFewLinesAreLeft)
{
    const int n = BodyLines();
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    for (const QString &line : Numbered(1, n - 2))
        cursor.PrintLn(line);
    ReportTable table(cursor, {{"When", 1.0}, {"Note", 2.0}});
    // Two lines are left and three are asked for, so the row moves to page 2. AddRow prints the
    // heading itself, after the break, so none is stranded at the foot of page 1.
    table.keepLines = 3;
    table.AddRow({"1/02/2024", "A note"});
    cursor.Finish();
    ASSERT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(doc.PageText(1), QStringList({"When", "Note", "1/02/2024", "A note"}));
}

TEST(ReportTableTest, CellsAreBoxedAndTextSitsInsideTheMargin)
{
    ReportDocument doc(LetterInch());
    ReportCursor cursor(doc);
    ReportTable table(cursor, {{"", 1.0, Qt::AlignRight}, {"", 2.0}});
    table.PrintHeading(); // no heading texts: nothing printed
    table.AddRow({"12.50", "Fine"});
    cursor.Finish();
    int boxes = 0;
    for (const ReportStep &step : doc.pages[0].steps) {
        if (const auto *rect = std::get_if<ReportRect>(&step)) {
            ++boxes;
            EXPECT_NEAR(rect->box.height(), cursor.LineHeight(), 1e-9);
        }
    }
    EXPECT_EQ(boxes, 2);
    // The cell's text is recorded before its box. The first column runs from the 1 inch margin to
    // 2.0, and right-aligned text ends one cell margin short of that.
    const auto &amount = std::get<ReportText>(doc.pages[0].steps[0]);
    EXPECT_EQ(amount.align, Qt::AlignRight);
    EXPECT_NEAR(amount.box.right(), 2.0 - table.cellMargin, 1e-9);
}

} // namespace
