/*
 * Holds the rules for reading and writing delimited text: which characters separate and enclose
 * values, how a value is quoted, and how text becomes bytes and back. Writing puts
 * DelimitedTextStart() once before the encoded text, and decoding strips that mark again and
 * reports the lines that are not valid UTF-8.
 */
#include "reports/delimitedtext.h"

#include <QStringDecoder>

#include "core/cp1252.h"
#include "core/folders.h"
#include "core/textfile.h"

QString ExpImpDir() { return gFolders.DbDir + QStringLiteral("expimp/"); }

// An empty `other` gives a null QChar, which callers must be ready for.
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
    // Doubling comes before wrapping, so the outer pair stays single: with a double quote, a"b
    // becomes "a""b".
    text.replace(d, d + d);
    return d + text + d;
}

QByteArray EncodeDelimitedText(const QString &text, bool utf8) { return utf8 ? text.toUtf8() : ToCp1252(text); }

QByteArray DelimitedTextStart(bool utf8) { return utf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray(); }

TDecodedText DecodeDelimitedText(const QByteArray &bytes, bool utf8)
{
    TDecodedText out;
    // A UTF-16 byte order mark overrules the caller's utf8 choice.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf8 || utf16) {
        out.Text = DecodeTextFile(bytes);
        return out;
    }
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    {
        QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.Text = whole(body);
        // The decoder works when its result is converted to QString, so hasError() means something
        // only after the assignment.
        if (!whole.hasError())
            return out;
    }
    // Some line is not UTF-8: decode line by line to learn which.
    out.Text.clear();
    int line = 1;
    qsizetype start = 0;
    const qsizetype n = body.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && body[end] != '\n' && body[end] != '\r')
            ++end;
        qsizetype next = end;
        // CR LF counts as one break: in "ab\r\ncd" the first line ends at 2 and the next starts at
        // 4.
        if (next < n)
            next += (body[next] == '\r' && next + 1 < n && body[next + 1] == '\n') ? 2 : 1;
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out.Text += dec(QByteArrayView(body).sliced(start, end - start));
        if (dec.hasError())
            out.BadLines.insert(line);
        out.Text += QString::fromLatin1(body.mid(end, next - end));
        start = next;
        ++line;
    }
    return out;
}
