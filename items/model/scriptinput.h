#pragma once
// A script or input file read line by line for the script interpreter, never whole, so that a
// large converted MARC file or a page of any size costs one line of memory. Lines end at LF or
// CR LF; a line that is the single byte 26 (the end mark of older files) ends the file; a line
// longer than the value cap ends the run instead of filling memory.
#include <QByteArray>
#include <QFile>
#include <QString>

#include "items/model/scriptlimits.h"

namespace lookup {

class ScriptLineReader {
public:
    // skipByteOrderMark: a UTF-8 byte-order mark at the start is no part of the first line (a
    // script saved by an editor as UTF-8 would otherwise lose its first declaration line).
    bool Open(const QString &path, bool skipByteOrderMark = false);
    void Close();
    // Lines longer than this end the run.
    void SetLineLimit(qint64 bytes) { lineLimit_ = bytes; }
    bool IsOpen() const { return file_.isOpen(); }
    // Back to the first line; ends the run when the file can no longer be read.
    void Rewind();
    // True once the last line has been read (at once for an empty file).
    bool AtEnd() const { return atEnd_; }
    // The next line without its line end; empty at the end. Throws ScriptStop when the line is
    // longer than the value cap or the file cannot be read.
    QByteArray ReadLine();

private:
    // Reads the next block into the buffer; false at the end of the file.
    bool Fill();
    QByteArray ReadLongLine(bool *ended);
    void UpdateAtEnd();

    QFile file_;
    qint64 lineLimit_ = kMaxValueBytes;
    QByteArray buf_;        // bytes read from the file and not yet handed out, from bufPos_ on
    qsizetype bufPos_ = 0;
    bool fileDone_ = true;  // the file has no more bytes to read
    bool atEnd_ = true;
};

} // namespace lookup
