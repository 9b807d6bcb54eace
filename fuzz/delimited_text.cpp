// A delimited text file as the import reads it: decoded in either encoding, split into records
// with the separator, delimiters and memo columns the first two bytes choose, each bad record's
// text and raw bytes taken as the import lists them, the sample line its memo check looks at, and
// the preview's cut. Every record must lie inside the text and move the reader on.
#include "reports/model/importreader.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const QChar separators[] = {u'\t', u',', u';', u'|'};
    static const QChar delimiters[] = {QChar(), u'"', u'\'', u'~'};
    const uint8_t options = data[0], memoColumns = data[1];
    TDelimitedFormat format;
    format.Separator = separators[options & 3];
    format.Delimiter = delimiters[(options >> 2) & 3];
    format.MemoDelimiter = delimiters[(options >> 4) & 3];
    format.Utf8 = options & 0x40;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    const TDecodedText text = DecodeDelimitedText(bytes, format.Utf8);
    TDelimitedReader reader(text, format);
    QList<bool> memo;
    for (int column = 0; column < 8; ++column)
        memo << bool(memoColumns & (1 << column));
    reader.SetMemoColumns(memo);
    TImportRecord record;
    qsizetype last = -1;
    int lastLine = 0;
    while (reader.Next(record)) {
        if (reader.Position() <= last || record.Start < 0 || record.Start > record.End || record.End > reader.Size() ||
            record.Line < lastLine)
            abort();
        last = reader.Position();
        lastLine = record.Line;
        if (!record.Error.isEmpty() &&
            (text.Text.mid(record.Start, record.End - record.Start).size() != record.End - record.Start ||
             (text.BadLines.contains(record.Line) && !text.RawLines.contains(record.Line))))
            abort();
    }
    LineOfText(text.Text, options & 0x80 ? 2 : 1);
    const qsizetype limit = options & 0x80 ? qsizetype(memoColumns) + 1 : 4096;
    const QByteArray cut = CutAtLineEnd(bytes, limit);
    if (cut.size() > limit || !bytes.startsWith(cut))
        abort();
    return 0;
}
