#pragma once
// Where a mapped import that was stopped before its end (a stop signal, "Abort") goes on. The
// records of its committed batches are in the target; starting the same import again from its
// first record would add them a second time. The stop is kept in "importresume.ini" of the
// program folder and told in "importerr.txt"; the next start of the same import (the same source
// table, target table and mapping) offers to go on from the record after the last one that
// arrived.
#include <QString>
#include <QStringList>
#include <optional>

struct TImportResumePoint {
    QString Source;      // the source table's file
    QString Target;      // the target table
    QStringList Mapping; // the mapping's lines
    int NextRecord = 0;  // the record to go on from, 0-based among the table's records
    int Arrived = 0;     // records that arrived in the runs so far
    int Left = -1;       // records a run with a record count still has to import; -1: all

    bool SameImport(const QString &source, const QString &target, const QStringList &mapping) const
    {
        return source == Source && target == Target && mapping == Mapping;
    }
    // The line of "importerr.txt" ("things.dbf" is the source's file name).
    QString LogLine() const;
    // The question at the next start.
    QString Question() const;
};

// The stop kept in the file; nothing when there is none (or the file cannot be read).
std::optional<TImportResumePoint> ReadImportResume(const QString &file);
// Replaces what the file keeps; false when it cannot be written.
bool WriteImportResume(const QString &file, const TImportResumePoint &point);
// An import ran to its end: nothing is left to go on with.
void ForgetImportResume(const QString &file);
