#pragma once
// The MARC text files that the MARC import reads: the check that a file is one, the two empty
// lines its conversion script needs at the end, and the conversion itself, which runs the
// script folder's conversion script over the file into "marc_temp.txt".
#include <QString>
#include <functional>

class TScript;

namespace lookup {

// Whether the file's text holds a MARC leader line ("=LDR").
bool IsMarcTextFile(const QString &path);

// The bytes a file must gain to end with two empty lines: an empty file two line ends, a file of
// one line one more (two when that line is not empty), a longer file two when its last line is
// not empty, one when only its last line is empty, none otherwise.
QByteArray MarcPadding(const QByteArray &bytes);

// Makes path end with two empty lines, rewriting it atomically. A file that cannot be rewritten
// (read-only, or in a folder the user may not write) is copied, padded, to fallbackCopy instead.
// Returns the file to convert: path, or fallbackCopy; empty when neither could be had.
QString PadMarcFile(const QString &path, const QString &fallbackCopy);

// Runs convertScript over input into output, emptied first, one record per run until the input is
// read or keepGoing (called after each run, where the window lets its events run) answers false.
void ConvertMarcFile(TScript &script, const QString &convertScript, const QString &input, const QString &output,
                     const std::function<bool()> &keepGoing);

} // namespace lookup
