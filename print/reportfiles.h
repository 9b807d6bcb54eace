#pragma once
// A finished document saved as files: PDF (one file), HTML (a file per page, its pictures as JPEG
// files beside it), JPEG (a file per page at 72 dpi) or plain text (pages parted by form feeds).
// The preview's save and the print system's file destination both write through here, so every
// printout of the program offers the same four types.
#include <QString>
#include <QStringList>

#include "print/reportdocument.h"

class ReportStatus;

enum class ReportFileFormat { Pdf, Html, Jpeg, Text };

// The four file types as the file dialogs take them, PDF first.
QString ReportFileFilter();
// The type a file name asks for by its extension (any case); PDF for anything else.
ReportFileFormat ReportFileFormatOf(const QString &path);
// The file of page `page` (counted from 1) when a type writes a file per page: the first page
// keeps the name chosen, a later one gets "_" and its number before the extension.
QString ReportPageFileName(const QString &path, int page);

// Writes the document in the type its name asks for. Every page is a step of the status window
// ("Printing page %p"); nothing is written when the user cancels there, and each file is
// replaced only when complete. False with `error` set otherwise.
bool SaveReportFile(const ReportDocument &doc, const QString &path, ReportStatus *status = nullptr,
                    QString *error = nullptr);

// The texts of one page in reading order: runs on one line joined (a blank where a gap lies
// between them), lines from the top down.
QStringList ReportPageLines(const ReportDocument &doc, int index);
// The whole document as plain text: each page's lines, pages parted by a form feed.
QString ReportPlainText(const ReportDocument &doc);
// One page as an HTML page: texts escaped and placed in inches, lines and boxes drawn as SVG,
// the page's pictures referring to the files in `pictureNames`, in the order they are drawn.
QString ReportPageHtml(const ReportDocument &doc, int index, const QStringList &pictureNames);
