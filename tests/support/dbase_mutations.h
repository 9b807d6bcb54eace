#pragma once
// Damaged copies of dBase tables for the reader's robustness checks: fixtures of each layout,
// then copies of them cut short or with bits flipped, each read to the end. Shared by the unit
// tests and by the small program that runs the same loop under the address and undefined
// behaviour sanitizers.
#include <QString>
#include <QStringList>

namespace testsupport {

// Writes tables of every layout the reader knows (dBase III and IV with memos, level 7, code
// pages) into folder; returns their paths.
QStringList WriteDbaseFixtures(const QString &folder);

struct MutationTally {
    int ReadToEnd = 0;
    int FailedCleanly = 0;
    QString FirstFault; // a message of the reader, for the log
};

// A QTemporaryDir template in memory (/dev/shm) where there is one, else the system's temporary
// folder: ten thousand small files are written and read back.
QString FastTempDirTemplate();

// Reads `copies` damaged copies of the tables (which table, cut or flipped, and where come from
// the seed), each into workFolder, every field of every record and a look-up on the first field.
// A DbaseError counts as a clean failure; any other exception escapes to the caller.
MutationTally ReadDamagedCopies(const QStringList &tables, const QString &workFolder, int copies, unsigned seed);

} // namespace testsupport
