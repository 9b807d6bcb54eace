/*
 * Turns a series of writing calls into steps on the pages of a document, breaking pages as it
 * goes. The printing calls reserve a band with EnsureRoom, which opens the first page or begins
 * the next, and then record a step through AddStep; flowing text and pictures also move the
 * position. They share the position, the page state and the current font with its cached line
 * height. Opening a page runs the header hook and closing it runs the footer hook, so Finish has
 * to come last to give the last page its footer.
 */
#include "print/reportcursor.h"

#include <cmath>

#include "print/reportmetrics.h"

namespace {
// Rounding slack when comparing positions, far below a printer's dot.
constexpr double kSlack = 1e-6;
} // namespace

ReportCursor::ReportCursor(ReportDocument &doc) : doc_(doc)
{
    SetFont(ReportFont());
    x_ = Left();
    y_ = Top();
}

void ReportCursor::SetFont(const QFont &font)
{
    font_ = font;
    font_.setHintingPreference(QFont::PreferNoHinting);
    // The height is cached here, and the bold, italic and underline setters go through SetFont so
    // that it keeps matching font_.
    lineHeight_ = ReportLineHeight(font_);
}

void ReportCursor::SetBold(bool on)
{
    QFont font = font_;
    font.setBold(on);
    SetFont(font);
}

void ReportCursor::SetItalic(bool on)
{
    QFont font = font_;
    font.setItalic(on);
    SetFont(font);
}

void ReportCursor::SetUnderline(bool on)
{
    QFont font = font_;
    font.setUnderline(on);
    SetFont(font);
}

double ReportCursor::TextWidth(const QString &text) const
{
    return ReportTextWidth(font_, text);
}

QStringList ReportCursor::WrapText(const QString &text, double width) const
{
    return ReportWrapText(font_, text, width);
}

int ReportCursor::LinesLeft() const
{
    if (lineHeight_ <= 0)
        return 0;
    // The slack keeps a line from being lost to rounding: 9 inches at 0.15 a line may compute as
    // 59.9999999, which would floor to 59 instead of 60. A position below the margin gives 0.
    return std::max(0, int(std::floor((Bottom() - y_) / lineHeight_ + kSlack)));
}

void ReportCursor::StartPage()
{
    if (stopped_)
        return;
    // With a range ending at page 3, the call that would begin page 4 stops the cursor and leaves
    // error_ empty, which is how PastLastPage tells this stop from a failure.
    if (pageNumber_ >= lastPage_) {
        stopped_ = true;
        return;
    }
    doc_.AddPage();
    ++pageNumber_;
    pageOpen_ = true;
    x_ = Left();
    y_ = Top();
    RunHook(onPageHeader);
    // Taken after the header hook, which may have moved y_. EnsureRoom compares against it to see
    // whether the body is still empty.
    bodyTop_ = y_;
    // RunHook has put the body's font back by now, so a header in large type counts only by the
    // height it used up.
    if (LinesLeft() < 1) {
        stopped_ = true;
        error_ = QStringLiteral("ERROR! The page has no room for a line of text.\r"
                                "Please check the margins, the page size and the font size.");
    }
}

void ReportCursor::EndPage()
{
    if (!pageOpen_)
        return;
    // The page must still count as open here: the footer records through AddStep, which would
    // otherwise begin another page.
    RunHook(onPageFooter);
    pageOpen_ = false;
    // Only the page goes, not its number: with a range of 3 to 5, the first page kept is still
    // numbered 3.
    if (pageNumber_ < firstPage_ && !doc_.pages.empty())
        doc_.pages.pop_back();
}

void ReportCursor::SetPageRange(int first, int last)
{
    // A range of 0 to 0 becomes 1 to 1, and 5 to 2 becomes 5 to 5.
    firstPage_ = std::max(first, 1);
    lastPage_ = std::max(last, firstPage_);
}

void ReportCursor::Open()
{
    if (!pageOpen_)
        StartPage();
}

