/*
 * Keeps a stopped import in an ini file and decides whether it can be continued. WriteImportResume
 * stores the position together with a stamp of the source file, and ReadImportResume brings both
 * back. A fresh stamp then goes to WhyNotTheSameFile: an empty answer means the user can be asked
 * with Question, any other sentence is passed on to RefusalText. Values that are missing or
 * unreadable become -1, which the checks treat as unknown.
 */
#include "transfer/importresume.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "core/files/inifile.h"

namespace {

const QString kStop = QStringLiteral("stopped import");
const QString kMapping = QStringLiteral("mapping");

// Goes through text because a time in milliseconds does not fit 32 bits. A missing or garbled
// number gives -1, so the stamp is not Known() and the import is not continued on a guess.
qint64 ReadInt64(const TIniFile &ini, const QString &key)
{
    bool ok = false;
    const qint64 value = ini.ReadString(kStop, key).toLongLong(&ok);
    return ok ? value : -1;
}

} // namespace

TSourceFileStamp SourceFileStampOf(const QString &path)
{
    TSourceFileStamp stamp;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return stamp;
    // The header: byte 0 the version, bytes 1-3 the last update (years since 1900, month, day),
    // bytes 4-7 the record count (little-endian).
    const QByteArray head = file.read(8);
    // A file shorter than this leaves the stamp at its defaults, so it is not Known().
    if (head.size() < 8)
        return stamp;
    // Through uchar, as a plain char may be signed and a byte from 0x80 up would spread its sign
    // bits over the other bytes.
    const auto byte = [&head](int i) { return uint(uchar(head.at(i))); };
    // Bytes E8 03 00 00 give 232 + 3 * 256 = 1000 records.
    stamp.HeaderRecords = qint64(byte(4) | byte(5) << 8 | byte(6) << 16 | quint32(byte(7)) << 24);
    // Bytes 124, 3, 5 give "2024-03-05". The date is only compared as text, so a header with an
    // impossible date does no harm.
    stamp.HeaderDate = QStringLiteral("%1-%2-%3")
                           .arg(1900 + byte(1), 4, 10, QLatin1Char('0'))
                           .arg(byte(2), 2, 10, QLatin1Char('0'))
                           .arg(byte(3), 2, 10, QLatin1Char('0'));
    const QFileInfo info(path);
    stamp.Size = info.size();
    stamp.Modified = info.lastModified().toMSecsSinceEpoch();
    return stamp;
}

// The first difference found is the one reported. The record count comes first because it tells
// the user most; the modification time comes last and catches a change that left count, size and
// header date alike.
QString TImportResumePoint::WhyNotTheSameFile(const TSourceFileStamp &now) const
{
    const QString file = QFileInfo(Source).fileName();
    // Without this check, two stamps full of -1 would compare equal and pass for the same file.
    if (!Stamp.Known())
        return QStringLiteral("The stop was kept without the size and date of %1, so it cannot tell whether the file "
                              "is still the same.")
            .arg(file);
    if (!now.Known())
        return QStringLiteral("%1 cannot be read.").arg(file);
    if (now.HeaderRecords != Stamp.HeaderRecords)
        return QStringLiteral("%1 holds %2 records now, %3 when the import stopped (it was replaced or packed).")
            .arg(file)
            .arg(now.HeaderRecords)
            .arg(Stamp.HeaderRecords);
    if (now.Size != Stamp.Size)
        return QStringLiteral("%1 is %2 bytes now, %3 when the import stopped (it was replaced or changed).")
            .arg(file)
            .arg(now.Size)
            .arg(Stamp.Size);
    if (now.HeaderDate != Stamp.HeaderDate)
        return QStringLiteral("%1 was last updated on %2, after the import stopped (%3).").arg(file, now.HeaderDate, Stamp.HeaderDate);
    if (now.Modified != Stamp.Modified)
        return QStringLiteral("%1 was changed after the import stopped (it was modified %2).")
            .arg(file, QDateTime::fromMSecsSinceEpoch(now.Modified).toString(Qt::ISODate));
    return {};
}

