#pragma once
// Cleans text taken from web pages: numeric character references become their characters, and
// UTF-8 that was read as single-byte characters ("MÃ¼ller") is read again as UTF-8.
#include <QString>

QString DecodeHtmlText(const QString &s);
