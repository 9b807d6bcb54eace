#include "reports/model/delimitedtext.h"

#include <QStringDecoder>

#include "core/values/cp1252.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"

QString ExpImpDir() { return gFolders.DbDir + QStringLiteral("expimp/"); }

QChar SeparatorOfChoice(int choice, const QString &other)
{
    switch (choice) {
    case 0: return u'\t';
    case 1: return u',';
    default: return other.isEmpty() ? QChar() : other.at(0);
    }
}

QChar DelimiterOfChoice(int choice, const QString &other, QChar quote)
{
    switch (choice) {
    case 0: return {};
    case 1: return quote;
    default: return other.isEmpty() ? QChar() : other.at(0);
    }
}

QString EnquoteDelimited(const QString &value, QChar delimiter)
{
    const QString d = delimiter;
    QString text = value;
    text.replace(d, d + d);
    return d + text + d;
}

QByteArray EncodeDelimitedText(const QString &text, bool utf8) { return utf8 ? text.toUtf8() : ToCp1252(text); }

QByteArray DelimitedTextStart(bool utf8) { return utf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray(); }

TDecodedText DecodeDelimitedText(const QByteArray &bytes, bool utf8)
{
    TDecodedText out;
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    if (utf16 || (bom && !utf8)) {
        out.Text = DecodeTextFile(bytes);
        return out;
    }
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    {
        QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.Text = whole(body);
        if (!whole.hasError())
            return out;
    }
    // Some line is not UTF-8. Plain text gathered from several sources mixes the encodings line by
    // line: each line is read on its own, so one Windows-1252 line leaves the UTF-8 ones intact. A
    // file declared UTF-8 keeps the replacement characters and names the line instead.
    out.Text.clear();
    int line = 1;
    qsizetype start = 0;
    const qsizetype n = body.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && body[end] != '\n' && body[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < n)
            next += (body[next] == '\r' && next + 1 < n && body[next + 1] == '\n') ? 2 : 1;
        const QByteArrayView bytesOfLine = QByteArrayView(body).sliced(start, end - start);
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = dec(bytesOfLine);
        if (!dec.hasError())
            out.Text += text;
        else if (utf8)
            out.Text += text, out.BadLines.insert(line), out.RawLines.insert(line, bytesOfLine.toByteArray());
        else
            out.Text += FromCp1252(bytesOfLine.toByteArray());
        out.Text += QString::fromLatin1(body.mid(end, next - end));
        start = next;
        ++line;
    }
    return out;
}

QByteArray CutAtLineEnd(const QByteArray &bytes, qsizetype limit)
{
    if (bytes.size() <= limit)
        return bytes;
    const qsizetype end = std::max(bytes.lastIndexOf('\n', limit - 1), bytes.lastIndexOf('\r', limit - 1));
    if (end >= 0)
        return bytes.left(end + 1);
    // One line longer than the limit: cut before a UTF-8 continuation byte never splits a character.
    qsizetype cut = limit;
    while (cut > 0 && (quint8(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return bytes.left(cut);
}
