#include "core/widgets/statusoverowner.h"

#include <QWidget>

StatusOverDisabledOwner::StatusOverDisabledOwner(QWidget *owner, QWidget *status) : owner_(owner), status_(status)
{
    if (owner_) {
        ownerWasEnabled_ = owner_->isEnabled();
        owner_->setEnabled(false);
    }
    if (status_) {
        // A window (unlike a child control) may be enabled under a disabled owner.
        status_->setEnabled(true);
        status_->show();
    }
}

StatusOverDisabledOwner::~StatusOverDisabledOwner()
{
    if (status_)
        status_->hide();
    if (owner_ && ownerWasEnabled_)
        owner_->setEnabled(true);
}
