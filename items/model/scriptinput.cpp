/*
 * Hands out a file line by line from a buffer refilled in blocks. Bytes from bufPos_ on are still
 * to be handed out, and the file position stands right behind the last buffered byte, which the
 * long-line path relies on to find where its line starts. Opening, rewinding and reading a line
 * end in UpdateAtEnd, so AtEnd is known before the next ReadLine.
 */
#include "items/model/scriptinput.h"

#include <cstring>

#include "items/model/scriptlimits.h"

namespace lookup {

namespace {
constexpr qint64 kBlock = 16 * 1024;
} // namespace

bool ScriptLineReader::Open(const QString &path, bool skipByteOrderMark)
{
    Close();
    file_.setFileName(path);
    // The reader keeps its own buffer and looks for line ends with memchr.
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    fileDone_ = false;
    UpdateAtEnd();
    // UpdateAtEnd has already buffered three bytes if the file has them, so the mark is seen
    // whole. The end is worked out again because a file holding only the mark has no lines.
    if (skipByteOrderMark && QByteArrayView(buf_).startsWith("\xEF\xBB\xBF")) {
        bufPos_ = 3;
        UpdateAtEnd();
    }
    return true;
}

void ScriptLineReader::Close()
{
    if (file_.isOpen())
        file_.close();
    buf_.clear();
    bufPos_ = 0;
    fileDone_ = true;
    atEnd_ = true;
}

void ScriptLineReader::Rewind()
{
    if (!file_.isOpen() || !file_.seek(0))
        StopScript(ScriptStop::Error);
    buf_.clear();
    bufPos_ = 0;
    fileDone_ = false;
    UpdateAtEnd();
}

bool ScriptLineReader::Fill()
{
    if (fileDone_)
        return false;
    // The unread rest moves to the front, so pointers into buf_ taken before this call no longer
    // hold.
    if (bufPos_ > 0) {
        buf_.remove(0, bufPos_);
        bufPos_ = 0;
    }
    const qsizetype old = buf_.size();
    buf_.resize(old + kBlock);
    const qint64 n = file_.read(buf_.data() + old, kBlock);
    if (n < 0)
        StopScript(ScriptStop::Error);
    buf_.resize(old + n);
    if (n == 0)
        fileDone_ = true;
    return n > 0;
}

QByteArray ScriptLineReader::ReadLine()
{
    QByteArray line;
    if (atEnd_)
        return line;
    const char *from = buf_.constData() + bufPos_;
    const qsizetype avail = buf_.size() - bufPos_;
    const char *nl = static_cast<const char *>(std::memchr(from, '\n', avail));
    bool ended = nl != nullptr;
    if (nl || fileDone_) {
        const qsizetype take = nl ? nl - from : avail;
        line = QByteArray(from, take);
        bufPos_ += nl ? take + 1 : take;
    } else {
        line = ReadLongLine(&ended);
    }
    // A last line without LF keeps its CR.
    if (ended && line.endsWith('\r'))
        line.chop(1);
    CheckValueSize(line.size(), lineLimit_);
    UpdateAtEnd();
    return line;
}

QByteArray ScriptLineReader::ReadLongLine(bool *ended)
{
    // The line goes on past the buffer. It is measured first, so that a line past the cap ends
    // the run before any of it is kept, and then read in one piece.
    const qint64 start = file_.pos() - (buf_.size() - bufPos_);
    qint64 length = buf_.size() - bufPos_;
    char block[kBlock];
    *ended = false;
    for (;;) {
        const qint64 n = file_.read(block, kBlock);
        if (n < 0)
            StopScript(ScriptStop::Error);
        if (n == 0)
            break;
        const char *nl = static_cast<const char *>(std::memchr(block, '\n', size_t(n)));
        length += nl ? nl - block : n;
        // One byte more than the cap may be the CR of a CR LF.
        CheckValueSize(length - 1, lineLimit_);
        if (nl) {
            *ended = true;
            break;
        }
    }
    // With 16384 bytes buffered from offset 0 and the LF at index 100 of the next block, length is
    // 16484: the line is read again from 0 and the file is left at 16485, past the LF.
    QByteArray line(length, Qt::Uninitialized);
    if (!file_.seek(start))
        StopScript(ScriptStop::Error);
    const qint64 got = file_.read(line.data(), length);
    if (got < 0)
        StopScript(ScriptStop::Error);
    line.truncate(got);
    if (!file_.seek(start + got + (*ended ? 1 : 0)))
        StopScript(ScriptStop::Error);
    buf_.clear();
    bufPos_ = 0;
    fileDone_ = false;
    return line;
}

void ScriptLineReader::UpdateAtEnd()
{
    // Three bytes tell the longest end mark, byte 26 with CR LF, from a line that merely starts
    // with byte 26. Fewer remain only when the file is done, so a lone byte 26 is then the last
    // line.
    while (buf_.size() - bufPos_ < 3 && Fill()) {
    }
    const QByteArrayView next(buf_.constData() + bufPos_, buf_.size() - bufPos_);
    atEnd_ = next.isEmpty() || next == "\x1a" || next.startsWith("\x1a\n") || next.startsWith("\x1a\r\n");
}

} // namespace lookup
