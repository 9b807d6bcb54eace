#include "items/lookup/scriptinput.h"

#include "items/lookup/scriptlimits.h"

namespace lookup {

namespace {
// Lines are read in pieces of this size so that an endless line is noticed at the cap.
constexpr qint64 kChunk = 64 * 1024;
} // namespace

bool ScriptLineReader::Open(const QString &path)
{
    Close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    UpdateAtEnd();
    return true;
}

void ScriptLineReader::Close()
{
    if (file_.isOpen())
        file_.close();
    atEnd_ = true;
}

void ScriptLineReader::Rewind()
{
    if (!file_.isOpen() || !file_.seek(0))
        StopScript(ScriptStop::Error);
    UpdateAtEnd();
}

QByteArray ScriptLineReader::ReadLine()
{
    QByteArray line;
    if (atEnd_)
        return line;
    for (;;) {
        const QByteArray part = file_.readLine(kChunk);
        if (part.isEmpty()) {
            if (file_.error() != QFileDevice::NoError)
                StopScript(ScriptStop::Error);
            break;
        }
        line += part;
        if (line.endsWith('\n'))
            break;
        // Two more bytes may be the line end still to come.
        if (line.size() > kMaxValueBytes + 2)
            StopScript(ScriptStop::SizeLimit);
    }
    if (line.endsWith('\n')) {
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
    }
    CheckValueSize(line.size());
    UpdateAtEnd();
    return line;
}

void ScriptLineReader::UpdateAtEnd()
{
    if (file_.atEnd()) {
        atEnd_ = true;
        return;
    }
    const QByteArray next = file_.peek(3);
    atEnd_ = next == "\x1a" || next.startsWith("\x1a\n") || next == "\x1a\r\n";
}

} // namespace lookup
