#include "core/widgets/ownedwindows.h"

#include <QWidget>

void DisableOwnerKeepWindow(QWidget &owner, QWidget &window)
{
    owner.setEnabled(false);
    // A window may be enabled under a disabled owner; a plain child widget may not.
    window.setEnabled(true);
}
