#include "items/itemlayoutfile.h"

#include "core/filelookup.h"
#include "core/sqlutil.h"

namespace {

// The 0-based positions of a list of column numbers; empty numbers and those outside 1..count
// are skipped.
QList<int> Positions(const QString &list, int count)
{
    QList<int> positions;
    QString digits;
    auto flush = [&] {
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (ok && n >= 1 && n <= count)
            positions << n - 1;
        digits.clear();
    };
    for (const QChar c : list) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else if (c == QLatin1Char(','))
            flush();
    }
    flush();
    return positions;
}

} // namespace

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
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QStringList &columns = copy ? copyColumns : mainColumns;
        const QList<int> positions = Positions(line.mid(eq + 1), int(columns.size()));
        // A tab with no column that counts would be an empty page.
        if (positions.isEmpty())
            continue;
        for (const int p : positions)
            (copy ? layout.CopyDataFields : layout.DataFields) << columns.at(p);
        layout.Tabs << line.left(eq).trimmed();
        layout.TabLimits << positions.last();
    }
    // Tabs of the copy row alone would leave the main row without any column.
    if (layout.DataFields.isEmpty())
        return {};
    return layout;
}

QString FindItemLayoutFile(const QString &dbDir, const QString &dbName)
{
    // The table name becomes part of a path.
    if (!IsPlainIdentifier(dbName))
        return {};
    return FindFileNoCase(dbDir, dbName + ".frm");
}
