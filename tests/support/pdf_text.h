#pragma once
// The whole text of a PDF as pdftotext reads it in layout mode (pages apart by form feeds).
#include <QProcess>
#include <QString>

namespace testsupport {

inline QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace testsupport
