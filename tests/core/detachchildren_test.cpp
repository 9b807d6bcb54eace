#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/widgets/detachchildren.h"

namespace {

// What reached the window after its own destructor had begun.
struct LateCalls {
    bool destroying = false;
    int signalCalls = 0;
    int eventCalls = 0;
};

// A window that hears its child by a signal (the child's last one, sent as it goes, as a tab
// widget tells of its current page while its pages go) and by an event filter. The handlers keep
// what they see outside the window, so that its state is never read once it is going.
class ListeningWindow : public QWidget {
public:
    ListeningWindow(LateCalls &late, bool detach) : late_(late), detach_(detach)
    {
        child_ = new QWidget(this);
        connect(child_, &QObject::destroyed, this, [&late] {
            if (late.destroying)
                ++late.signalCalls;
        });
        child_->installEventFilter(this);
    }
    ~ListeningWindow() override
    {
        late_.destroying = true;
        if (detach_)
            DetachFromChildren(*this);
    }
    QWidget *Child() const { return child_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (late_.destroying && event->type() == QEvent::User)
            ++late_.eventCalls;
        return QWidget::eventFilter(watched, event);
    }

private:
    LateCalls &late_;
    bool detach_;
    QWidget *child_;
};

TEST(DetachFromChildrenTest, ChildrenGoingAfterTheWindowsClassReachNoHandler)
{
    // Without the detach, the child's last signal reaches the window's handler after the window's
    // destructor: what the sanitizer suite reports as a use of an object being destroyed.
    for (const bool detach : {false, true}) {
        SCOPED_TRACE(detach ? "detached" : "not detached");
        LateCalls late;
        auto *window = new ListeningWindow(late, detach);
        delete window;
        EXPECT_EQ(late.signalCalls, detach ? 0 : 1);
    }
}

TEST(DetachFromChildrenTest, TheWindowNoLongerFiltersItsChildrensEvents)
{
    LateCalls late;
    ListeningWindow window(late, false);
    late.destroying = true; // count from here on
    QEvent before(QEvent::User);
    QCoreApplication::sendEvent(window.Child(), &before);
    EXPECT_EQ(late.eventCalls, 1);
    DetachFromChildren(window);
    QEvent after(QEvent::User);
    QCoreApplication::sendEvent(window.Child(), &after);
    EXPECT_EQ(late.eventCalls, 1) << "the filter was removed";
}

} // namespace
