#pragma once
// Writes a document the way the program's printouts are written: a current position that moves
// down the page line by line in the current font, and a new page (with its header and footer)
// whenever a line, a paragraph or a picture would pass the bottom margin. Positions are inches
// from the paper's top-left corner; the current line is the band from Y() to Y() + LineHeight().
//
// Tables (reporttable.h) and the designers write through it; what it records are plain steps on
// the document's pages, so anything it cannot do can be placed with AddStep.
#include <QColor>
#include <QFont>
#include <QImage>
#include <climits>
#include <functional>

#include "print/reportdocument.h"

class ReportCursor {
public:
    // Writes on after the document's last page, in Arial 10 at the top-left margin.
    explicit ReportCursor(ReportDocument &doc);

    ReportDocument &Document() { return doc_; }
    const PageSetup &Setup() const { return doc_.setup; }

    // Hooks run when a page begins (after the cursor went to the top margin: a header, a title
    // on every page) and before a page ends (a footer, placed with TextAt). They may
    // change the font; the cursor's font and colour are restored afterwards. Page breaks never
    // happen inside them.
    std::function<void(ReportCursor &)> onPageHeader;
    std::function<void(ReportCursor &)> onPageFooter;

    void SetFont(const QFont &font);
    const QFont &Font() const { return font_; }
    void SetBold(bool on);
    void SetItalic(bool on);
    void SetUnderline(bool on);
    void SetColor(const QColor &color) { color_ = color; }
    const QColor &Color() const { return color_; }

    // Measures in the current font, inches.
    double LineHeight() const { return lineHeight_; }
    double TextWidth(const QString &text) const;
    QStringList WrapText(const QString &text, double width) const;

    // The margins as positions on the paper.
    double Left() const { return Setup().margins.left(); }
    double Top() const { return Setup().margins.top(); }
    double Right() const { return Setup().Width() - Setup().margins.right(); }
    double Bottom() const { return Setup().Height() - Setup().margins.bottom(); }
    double PageWidth() const { return Setup().Width(); }
    double PageHeight() const { return Setup().Height(); }

    double X() const { return x_; }
    double Y() const { return y_; }
    void SetX(double x)
    {
        Open();
        x_ = x;
    }
    void SetY(double y)
    {
        Open();
        y_ = y;
    }

    // Whole lines of the current font left between the position and the bottom margin.
    int LinesLeft() const;
    // The page being written, counted from 1; 0 before anything was written.
    int PageNumber() const { return pageNumber_; }

    // Text on the current line at X; X moves to the text's end.
    void Print(const QString &text);
    // Print, then NewLine.
    void PrintLn(const QString &text = QString());
    // Text on the current line centred on `centre`, or ending at `right`; X stays.
    void PrintCenter(const QString &text, double centre);
    void PrintRight(const QString &text, double right);
    // Down `count` lines of the current font, back to the left margin. No page begins here: the
    // next thing written does that when it does not fit, so a document never ends on an empty page.
    void NewLine(int count = 1);
    // The text wrapped between `left` and `right`, line by line, continuing on a new page where
    // the page ends; at most `maxLines` lines when that is 0 or more. Returns the lines written.
    int PrintParagraph(const QString &text, double left, double right,
                       Qt::Alignment align = Qt::AlignLeft, int maxLines = -1);
    // A picture `width` inches wide with its height in proportion, its top at Y; a new page first
    // when it does not fit below. Y moves below it. Returns its height (0 for an empty picture).
    double PrintImage(const QImage &image, double left, double width);

    // Begins a new page when fewer than `lines` lines are left; true when it did.
    bool NeedLines(int lines);
    void NewPage();

    // Placement without moving the position (headers, footers, grid lines, designers).
    void TextAt(const QRectF &box, const QString &text, Qt::Alignment align = Qt::AlignLeft);
    void DrawLine(const QLineF &line, const QColor &color = Qt::black, double width = 0);
    void DrawRect(const QRectF &box, const QColor &pen = Qt::black, double penWidth = 0,
                  const QColor &fill = QColor(), double radius = 0);
    // Any step onto the current page (a page is begun when none is open).
    void AddStep(ReportStep step);

    // Ends the last page (its footer runs). A document that got nothing still gets one page.
    void Finish();

    // Keeps only pages `first` to `last` (counted from 1) in the document: a page before `first`
    // is written, so that page numbers and breaks stay as in the whole printout, and then dropped;
    // when page `last` ends the cursor stops. Set before anything is written.
    void SetPageRange(int first, int last);
    // A stopped cursor records nothing more; writers look at it between rows and end their run.
    // It stops after the last page of its range, or on a fresh page that has no room for one
    // line of the current font (margins or a font size leaving no room would otherwise begin
    // pages without end); Error() then says why.
    bool Stopped() const { return stopped_; }
    bool PastLastPage() const { return stopped_ && error_.isEmpty(); }
    const QString &Error() const { return error_; }

    // Makes sure a band of `height` inches fits below Y, beginning a new page when it does not.
    void EnsureRoom(double height);

private:
    // The first page begins with the first thing that writes or moves, so that hooks set after
    // construction run for it too.
    void Open();
    void StartPage();
    // Runs the footer and drops the page when it lies before the range.
    void EndPage();
    void RunHook(const std::function<void(ReportCursor &)> &hook);

    ReportDocument &doc_;
    QFont font_;
    QColor color_ = Qt::black;
    double lineHeight_ = 0;
    double x_ = 0, y_ = 0;
    int pageNumber_ = 0;
    bool pageOpen_ = false;
    double bodyTop_ = 0; // where the page's header left the position
    bool inHook_ = false;
    int firstPage_ = 1;
    int lastPage_ = INT_MAX;
    bool stopped_ = false;
    QString error_;
};
