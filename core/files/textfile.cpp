/*
 * Converts between file bytes and lines of text. ReadTextLines decodes, unifies the line breaks
 * and then splits, so its callers see the same lines whatever the encoding.
 */
#include "core/files/textfile.h"

#include "core/values/cp1252.h"
#include "core/files/ownerfiles.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

QString DecodeTextFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Notices and templates saved by other editors as "Unicode" carry a UTF-16 mark.
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    // Stateless makes a sequence cut off at the end count as an error, so a file ending in a lone
    // 0xE9 byte is read as Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1252(bytes);
}

QString NormalizeLineBreaks(QString text)
{
    // The pair goes first; otherwise "a\r\nb" would gain a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QStringList ReadTextLines(const QString &path, bool *readOk)
{
    if (readOk)
        *readOk = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {};
    if (readOk)
        *readOk = true;
    QString text = DecodeTextFile(bytes);
    if (text.isEmpty())
        return {};
    text = NormalizeLineBreaks(std::move(text));
    // Only one break is dropped: "a\n\n" gives "a" and an empty line.
    if (text.endsWith('\n'))
        text.chop(1);
    return text.split('\n');
}

bool WriteTextLines(const QString &path, const QStringList &lines)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines) {
        f.write(line.toUtf8());
        f.write("\n");
    }
    // An earlier failed write makes commit fail too.
    if (!f.commit())
        return false;
    // The commit puts a new file in place, so sharing must follow it.
    ShareWithGroupIfShared(path);
    return true;
}
