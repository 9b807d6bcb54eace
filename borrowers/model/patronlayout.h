#pragma once
// The hand-made layout file of the borrower editor, "<TABLE>.frm" in the settings folder (one per
// borrower table; nothing writes it): each line a tab, its caption, "=", and the 1-based numbers
// of the columns it shows, in that order, separated by ",":
//
//   Person=3,4,7
//   Address=8,9,10,11,12
//
// Lines without "=" are ignored; a number whose column does not exist is skipped.
#include <QList>
#include <QString>
#include <QStringList>

struct TPatronLayout {
    QStringList DataFields; // the columns shown, in order
    QStringList Tabs;       // the tab captions
    // Per tab, the 0-based place in DataFields of the last column of that tab (-1: none yet).
    QList<int> TabLimits;
};

// The file itself is found by FindLayoutFile (core/files/layoutfile.h).
TPatronLayout ReadPatronLayout(const QStringList &lines, const QStringList &columns);
