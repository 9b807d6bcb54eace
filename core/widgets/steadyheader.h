#pragma once
// A grid header that measures its sections again only when what they show has changed. A model
// reset makes Qt's header measure up to 200 sections' texts through the style (its size hint),
// although a grid refilled with the same columns and about as many rows shows the same: at the
// desk, where every scan refills half a dozen grids, that measuring took a fifteenth of a scan.
#include <QHash>
#include <QHeaderView>

class TSteadyHeaderView : public QHeaderView {
public:
    explicit TSteadyHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    // What Qt's size hint depends on, but for the font and style (a change of either forgets
    // every hint): the texts of the sections it looks at, which are hidden, the sort indicator.
    QString Measured() const;
    // The last few hints by what they measured: a refill passes through an empty grid.
    mutable QHash<QString, QSize> hints_;
};

// Gives a new grid headers of that kind (before anything else sets them up).
class QTableView;
void UseSteadyHeaders(QTableView *grid);
