/*
 * Opens a dBase table and decodes its values on demand. The constructor does the checking: it
 * validates the header, the field descriptors and the record count against the file size, lists
 * the live records and opens the memo file and the decoder. The readers rely on those checks.
 * Value finds a field's bytes through FieldBytes and decodes them by type, going on to the memo
 * file for memo fields; Text, Number and FindRecord build on Value, so they share its idea of what
 * is blank.
 */
#include "core/files/dbasetable.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <cstring>

#include "core/values/dates.h"
#include "core/files/dbasememo.h"
#include "core/files/filelookup.h"
#include "core/files/mappedfile.h"

namespace {

// Dbase3 and Dbase4 share one descriptor format and differ only in the kind of memo file; Level7
// has longer descriptors and extra types, with memos of the dBase IV kind.
enum class Layout { Dbase3, Dbase4, Level7, Unsupported };

// dBase III and its SQL variants keep dBase III memos; the ones with bit 3 set, and level 7,
// dBase IV memos. FoxPro (0x30, 0x31, 0xF5, 0xFB, ...) and Clipper's own memo files are not ours.
Layout LayoutOf(quint8 version)
{
    switch (version) {
    case 0x03: case 0x83: case 0x43: case 0x63:
        return Layout::Dbase3;
    case 0x8B: case 0x8E: case 0x7B: case 0xCB:
        return Layout::Dbase4;
    case 0x04: case 0x8C:
        return Layout::Level7;
    default:
        return Layout::Unsupported;
    }
}

// Built byte by byte, so neither the alignment of p nor the byte order of the machine matters. The
// bytes 2A 01 00 00 give 42 + 256 = 298.
quint32 LittleEndian32(const unsigned char *p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 LittleEndian16(const unsigned char *p) { return quint16(p[0] | p[1] << 8); }

bool AllZero(const unsigned char *p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// Level 7 stores its binary numbers big-endian with the sign bit turned over, so that the bytes
// sort as the numbers do: a Long is its two's complement with the top bit flipped, a Double (and
// a Timestamp) has its top bit set when positive and every bit inverted when negative.
qint32 Level7Long(const unsigned char *p)
{
    // 80 00 00 05 becomes 5, and 7F FF FF FF becomes FF FF FF FF, which is -1.
    const quint32 u = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    return qint32(u ^ 0x80000000u);
}

double Level7Double(const unsigned char *p)
{
    quint64 u = 0;
    for (int i = 0; i < 8; ++i)
        u = u << 8 | p[i];
    // 1.0 is stored as BF F0 and six zero bytes; its top bit is set, so only that bit is turned
    // back, giving 3FF0... . -1.0 is stored as 40 0F and six FF bytes; its top bit is clear, so
    // every bit is inverted, giving BFF0... .
    u = (u & 0x8000000000000000ull) ? (u ^ 0x8000000000000000ull) : ~u;
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// A level 7 Timestamp counts milliseconds from the start of Julian day 0; 1 January 1970 begins
// at this count.
constexpr double kUnixEpochInLevel7 = 210866803200000.0;

// Strips blanks and zero bytes from both ends. A field of nothing else gives an empty array, which
// the callers take as a blank value.
QByteArray Trimmed(const unsigned char *p, int n)
{
    int b = 0, e = n;
    while (b < e && (p[b] == ' ' || p[b] == 0))
        ++b;
    while (e > b && (p[e - 1] == ' ' || p[e - 1] == 0))
        --e;
    return QByteArray(reinterpret_cast<const char *>(p + b), e - b);
}

QString NumberText(double v)
{
    if (v == 0)
        v = 0; // no "-0"
    // The 'f' format keeps large and small numbers free of an exponent, and the shortest form uses
    // just the digits needed to read back the same double.
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// An N or F field's number: qint64 when it is written as a whole number that fits, else double;
// invalid when blank or not a number (an overflow written as "****").
QVariant AsciiNumber(const unsigned char *p, int n)
{
    const QByteArray text = Trimmed(p, n);
    if (text.isEmpty())
        return {};
    bool ok = false;
    // Whole numbers are tried as qint64 first because a double is exact only up to 2^53. One too
    // large for qint64 falls through to the double below, and "12.0" is a double from the start.
    if (!text.contains('.') && !text.contains('e') && !text.contains('E')) {
        const qint64 i = text.toLongLong(&ok);
        if (ok)
            return QVariant(i);
    }
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return {};
    return QVariant(d);
}

} // namespace

// The text is kept twice: as UTF-8 for what(), and as a QString so that Message() needs no
// conversion.
DbaseError::DbaseError(const QString &fileName, const QString &fault)
    : std::runtime_error(QStringLiteral("The dBase file \"%1\" cannot be read: %2.").arg(fileName, fault).toStdString()),
      message_(QStringLiteral("The dBase file \"%1\" cannot be read: %2.").arg(fileName, fault))
{
}

DbaseTable::DbaseTable(const QString &path) : path_(path), file_(std::make_unique<MappedFile>())
{
    if (!file_->Open(path))
        Fail(file_->ErrorString());
    const unsigned char *d = file_->Data();
    const qint64 size = file_->Size();
    if (!file_->Holds(0, 32))
        Fail(QStringLiteral("its header is shorter than 32 bytes"));
    version_ = d[0];
    const Layout layout = LayoutOf(version_);
    if (layout == Layout::Unsupported)
        Fail(QStringLiteral("its version byte 0x%1 is not that of a dBase III, IV or level 7 table (FoxPro and other "
                            "kinds are not supported)")
                 .arg(version_, 2, 16, QLatin1Char('0')));
    level7_ = layout == Layout::Level7;
    const qint64 descriptorStart = level7_ ? 68 : 32;
    const qint64 descriptorSize = level7_ ? 48 : 32;
    if (!file_->Holds(0, descriptorStart))
        Fail(QStringLiteral("its header is shorter than %1 bytes").arg(descriptorStart));
    // These values come straight from the file. physicalCount_ and recordLength_ must not be used
    // for sizes or addresses until the checks after the descriptor loop have passed.
    physicalCount_ = LittleEndian32(d + 4);
    headerLength_ = LittleEndian16(d + 8);
    recordLength_ = LittleEndian16(d + 10);
    languageDriver_ = d[29];
    if (headerLength_ > size)
        Fail(QStringLiteral("its header length of %1 bytes lies past the end of the file (%2 bytes)").arg(headerLength_).arg(size));

    qint64 pos = descriptorStart;
    // Byte 0 of a record is the deletion flag, so the first field starts at 1. With fields of 10
    // and 5 bytes the offsets are 1 and 11, and offset ends at 16, the least record length that
    // fits.
    int offset = 1;
    for (;;) {
        if (!file_->Holds(pos, 1))
            Fail(QStringLiteral("its field descriptors have no end mark (0x0D)"));
        if (d[pos] == 0x0D)
            break;
        // The whole descriptor must be in the file before any byte of it is read; the test above
        // covers only the byte that may be the end mark.
        if (!file_->Holds(pos, descriptorSize))
            Fail(QStringLiteral("its field descriptors have no end mark (0x0D)"));
        const unsigned char *f = d + pos;
        const int nameLength = level7_ ? 32 : 11;
        int n = 0;
        // A name that fills its whole width has no closing zero byte, so the width bounds the
        // search.
        while (n < nameLength && f[n])
            ++n;
        DbaseField field;
        field.Name = QString::fromLatin1(reinterpret_cast<const char *>(f), n).trimmed();
        field.Type = char(f[level7_ ? 32 : 11]);
        field.Length = f[level7_ ? 33 : 16];
        field.Decimals = f[level7_ ? 34 : 17];
        field.Offset = offset;
        const QString which = QStringLiteral("field %1 (%2)").arg(fields_.size() + 1).arg(field.Name);
        // -1 accepts any length, -2 rejects the type, and any other value is the exact length
        // needed. The types I, +, O and @ are accepted in level 7 tables only.
        int requiredLength = -1;
        switch (field.Type) {
        case 'C': case 'N': case 'F': case 'M': case 'B': case 'G':
            break;
        case 'D':
            requiredLength = 8;
            break;
        case 'L':
            requiredLength = 1;
            break;
        case 'I': case '+':
            requiredLength = level7_ ? 4 : -2;
            break;
        case 'O': case '@':
            requiredLength = level7_ ? 8 : -2;
            break;
        default:
            requiredLength = -2;
        }
        if (requiredLength == -2)
            Fail(QStringLiteral("%1 has the unknown type %2")
                     .arg(which, field.Type > ' ' && field.Type < 127
                                     ? QStringLiteral("\"%1\"").arg(QLatin1Char(field.Type))
                                     : QStringLiteral("0x%1").arg(quint8(field.Type), 2, 16, QLatin1Char('0'))));
        // Value reads 1, 4 or 8 bytes of the fixed-size types without looking at Length, so a
        // field of another length has to be refused here.
        if (requiredLength >= 0 && field.Length != requiredLength)
            Fail(QStringLiteral("%1 of type %2 is %3 bytes long instead of %4")
                     .arg(which, QString(QLatin1Char(field.Type)))
                     .arg(field.Length)
                     .arg(requiredLength));
        if (field.IsMemo() && field.Length == 0)
            Fail(QStringLiteral("%1 has no room for its memo pointer").arg(which));
        offset += field.Length;
        fields_.push_back(field);
        pos += descriptorSize;
    }
    // pos stands on the end mark, so pos + 1 is the least possible header length. A longer header
    // is accepted, since the records are found by headerLength_ and not by pos.
    if (pos + 1 > headerLength_)
        Fail(QStringLiteral("its header length of %1 bytes ends inside the field descriptors").arg(headerLength_));
    if (fields_.empty())
        Fail(QStringLiteral("it has no fields"));
    // offset is at least 1, so passing this check also means recordLength_ is not 0 in the
    // division below. A record longer than its fields is accepted.
    if (offset > recordLength_)
        Fail(QStringLiteral("its record length of %1 bytes is below the %2 bytes of its fields").arg(recordLength_).arg(offset));
    // Only whole records count: a file of 1000 bytes with a header of 97 and records of 50 has
    // room for 903 / 50 = 18. The check bounds both the reservation and the record addresses that
    // follow.
    const qint64 room = (size - headerLength_) / recordLength_;
    if (physicalCount_ > room)
        Fail(QStringLiteral("its header counts %1 records, but the file holds only %2").arg(physicalCount_).arg(room));

    live_.reserve(size_t(physicalCount_));
    // Only '*' marks a deleted record; any other flag byte leaves it live. The position in live_
    // is the record number used by the rest of the class.
    for (qint64 p = 0; p < physicalCount_; ++p)
        if (d[headerLength_ + p * recordLength_] != '*')
            live_.push_back(quint32(p));

    bool hasMemo = false;
    for (const DbaseField &f : fields_)
        hasMemo = hasMemo || f.IsMemo();
    // The fields decide, not the version byte: a table without memo fields opens without a memo
    // file. After this block memo_ is set whenever a memo field exists, so MemoBytes uses it
    // without a test.
    if (hasMemo) {
        const QFileInfo info(path_);
        // completeBaseName drops only the last suffix, so "a.b.dbf" looks for "a.b.dbt".
        const QString memoName = info.completeBaseName() + QStringLiteral(".dbt");
        const QString memoPath = FindFileNoCase(info.absolutePath(), memoName);
        if (memoPath.isEmpty())
            Fail(QStringLiteral("its memo file \"%1\" is missing").arg(memoName));
        memo_ = std::make_unique<DbaseMemoFile>(memoPath, layout == Layout::Dbase3 ? DbaseMemoFile::Kind::Dbase3
                                                                                   : DbaseMemoFile::Kind::Dbase4);
    }
    decoder_ = std::make_unique<DbaseTextDecoder>(languageDriver_);
}

// Defined here because the header only forward-declares the memo and mapped file classes, and
// unique_ptr needs the complete types to delete them.
DbaseTable::~DbaseTable() = default;

QString DbaseTable::FileName() const { return QFileInfo(path_).fileName(); }

void DbaseTable::Fail(const QString &fault) const { throw DbaseError(FileName(), fault); }

int DbaseTable::FieldIndex(const QString &name) const
{
    // When two fields have the same name, the first one is found.
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QStringList DbaseTable::FieldNames() const
{
    QStringList names;
    for (const DbaseField &f : fields_)
        names << f.Name;
    return names;
}

// A wrong index is a mistake of the caller and not a fault of the file, so it throws
// std::out_of_range, which a handler for DbaseError does not catch.
void DbaseTable::CheckIndex(int record, int field) const
{
    if (record < 0 || record >= RecordCount() || field < 0 || field >= FieldCount())
        throw std::out_of_range("dBase record or field out of range");
}

const unsigned char *DbaseTable::RecordBytes(int record) const
{
    // The index must have been checked already. With a header of 97 bytes, records of 50 and live_
    // holding 0, 1, 4, record 2 starts at 97 + 4 * 50 = 297.
    return file_->Data() + headerLength_ + qint64(live_[size_t(record)]) * recordLength_;
}

const unsigned char *DbaseTable::FieldBytes(int record, int field) const
{
    CheckIndex(record, field);
    return RecordBytes(record) + fields_[size_t(field)].Offset;
}

QByteArray DbaseTable::RawBytes(int record, int field) const
{
    return QByteArray(reinterpret_cast<const char *>(FieldBytes(record, field)), fields_[size_t(field)].Length);
}

QByteArray DbaseTable::MemoBytes(int record, int field) const
{
    // Value has checked both indexes before it gets here, directly or through MemoText; a new
    // caller must do the same.
    const DbaseField &f = fields_[size_t(field)];
    const QByteArray pointer = Trimmed(FieldBytes(record, field), f.Length);
    if (pointer.isEmpty())
        return {};
    // Eighteen digits always fit a qint64, so toLongLong cannot overflow. Signs and inner blanks
    // are refused; a pointer of zeros passes and reads as no memo.
    bool ok = pointer.size() <= 18;
    for (char c : pointer)
        ok = ok && c >= '0' && c <= '9';
    if (!ok)
        Fail(QStringLiteral("record %1, field %2: its memo pointer \"%3\" is not a block number")
                 .arg(record + 1)
                 .arg(f.Name, QString::fromLatin1(pointer)));
    return memo_->Read(pointer.toLongLong());
}

QString DbaseTable::MemoText(int record, int field) const
{
    try {
        return decoder_->Decode(MemoBytes(record, field));
    } catch (DbaseCutMemo &cut) {
        // The exception is caught by reference and rethrown with a bare throw, so the caller gets
        // the same object with Readable filled in. B and G memos do not pass through here and
        // leave Readable empty.
        cut.Readable = decoder_->Decode(cut.Bytes);
        throw;
    }
}

QVariant DbaseTable::Value(int record, int field) const
{
    const unsigned char *p = FieldBytes(record, field);
    const DbaseField &f = fields_[size_t(field)];
    switch (f.Type) {
    // Only the right end is trimmed; leading blanks belong to the text. A blank C field gives a
    // valid QVariant with an empty string, unlike the blank numbers and dates below.
    case 'C': {
        int n = f.Length;
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0))
            --n;
        return decoder_->Decode(reinterpret_cast<const char *>(p), n);
    }
    case 'N': case 'F':
        return AsciiNumber(p, f.Length);
    // The eight digits are year, month and day: "20240229" gives 2024, 2 and 29. "20230229" has
    // the right form but is no real date, so it counts as blank.
    case 'D': {
        const QByteArray text = Trimmed(p, 8);
        if (text.size() != 8)
            return {};
        int parts[3] = {0, 0, 0};
        const int widths[3] = {4, 2, 2};
        int at = 0;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < widths[k]; ++i) {
                const char c = text[at++];
                if (c < '0' || c > '9')
                    return {};
                parts[k] = parts[k] * 10 + (c - '0');
            }
        }
        const QDate date(parts[0], parts[1], parts[2]);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case 'L':
        switch (p[0]) {
        case 'T': case 't': case 'Y': case 'y':
            return true;
        case 'F': case 'f': case 'N': case 'n':
            return false;
        // Any other character, such as a blank or "?", means not set, which is kept apart from
        // false.
        default:
            return {};
        }
    case 'M':
        return MemoText(record, field);
    case 'B': case 'G':
        return MemoBytes(record, field);
    case 'I': case '+':
        // Zero bytes mean blank. The number 0 is stored as 80 00 00 00, so the two do not collide;
        // without the test a blank would read as -2147483648.
        return AllZero(p, 4) ? QVariant() : QVariant(qint64(Level7Long(p)));
    case 'O': {
        if (AllZero(p, 8))
            return {};
        const double d = Level7Double(p);
        return std::isfinite(d) ? QVariant(d) : QVariant();
    }
    case '@': {
        if (AllZero(p, 8))
            return {};
        // The constant is 2440588 days of 86400000 ms, so a stored value equal to it gives 0, the
        // start of 1970.
        const double ms = Level7Double(p) - kUnixEpochInLevel7;
        // Years 1 to 9999 only; anything beyond is damage, not a date.
        if (!std::isfinite(ms) || ms < -62135596800000.0 || ms > 253402300799999.0)
            return {};
        // The range test has to come first, since llround has no defined result for a value that
        // does not fit. UTC keeps the stored clock time from being shifted by the local time zone.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(ms)), Qt::UTC);
    }
    }
    return {};
}

QString DbaseTable::Text(int record, int field) const
{
    const QVariant v = Value(record, field);
    if (!v.isValid())
        return {};
    switch (fields_[size_t(field)].Type) {
    case 'N': case 'F': case 'I': case '+': case 'O':
        // An N or F field may hold either type, so the value decides and not the field. Whole
        // numbers skip the double and keep all their digits.
        return v.typeId() == QMetaType::LongLong ? QString::number(v.toLongLong()) : NumberText(v.toDouble());
    case 'D':
        return DateToShortStr(v.toDate());
    case 'L':
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case '@': {
        const QDateTime t = v.toDateTime();
        return DateToShortStr(t.date()) + QLatin1Char(' ') + t.time().toString(QStringLiteral("hh:mm:ss"));
    }
    // The text is empty, but Value has already read the memo, so a damaged pointer throws here as
    // well.
    case 'B': case 'G':
        return {};
    default:
        return v.toString();
    }
}

double DbaseTable::Number(int record, int field) const
{
    const QVariant v = Value(record, field);
    // A blank and a stored 0 give the same result; use Value where the difference matters.
    return v.isValid() ? v.toDouble() : 0.0;
}

int DbaseTable::FindRecord(int field, const QString &key) const
{
    // A bad field number gives -1 here instead of the exception the other readers throw, so the
    // result of a failed FieldIndex can be passed straight in.
    if (field < 0 || field >= FieldCount())
        return -1;
    auto it = lookups_.find(field);
    // The first search on a field decodes it in every live record; later ones are a single
    // look-up. This const method changes lookups_, so calls from several threads need a lock.
    if (it == lookups_.end()) {
        QHash<QString, int> map;
        map.reserve(RecordCount());
        for (int r = 0; r < RecordCount(); ++r) {
            const QString text = Text(r, field);
            // The first record with a text keeps its place when the text occurs again. Keys are in
            // the form Text gives: a stored "12.50" is found by "12.5" and not by "12.50".
            if (!map.contains(text))
                map.insert(text, r);
        }
        // The map is stored only when complete. If Text throws on a damaged memo, nothing is kept
        // and the next call starts afresh.
        it = lookups_.insert(field, map);
    }
    return it->value(key, -1);
}
