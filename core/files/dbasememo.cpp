/*
 * Fetches single memos out of a mapped memo file by block number. The constructor maps the file
 * and settles the block size; Read turns a block into an offset and then takes the memo either by
 * its stored length or up to the end mark. Faults are thrown as DbaseError, and the bytes returned
 * are copies that do not depend on the mapping.
 */
#include "core/files/dbasememo.h"

#include <QFileInfo>
#include <cstring>

#include "core/files/dbasetable.h"
#include "core/files/mappedfile.h"

namespace {

constexpr qint64 kDbase3BlockSize = 512;
constexpr unsigned char kBlockMark[4] = {0xFF, 0xFF, 0x08, 0x00};

// The dBase III form: the memo runs to the first end mark. One that meets the end of the file
// first was cut short (a file copied in part, a disk fault): its text is not whole.
QByteArray ReadToEndMark(const unsigned char *data, qint64 size, qint64 offset, const QString &file, qint64 block)
{
    // The offset must lie inside the file, which Read checks first; otherwise the size passed here
    // would be zero or wrap round.
    const void *end = std::memchr(data + offset, 0x1A, size_t(size - offset));
    if (!end)
        throw DbaseCutMemo(file,
                           QStringLiteral("the memo of block %1 has no end mark before the end of the file").arg(block),
                           QByteArray(reinterpret_cast<const char *>(data + offset), size - offset));
    const qint64 length = static_cast<const unsigned char *>(end) - (data + offset);
    return QByteArray(reinterpret_cast<const char *>(data + offset), length);
}

} // namespace

DbaseMemoFile::DbaseMemoFile(const QString &path, Kind kind) : path_(path), file_(std::make_unique<MappedFile>()), kind_(kind)
{
    if (!file_->Open(path))
        throw DbaseError(FileName(), file_->ErrorString());
    // A dBase III file has a fixed block size, so its header is not looked at and blockSize_ keeps
    // 512.
    if (kind_ == Kind::Dbase3)
        return;
    if (!file_->Holds(0, 22))
        throw DbaseError(FileName(), QStringLiteral("its header is shorter than 22 bytes"));
    const unsigned char *d = file_->Data();
    // The bytes 00 02 give 0 + 2 * 256 = 512. A size of 0 would put every memo at offset 0.
    blockSize_ = qint64(d[20]) | (qint64(d[21]) << 8);
    if (blockSize_ == 0)
        throw DbaseError(FileName(), QStringLiteral("its block size is 0"));
}

DbaseMemoFile::~DbaseMemoFile() = default;

QString DbaseMemoFile::FileName() const { return QFileInfo(path_).fileName(); }

QByteArray DbaseMemoFile::Read(qint64 block) const
{
    if (block <= 0)
        return {};
    const qint64 offset = block * (kind_ == Kind::Dbase3 ? kDbase3BlockSize : blockSize_);
    const qint64 size = file_->Size();
    if (!file_->Holds(offset, 1))
        throw DbaseError(FileName(), QStringLiteral("memo block %1 lies past its end").arg(block));
    const unsigned char *d = file_->Data();
    // A memo without the mark is read to its end mark in a dBase IV file too. So is one with fewer
    // than 8 bytes left, which keeps the length bytes below inside the file.
    if (kind_ == Kind::Dbase3 || !file_->Holds(offset, 8) || std::memcmp(d + offset, kBlockMark, 4) != 0)
        return ReadToEndMark(d, size, offset, FileName(), block);
    const qint64 length = qint64(d[offset + 4]) | (qint64(d[offset + 5]) << 8) | (qint64(d[offset + 6]) << 16) |
                          (qint64(d[offset + 7]) << 24);
    // The length counts the 8 bytes of mark and length: 13 means 5 bytes of memo, 8 an empty one,
    // and less would make the size negative.
    if (length < 8)
        throw DbaseError(FileName(), QStringLiteral("memo block %1 has a length of %2, less than its mark").arg(block).arg(length));
    if (!file_->Holds(offset + 8, length - 8))
        throw DbaseError(FileName(), QStringLiteral("the memo of block %1 runs past its end").arg(block));
    return QByteArray(reinterpret_cast<const char *>(d + offset + 8), length - 8);
}
