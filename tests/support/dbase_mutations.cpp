/*
 * Makes four fixture tables with DbaseWriter, then reads damaged copies of given tables through
 * DbaseTable, where a full read and a DbaseError are both accepted ends. ReadDamagedCopies loads a
 * table and its memo, changes one of the two with Damage, writes them under one fixed pair of
 * names and tallies the outcome. One generator feeds the choice of table, file and damage, so
 * adding or moving a draw changes what a seed produces. Folder arguments are joined directly to
 * file names and must end in a separator.
 */
#include "support/dbase_mutations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <random>

#include "core/files/dbasetable.h"
#include "support/dbase_writer.h"

namespace testsupport {

namespace {

// An unreadable file comes back as empty bytes, which ReadDamagedCopies takes to mean that the
// table has no memo file.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString &path, const QByteArray &bytes)
{
    // A new file each time: rewriting one in place makes ext4 flush it to disk on close, which
    // turns ten thousand copies into a minute of waiting.
    QFile::remove(path);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Drops just the last suffix: "/t/a.b.dbf" gives "/t/a.b.dbt".
QString MemoPathOf(const QString &table)
{
    const QFileInfo info(table);
    return info.absolutePath() + '/' + info.completeBaseName() + ".dbt";
}

// Picks one of four kinds of damage with equal chance. Flips may cancel out and a random byte may
// equal the old one, so a copy can come back unchanged.
QByteArray Damage(QByteArray bytes, std::mt19937 &rng)
{
    // Without a byte to hit, the range of positions below would be 0 to -1, which the distribution
    // does not allow.
    if (bytes.isEmpty())
        return bytes;
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<qsizetype> at(0, bytes.size() - 1);
    switch (kind(rng)) {
    case 0: // cut short
        // The new length is at most size - 1, so at least one byte goes; a draw of 0 leaves
        // nothing.
        bytes.truncate(at(rng));
        break;
    case 1: { // a few bits flipped anywhere
        std::uniform_int_distribution<int> flips(1, 8), bit(0, 7);
        for (int n = flips(rng); n > 0; --n)
            bytes[at(rng)] = char(bytes[at(rng)] ^ (1 << bit(rng)));
        break;
    }
    case 2: { // bytes of the header (lengths, counts, descriptors) set at random
        // The cap keeps positions inside a short file: 50 bytes allow 0 to 49, 120 or more allow 0
        // to 119.
        std::uniform_int_distribution<qsizetype> head(0, std::min<qsizetype>(bytes.size(), 120) - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int n = 0; n < 3; ++n)
            bytes[head(rng)] = char(value(rng));
        break;
    }
    default: { // a run of random bytes
        std::uniform_int_distribution<int> value(0, 255), run(1, 16);
        const qsizetype from = at(rng);
        // The run is drawn once and stops at the last byte: with 100 bytes, from 95 and a run of
        // 10, five bytes are set.
        for (qsizetype i = from, end = std::min(bytes.size(), from + run(rng)); i < end; ++i)
            bytes[i] = char(value(rng));
    }
    }
    return bytes;
}

} // namespace

QString FastTempDirTemplate()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return QStringLiteral("/dev/shm/vestarel-dbase-XXXXXX");
    return QDir::tempPath() + QStringLiteral("/vestarel-dbase-XXXXXX");
}

QStringList WriteDbaseFixtures(const QString &folder)
{
    QStringList paths;
    const QList<DbfFieldSpec> fields = {
        {"F0", 'N', 8, 0},  {"FILTER", 'C', 4, 0}, {"TITLE", 'C', 20, 0}, {"PRICE", 'N', 8, 2},
        {"RATE", 'F', 10, 3}, {"ADDED", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}, {"NOTES", 'M', 10, 0},
    };
    // 860 bytes, which with the memo's mark or end bytes take two blocks of 512 or fourteen of 64.
    const QByteArray longMemo = QByteArray("A memo that runs over more than one block. ").repeated(20);
    for (const auto &[version, driver, name] :
         {std::tuple<quint8, quint8, const char *>{0x83, 0x01, "three437"}, {0x8B, 0x03, "four1252"}, {0x8B, 0x00, "four0"}}) {
        DbaseWriter w(fields, version, driver);
        // Must come before the first AddRecord, which already lays out memos in blocks of this
        // size.
        if (version == 0x8B)
            w.SetMemoBlockSize(64);
        w.AddRecord({"1", "A", "Caf\x82 Drill", "12.50", "0.125", "20240503", "T", "short"});
        w.AddRecord({"2", "B", "M\x81ller", "100", "-3.5", "", "F", longMemo});
        w.AddRecord({"3", "C", "gone", "1", "", "", "?", "deleted"}, true);
        // The literal is split because a hex escape takes every hex digit that follows, and the
        // "a" of "and" is one.
        w.AddRecord({"4", "", "\xA5" "and\xA3", "", "1e3", "19991231", " ", ""});
        const QString path = folder + name + ".dbf";
        w.Write(path);
        paths << path;
    }
    // The I, +, O and @ fields hold binary values, so their bytes must fill the field exactly; a
    // shorter value would get blanks as its last bytes.
    DbaseWriter seven({{"F0", 'I', 4, 0}, {"FILTER", 'C', 4, 0}, {"COUNT", '+', 4, 0}, {"AMOUNT", 'O', 8, 0},
                       {"STAMP", '@', 8, 0}, {"NOTES", 'M', 10, 0}},
                      0x8C, 0x57);
    seven.SetMemoBlockSize(512);
    seven.AddRecord({DbaseWriter::Level7Long(1), "A", DbaseWriter::Level7Long(7), DbaseWriter::Level7Double(-2.5),
                     DbaseWriter::Level7Timestamp(1714694400000), "level seven"});
    seven.AddRecord({DbaseWriter::Level7Long(-2), "B", DbaseWriter::Level7Long(8), DbaseWriter::Level7Double(1e6),
                     QByteArray(8, '\0'), longMemo});
    const QString path = folder + "seven.dbf";
    seven.Write(path);
    paths << path;
    return paths;
}

// Needs at least one table, as pick has no valid range otherwise. On return the two counts add up
// to copies.
MutationTally ReadDamagedCopies(const QStringList &tables, const QString &workFolder, int copies, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, int(tables.size()) - 1), whichFile(0, 3);
    MutationTally tally;
    const QString table = workFolder + "damaged.dbf";
    const QString memo = workFolder + "damaged.dbt";
    for (int i = 0; i < copies; ++i) {
        const QString source = tables.at(pick(rng));
        QByteArray dbf = ReadAll(source);
        QByteArray dbt = ReadAll(MemoPathOf(source));
        // One in four copies damages the memo file instead of the table.
        if (whichFile(rng) == 0 && !dbt.isEmpty())
            dbt = Damage(dbt, rng);
        else
            dbf = Damage(dbf, rng);
        // Both names are reused for each copy, so a memo left from the copy before must go when
        // this one has none; otherwise the table would be read with a stranger's memo. A memo cut
        // to nothing is removed too.
        WriteAll(table, dbf);
        if (dbt.isEmpty())
            QFile::remove(memo);
        else
            WriteAll(memo, dbt);
        try {
            const DbaseTable t(table);
            for (int r = 0; r < t.RecordCount(); ++r)
                for (int f = 0; f < t.FieldCount(); ++f) {
                    // The values are dropped: what counts is whether reading them throws.
                    t.Text(r, f);
                    t.RawBytes(r, f);
                }
            t.FindRecord(0, QStringLiteral("1"));
            ++tally.ReadToEnd;
        } catch (const DbaseError &e) {
            if (tally.FirstFault.isEmpty())
                tally.FirstFault = e.Message();
            ++tally.FailedCleanly;
        }
    }
    return tally;
}

} // namespace testsupport
