#pragma once
// The label designer's "Included Fields:" list as a model without widgets: the record's fields in
// print order, where a line group is an entry with the "+ " entries after it (printed on its
// line). Every edit moves each entry's attributes with it, so a bold field stays the bold one.
#include <QChar>
#include <QHash>
#include <QString>
#include <QStringList>

class TLabelRec;

class TLabelFieldList {
public:
    // kinds: field name -> kind letter ("M" memo and "G" picture never share a line).
    TLabelFieldList(TLabelRec &rec, const QHash<QString, QChar> &kinds) : rec_(rec), kinds_(kinds) {}

    static bool IsSameLine(const QString &entry) { return entry.startsWith(QLatin1String("+ ")); }
    // The field an entry prints ("+ AUTHOR" prints AUTHOR).
    static QString FieldOf(const QString &entry) { return IsSameLine(entry) ? entry.mid(2) : entry; }

    const QStringList &Entries() const;

    // Each edit returns the entry to select afterwards (-1 when the list is empty).
    // After the line group of `selected` (at the end without a selection).
    int Include(int selected, const QString &field);
    bool CanIncludeSameLine(int selected, const QString &field) const;
    // "+ field" right after `selected`; nothing (and `selected`) when CanIncludeSameLine says no.
    int IncludeSameLine(int selected, const QString &field);
    void IncludeAll(const QStringList &allFields);
    void ExcludeAll();
    // A group's first entry goes with the "+ " entries of its line.
    int Exclude(int selected);
    // A "+ " entry swaps within its line; any other entry moves with its line past the next one.
    int MoveUp(int selected);
    int MoveDown(int selected);

private:
    bool IsWholeLine(const QString &field) const;
    int GroupStart(int i) const;
    int GroupEnd(int i) const;
    void PadAttrs();
    // Puts the entries [from, to) before position `before` (outside the range), attributes along.
    void MoveRange(int from, int to, int before);

    TLabelRec &rec_;
    QHash<QString, QChar> kinds_;
};
