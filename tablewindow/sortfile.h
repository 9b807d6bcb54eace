#pragma once
// The default sort file of a table window ("<table>.sort" in the settings folder): an optional
// first line "ACTIVE=Y" or "ACTIVE=N", then one line "NAME=Type" per sort column, "~" at its end
// for a descending one. Read and written whole; a missing or unreadable file is an empty list.
#include <QString>
#include <QStringList>

struct TSortFile {
    QStringList Entries; // the sort lines without the ACTIVE line
    bool Active = false; // the ACTIVE line said "Y"
    bool Read = false;   // the file held lines
};

// Reads path; entries whose column (the name before "=") is not in columns (any case) are dropped,
// so that columns the table no longer has drop out.
TSortFile LoadSortList(const QString &path, const QStringList &columns);
// Writes "ACTIVE=Y" or "ACTIVE=N" and the entries, atomically and as UTF-8; false when it failed.
bool SaveSortList(const QString &path, const QStringList &entries, bool active);
