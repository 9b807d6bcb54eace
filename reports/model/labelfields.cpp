/*
 * Edits two parallel lists of the label record, the entries and their attribute texts, so that
 * index i means the same field in both. Edits that insert, remove or move single entries first pad
 * the attributes, then change both lists at the same positions. Line groups are not stored:
 * GroupStart and GroupEnd find them from the "+ " prefix whenever they are needed.
 */
#include "reports/model/labelfields.h"

#include "reports/model/labelrec.h"

namespace {
const QString NoAttr = QStringLiteral("    ");
}

const QStringList &TLabelFieldList::Entries() const
{
    return rec_.fields;
}

bool TLabelFieldList::IsWholeLine(const QString &field) const
{
    // Takes a bare field name without "+ "; a name missing from the kinds gives a null character
    // and so may share a line.
    const QChar kind = kinds_.value(field);
    return kind == QLatin1Char('M') || kind == QLatin1Char('G');
}

int TLabelFieldList::GroupStart(int i) const
{
    // The bound stops the search at 0 even if the list begins with a "+ " entry.
    while (i > 0 && IsSameLine(rec_.fields[i]))
        --i;
    return i;
}

// The end is exclusive: for A, "+ B", C the group of A ends at 2.
int TLabelFieldList::GroupEnd(int i) const
{
    ++i;
    while (i < rec_.fields.size() && IsSameLine(rec_.fields[i]))
        ++i;
    return i;
}

void TLabelFieldList::PadAttrs()
{
    // The record may hold fewer attributes than fields. InsertAttr ignores a position past the
    // end, so without padding a new entry's attributes could be lost and later ones shift.
    while (rec_.FieldAttr.size() < rec_.fields.size())
        rec_.FieldAttr << NoAttr;
}

int TLabelFieldList::Include(int selected, const QString &field)
{
    PadAttrs();
    const int at = selected >= 0 && selected < rec_.fields.size() ? GroupEnd(selected) : int(rec_.fields.size());
    rec_.fields.insert(at, field);
    rec_.InsertAttr(at, NoAttr);
    return at;
}

bool TLabelFieldList::CanIncludeSameLine(int selected, const QString &field) const
{
    if (selected < 0 || selected >= rec_.fields.size() || IsWholeLine(field))
        return false;
    const QString &entry = rec_.fields[selected];
    // A "+ " entry already shares a line, so its kind needs no lookup.
    return IsSameLine(entry) || !IsWholeLine(entry);
}

int TLabelFieldList::IncludeSameLine(int selected, const QString &field)
{
    if (!CanIncludeSameLine(selected, field))
        return selected;
    PadAttrs();
    rec_.fields.insert(selected + 1, QStringLiteral("+ ") + field);
    rec_.InsertAttr(selected + 1, NoAttr);
    return selected + 1;
}

void TLabelFieldList::IncludeAll(const QStringList &allFields)
{
    rec_.fields = allFields;
    // The cleared attributes stand for blank ones until a later edit pads them.
    rec_.ClearAttr();
}

void TLabelFieldList::ExcludeAll()
{
    rec_.fields.clear();
    rec_.ClearAttr();
}

int TLabelFieldList::Exclude(int selected)
{
    if (selected < 0 || selected >= rec_.fields.size())
        return rec_.fields.isEmpty() ? -1 : qMin(selected, int(rec_.fields.size()) - 1);
    PadAttrs();
    const int end = IsSameLine(rec_.fields[selected]) ? selected + 1 : GroupEnd(selected);
    // Runs backwards so that each removal leaves the remaining indices valid.
    for (int i = end - 1; i >= selected; --i) {
        rec_.fields.removeAt(i);
        rec_.DeleteAttr(i);
    }
    if (rec_.fields.isEmpty())
        return -1;
    return qMin(selected, int(rec_.fields.size()) - 1);
}

void TLabelFieldList::MoveRange(int from, int to, int before)
{
    PadAttrs();
    QStringList &f = rec_.fields;
    QStringList &a = rec_.FieldAttr;
    const QStringList movedF = f.mid(from, to - from);
    const QStringList movedA = a.mid(from, to - from);
    f.remove(from, to - from);
    a.remove(from, to - from);
    // Taking the range out moves later positions down by its length: entries 0 and 1 put before 3
    // go in at 3 - 2 = 1. An earlier position needs no correction.
    const int at = before > from ? before - (to - from) : before;
    for (int k = 0; k < movedF.size(); ++k) {
        f.insert(at + k, movedF[k]);
        a.insert(at + k, movedA[k]);
    }
}

int TLabelFieldList::MoveUp(int selected)
{
    if (selected <= 0 || selected >= rec_.fields.size())
        return selected;
    if (IsSameLine(rec_.fields[selected])) {
        // The first "+ " entry stays, as going higher would put it before the entry that begins
        // its line.
        if (!IsSameLine(rec_.fields[selected - 1]))
            return selected;
        MoveRange(selected, selected + 1, selected - 1);
        return selected - 1;
    }
    const int prev = GroupStart(selected - 1);
    MoveRange(selected, GroupEnd(selected), prev);
    return prev;
}

int TLabelFieldList::MoveDown(int selected)
{
    const int n = int(rec_.fields.size());
    if (selected < 0 || selected >= n - 1)
        return selected;
    if (IsSameLine(rec_.fields[selected])) {
        if (!IsSameLine(rec_.fields[selected + 1]))
            return selected;
        MoveRange(selected + 1, selected + 2, selected);
        return selected + 1;
    }
    const int end = GroupEnd(selected);
    if (end >= n)
        return selected;
    const int nextEnd = GroupEnd(end);
    // Moves the next group above this one, which has the same effect. With A, "+ B", C and A
    // selected, C goes to 0 and A is then at 0 + (3 - 2) = 1.
    MoveRange(end, nextEnd, selected);
    return selected + (nextEnd - end);
}
