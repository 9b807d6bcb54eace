#pragma once
// Where a mapped import that was stopped before its end (a stop signal, "Abort") goes on. The
// records of its committed batches are in the target; starting the same import again from its
// first record would add them a second time. The stop is kept in "importresume.ini" of the
// program folder and told in "importerr.txt"; the next start of the same import (the same source
// table, target table and mapping) offers to go on from the record after the last one that
// arrived, when the source file is still the one the stop was made on (a file replaced or packed
// in between would put another record at that number).
#include <QString>
#include <QStringList>
#include <optional>

// What tells a dBase file from another of the same name: its size, its modification time and its
// header's record count and last-update date.
struct TSourceFileStamp {
    qint64 Size = -1;
    qint64 Modified = -1;  // milliseconds since the epoch (UTC)
    qint64 HeaderRecords = -1;
    QString HeaderDate;    // "YYYY-MM-DD" as the header's three bytes give it

    bool Known() const { return Size >= 0 && Modified >= 0 && HeaderRecords >= 0; }
    bool operator==(const TSourceFileStamp &) const = default;
};

// The stamp of the file as it is now; not Known() when it cannot be read.
TSourceFileStamp SourceFileStampOf(const QString &path);

struct TImportResumePoint {
    QString Source;      // the source table's file
    QString Target;      // the target table
    QStringList Mapping; // the mapping's lines
    int NextRecord = 0;  // the record to go on from, 0-based among the table's records
    int Arrived = 0;     // records that arrived in the runs so far
    int Left = -1;       // records a run with a record count still has to import; -1: all
    TSourceFileStamp Stamp; // the source file the records were read from

    bool SameImport(const QString &source, const QString &target, const QStringList &mapping) const
    {
        return source == Source && target == Target && mapping == Mapping;
    }
    // The line of "importerr.txt" ("things.dbf" is the source's file name).
    QString LogLine() const;
    // The question at the next start.
    QString Question() const;
    // "" when the source file now is the one the stop was made on; else what tells them apart,
    // as a sentence for the user.
    QString WhyNotTheSameFile(const TSourceFileStamp &now) const;
    // The message when the stop cannot be gone on from for that reason.
    QString RefusalText(const QString &why) const;
};

// The stop kept in the file; nothing when there is none (or the file cannot be read).
std::optional<TImportResumePoint> ReadImportResume(const QString &file);
// Replaces what the file keeps; false when it cannot be written.
bool WriteImportResume(const QString &file, const TImportResumePoint &point);
// An import ran to its end: nothing is left to go on with.
void ForgetImportResume(const QString &file);
