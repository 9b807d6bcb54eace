// A window disabled for a run keeps its status window enabled, whichever was made first, and its
// own controls disabled; enabling it again afterwards enables both.
#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/widgets/ownedwindows.h"

TEST(OwnedWindows, TheStatusWindowStaysEnabledUnderItsDisabledOwner)
{
    for (const bool madeFirst : {true, false}) {
        SCOPED_TRACE(madeFirst ? "status window made first" : "status window made after");
        QWidget owner;
        auto *button = new QPushButton("Start", &owner);
        owner.show();
        if (!madeFirst)
            owner.setEnabled(false);
        auto *status = new QDialog(&owner, Qt::Tool);
        DisableOwnerKeepWindow(owner, *status);
        status->show();
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(status->isEnabled());
        owner.setEnabled(true);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_TRUE(status->isEnabled());
    }
}
