/*
 * Caches the header's size hint under a text key, so that a refill showing the same sections skips
 * Qt's measuring. sizeHint builds the key through Measured and asks the base class only when the
 * key is unknown. The key holds neither font nor style, so changeEvent empties the cache when one
 * of them changes.
 */
#include "core/widgets/steadyheader.h"

#include <QEvent>
#include <QTableView>
#include <algorithm>

TSteadyHeaderView::TSteadyHeaderView(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent) {}

QString TSteadyHeaderView::Measured() const
{
    QString key;
    const int n = count();
    key += QString::number(n) + QLatin1Char('|');
    key += isSortIndicatorShown()
               ? QString::number(sortIndicatorSection()) + QLatin1Char(int(sortIndicatorOrder()) ? 'd' : 'a')
               : QStringLiteral("-");
    QAbstractItemModel *m = model();
    if (!m)
        return key;
    // The sections Qt's size hint looks at: the first hundred shown and the last hundred.
    const auto add = [&](int section) {
        // The separator keeps texts apart, so "ab", "c" and "a", "bc" give different keys; the
        // second mark tells a hidden section from one with an empty text.
        key += QLatin1Char('\x1f');
        if (isSectionHidden(section))
            key += QLatin1Char('\x1e');
        else
            key += m->headerData(section, orientation(), Qt::DisplayRole).toString();
    };
    int i = 0;
    for (int shown = 0; shown < 100 && i < n; ++i) {
        add(i);
        shown += isSectionHidden(i) ? 0 : 1;
    }
    // Stopping at i adds no section twice: of 150 sections, none hidden, the first loop takes 0 to
    // 99 and this one 149 down to 100.
    for (int j = n - 1, shown = 0; j >= std::max(i, n - 100) && shown < 100; --j) {
        add(j);
        shown += isSectionHidden(j) ? 0 : 1;
    }
    return key;
}

QSize TSteadyHeaderView::sizeHint() const
{
    const QString key = Measured();
    const auto known = hints_.constFind(key);
    if (known != hints_.constEnd())
        return *known;
    // Bounds the cache; a hint dropped here is simply measured again.
    if (hints_.size() >= 8)
        hints_.clear();
    const QSize hint = QHeaderView::sizeHint();
    hints_.insert(key, hint);
    return hint;
}

void TSteadyHeaderView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        hints_.clear();
    QHeaderView::changeEvent(event);
}

void UseSteadyHeaders(QTableView *grid)
{
    for (const Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
        auto *header = new TSteadyHeaderView(o, grid);
        // As the grid's own headers are made.
        header->setSectionsClickable(true);
        header->setHighlightSections(true);
        if (o == Qt::Horizontal)
            grid->setHorizontalHeader(header);
        else
            grid->setVerticalHeader(header);
    }
}
