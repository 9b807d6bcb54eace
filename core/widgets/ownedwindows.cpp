#include "core/widgets/ownedwindows.h"

#include <QWidget>

void DisableOwnerKeepWindow(QWidget &owner, QWidget &window)
{
    owner.setEnabled(false);
    // A window may be enabled under a disabled owner; a plain child widget may not.
    window.setEnabled(true);
}

StatusOverDisabledOwner::StatusOverDisabledOwner(QWidget *owner, QWidget *status) : owner_(owner), status_(status)
{
    if (owner_)
        ownerWasEnabled_ = owner_->isEnabled();
    if (owner_ && status_)
        DisableOwnerKeepWindow(*owner_, *status_);
    else if (owner_)
        owner_->setEnabled(false);
    if (status_)
        status_->show();
}

StatusOverDisabledOwner::~StatusOverDisabledOwner()
{
    if (status_)
        status_->hide();
    if (owner_ && ownerWasEnabled_)
        owner_->setEnabled(true);
}
