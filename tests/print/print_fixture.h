#pragma once
// Shared pieces of the print layer's tests: a temporary folder, PDFs read back with poppler's
// tools, and a letter page with one-inch margins.
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <vector>

#include "print/reportdocument.h"
#include "support/pdf_text.h"
#include "support/temp_dir.h"

namespace printtest {

inline PageSetup LetterInch()
{
    PageSetup setup;
    setup.pageSize = QPageSize(QPageSize::Letter);
    setup.margins = QMarginsF(1, 1, 1, 1);
    return setup;
}

using testsupport::PdfPageText;

// The number of pages of a PDF, as pdfinfo counts them.
inline int PdfPageCount(const QString &pdf)
{
    QProcess p;
    p.start("pdfinfo", {pdf});
    p.waitForFinished(30000);
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// The text of every page of a PDF, one after the other.
inline QString PdfAllText(const QString &pdf)
{
    return testsupport::PdfText(pdf);
}

// One page of a PDF as poppler draws it, at `dpi`, kept as `folder`/poppler.ppm: the same pixels
// a PNG would hold, without the cost of compressing a whole page at 300 dpi.
inline QImage PdfPageImage(const QString &pdf, int page, int dpi, const QString &folder)
{
    const QString stem = folder + "poppler";
    QProcess p;
    p.start("pdftoppm", {"-f", QString::number(page), "-l", QString::number(page), "-r",
                         QString::number(dpi), "-singlefile", pdf, stem});
    p.waitForFinished(30000);
    return QImage(stem + ".ppm");
}

inline QString ScreenshotFolder()
{
    const QString bin = qEnvironmentVariable("VESTAREL_BIN_DIR");
    return (bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : bin) +
           "/../screenshots/";
}

} // namespace printtest

namespace printtest {

// One picture of a PDF as pdfimages -list reports it.
struct PdfImageInfo {
    int page = 0, width = 0, height = 0;
    double xPpi = 0, yPpi = 0;
};

inline std::vector<PdfImageInfo> PdfImages(const QString &pdf)
{
    QProcess p;
    p.start("pdfimages", {"-list", pdf});
    p.waitForFinished(30000);
    std::vector<PdfImageInfo> images;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    for (const QString &line : lines.mid(2)) {
        const QStringList cols = line.simplified().split(' ');
        if (cols.size() < 14)
            continue;
        images.push_back({cols[0].toInt(), cols[3].toInt(), cols[4].toInt(), cols[12].toDouble(), cols[13].toDouble()});
    }
    return images;
}

// A word as pdftotext -bbox-layout places it, in inches from the page's top-left corner.
struct PdfWord {
    int page = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    QString text;
};

inline std::vector<PdfWord> PdfWords(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", {"-bbox-layout", pdf, "-"});
    p.waitForFinished(30000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression item("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                                         "yMax=\"([\\d.]+)\">([^<]*)</word>");
    std::vector<PdfWord> words;
    int page = 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
        words.push_back({page, m.captured(1).toDouble() / 72, m.captured(2).toDouble() / 72,
                         m.captured(3).toDouble() / 72, m.captured(4).toDouble() / 72, text});
    }
    return words;
}

inline std::vector<PdfWord> FindWords(const std::vector<PdfWord> &words, const QString &text)
{
    std::vector<PdfWord> found;
    for (const PdfWord &w : words)
        if (w.text == text)
            found.push_back(w);
    return found;
}

} // namespace printtest
