#pragma once
// The hand-made layout file of the item editor, "<TABLE>.frm" in the settings folder: which
// columns the editor shows, in which order, on which tabs. Nothing writes it; users prepare it
// with a text editor:
//
//   [MAIN_DB]
//   General=2,1        a tab: its caption, then column numbers counted from 1
//   Other=5,3
//   [COPY_DB]          the numbers that follow count in the copy row
//   Copy=3,4
//
// Only digits and commas count in a list of numbers; an empty number and one beyond the row's
// columns are skipped; lines without "=" are ignored.
#include <QList>
#include <QString>
#include <QStringList>

struct TItemLayout {
    QStringList DataFields;     // main columns, in the order listed
    QStringList CopyDataFields; // copy columns, in the order listed
    QStringList Tabs;           // tab captions, main tabs first
    // Per tab, the 0-based position in its own row of the tab's last listed column: the page ends
    // after that column.
    QList<int> TabLimits;

    bool IsEmpty() const { return DataFields.isEmpty(); }
};

// The layout of the file's lines over the column names of the main row and of the copy row.
// hasCopyRow false: reading stops at "[COPY_DB]". A file whose first line is not "[MAIN_DB]", or
// that has one line only, gives an empty layout, as does one that lists no main column: the editor
// then shows every column. The file itself is found by FindLayoutFile (core/files/layoutfile.h).
TItemLayout ReadItemLayout(const QStringList &lines, const QStringList &mainColumns, bool hasCopyRow,
                           const QStringList &copyColumns);
