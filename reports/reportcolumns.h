#pragma once
// The two report bodies that print under column headings: "Fields In Columns" (one record per
// line, cells wrapping in their columns and going on over page ends, pictures in cells, group
// totals under the columns) and the summary (one line per group with the group's totals). Both
// write through the run's cursor in inches; where they break pages decides what a page holds, so
// a row, a cell and a group line go step by step in a fixed order.
#include <QString>
#include <vector>

class ReportCursor;
class TReportPrint;

// What the run keeps per column: one for every included field entry (not the "+ " entries).
struct TColumnEntry {
    int Entry = 0;       // index in the included list
    QString Field;
    bool Numeric = false;
    bool Totalled = false;
    bool RightAligned = false;
    double Width = 0;    // inches, after the page fit
    bool Cut = false;    // left out by the page fit
    double Left = 0;     // the column's left edge, inches from the paper's edge
    double Total = 0;
    // Text (or a picture) waits for the next page; DoneLines of the text are printed already.
    bool Pending = false;
    int DoneLines = 0;
};

class TReportColumns {
public:
    explicit TReportColumns(TReportPrint &print);

    // The bodies; false when the run must end early (Cancel, past the last page wanted).
    bool BodyColumns();
    bool BodySummary();
    // What the group heading check asks of the columns layout: the totals when a group ends, and
    // after a later group's heading the column heading again (or, without names but with the
    // grid, a grid line).
    void ColumnTotals();
    void GroupColumnHeading();

    const std::vector<TColumnEntry> &Columns() const { return cols_; }

    static const char *const kPageNotWideEnough;

    // Cell insets, inches: the grid's tab margin, and the text block's inset without the grid.
    static constexpr double kGridMargin = 0.08;
    static constexpr double kTextInset = 0.1;

private:
    // Widths, the page fit (with its warning) and the tabs.
    void PrepareColumns();
    void ColumnHeading();
    void GridLine();
    // A row of the current record: its first pass and the passes continued on later pages.
    void PrintRow();
    // Prints one cell; `wasPending` tells whether it had something waiting at the pass's start.
    void PrintCell(TColumnEntry &col, bool first, bool firstPass, bool wasPending);
    void PrintPictureCell(TColumnEntry &col, const QString &file, bool continued);
    // Text at a column's tab on the current line, with the grid's box lines left and right.
    void PrintTab(const TColumnEntry &col, const QString &text);
    void FinishGroupLine();
    void SetBodyFont();
    double Margin() const;
    bool AnyPending() const;
    ReportCursor &Cursor();

    TReportPrint &p_;
    std::vector<TColumnEntry> cols_;
    bool grid_ = false;
    double rowTop_ = 0;
    double bottomMark_ = 0;
    // Where the last column heading ended (page, position): a grid line there is not drawn.
    int headingPage_ = -1;
    double headingEnd_ = 0;
    bool recordsLeft_ = false;
};

// Makes the run print "Fields In Columns" and the summary with these bodies.
void InstallColumnBodies(TReportPrint &print);
