#pragma once
// The hand-made editor layout files "<TABLE>.frm" of the settings folder, read the same way by the
// borrower editor and the item editor: lines "Caption=3,4,7", each a tab and the 1-based numbers
// of the columns it shows. Nothing writes them; users prepare them with a text editor.
#include <QList>
#include <QString>

struct TLayoutLine {
    QString Caption;      // the text before "=", as written
    QList<int> Positions; // 0-based columns, in the order listed
};

// One line of a layout file over a row of columnCount columns; false for a line without "=".
// Only digits and commas count in the list of numbers; an empty number and one outside
// 1..columnCount are skipped.
bool ReadLayoutLine(const QString &line, int columnCount, TLayoutLine &out);

// The layout file of table dbName in folder dbDir, its name matched without regard to case; ""
// when there is none. A table name that is not a plain identifier names no file (it becomes part
// of a path).
QString FindLayoutFile(const QString &dbDir, const QString &dbName);
