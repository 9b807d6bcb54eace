/*
 * Builds, splits and resolves mapping lines. Suggestions and "Include All" produce lines from
 * names, and ResolveMapping turns the lines back into field positions for an import. Names are
 * looked up anew there, so a saved mapping can meet a table with other fields.
 */
#include "transfer/fieldmapping.h"

#include "core/datamodule/fieldlists.h"

QString MappingLine(const QString &label, const QString &field) { return label + QLatin1String(kMappingArrow) + field; }

bool SplitMappingLine(const QString &line, QString *label, QString *field)
{
    const qsizetype at = line.indexOf(QLatin1String(kMappingArrow));
    if (at < 0)
        return false;
    if (label)
        *label = line.left(at);
    // The 2 is the length of "=>": in "Name=>TITLE" the arrow is at 4, so the field starts at 6.
    if (field)
        *field = line.mid(at + 2);
    return true;
}

bool MappingContains(const QStringList &mapping, const QString &line)
{
    return mapping.contains(line, Qt::CaseInsensitive);
}

int MatchTargetField(const QString &label, const QStringList &targetFields)
{
    int found = IndexOfName(targetFields, label);
    for (int i = 0; i < targetFields.size() && found < 0; ++i)
        if (targetFields[i].contains(label, Qt::CaseSensitive) || label.contains(targetFields[i], Qt::CaseSensitive))
            found = i;
    // The search ends at the first hit, so a partial match at position 0 gives -1 even if a later
    // field would match too.
    return found > 0 ? found : -1;
}

QStringList IncludeAllMapping(const QStringList &labels, const QStringList &targetFields)
{
    QStringList mapping;
    for (const QString &label : labels)
        if (const int at = IndexOfName(targetFields, label); at >= 0)
            mapping << MappingLine(label, targetFields[at]);
    return mapping;
}

QList<MappedField> ResolveMapping(const QStringList &mapping, const QStringList &labels,
                                  const QStringList &targetFields)
{
    QList<MappedField> resolved;
    for (const QString &line : mapping) {
        QString label, field;
        if (!SplitMappingLine(line, &label, &field))
            continue;
        const int labelAt = IndexOfName(labels, label);
        const int fieldAt = IndexOfName(targetFields, field);
        // The label at position 0 is source field 2, the one at position 3 is field 5.
        if (labelAt >= 0 && fieldAt >= 0)
            resolved.append({labelAt + kFirstLabelledField, fieldAt, label});
    }
    return resolved;
}
