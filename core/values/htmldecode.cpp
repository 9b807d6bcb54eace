#include "core/values/htmldecode.h"

#include "core/values/cp1252.h"

#include <QStringDecoder>

namespace {

// The character of "&#65;" or "&#x41;" (run includes "&#" and ";"); null when it names none.
QString DecodeReference(QStringView run)
{
    QStringView body = run.mid(2, run.size() - 3);
    int base = 10;
    if (body.startsWith(u'x') || body.startsWith(u'X')) {
        base = 16;
        body = body.mid(1);
    }
    if (body.isEmpty())
        return {};
    for (QChar c : body) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool hexLetter = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!digit && !(base == 16 && hexLetter))
            return {};
    }
    bool ok = false;
    const qulonglong code = body.toULongLong(&ok, base);
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {};
    const char32_t c = char32_t(code);
    return QString::fromUcs4(&c, 1);
}

QString ReplaceReferences(const QString &s)
{
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = s.indexOf(u"&#", from);
        if (start < 0)
            break;
        const qsizetype semi = s.indexOf(u';', start);
        if (semi < 0)
            break;
        out += QStringView(s).mid(from, start - from);
        const QString decoded = DecodeReference(QStringView(s).mid(start, semi - start + 1));
        if (decoded.isNull()) {
            // Not a reference: keep "&#" and look for the next one inside the same stretch.
            out += u"&#";
            from = start + 2;
        } else {
            out += decoded;
            from = semi + 1;
        }
    }
    out += QStringView(s).mid(from);
    return out;
}

} // namespace

QString DecodeHtmlText(const QString &s)
{
    const QString text = ReplaceReferences(s);
    bool lossless = false;
    const QByteArray bytes = ToCp1252(text, &lossless);
    // Text that holds characters outside the single-byte page was not misread UTF-8; turning
    // those characters into "?" would lose them.
    if (!lossless)
        return text;
    bool multiByte = false;
    for (char b : bytes)
        if (static_cast<unsigned char>(b) >= 0x80) {
            multiByte = true;
            break;
        }
    if (!multiByte)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    return utf8.hasError() ? text : decoded;
}
