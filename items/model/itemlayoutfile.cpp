#include "items/model/itemlayoutfile.h"

#include "core/files/layoutfile.h"

TItemLayout ReadItemLayout(const QStringList &lines, const QStringList &mainColumns, bool hasCopyRow,
                           const QStringList &copyColumns)
{
    TItemLayout layout;
    if (lines.size() < 2 || lines.first().trimmed() != QLatin1String("[MAIN_DB]"))
        return {};
    bool copy = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line == QLatin1String("[COPY_DB]")) {
            if (!hasCopyRow)
                break;
            copy = true;
            continue;
        }
        const QStringList &columns = copy ? copyColumns : mainColumns;
        TLayoutLine tab;
        if (!ReadLayoutLine(line, int(columns.size()), tab))
            continue;
        const QList<int> &positions = tab.Positions;
        // A tab with no column that counts would be an empty page.
        if (positions.isEmpty())
            continue;
        for (const int p : positions)
            (copy ? layout.CopyDataFields : layout.DataFields) << columns.at(p);
        layout.Tabs << tab.Caption.trimmed();
        layout.TabLimits << positions.last();
    }
    // Tabs of the copy row alone would leave the main row without any column.
    if (layout.DataFields.isEmpty())
        return {};
    return layout;
}
