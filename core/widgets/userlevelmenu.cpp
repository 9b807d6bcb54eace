/*
 * Hides menu entries by their position, counted from 1, according to user level and fines. Nothing
 * is made visible again, so a later call with a higher level does not bring entries back.
 */
#include "core/widgets/userlevelmenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "core/datamodule/datamod.h"

namespace {

void HideTop(QMenuBar *bar, int position)
{
    // Hidden actions stay in the list, so positions do not shift: after entry 2 is hidden, entry 3
    // is still the third.
    const QList<QAction *> top = bar->actions();
    if (position >= 1 && position <= top.size())
        top.at(position - 1)->setVisible(false);
}

void HideEntry(QMenuBar *bar, int topPosition, int position)
{
    const QList<QAction *> top = bar->actions();
    // A top-level entry may be a plain action without a menu.
    if (topPosition < 1 || topPosition > top.size() || !top.at(topPosition - 1)->menu())
        return;
    const QList<QAction *> entries = top.at(topPosition - 1)->menu()->actions();
    if (position >= 1 && position <= entries.size())
        entries.at(position - 1)->setVisible(false);
}

} // namespace

void ApplyUserLevelMenu(QMenuBar *menu, TUserLevel level, bool useFines)
{
    if (!menu)
        return;
    if (level != ulAdvanced) {
        HideTop(menu, 2);
        HideTop(menu, 3);
    }
    if (level == ulEasy) {
        HideEntry(menu, 1, 7);
        HideTop(menu, 4);
    }
    if (!useFines) {
        HideEntry(menu, 1, 6);
        HideEntry(menu, 3, 12);
    }
}

void ApplyUserLevelMenu(QMenuBar *menu, TUserLevel level)
{
    ApplyUserLevelMenu(menu, level, DM ? DM->UseFines : true);
}
