#include "circulation/noticeprint.h"

#include <algorithm>

#include "print/reportcursor.h"

namespace {
// Fewer lines than this left on a page begin a new one before the next line.
constexpr int kMinLinesLeft = 3;
} // namespace

PageSetup NoticePageSetup(PageSetup paper)
{
    paper.margins = QMarginsF(0.5, 1.0, 0.5, 0.5);
    return paper;
}

bool PrintNoticePages(ReportCursor &cursor, const QList<QStringList> &notices,
                      const std::function<bool(int page)> &step)
{
    for (int n = 0; n < notices.size(); ++n) {
        if (n > 0)
            cursor.NewPage();
        for (const QString &line : notices[n]) {
            if (step && !step(std::max(1, cursor.PageNumber())))
                return false;
            cursor.NeedLines(kMinLinesLeft);
            cursor.PrintParagraph(line, cursor.Left(), cursor.PageWidth() - 0.5);
        }
    }
    return true;
}
