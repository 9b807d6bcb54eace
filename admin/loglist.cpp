/*
 * Lays out the log entries held in a dataset as a printed list. LogListTitle and LogListPageSetup
 * supply the heading text and the margins; PrintLogListPages does the writing through the cursor,
 * whose position and current font carry over from one step to the next. Below the title a
 * ReportTable takes over and is fed one row for each record, in dataset order.
 */
#include "admin/loglist.h"

#include <iterator>
#include <vector>

#include "core/db/clientdataset.h"
#include "core/db/memotext.h"
#include "core/values/names.h"
#include "print/reportcursor.h"
#include "print/reportmetrics.h"
#include "print/reporttable.h"

namespace {

// The listing's column widths in inches, in column order.
constexpr double kColumnWidths[] = {0.75, 0.75, 1, 0.8, 1.5, 1.2, 1.8};

QFont ArialFont(double points, bool bold = false)
{
    QFont font = ReportFont(QStringLiteral("Arial"), points, bold);
    // Where Arial is not installed, the closest sans family stands in.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QString LogListTitle(TDateFilter op, const QString &dateText)
{
    switch (op) {
    case TDateFilter::LessThan: return QStringLiteral("Log - Date < ") + dateText;
    case TDateFilter::EqualTo: return QStringLiteral("Log - Date = ") + dateText;
    case TDateFilter::GreaterThan: return QStringLiteral("Log - Date > ") + dateText;
    case TDateFilter::All: break;
    }
    return QStringLiteral("Log - All Dates");
}

PageSetup LogListPageSetup(PageSetup paper)
{
    // The widths in kColumnWidths add up to 7.8 inches. Paper 8.5 inches wide keeps 8 between
    // these side margins, so widening a column or a margin has little room.
    paper.margins = QMarginsF(0.2, 1, 0.3, 0.8);
    return paper;
}

bool PrintLogListPages(ReportCursor &cursor, const QString &title, ClientDataSet &ds,
                       const std::function<bool(int page)> &step)
{
    QFont titleFont = ArialFont(12, true);
    titleFont.setUnderline(true);
    cursor.SetFont(titleFont);
    cursor.PrintCenter(title, cursor.PageWidth() / 2);
    cursor.NewLine(3); // the title's line and two empty ones

    // The key says nothing to the reader; the entry's own columns are printed.
    std::vector<int> fields;
    // Widths go by position among the kept columns, not by name: with the key as field 0, field 1
    // gets 0.75 and field 7 gets 1.8, and an eighth kept column is left out.
    for (int i = 0; i < ds.FieldCount() && fields.size() < std::size(kColumnWidths); ++i)
        if (ds.Def(i).name.compare(QLatin1String(names::Id), Qt::CaseInsensitive) != 0)
            fields.push_back(i);
    std::vector<ReportColumn> columns;
    for (size_t c = 0; c < fields.size(); ++c)
        columns.push_back({ds.Def(fields[c]).name, kColumnWidths[c]});

    const QFont font = ArialFont(8);
    cursor.SetFont(font);
    ReportTable table(cursor, columns);
    table.headingFont = font;
    table.bodyFont = font;
    table.keepLines = 3;
    table.cutAtPageEnd = true;
    table.PrintHeading();
    for (int row = 1; row <= ds.RecordCount(); ++row) {
        ds.SetRecNo(row);
        QStringList cells;
        for (int field : fields)
            cells << GetMemoText(ds.Fields(field));
        table.AddRow(cells);
        // An empty step means that printing can't be stopped. Otherwise it is asked once the row
        // is written, so a cancelled listing still holds that row.
        if (step && !step(cursor.PageNumber()))
            return false;
    }
    return true;
}
