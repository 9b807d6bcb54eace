/*
 * Packs fetched rows into compact records and decodes single values back out of them. SetColumns
 * comes first, as it fixes the layout that Add writes and Value reads. Add works out an upper
 * bound for the row, gets that much contiguous room from Reserve and then takes only the bytes it
 * wrote. The row pointers it returns point into the chunks, so they end with Clear, SetColumns or
 * the store itself.
 */
#include "core/db/rowstore.h"

#include "core/db/largememory.h"

#include <ibase.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Chunks grow from small (a look-up or a page of a table window fills one) to large; the large
// ones are blocks of huge pages (see largememory.h).
constexpr size_t kFirstChunk = size_t(16) << 10;
constexpr size_t kLargestChunk = size_t(4) << 20;

// Lengths are kept in 7-bit groups, low first: one byte up to 127, five at most.
constexpr size_t kMaxLengthBytes = 5;

// Returns the position after the length. 300 is written as 0xAC 0x02: the low seven bits (44) with
// the high bit set for "more follows", then 300 >> 7 = 2.
unsigned char *PutLength(unsigned char *p, size_t n)
{
    while (n >= 0x80) {
        *p++ = static_cast<unsigned char>(n | 0x80);
        n >>= 7;
    }
    *p++ = static_cast<unsigned char>(n);
    return p;
}

// Reads 0xAC 0x02 back as 44 + (2 << 7) = 300. Only a byte without the high bit ends the loop, so
// p must stand on a length PutLength wrote.
const unsigned char *GetLength(const unsigned char *p, unsigned *n)
{
    unsigned v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *p++;
        v |= unsigned(b & 0x7f) << shift;
        if (!(b & 0x80))
            break;
    }
    *n = v;
    return p;
}

} // namespace

RowStore::~RowStore()
{
    for (Chunk &c : chunks_)
        Release(c);
}

void RowStore::Release(Chunk &c)
{
    if (c.mapped)
        largememory::Unmap(c.data, c.size);
    else
        std::free(c.data);
    c.data = nullptr;
}

void RowStore::SetColumns(const std::vector<fbapi::Column> &cols)
{
    // Records packed under the old layout cannot be read with the new one, so they go first.
    Clear();
    cols_.clear();
    varCols_.clear();
    blobCols_.clear();
    // Rounded up to whole bytes: 9 columns take 2.
    nullBytes_ = unsigned(cols.size() + 7) / 8;
    unsigned fixedEnd = nullBytes_;
    size_t varBound = 0;
    for (size_t i = 0; i < cols.size(); ++i) {
        const fbapi::Column &m = cols[i];
        Col c;
        c.type = m.type;
        c.charset = m.charset;
        c.length = m.length;
        c.scale = m.scale;
        c.msgOffset = m.offset;
        c.nullOffset = m.nullOffset;
        switch (m.type) {
        case SQL_VARYING:
            c.kind = Kind::Varying;
            break;
        case SQL_TEXT:
            c.kind = Kind::Char;
            break;
        case SQL_BLOB:
            c.kind = Kind::Blob;
            break;
        default:
            c.kind = Kind::Fixed;
            break;
        }
        // With a 4-byte, a varying and an 8-byte column, the bitmap takes byte 0, the fixed values
        // start at 1 and 5, and the variable part starts at 13.
        if (c.kind == Kind::Fixed) {
            c.pos = fixedEnd;
            fixedEnd += m.length;
        } else {
            c.pos = unsigned(varCols_.size());
            varCols_.push_back(int(i));
            // A blob adds nothing to the bound here; its size differs by row, so Add counts it.
            if (c.kind == Kind::Blob)
                blobCols_.push_back(int(i));
            else
                varBound += m.length + kMaxLengthBytes;
        }
        cols_.push_back(c);
    }
    varStart_ = fixedEnd;
    bound_ = fixedEnd + varBound;
    // One slot per column, so that the column number is the index; those of other kinds stay
    // empty.
    blobs_.assign(cols_.size(), QByteArray());
}

void RowStore::Clear(bool keepMemory)
{
    used_ = 0;
    if (keepMemory && !chunks_.empty()) {
        // The largest chunk stays: a row that needed it may well be followed by another.
        std::swap(chunks_[0], *std::max_element(chunks_.begin(), chunks_.end(),
                                                 [](const Chunk &a, const Chunk &b) { return a.size < b.size; }));
        // A Chunk does not free its own memory, so it must be released before resize drops it.
        for (size_t i = 1; i < chunks_.size(); ++i)
            Release(chunks_[i]);
        chunks_.resize(1);
        // The next Add writes over the earlier rows from here on.
        free_ = chunks_[0].data;
        left_ = chunks_[0].size;
        return;
    }
    for (Chunk &c : chunks_)
        Release(c);
    chunks_.clear();
    free_ = nullptr;
    left_ = 0;
}

size_t RowStore::ReservedBytes() const
{
    size_t n = 0;
    for (const Chunk &c : chunks_)
        n += c.size;
    return n;
}

