/*
 * Flattens the layout lines into one column list and notes where each tab ends: tabs of 3 and 5
 * existing columns give limits 2 and 7.
 */
#include "borrowers/model/patronlayout.h"

#include "core/files/layoutfile.h"

TPatronLayout ReadPatronLayout(const QStringList &lines, const QStringList &columns)
{
    TPatronLayout layout;
    TLayoutLine tab;
    for (const QString &line : lines) {
        if (!ReadLayoutLine(line, int(columns.size()), tab))
            continue;
        layout.Tabs << tab.Caption;
        for (const int p : tab.Positions)
            layout.DataFields << columns.at(p);
        layout.TabLimits << int(layout.DataFields.size()) - 1;
    }
    return layout;
}
