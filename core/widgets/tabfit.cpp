#include "core/widgets/tabfit.h"

#include <QEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>

namespace {

class TabFitter : public QObject {
public:
    TabFitter(QTabWidget *tabs, int least) : QObject(tabs), tabs_(tabs), least_(least)
    {
        connect(tabs, &QTabWidget::currentChanged, this, &TabFitter::Fit);
        for (int i = 0; i < tabs->count(); ++i)
            tabs->widget(i)->installEventFilter(this);
        Fit(); // pages are followed from here on; call after they have all been added
    }

    void Fit()
    {
        pending_ = false;
        QWidget *current = tabs_->currentWidget();
        if (!current)
            return;
        // What the control adds to its tallest page (the tab bar and the frame) is added to the
        // page shown.
        int tallest = 0;
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->isTabVisible(i))
                tallest = std::max(tallest, tabs_->widget(i)->sizeHint().height());
        const int frame = tabs_->sizeHint().height() - tallest;
        tabs_->setFixedHeight(std::max(least_, frame + current->sizeHint().height()));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A page whose controls were shown, hidden or changed asks for a new layout.
        if (event->type() == QEvent::LayoutRequest && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, &TabFitter::Fit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QTabWidget> tabs_;
    int least_;
    bool pending_ = false;
};

} // namespace

void FitTabsToPageShown(QTabWidget *tabs, int least)
{
    new TabFitter(tabs, least);
}
