/*
 * Turns one caption line into 0-based columns and finds a table's layout file.
 */
#include "core/files/layoutfile.h"

#include "core/files/filelookup.h"
#include "core/values/sqlutil.h"

bool ReadLayoutLine(const QString &line, int columnCount, TLayoutLine &out)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    out.Caption = line.left(eq);
    out.Positions.clear();
    QString digits;
    // With 5 columns, "Items=3,,9" stores only 2: the empty number fails toInt and 9 is out of
    // range.
    auto flush = [&] {
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (ok && n >= 1 && n <= columnCount)
            out.Positions << n - 1;
        digits.clear();
    };
    for (const QChar c : line.mid(eq + 1)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
        else if (c == QLatin1Char(','))
            flush();
    }
    // The last number has no comma after it, so it is stored here.
    flush();
    return true;
}

QString FindLayoutFile(const QString &dbDir, const QString &dbName)
{
    if (!IsPlainIdentifier(dbName))
        return {};
    return FindFileNoCase(dbDir, dbName + ".frm");
}
