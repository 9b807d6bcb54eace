/*
 * Builds a dBase table and its memo file in memory and writes them out. AddRecord turns values
 * into fixed-width record bytes and passes memo values to AppendMemo, which grows the memo image
 * and hands back the block number to store in the record. TableBytes puts a header made from the
 * field list and record count before those bytes, and Write saves both images. The memo block size
 * must be settled before the first memo is added, since block numbers are computed from it.
 */
#include "support/dbase_writer.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// Low byte first: 0x1234 is stored as 34 12. The array must already reach past the last byte
// written.
void Put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void Put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

bool IsMemoType(char t) { return t == 'M' || t == 'B' || t == 'G'; }

} // namespace

DbaseWriter::DbaseWriter(QList<DbfFieldSpec> fields, quint8 version, quint8 languageDriver)
    : fields_(std::move(fields)), version_(version), languageDriver_(languageDriver)
{
    // The sum starts at 1 for the deletion mark that leads each record: fields of 8, 4 and 20
    // bytes make records of 33.
    for (const DbfFieldSpec &f : fields_)
        recordLength_ += f.Length;
}

bool DbaseWriter::HasMemoFields() const
{
    for (const DbfFieldSpec &f : fields_)
        if (IsMemoType(f.Type))
            return true;
    return false;
}

// Returns the number of the memo's first block as ten right-aligned characters. In 512-byte
// blocks, a first memo "short" gets block 1, an 860-byte one after it blocks 2 and 3, and the next
// starts at 4.
QByteArray DbaseWriter::AppendMemo(const QByteArray &text)
{
    const int blockSize = IsDbase3Memo() ? 512 : memoBlockSize_;
    // Block 0 is the header, made with the first memo, so no memo gets number 0. Outside dBase III
    // the block needs at least 22 bytes to hold the size stored at offset 20.
    if (memo_.isEmpty()) {
        memo_ = QByteArray(blockSize, '\0');
        if (!IsDbase3Memo()) {
            std::memcpy(memo_.data() + 8, "TABLE\0\0\0", 8);
            Put16(memo_, 20, quint16(blockSize));
        }
    }
    const qint64 block = memo_.size() / blockSize;
    if (IsDbase3Memo()) {
        memo_ += text;
        memo_ += "\x1A\x1A";
    } else {
        QByteArray head(8, '\0');
        head[0] = char(0xFF);
        head[1] = char(0xFF);
        head[2] = char(0x08);
        head[3] = char(0x00);
        // The stored length counts the 8-byte head as well: "short" gives 13.
        Put32(head, 4, quint32(text.size() + 8));
        memo_ += head;
        memo_ += text;
    }
    // Filling up the last block keeps the image a whole number of blocks, on which the division
    // for the next memo's number relies.
    if (memo_.size() % blockSize)
        memo_.append(QByteArray(blockSize - memo_.size() % blockSize, '\0'));
    // The header's first four bytes name the next free block, so they change with each memo.
    Put32(memo_, 0, quint32(memo_.size() / blockSize));
    return QByteArray::number(block).rightJustified(10, ' ');
}

void DbaseWriter::AddRecord(const QList<QByteArray> &values, bool deleted)
{
    // Checked before anything is appended, so a refused record leaves the table as it was.
    if (values.size() != fields_.size())
        throw std::invalid_argument("one value per field");
    QByteArray rec(1, deleted ? '*' : ' ');
    for (int i = 0; i < fields_.size(); ++i) {
        const DbfFieldSpec &f = fields_[i];
        QByteArray v = values[i];
        // An empty memo gets blanks instead of a block number and takes no room in the memo image.
        if (IsMemoType(f.Type))
            v = v.isEmpty() ? QByteArray(f.Length, ' ') : AppendMemo(v).right(f.Length);
        else if (f.Type == 'N' || f.Type == 'F')
            v = v.rightJustified(f.Length, ' ', true);
        else
            v = v.leftJustified(f.Length, ' ', true);
        rec += v;
    }
    recordBytes_ += rec;
    ++records_;
}

