#pragma once
// Splits the text of a delimited file into records of field texts, without widgets or database.
// Records end at a line end ("\r\n", "\n" or "\r") and fields at the separator. A field that
// begins with the text delimiter (or, in a memo column, with the memo delimiter) runs to its
// closing delimiter across separators and line ends, a doubled delimiter standing for one, and
// keeps its line breaks as "\n"; text after the closing delimiter joins the value. Control
// characters other than tab are dropped. Empty lines make no record.
//
// A delimiter still open at the end of the text makes a bad record of the line it opened on, and
// reading goes on from the next line; so does a record on a line the decoding found not UTF-8.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "reports/model/delimitedtext.h"

struct TImportRecord {
    int Line = 0;       // the record's first line in the file, from 1
    QStringList Fields; // the field texts, delimiters removed
    QString Error;      // why the record is a bad line; empty for a good one
    qsizetype Start = 0, End = 0; // where the record lies in the text, its last line end not included
};

class TDelimitedReader {
public:
    TDelimitedReader(const TDecodedText &text, const TDelimitedFormat &format);

    // File columns (from 0) whose values the memo delimiter may enclose.
    void SetMemoColumns(const QList<bool> &memo) { memo_ = memo; }
    // The next record; false at the end of the text.
    bool Next(TImportRecord &record);

    qsizetype Position() const { return pos_; }
    qsizetype Size() const { return text_.size(); }

private:
    bool IsMemo(int column) const { return column < memo_.size() && memo_[column]; }
    void SkipLineEnd();

    const QString &text_;
    QSet<int> badLines_;
    TDelimitedFormat format_;
    QList<bool> memo_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

// The raw line (from 1) of the text, without its line end; empty beyond the last.
QString LineOfText(const QString &text, int line);