// Only makes room; Add moves free_ on once it knows the record's real size.
unsigned char *RowStore::Reserve(size_t bytes)
{
    if (bytes <= left_)
        return free_;
    // The rest of the last chunk stays unused: a record never spans two chunks.
    size_t size = chunks_.empty() ? kFirstChunk : std::min(kLargestChunk, chunks_.back().size * 2);
    // A row above the usual limit gets a chunk of its own size; the next chunk falls back to at
    // most kLargestChunk.
    size = std::max(size, bytes);
    Chunk c;
    c.size = size;
    if (size >= largememory::kHugePage) {
        c.data = static_cast<unsigned char *>(largememory::Map(size));
        c.mapped = true;
    } else {
        c.data = static_cast<unsigned char *>(std::malloc(size));
        if (!c.data)
            throw std::bad_alloc();
    }
    chunks_.push_back(c);
    free_ = c.data;
    left_ = size;
    return free_;
}

const unsigned char *RowStore::Add(const unsigned char *msg, fbapi::ReadOnlyQuery &query)
{
    auto isNull = [msg](const Col &c) { return *reinterpret_cast<const short *>(msg + c.nullOffset) != 0; };
    size_t bound = bound_;
    // Blobs are read before room is reserved, because their sizes belong to the bound. If a read
    // throws, no space has been taken.
    for (int i : blobCols_) {
        const Col &c = cols_[size_t(i)];
        if (!isNull(c)) {
            blobs_[size_t(i)] = query.Blob(msg, c.msgOffset);
            bound += size_t(blobs_[size_t(i)].size()) + kMaxLengthBytes;
        }
    }
    unsigned char *const row = Reserve(bound);
    // Chunk memory may hold old bytes, and a stale bit would turn a value into a null.
    std::memset(row, 0, nullBytes_);
    unsigned char *p = row + varStart_;
    const int n = int(cols_.size());
    for (int i = 0; i < n; ++i) {
        const Col &c = cols_[size_t(i)];
        if (isNull(c)) {
            // Column 10 is bit 2 of byte 1. A null variable column writes no length either, which
            // VarAt relies on.
            row[i >> 3] |= static_cast<unsigned char>(1u << (i & 7));
            continue;
        }
        const unsigned char *v = msg + c.msgOffset;
        switch (c.kind) {
        case Kind::Fixed:
            // The common widths as fixed-size copies, which the compiler turns into one move.
            if (c.length == 4)
                std::memcpy(row + c.pos, v, 4);
            else if (c.length == 8)
                std::memcpy(row + c.pos, v, 8);
            else
                std::memcpy(row + c.pos, v, c.length);
            break;
        case Kind::Varying: {
            unsigned short len;
            std::memcpy(&len, v, 2);
            p = PutLength(p, len);
            std::memcpy(p, v + 2, len);
            p += len;
            break;
        }
        case Kind::Char: {
            // CHAR values come padded to the declared width; the padding is not part of the value.
            unsigned len = c.length;
            // An all-blank value shrinks to length 0 but stays distinct from null, whose bit is
            // set.
            while (len > 0 && v[len - 1] == ' ')
                --len;
            p = PutLength(p, len);
            std::memcpy(p, v, len);
            p += len;
            break;
        }
        case Kind::Blob: {
            QByteArray &bytes = blobs_[size_t(i)];
            p = PutLength(p, size_t(bytes.size()));
            std::memcpy(p, bytes.constData(), size_t(bytes.size()));
            p += bytes.size();
            // Lets go of the contents once copied, so a large memo is not held until the next row.
            bytes = QByteArray();
            break;
        }
        }
    }
    const size_t size = size_t(p - row);
    // With a bound of 200 and a record of 60 bytes, the other 140 stay free for the next row.
    free_ += size;
    left_ -= size;
    used_ += size;
    return row;
}

// Variable values have no stored offsets, so this steps over the non-null ones before c. The
// column itself must not be null, or the length read would belong to a later value.
const unsigned char *RowStore::VarAt(const unsigned char *row, const Col &c, unsigned *len) const
{
    const unsigned char *p = row + varStart_;
    for (unsigned k = 0; k < c.pos; ++k) {
        if (IsNull(row, varCols_[k]))
            continue;
        unsigned skip;
        p = GetLength(p, &skip);
        p += skip;
    }
    return GetLength(p, len);
}

QVariant RowStore::Value(const unsigned char *row, int col) const
{
    // Must come first: a null's fixed slot was never written, and a null variable column has no
    // entry.
    if (IsNull(row, col))
        return {};
    const Col &c = cols_[size_t(col)];
    if (c.kind == Kind::Fixed)
        return fbapi::DecodeValue(c.type, c.scale, c.charset, c.length, row + c.pos);
    unsigned len;
    const unsigned char *p = VarAt(row, c, &len);
    // This constructor copies the bytes, so the result outlives the row.
    if (c.kind == Kind::Blob)
        return QByteArray(reinterpret_cast<const char *>(p), qsizetype(len));
    return fbapi::DecodeText(c.charset, reinterpret_cast<const char *>(p), len);
}
