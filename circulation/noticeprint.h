#pragma once
// The page layout of printed notices: each notice on its own pages, each of its lines a
// word-wrapped paragraph, a new page before a line when fewer than three lines are left, so that a
// closing or a signature is not left alone at the foot of a page.
#include <QList>
#include <QStringList>
#include <functional>

#include "print/pagesetup.h"

class ReportCursor;

// The paper with the notices' margins, in inches: left 0.5, top 1.0, right 0.5 (paragraphs end at
// the width less 0.5) and bottom 0.5, where a long paragraph goes on at the top of the next page.
PageSetup NoticePageSetup(PageSetup paper);

// Writes the notices, a new page between two of them and none after the last. `step` is called
// before each line with the page being written; false from it abandons the printout (false).
bool PrintNoticePages(ReportCursor &cursor, const QList<QStringList> &notices,
                      const std::function<bool(int page)> &step = {});
