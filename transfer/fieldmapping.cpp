#include "transfer/fieldmapping.h"

QString MappingLine(const QString &label, const QString &field) { return label + QLatin1String(kMappingArrow) + field; }

bool SplitMappingLine(const QString &line, QString *label, QString *field)
{
    const qsizetype at = line.indexOf(QLatin1String(kMappingArrow));
    if (at < 0)
        return false;
    if (label)
        *label = line.left(at);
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
    int found = -1;
    for (int i = 0; i < targetFields.size() && found < 0; ++i)
        if (targetFields[i].compare(label, Qt::CaseInsensitive) == 0)
            found = i;
    for (int i = 0; i < targetFields.size() && found < 0; ++i)
        if (targetFields[i].contains(label, Qt::CaseSensitive) || label.contains(targetFields[i], Qt::CaseSensitive))
            found = i;
    return found > 0 ? found : -1;
}

QStringList IncludeAllMapping(const QStringList &labels, const QStringList &targetFields)
{
    QStringList mapping;
    for (const QString &label : labels)
        for (const QString &field : targetFields)
            if (field.compare(label, Qt::CaseInsensitive) == 0) {
                mapping << MappingLine(label, field);
                break;
            }
    return mapping;
}
