#pragma once
// The navigator strip beside a grid: first, previous page, next page, last, as small buttons
// with their hints. It only says which was clicked; what a page is and whether the current row
// moves with it is the window's (a table window moves the row a screen, the kits window only
// scrolls its grid).
#include <QFrame>

class QToolButton;

// The navigator's four buttons.
enum class TNavButton { First, Prior, Next, Last };

class TDbNavigator : public QFrame {
    Q_OBJECT
public:
    explicit TDbNavigator(QWidget *parent = nullptr);

    QToolButton *NavFirst, *NavPrior, *NavNext, *NavLast;

signals:
    void Clicked(TNavButton button);
};
