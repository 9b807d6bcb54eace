#pragma once
// A window disabled for a run while a small window of its own (a status or progress window) follows
// the run: under Qt a disabled widget disables every widget it owns, windows included, so the
// status window would paint greyed and its buttons would not answer.
#include <QPointer>

class QWidget;

// Disables owner and keeps window, one of owner's own windows, enabled (whether it was made
// before or after). Enabling owner again afterwards needs nothing more.
void DisableOwnerKeepWindow(QWidget &owner, QWidget &window);

// The same for the length of a scope: the owner (when there is one) is disabled and the status
// window shown enabled; at the end the status window is hidden and the owner gets back the state
// it had.
class StatusOverDisabledOwner {
public:
    StatusOverDisabledOwner(QWidget *owner, QWidget *status);
    ~StatusOverDisabledOwner();
    StatusOverDisabledOwner(const StatusOverDisabledOwner &) = delete;
    StatusOverDisabledOwner &operator=(const StatusOverDisabledOwner &) = delete;

private:
    QPointer<QWidget> owner_, status_;
    bool ownerWasEnabled_ = false;
};