QString TImportResumePoint::RefusalText(const QString &why) const
{
    return QStringLiteral("The last import of %1 into %2 was stopped after %3 records had arrived, but it cannot go "
                          "on from there: %4\nThe import starts as the import scope says; records that arrived "
                          "before may go in a second time.")
        .arg(QFileInfo(Source).fileName(), Target)
        .arg(Arrived)
        .arg(why);
}

QString TImportResumePoint::LogLine() const
{
    return QStringLiteral("The import of %1 into %2 was stopped: %3 records arrived. The same import started again "
                          "offers to go on from record %4.")
        .arg(QFileInfo(Source).fileName(), Target)
        .arg(Arrived)
        .arg(NextRecord + 1);
}

QString TImportResumePoint::Question() const
{
    return QStringLiteral("The last import of %1 into %2 was stopped after %3 records had arrived.\nGo on from "
                          "record %4? (No starts as the import scope says, and may add the records that arrived a "
                          "second time.)")
        .arg(QFileInfo(Source).fileName(), Target)
        .arg(Arrived)
        .arg(NextRecord + 1);
}

std::optional<TImportResumePoint> ReadImportResume(const QString &file)
{
    if (!QFile::exists(file))
        return std::nullopt;
    const TIniFile ini(file);
    TImportResumePoint p;
    p.Source = ini.ReadString(kStop, QStringLiteral("Source"));
    p.Target = ini.ReadString(kStop, QStringLiteral("Target"));
    // The default -1 makes a file without this key fail the check below, where 0 would pass for a
    // stop at the first record.
    p.NextRecord = ini.ReadInteger(kStop, QStringLiteral("NextRecord"), -1);
    p.Arrived = ini.ReadInteger(kStop, QStringLiteral("Arrived"));
    // Without the key, no record limit applies.
    p.Left = ini.ReadInteger(kStop, QStringLiteral("Left"), -1);
    p.Stamp.Size = ReadInt64(ini, QStringLiteral("SourceSize"));
    p.Stamp.Modified = ReadInt64(ini, QStringLiteral("SourceModified"));
    p.Stamp.HeaderRecords = ReadInt64(ini, QStringLiteral("SourceHeaderRecords"));
    p.Stamp.HeaderDate = ini.ReadString(kStop, QStringLiteral("SourceHeaderDate"));
    // SameImport compares the mappings line by line in order, so the lines have to come back in
    // the order they were written.
    for (const auto &[key, value] : ini.ReadSectionLines(kMapping))
        p.Mapping << value;
    // Source, target and position are required; a stop without a usable stamp is still returned,
    // and WhyNotTheSameFile then gives the reason for the refusal.
    if (p.Source.isEmpty() || p.Target.isEmpty() || p.NextRecord < 0)
        return std::nullopt;
    return p;
}

bool WriteImportResume(const QString &file, const TImportResumePoint &p)
{
    TIniFile ini(file);
    ini.EraseSection(kStop);
    ini.EraseSection(kMapping);
    ini.WriteString(kStop, QStringLiteral("Source"), p.Source);
    ini.WriteString(kStop, QStringLiteral("Target"), p.Target);
    ini.WriteInteger(kStop, QStringLiteral("NextRecord"), p.NextRecord);
    ini.WriteInteger(kStop, QStringLiteral("Arrived"), p.Arrived);
    ini.WriteInteger(kStop, QStringLiteral("Left"), p.Left);
    ini.WriteString(kStop, QStringLiteral("SourceSize"), QString::number(p.Stamp.Size));
    ini.WriteString(kStop, QStringLiteral("SourceModified"), QString::number(p.Stamp.Modified));
    ini.WriteString(kStop, QStringLiteral("SourceHeaderRecords"), QString::number(p.Stamp.HeaderRecords));
    ini.WriteString(kStop, QStringLiteral("SourceHeaderDate"), p.Stamp.HeaderDate);
    // The lines are values under the keys 1, 2, 3 and so on, since a line holds "=" itself and
    // could not stand as a key.
    for (int i = 0; i < p.Mapping.size(); ++i)
        ini.WriteString(kMapping, QString::number(i + 1), p.Mapping[i]);
    return ini.UpdateFile();
}

// With the file gone, ReadImportResume returns nothing. Removing a file that does not exist just
// fails quietly, so this can be called when no stop was kept.
void ForgetImportResume(const QString &file) { QFile::remove(file); }
