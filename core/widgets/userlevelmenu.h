#pragma once
// Trims a window's main menu to the user level. Entries are addressed by position only (the
// windows that call it lay out their menus so that these positions mean the same commands);
// positions that a menu does not have are passed over.
#include "core/values/dboptions.h"

class QMenuBar;

// Levels below ulAdvanced hide top-level entries 2 and 3 (counted from 1); ulEasy also entry 7
// of the first menu and top-level entry 4; without fines entry 6 of the first menu and entry 12
// of the third are hidden as well. Separators count as entries.
void ApplyUserLevelMenu(QMenuBar *menu, TUserLevel level, bool useFines);
// The same with the data module's UseFines (fines in use when there is no data module).
void ApplyUserLevelMenu(QMenuBar *menu, TUserLevel level);