QByteArray DbaseWriter::TableBytes() const
{
    const bool level7 = IsLevel7();
    const int start = level7 ? 68 : 32;
    const int descriptor = level7 ? 48 : 32;
    // The extra byte is the 0x0D after the descriptors: eight fields give 32 + 8 * 32 + 1 = 289,
    // six level 7 fields 68 + 6 * 48 + 1 = 357.
    const int headerLength = start + descriptor * int(fields_.size()) + 1;
    QByteArray out(headerLength, '\0');
    out[0] = char(version_);
    out[1] = char(124); // 2024
    out[2] = char(5);
    out[3] = char(17);
    Put32(out, 4, quint32(records_));
    Put16(out, 8, quint16(headerLength));
    Put16(out, 10, quint16(recordLength_));
    out[29] = char(languageDriver_);
    int at = start;
    for (const DbfFieldSpec &f : fields_) {
        // One byte less than the name's slot, so a zero always ends the name.
        const QByteArray name = f.Name.left(level7 ? 31 : 10);
        std::memcpy(out.data() + at, name.constData(), size_t(name.size()));
        out[at + (level7 ? 32 : 11)] = f.Type;
        out[at + (level7 ? 33 : 16)] = char(f.Length);
        out[at + (level7 ? 34 : 17)] = char(f.Decimals);
        at += descriptor;
    }
    out[at] = 0x0D;
    out += recordBytes_;
    out += '\x1A';
    return out;
}

void DbaseWriter::Write(const QString &dbfPath, const QString &dbtSuffix) const
{
    QFile t(dbfPath);
    if (!t.open(QIODevice::WriteOnly) || t.write(TableBytes()) < 0)
        throw std::runtime_error("cannot write the table");
    if (!HasMemoFields())
        return;
    const QFileInfo info(dbfPath);
    QFile m(info.absolutePath() + '/' + info.completeBaseName() + dbtSuffix);
    QByteArray memo = memo_;
    // Memo fields whose values were all empty still get a memo file: a lone header block with 1 as
    // the next free block.
    if (memo.isEmpty()) {
        const int blockSize = IsDbase3Memo() ? 512 : memoBlockSize_;
        memo = QByteArray(blockSize, '\0');
        Put32(memo, 0, 1);
        if (!IsDbase3Memo())
            Put16(memo, 20, quint16(blockSize));
    }
    if (!m.open(QIODevice::WriteOnly) || m.write(memo) < 0)
        throw std::runtime_error("cannot write the memo file");
}

// Flipping the sign bit and storing the high byte first makes byte order follow number order: -2
// becomes 7F FF FF FE, 1 becomes 80 00 00 01.
QByteArray DbaseWriter::Level7Long(qint32 value)
{
    const quint32 u = quint32(value) ^ 0x80000000u;
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((u >> (24 - 8 * i)) & 0xFF);
    return b;
}

QByteArray DbaseWriter::Level7Double(double value)
{
    quint64 u;
    std::memcpy(&u, &value, sizeof u);
    // Negative values have all bits inverted, others just the sign bit set, so larger numbers give
    // larger bytes: -2.5 starts with 3F FB, 1.0 with BF F0.
    u = (u & 0x8000000000000000ull) ? ~u : (u | 0x8000000000000000ull);
    QByteArray b(8, '\0');
    for (int i = 0; i < 8; ++i)
        b[i] = char((u >> (56 - 8 * i)) & 0xFF);
    return b;
}

QByteArray DbaseWriter::Level7Timestamp(qint64 msSinceUnixEpoch)
{
    // Moves the zero point back by 2440588 days of 86400000 ms; present-day sums stay far below
    // 2^53, so whole milliseconds remain exact in a double.
    return Level7Double(210866803200000.0 + double(msSinceUnixEpoch));
}

} // namespace testsupport
