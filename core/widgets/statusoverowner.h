#pragma once
// A status window shown over an owner that takes no input meanwhile: work runs that the owner's
// controls must not start again or change. Qt greys every window a disabled owner owns, whether
// made before or after the owner was disabled; the status window is enabled again here, so that it
// paints as it is.
#include <QPointer>

class QWidget;

class StatusOverDisabledOwner {
public:
    // Disables the owner (when there is one), then shows the status window enabled.
    StatusOverDisabledOwner(QWidget *owner, QWidget *status);
    // Hides the status window and gives the owner back the state it had.
    ~StatusOverDisabledOwner();
    StatusOverDisabledOwner(const StatusOverDisabledOwner &) = delete;
    StatusOverDisabledOwner &operator=(const StatusOverDisabledOwner &) = delete;

private:
    QPointer<QWidget> owner_, status_;
    bool ownerWasEnabled_ = false;
};
