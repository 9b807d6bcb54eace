#pragma once
// The delimited text files the export writes and the import reads back: one definition of the
// separator, the delimiters round values (a delimiter inside a value doubled), the line end and the
// two encodings, so that what one side writes the other reads value for value.
#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QSet>
#include <QString>

struct TDelimitedFormat {
    QChar Separator = u'\t'; // between two columns; null: no file can be made
    QChar Delimiter;         // round a value; null for none
    QChar MemoDelimiter;     // round a memo value; null for none
    bool Utf8 = false;       // "Unicode Text (UTF-8)", else "Plain Text"
};

// The settings folder's "expimp/", where the export and the import keep their files.
QString ExpImpDir();

// Between two lines of a file written by the programs.
inline constexpr char16_t kDelimitedLineEnd[] = u"\r\n";

// The choices of the wizards' "Fields Separated By:" group: 0 "TABs", 1 "Commas", 2 "Other:" with
// the first character of its box (null when the box is empty).
QChar SeparatorOfChoice(int choice, const QString &other);
// The choices of "Fields Delimited By:": 0 "Nothing", 1 "Quotes" (quote: the export's apostrophe,
// the import's double quote), 2 "Other:".
QChar DelimiterOfChoice(int choice, const QString &other, QChar quote);

// The value between delimiters, each delimiter inside it doubled.
QString EnquoteDelimited(const QString &value, QChar delimiter);

// The bytes of a text of the file: UTF-8, or the ANSI code page (Windows-1252).
QByteArray EncodeDelimitedText(const QString &text, bool utf8);
// What a UTF-8 file starts with; nothing for the ANSI code page.
QByteArray DelimitedTextStart(bool utf8);

// A file's text as the import reads it. Plain text: a byte-order mark names the encoding, else each
// line that is valid UTF-8 is UTF-8 and any other line Windows-1252. UTF-8 text: a line that is not
// valid UTF-8 is read with replacement characters and its number (from 1) goes into BadLines.
struct TDecodedText {
    QString Text;
    QSet<int> BadLines;
    QHash<int, QByteArray> RawLines; // the bytes of each bad line, as the file has them
};
TDecodedText DecodeDelimitedText(const QByteArray &bytes, bool utf8);
// The first bytes of a file up to `limit`, cut after the last whole line within it (a line longer
// than that is cut between characters), so that a preview never splits a character.
QByteArray CutAtLineEnd(const QByteArray &bytes, qsizetype limit);
