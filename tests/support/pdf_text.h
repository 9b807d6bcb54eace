#pragma once
// A PDF's text as pdftotext reads it in layout mode: the whole document (pages apart by form
// feeds), one page, or the pages as a list.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

inline QString PdfText(const QString &pdf, const QStringList &pages = {})
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), pages + QStringList{QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of one page (pages counted from 1).
inline QString PdfPageText(const QString &pdf, int page)
{
    const QString n = QString::number(page);
    return PdfText(pdf, {QStringLiteral("-f"), n, QStringLiteral("-l"), n});
}

// The text of each page, without the empty tail after the last form feed.
inline QStringList PdfPages(const QString &pdf)
{
    QStringList pages = PdfText(pdf).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace testsupport