void ReportCursor::RunHook(const std::function<void(ReportCursor &)> &hook)
{
    if (!hook || inHook_)
        return;
    const QFont font = font_;
    const QColor color = color_;
    inHook_ = true;
    hook(*this);
    inHook_ = false;
    // SetFont rather than a plain assignment, so that the line height returns too. The position
    // stays where the hook left it, which is how a header pushes the body down.
    SetFont(font);
    color_ = color;
}

void ReportCursor::EnsureRoom(double height)
{
    Open();
    if (stopped_)
        return;
    // On a page where nothing has moved the position below the header a new page would not
    // help: what is too tall for one page is written over its bottom margin instead.
    if (inHook_ || y_ <= bodyTop_ + kSlack)
        return;
    if (y_ + height > Bottom() + kSlack)
        NewPage();
}

void ReportCursor::AddStep(ReportStep step)
{
    Open();
    // Open may itself have stopped the cursor, so the flags are checked after it.
    if (stopped_ || !pageOpen_)
        return;
    doc_.pages.back().steps.push_back(std::move(step));
}

void ReportCursor::TextAt(const QRectF &box, const QString &text, Qt::Alignment align)
{
    AddStep(ReportText{box, text, font_, color_, align});
}

void ReportCursor::DrawLine(const QLineF &line, const QColor &color, double width)
{
    AddStep(ReportLine{line, color, width});
}

void ReportCursor::DrawRect(const QRectF &box, const QColor &pen, double penWidth,
                            const QColor &fill, double radius)
{
    AddStep(ReportRect{box, pen, penWidth, fill, radius});
}

void ReportCursor::Print(const QString &text)
{
    // Comes before x_ and y_ are read, because a new page resets both.
    EnsureRoom(lineHeight_);
    const double width = TextWidth(text);
    TextAt(QRectF(x_, y_, width, lineHeight_), text);
    x_ += width;
}

void ReportCursor::PrintLn(const QString &text)
{
    if (!text.isEmpty())
        Print(text);
    NewLine();
}

void ReportCursor::PrintCenter(const QString &text, double centre)
{
    EnsureRoom(lineHeight_);
    const double width = TextWidth(text);
    TextAt(QRectF(centre - width / 2, y_, width, lineHeight_), text, Qt::AlignHCenter);
}

void ReportCursor::PrintRight(const QString &text, double right)
{
    EnsureRoom(lineHeight_);
    const double width = TextWidth(text);
    TextAt(QRectF(right - width, y_, width, lineHeight_), text, Qt::AlignRight);
}

void ReportCursor::NewLine(int count)
{
    Open();
    y_ += lineHeight_ * count;
    x_ = Left();
}

int ReportCursor::PrintParagraph(const QString &text, double left, double right,
                                 Qt::Alignment align, int maxLines)
{
    const QStringList lines = WrapText(text, right - left);
    int written = 0;
    for (const QString &line : lines) {
        if (maxLines >= 0 && written >= maxLines)
            break;
        EnsureRoom(lineHeight_);
        // An empty line records no step but still moves the position and counts towards maxLines.
        if (!line.isEmpty())
            TextAt(QRectF(left, y_, right - left, lineHeight_), line, align);
        NewLine();
        ++written;
    }
    return written;
}

double ReportCursor::PrintImage(const QImage &image, double left, double width)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1 || width <= 0)
        return 0;
    // The double comes first, so nothing is cut to whole numbers: 1200 by 600 pixels at 3 inches
    // wide gives 1.5 inches.
    const double height = width * image.height() / image.width();
    EnsureRoom(height);
    AddStep(ReportImage{QRectF(left, y_, width, height), image});
    y_ += height;
    return height;
}

bool ReportCursor::NeedLines(int lines)
{
    if (LinesLeft() >= lines)
        return false;
    NewPage();
    return true;
}

void ReportCursor::NewPage()
{
    EndPage();
    StartPage();
}

void ReportCursor::Finish()
{
    // Once a page has been closed, a second call does nothing, since EndPage returns when no page
    // is open.
    if (pageNumber_ == 0)
        StartPage();
    EndPage();
}
