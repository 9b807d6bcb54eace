#pragma once
// Windows-1252 ("ANSI") text of older installations, done with a table of our own so that it
// does not depend on the ICU build or the locale. The five bytes 1252 leaves undefined
// (81 8D 8F 90 9D) map to U+0081 and so on and back, as Windows does, so any byte string
// survives a round trip.
#include <QByteArray>
#include <QString>

QString FromCp1252(const QByteArray &bytes);
// Characters outside the code page become "?"; *lossless (when given) says whether none did.
QByteArray ToCp1252(const QString &text, bool *lossless = nullptr);
