/*
 * Measures and wraps text against one off-screen reference image, so that the results do not
 * depend on the output device. Widths, line heights and wrapping share that image and its scale:
 * Qt answers in its pixels, and dividing by the reference resolution turns them into inches.
 */
#include "print/reportmetrics.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>
#include <QTextLayout>

namespace {

constexpr int kReferenceDpi = 1200;

// The device every text is measured on: fine enough that rounding to its pixels is far below
// what any printer shows.
const QImage &ReferenceDevice()
{
    static const QImage device = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        // QImage takes its resolution per metre: 1200 / 0.0254 rounds to 47244. Nothing is drawn,
        // so the image can be tiny.
        const int dotsPerMeter = qRound(kReferenceDpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

QString DropTrailingBlanks(QString line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace())
        --end;
    line.truncate(end);
    return line;
}

} // namespace

QFont ReportFont(const QString &family, double pointSize, bool bold, bool italic)
{
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double ReportTextWidth(const QFont &font, const QString &text)
{
    // An advance of 1800 pixels comes out as 1.5 inches.
    return QFontMetricsF(font, &ReferenceDevice()).horizontalAdvance(text) / kReferenceDpi;
}

double ReportLineHeight(const QFont &font)
{
    return QFontMetricsF(font, &ReferenceDevice()).lineSpacing() / kReferenceDpi;
}

QStringList ReportWrapText(const QFont &font, const QString &text, double width)
{
    // The pair stands first in the pattern so that it counts as one break, not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList paragraphs = text.split(breaks);
    if (width <= 0)
        return paragraphs;
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString &paragraph : paragraphs) {
        // Handled apart from the layout so that a blank line in the text keeps its place.
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font, &ReferenceDevice());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the line's start and length are read, because it
            // decides where the line ends.
            line.setLineWidth(width * kReferenceDpi);
            lines << DropTrailingBlanks(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return lines;
}
