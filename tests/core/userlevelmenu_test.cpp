/*
 * Checks which menu positions ApplyUserLevelMenu hides for a user level, with and without fines.
 * MakeMenu builds a numbered bar, the call changes it, and Hidden turns the result into a set to
 * compare. A second test covers a one-entry bar and a null one.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <set>

#include "core/widgets/userlevelmenu.h"

namespace {

// A main menu of five top-level menus; the first and third hold 12 entries each.
std::unique_ptr<QMenuBar> MakeMenu()
{
    auto bar = std::make_unique<QMenuBar>();
    for (int top = 1; top <= 5; ++top) {
        QMenu *menu = bar->addMenu(QStringLiteral("Menu %1").arg(top));
        for (int i = 1; i <= 12; ++i) {
            // The separator takes position 4, so "Entry 1.6" is the sixth action and appears as
            // "1.6" in Hidden; skipping separators would make it 1.5.
            if (i == 4)
                menu->addSeparator(); // separators count as entries
            else
                menu->addAction(QStringLiteral("Entry %1.%2").arg(top).arg(i));
        }
    }
    return bar;
}

// Hidden entries as "top" or "top.entry", counted from 1.
std::set<std::string> Hidden(QMenuBar *bar)
{
    std::set<std::string> hidden;
    const QList<QAction *> top = bar->actions();
    for (int t = 0; t < top.size(); ++t) {
        if (!top[t]->isVisible())
            hidden.insert(std::to_string(t + 1));
        // Entries are read even under a hidden menu, by their own flag: hiding menu 2 yields "2"
        // alone, without "2.1". Every top-level action needs a submenu here.
        const QList<QAction *> entries = top[t]->menu()->actions();
        for (int e = 0; e < entries.size(); ++e)
            if (!entries[e]->isVisible())
                hidden.insert(std::to_string(t + 1) + "." + std::to_string(e + 1));
    }
    return hidden;
}

TEST(ApplyUserLevelMenu, HidesEntriesByLevelAndFines)
{
    const struct {
        TUserLevel level;
        bool useFines;
        std::set<std::string> hidden;
    } cases[] = {
        {ulAdvanced, true, {}},
        {ulMedium, true, {"2", "3"}},
        {ulEasy, true, {"2", "3", "4", "1.7"}},
        {ulAdvanced, false, {"1.6", "3.12"}},
        {ulMedium, false, {"2", "3", "1.6", "3.12"}},
        {ulEasy, false, {"2", "3", "4", "1.6", "1.7", "3.12"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.level) * 10 + int(c.useFines));
        // A fresh bar for each case keeps earlier hiding from carrying over.
        auto bar = MakeMenu();
        ApplyUserLevelMenu(bar.get(), c.level, c.useFines);
        EXPECT_EQ(Hidden(bar.get()), c.hidden);
    }
}

TEST(ApplyUserLevelMenu, ShortMenusAreLeftAsTheyAre)
{
    QMenuBar bar;
    bar.addMenu("Only")->addAction("One");
    // This combination hides the most in the table above, yet none of its positions exists here.
    ApplyUserLevelMenu(&bar, ulEasy, false);
    EXPECT_TRUE(Hidden(&bar).empty());
    ApplyUserLevelMenu(nullptr, ulEasy, false);
}

} // namespace
