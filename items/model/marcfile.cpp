#include "items/model/marcfile.h"

#include <QFile>
#include <QSaveFile>

#include "items/model/script.h"

namespace lookup {

bool IsMarcTextFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Read in pieces that overlap by the marker's length, so that a large file is not held whole.
    QByteArray tail;
    while (!f.atEnd()) {
        const QByteArray piece = tail + f.read(1 << 16);
        if (piece.contains("=LDR"))
            return true;
        tail = piece.right(3);
    }
    return false;
}

namespace {

// The file's lines as the script reader sees them: split at "\n", a "\r" before it dropped.
QList<QByteArray> LastLines(const QByteArray &bytes, int *lineCount)
{
    if (bytes.isEmpty()) {
        *lineCount = 0;
        return {};
    }
    QList<QByteArray> lines = bytes.split('\n');
    if (bytes.endsWith('\n'))
        lines.removeLast();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    *lineCount = int(lines.size());
    return lines.mid(qMax<qsizetype>(0, lines.size() - 2));
}

} // namespace

QByteArray MarcPadding(const QByteArray &bytes)
{
    int count = 0;
    const QList<QByteArray> last = LastLines(bytes, &count);
    // A last line without its line end gets one first, so that the padding starts a new line.
    const QByteArray eol = bytes.contains("\r\n") || !bytes.contains('\n') ? QByteArray("\r\n") : QByteArray("\n");
    // A last line that ends in "\r" alone is read without it: its "\n" completes the line end.
    const QByteArray lead = bytes.isEmpty() || bytes.endsWith('\n') ? QByteArray()
                            : bytes.endsWith('\r')                   ? QByteArray("\n")
                                                                     : eol;
    int add = 0;
    if (count == 0)
        add = 2;
    else if (count == 1)
        add = last.value(0).isEmpty() ? 1 : 2;
    else if (!last.value(1).isEmpty())
        add = 2;
    else if (!last.value(0).isEmpty())
        add = 1;
    QByteArray pad = lead;
    for (int i = 0; i < add; ++i)
        pad += eol;
    return pad;
}

QString PadMarcFile(const QString &path, const QString &fallbackCopy)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = in.readAll();
    in.close();
    const QByteArray pad = MarcPadding(bytes);
    if (pad.isEmpty())
        return path;
    QSaveFile same(path);
    if (same.open(QIODevice::WriteOnly) && same.write(bytes) == bytes.size() && same.write(pad) == pad.size() &&
        same.commit())
        return path;
    QSaveFile copy(fallbackCopy);
    if (copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size() && copy.write(pad) == pad.size() &&
        copy.commit())
        return fallbackCopy;
    return {};
}

void ConvertMarcFile(TScript &script, const QString &convertScript, const QString &input, const QString &output,
                     const std::function<bool()> &keepGoing)
{
    script.ScriptFile = convertScript;
    script.InputFile = input;
    script.OutputFile = output;
    // Each conversion starts from an empty output (appending would list the records of earlier
    // conversions again); a script that opens the output itself then appends to it.
    QFile(output).resize(0);
    script.OutputMode = true;
    script.OpenOutputFile();
    RunRecordLoop(script, keepGoing);
    script.CloseOutputFile();
    script.OutputFile.clear();
}

} // namespace lookup
