#pragma once
// The byte-string operations of the extraction script language: value decoding, the integers of
// its counts and sums, and the text commands that need more than one line of code. Values are
// the page's bytes (the lookup windows decode them), so everything here works on QByteArray,
// and anything that can grow a value ends the run at the value cap (ScriptStop).
#include <QByteArray>
#include <QtGlobal>

#include "items/model/scriptlimits.h"

namespace lookup {

// An integer of the language: an optional "-" and decimal digits, fitting 32 bits. Anything
// else (blanks, "+", hexadecimal, too many digits) is not one.
bool ScriptInt(const QByteArray &text, qint32 *value);

// Blanks (the blank character only) removed at both ends.
QByteArray TrimBlanks(const QByteArray &text);
// Leading or trailing tabs and blanks removed.
QByteArray TrimLeftTabsBlanks(const QByteArray &text);
QByteArray TrimRightTabsBlanks(const QByteArray &text);

// Percent escapes decoded: "%" with one or two hexadecimal digits becomes that byte, and the scan
// looks at the same place again ("%2541" gives "A"); a "%" without digits stays.
QByteArray PercentDecode(const QByteArray &text);
// What the copy commands do with copied text: trimmed (when asked), percent escapes decoded
// (when hexToDec), then every "&nbsp;" one blank.
QByteArray DecodeCopiedValue(const QByteArray &text, bool trim, bool hexToDec);

// Tags removed: from the latest "<" through the next ">"; an unclosed "<" and a lone ">" stay.
QByteArray StrDelHtml(const QByteArray &text);
// The part of source before end (source unchanged when end is absent), with each delimiter and
// the one byte after it replaced by replacement.
QByteArray StrDelMarc(const QByteArray &delimiter, const QByteArray &end,
                      const QByteArray &replacement, const QByteArray &source, qint64 cap = kMaxValueBytes);
// "&amp;", then "&gt;", then "&lt;" replaced, without regard to letter case.
QByteArray ReplaceSpecial(const QByteArray &text);
// source with the first (or every) occurrence of old replaced by repl; an empty old replaces
// nothing.
QByteArray ReplaceFirst(const QByteArray &repl, const QByteArray &old, const QByteArray &source,
                        qint64 cap = kMaxValueBytes);
QByteArray ReplaceAll(const QByteArray &repl, const QByteArray &old, const QByteArray &source,
                      qint64 cap = kMaxValueBytes);
// Up to 16 hexadecimal digits taken two at a time as bytes, stopping at the first pair that is
// not hexadecimal; one result byte per converted pair.
QByteArray AssignHex(const QByteArray &hex);

} // namespace lookup
