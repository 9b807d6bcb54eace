#pragma once
// Reading and writing the programs' text files: written as UTF-8, read as UTF-8 when the bytes
// say so (a byte-order mark or valid UTF-8), as UTF-16 after a UTF-16 byte-order mark (either
// byte order) and as Windows-1252 otherwise, because files carried over from older installations
// are single-byte.
#include <QByteArray>
#include <QString>
#include <QStringList>

QString DecodeTextFile(const QByteArray &bytes);
// The text with its "\r\n" and lone "\r" line ends turned into "\n" (texts written for Windows
// controls break lines with "\r", which a Qt label runs together).
QString NormalizeLineBreaks(QString text);
// The lines of a file without their line ends ("\r\n", "\n" or "\r"); empty when it cannot be read.
// *readOk (when given) tells the two empty answers apart: false for a missing or unreadable file,
// true for an empty one.
QStringList ReadTextLines(const QString &path, bool *readOk = nullptr);
// Each line ended by "\n", UTF-8 without a byte-order mark; atomic: a failed write keeps the old file.
bool WriteTextLines(const QString &path, const QStringList &lines);
