/*
 * Turns the bytes of a dBase text field into a QString by the table's language-driver byte. The
 * constructor looks the byte up in kDrivers and settles on one of two ways: a 256-entry table for
 * a single-byte code page, or an open iconv handle for a multi-byte one. Decode follows that
 * choice through multiByte_. An unlisted byte and a code page that iconv cannot open both end in
 * the Windows-1252 table.
 */
#include "core/files/dbasecodepage.h"

#include <cerrno>
#include <iconv.h>

#include "core/values/cp1252.h"

namespace {

struct Driver {
    quint8 id;
    const char *codePage; // nullptr: Windows-1252
    bool multiByte;
};

// The language drivers of dBase III to 7 and of the BDE, by their header byte.
constexpr Driver kDrivers[] = {
    {0x01, "CP437", false},  {0x02, "CP850", false},  {0x03, nullptr, false},   {0x04, "MACINTOSH", false},
    {0x08, "CP865", false},  {0x09, "CP437", false},  {0x0A, "CP850", false},   {0x0B, "CP437", false},
    {0x0D, "CP437", false},  {0x0E, "CP850", false},  {0x0F, "CP437", false},   {0x10, "CP850", false},
    {0x11, "CP437", false},  {0x12, "CP850", false},  {0x13, "CP932", true},    {0x14, "CP850", false},
    {0x15, "CP437", false},  {0x16, "CP850", false},  {0x17, "CP865", false},   {0x18, "CP437", false},
    {0x19, "CP437", false},  {0x1A, "CP850", false},  {0x1B, "CP437", false},   {0x1C, "CP863", false},
    {0x1D, "CP850", false},  {0x1F, "CP852", false},  {0x22, "CP852", false},   {0x23, "CP852", false},
    {0x24, "CP860", false},  {0x25, "CP850", false},  {0x26, "CP866", false},   {0x37, "CP850", false},
    {0x40, "CP852", false},  {0x4D, "CP936", true},   {0x4E, "CP949", true},    {0x4F, "CP950", true},
    {0x50, "CP874", false},  {0x57, nullptr, false},  {0x58, nullptr, false},   {0x59, nullptr, false},
    {0x64, "CP852", false},  {0x65, "CP866", false},  {0x66, "CP865", false},   {0x67, "CP861", false},
    {0x6A, "CP737", false},  {0x6B, "CP857", false},  {0x78, "CP950", true},    {0x79, "CP949", true},
    {0x7A, "CP936", true},   {0x7B, "CP932", true},   {0x7C, "CP874", false},   {0x7D, "CP1255", false},
    {0x7E, "CP1256", false}, {0x96, "MAC-CYRILLIC", false}, {0x97, "MAC-CENTRALEUROPE", false},
    {0xC8, "CP1250", false}, {0xC9, "CP1251", false}, {0xCA, "CP1254", false},  {0xCB, "CP1253", false},
};

// 0 is not in the list, so it gives nullptr like an unknown byte; both callers treat that the same
// as an entry whose codePage is nullptr.
const Driver *FindDriver(quint8 id)
{
    for (const Driver &d : kDrivers)
        if (d.id == id)
            return &d;
    return nullptr;
}

constexpr char16_t kReplacement = 0xFFFD;

} // namespace

// iconv_open reports failure with -1, not with a null pointer, so -1 also marks a handle that must
// not be closed.
struct DbaseTextDecoder::Iconv {
    iconv_t handle = reinterpret_cast<iconv_t>(-1);
    ~Iconv()
    {
        if (handle != reinterpret_cast<iconv_t>(-1))
            iconv_close(handle);
    }
};

// Answers from the list alone without trying iconv: 0x13 gives "CP932" even where the decoder had
// to fall back to Windows-1252.
QByteArray DbaseCodePageName(quint8 languageDriver)
{
    const Driver *d = FindDriver(languageDriver);
    return d && d->codePage ? QByteArray(d->codePage) : QByteArray();
}

DbaseTextDecoder::DbaseTextDecoder(quint8 languageDriver)
{
    const Driver *d = FindDriver(languageDriver);
    if (d && d->codePage) {
        auto conv = std::make_unique<Iconv>();
        // Naming the byte order keeps iconv from writing a byte order mark. The units are stored
        // directly as char16_t, which presumes a little-endian machine.
        conv->handle = iconv_open("UTF-16LE", d->codePage);
        if (conv->handle != reinterpret_cast<iconv_t>(-1)) {
            codePage_ = d->codePage;
            multiByte_ = d->multiByte;
            iconv_ = std::move(conv);
        }
    }
    // codePage_ is set only after a successful iconv_open, so empty covers an unknown driver, a
    // 1252 driver and a failed open alike.
    if (codePage_.isEmpty()) {
        QByteArray all(256, '\0');
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString text = FromCp1252(all);
        for (int b = 0; b < 256; ++b)
            table_[size_t(b)] = text.at(b).unicode();
        return;
    }
    if (multiByte_)
        return;
    for (int b = 0; b < 256; ++b) {
        char in = char(b);
        char16_t out = kReplacement;
        char *inPtr = &in;
        size_t inLeft = 1;
        char *outPtr = reinterpret_cast<char *>(&out);
        size_t outLeft = sizeof(out);
        iconv(iconv_->handle, nullptr, nullptr, nullptr, nullptr);
        // A byte counts as defined only when it yields exactly one UTF-16 unit. A failed call may
        // leave out in any state, so it is set again.
        if (iconv(iconv_->handle, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || outLeft != 0)
            out = kReplacement;
        table_[size_t(b)] = out;
    }
}

DbaseTextDecoder::~DbaseTextDecoder() = default;

QString DbaseTextDecoder::Decode(const char *data, qsizetype size) const
{
    if (size <= 0)
        return {};
    if (!multiByte_) {
        QString out(size, Qt::Uninitialized);
        char16_t *o = reinterpret_cast<char16_t *>(out.data());
        // The cast matters where char is signed: byte 0x80 would otherwise index the table at
        // -128.
        for (qsizetype i = 0; i < size; ++i)
            o[i] = table_[static_cast<unsigned char>(data[i])];
        return out;
    }
    // At most one UTF-16 unit per input byte for these code pages (two bytes make one character).
    QString out;
    out.reserve(size);
    std::array<char16_t, 256> buffer{};
    char *in = const_cast<char *>(data);
    size_t inLeft = size_t(size);
    iconv(iconv_->handle, nullptr, nullptr, nullptr, nullptr);
    // Each pass fills at most 256 units. 300 ASCII bytes take two: the first stops with E2BIG and
    // 44 bytes left, the second finishes. in and inLeft carry the position between passes.
    while (inLeft > 0) {
        char *outPtr = reinterpret_cast<char *>(buffer.data());
        size_t outLeft = sizeof(buffer);
        const size_t r = iconv(iconv_->handle, &in, &inLeft, &outPtr, &outLeft);
        out.append(reinterpret_cast<const QChar *>(buffer.data()), qsizetype((sizeof(buffer) - outLeft) / 2));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // An undefined or cut sequence: one replacement character, then go on after its byte.
            out.append(QChar(kReplacement));
            // iconv stops at the start of the bad sequence, so without this step the loop would
            // meet the same byte for ever.
            ++in;
            --inLeft;
            iconv(iconv_->handle, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}
