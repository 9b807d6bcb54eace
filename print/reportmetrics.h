#pragma once
// Text measured the same way for every device. Layout is decided once, when a document is
// recorded, on a fine reference resolution with font hinting off, so that the preview, the
// printer, the PDF and an image all break lines and pages at the same places.
#include <QFont>
#include <QString>
#include <QStringList>

// A font for printing: the family and point size given, hinting off.
QFont ReportFont(const QString &family = QStringLiteral("Arial"), double pointSize = 10,
                 bool bold = false, bool italic = false);

// Width of a text on one line, in inches.
double ReportTextWidth(const QFont &font, const QString &text);

// Distance from one line of the font to the next, in inches.
double ReportLineHeight(const QFont &font);

// The lines a text takes when wrapped at word boundaries within `width` inches (a word wider than
// the width is broken inside). Line breaks in the text ("\r\n", "\n", "\r") start new lines; an
// empty text is one empty line. Trailing blanks of a wrapped line are dropped.
QStringList ReportWrapText(const QFont &font, const QString &text, double width);
