#pragma once
// The field mapping of a transfer: lines "source label=>target field". The rules live here, apart
// from the list boxes that show them, so that the import reads the mapping by the same rules the
// window wrote it.
#include <QString>
#include <QStringList>

inline constexpr const char *kMappingArrow = "=>";
// The older program's tables begin with two fields of its own (F0, FILTER); the labels of its
// ".lab" file name the fields after them.
inline constexpr int kFirstLabelledField = 2;

QString MappingLine(const QString &label, const QString &field);
// Splits a line at its first "=>"; false for a line without one.
bool SplitMappingLine(const QString &line, QString *label, QString *field);
// Whether the mapping holds the line, compared without regard to case.
bool MappingContains(const QStringList &mapping, const QString &line);

// The target field a source label suggests: the field of the same name without regard to case,
// else the first field whose name contains the label or is contained in it (case as written).
// -1 for none; a match on the first field counts as none (it is the key column of the targets).
int MatchTargetField(const QString &label, const QStringList &targetFields);

// "=> Include All": a line for every label that names a target field without regard to case,
// in the target's spelling.
QStringList IncludeAllMapping(const QStringList &labels, const QStringList &targetFields);

// The mapping as the import applies it, resolved once per run: a line without "=>", with a label
// that is not among the labels or a field that is not among the target's (both without regard to
// case) is left out; the rest in the mapping's order.
struct MappedField {
    int SourceField; // the source table's field: the label's position after the leading fields
    int TargetField; // position in the target's field list
    QString Label; // as the line writes it
};
QList<MappedField> ResolveMapping(const QStringList &mapping, const QStringList &labels,
                                  const QStringList &targetFields);
