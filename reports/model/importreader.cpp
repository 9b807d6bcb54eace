/*
 * Turns decoded text into records with one position and one line counter that move through it
 * together. Next skips blank lines, reads fields until a line end or the end of the text, then
 * checks the lines it covered against the undecodable ones. SkipLineEnd does the line counting,
 * and an unclosed delimiter sends both counters back. SetMemoColumns has to come before the first
 * Next, since until then no column accepts the memo delimiter. The reader refers to the decoded
 * text, which must outlive it.
 */
#include "reports/model/importreader.h"

namespace {

bool IsLineEnd(QChar c) { return c == u'\r' || c == u'\n'; }
// Line ends pass this test too, so the loops below check IsLineEnd first.
bool IsDropped(QChar c) { return c.unicode() < 0x20 && c != u'\t'; }

} // namespace

TDelimitedReader::TDelimitedReader(const TDecodedText &text, const TDelimitedFormat &format)
    : text_(text.Text), badLines_(text.BadLines), format_(format)
{
}

void TDelimitedReader::SkipLineEnd()
{
    // After "\r" the code goes on to take a following "\n", so "\r\n" counts as one line, while a
    // "\n" returns at once and "\n\n" counts as two. Call it only at a line end, because the line
    // is counted even if the position does not move.
    if (pos_ < text_.size() && text_[pos_] == u'\r')
        ++pos_;
    else if (pos_ < text_.size() && text_[pos_] == u'\n') {
        ++pos_;
        ++line_;
        return;
    }
    if (pos_ < text_.size() && text_[pos_] == u'\n')
        ++pos_;
    ++line_;
}

bool TDelimitedReader::Next(TImportRecord &record)
{
    const qsizetype n = text_.size();
    while (pos_ < n && IsLineEnd(text_[pos_]))
        SkipLineEnd();
    if (pos_ >= n)
        return false;
    const qsizetype start = pos_;
    const int firstLine = line_;
    record.Line = firstLine;
    record.Start = start;
    record.Fields.clear();
    record.Error.clear();
    QString field;
    int column = 0;
    for (;;) {
        // Stays null for a plain field. A memo delimiter outside a memo column is ordinary text.
        QChar quote;
        if (pos_ < n) {
            const QChar c = text_[pos_];
            if (!format_.Delimiter.isNull() && c == format_.Delimiter)
                quote = format_.Delimiter;
            else if (!format_.MemoDelimiter.isNull() && c == format_.MemoDelimiter && IsMemo(column))
                quote = format_.MemoDelimiter;
        }
        if (!quote.isNull()) {
            ++pos_;
            bool closed = false;
            while (pos_ < n) {
                const QChar c = text_[pos_];
                if (c == quote) {
                    // Stepping over both characters keeps the second from closing the field:
                    // "a""b" gives a"b.
                    if (pos_ + 1 < n && text_[pos_ + 1] == quote) {
                        field += quote;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    closed = true;
                    break;
                }
                if (IsLineEnd(c)) {
                    field += u'\n';
                    SkipLineEnd();
                    continue;
                }
                if (!IsDropped(c))
                    field += c;
                ++pos_;
            }
            if (!closed) {
                // Whatever follows the open delimiter is read again from the next line.
                record.Fields.clear();
                record.Error = QStringLiteral("a delimiter opened on this line is not closed");
                // The search has run to the end of the text, so the position and the line counter
                // both return to the record's first line; resetting only one would put later line
                // numbers out.
                pos_ = start;
                while (pos_ < n && !IsLineEnd(text_[pos_]))
                    ++pos_;
                record.End = pos_;
                line_ = firstLine;
                if (pos_ < n)
                    SkipLineEnd();
                return true;
            }
        }
        // The rest of the field is read as it stands.
        qsizetype run = pos_;
        // Text is copied in runs: a dropped character ends one run and the next starts behind it.
        while (pos_ < n) {
            const QChar c = text_[pos_];
            if (c == format_.Separator || IsLineEnd(c))
                break;
            if (IsDropped(c)) {
                field += QStringView(text_).sliced(run, pos_ - run);
                run = pos_ + 1;
            }
            ++pos_;
        }
        field += QStringView(text_).sliced(run, pos_ - run);
        record.Fields << field;
        field.clear();
        ++column;
        // A separator just before the line end brings another pass, so "a,b," gives three fields,
        // the last empty.
        if (pos_ < n && text_[pos_] == format_.Separator) {
            ++pos_;
            continue;
        }
        // Taken before SkipLineEnd counts on; otherwise an undecodable next line would spoil this
        // record.
        const int lastLine = line_;
        record.End = pos_;
        if (pos_ < n)
            SkipLineEnd();
        for (int l = firstLine; l <= lastLine && !badLines_.isEmpty(); ++l)
            if (badLines_.contains(l)) {
                record.Fields.clear();
                record.Error = QStringLiteral("the line is not UTF-8 text");
                break;
            }
        return true;
    }
}

QString LineOfText(const QString &text, int line)
{
    // Line ends are counted as in SkipLineEnd, so a record's Line finds the same line here. Each
    // call scans from the start of the text.
    qsizetype pos = 0;
    const qsizetype n = text.size();
    for (int l = 1; l < line && pos < n; ++l) {
        while (pos < n && !IsLineEnd(text[pos]))
            ++pos;
        if (pos < n && text[pos] == u'\r')
            ++pos;
        if (pos < n && text[pos] == u'\n')
            ++pos;
    }
    qsizetype end = pos;
    while (end < n && !IsLineEnd(text[end]))
        ++end;
    return text.mid(pos, end - pos);
}
