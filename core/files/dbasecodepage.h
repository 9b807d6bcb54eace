#pragma once
// The character sets of dBase tables. A table names its code page by the language-driver byte of
// its header (DOS code pages for tables of the DOS era, Windows ones later); text fields and memos
// are decoded with it. A byte of 0 or one we do not know means Windows-1252, the code page the
// older program wrote under Windows.
#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

// The iconv name of the code page of a language-driver byte ("CP437", "CP1251", ...), or "" for
// Windows-1252 (0, unknown, and the drivers that name 1252 itself).
QByteArray DbaseCodePageName(quint8 languageDriver);

// Decodes text of one code page. Single-byte code pages are turned into a table once, so that
// decoding a field is a look-up per byte; the Far East code pages go through iconv each time.
class DbaseTextDecoder {
public:
    explicit DbaseTextDecoder(quint8 languageDriver = 0);
    ~DbaseTextDecoder();
    DbaseTextDecoder(const DbaseTextDecoder &) = delete;
    DbaseTextDecoder &operator=(const DbaseTextDecoder &) = delete;

    // The iconv name in use ("" for Windows-1252, also when iconv lacks the driver's code page).
    QByteArray CodePage() const { return codePage_; }
    // Bytes that the code page does not define become U+FFFD.
    QString Decode(const char *data, qsizetype size) const;
    QString Decode(const QByteArray &bytes) const { return Decode(bytes.constData(), bytes.size()); }

private:
    QByteArray codePage_;
    bool multiByte_ = false;
    std::array<char16_t, 256> table_{};
    struct Iconv;
    std::unique_ptr<Iconv> iconv_;
};
