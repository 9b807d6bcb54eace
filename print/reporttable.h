#pragma once
// A table written under a cursor: a heading line, then rows whose cells wrap inside their
// columns. A row that reaches the bottom margin continues on the next page, where the heading is
// printed again, so no cell loses lines at a page end (unless the table is told to cut rows there).
#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

class ReportCursor;

struct ReportColumn {
    QString heading;
    double width = 1; // inches
    Qt::Alignment align = Qt::AlignLeft;
    // Inches from the paper's left edge; below 0, where the column before ends (the first column:
    // the left margin).
    double left = -1;
};

class ReportTable {
public:
    // The fonts start as the cursor's current font, the heading's in bold.
    ReportTable(ReportCursor &cursor, std::vector<ReportColumn> columns);

    QFont headingFont;
    QFont bodyFont;
    Qt::Alignment headingAlign = Qt::AlignHCenter; // 0: each column's own alignment
    bool headingGrid = true;   // lines around each heading cell
    bool grid = true;          // lines around each body cell
    double cellMargin = 0.04;  // inches between a cell's side lines and its text
    int keepLines = 1;         // a row starts on a new page when fewer body lines are left
    bool repeatHeading = true; // the heading again on each page a row breaks onto
    // A row's lines that do not fit above the bottom margin are left out instead of continuing
    // on the next page (listings that keep one row to one page).
    bool cutAtPageEnd = false;

    // The columns with every position resolved.
    const std::vector<ReportColumn> &Columns() const { return columns_; }

    // Prints the heading (nothing when no column has one); a new page first when the heading and
    // one body line do not fit.
    void PrintHeading();
    // Prints one row; missing cells are empty, cells beyond the columns are ignored.
    void AddRow(const QStringList &cells);

private:
    // Lines of each cell, wrapped inside its column.
    std::vector<QStringList> Wrap(const QStringList &cells, const QFont &font) const;
    // Writes lines [from, from + count) of every cell at the cursor's position and moves below.
    void WriteBand(const std::vector<QStringList> &lines, int from, int count, const QFont &font,
                   bool heading, bool boxed);
    int LinesLeft(const QFont &font) const;
    void BreakPage();

    ReportCursor &cursor_;
    std::vector<ReportColumn> columns_;
};
