#pragma once
// The printout of the log viewer's page ("Print"): a title that says which dates the page holds,
// seven boxed headings, and one row an entry with its cells wrapped in their columns. An entry
// never runs onto a second page: a new page (with the headings again) begins when fewer than three
// lines are left, and a cell longer than the rest of the page is cut there.
#include <QString>
#include <functional>

#include "tablewindow/model/tablequery.h"
#include "print/reportdocument.h"

class ClientDataSet;
class ReportCursor;

// "Log - All Dates", or "Log - Date < ", "Log - Date = ", "Log - Date > " and the date as shown.
QString LogListTitle(TDateFilter op, const QString &dateText);

// The paper given with the listing's margins (inches: left 0.2, top 1, right 0.3, bottom 0.8).
PageSetup LogListPageSetup(PageSetup paper);

// Writes the title, the headings and the rows of ds in their order, each column but the key up to
// seven of them; step is told the page after each row and returns false to stop (the
// user cancelled). ds is left on its last row: the caller keeps its controls disabled meanwhile.
bool PrintLogListPages(ReportCursor &cursor, const QString &title, ClientDataSet &ds,
                       const std::function<bool(int page)> &step);
