/*
 * Saves a recorded document in the format its file name asks for, and turns pages into plain text
 * and HTML. SaveReportFile hands PDF to SaveReportPdf; for the other formats it first builds every
 * file in memory as a path with its bytes and only then writes them, so a cancel leaves the disk
 * untouched. Text and HTML output both find where a run lies through Place. Pages count from 1 in
 * file names and status steps, but from 0 where a function takes an index.
 */
#include "print/reportfiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "print/reportmetrics.h"
#include "print/reportpainter.h"
#include "print/reportstatus.h"
#include "core/files/ownerfiles.h"

namespace {

// Used for whole pages in a JPEG save, where a page 8.5 inches wide comes to 612 pixels. Pictures
// beside an HTML page are encoded at their own pixel size.
constexpr int kJpegDpi = 72;
constexpr int kJpegQuality = 90;

using FileBytes = std::pair<QString, QByteArray>;

QByteArray JpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.write(image);
    return bytes;
}

// Where a text run really lies: the box of a centred or right-aligned run is wider than its text.
struct PlacedText {
    double top, left, right, height;
    QString text;
};

// Finds the run's real left edge from its measured width: in a box from 2 to 6 inches, a text 1
// inch wide starts at 5 when right-aligned and at 3.5 when centred. Without either flag it starts
// at the box's left edge.
PlacedText Place(const ReportText &step)
{
    const double width = ReportTextWidth(step.font, step.text);
    double left = step.box.left();
    if (step.align & Qt::AlignRight)
        left = step.box.right() - width;
    else if (step.align & Qt::AlignHCenter)
        left = step.box.center().x() - width / 2;
    return {step.box.top(), left, left + width, step.box.height(), step.text};
}

QString Inches(double value) { return QString::number(value, 'f', 4) + "in"; }
QString Number(double value) { return QString::number(value, 'f', 4); }

QString CssFont(const QFont &font)
{
    QString css = QStringLiteral("font-family:'%1',sans-serif;font-size:%2pt;")
                      .arg(font.family().toHtmlEscaped(), QString::number(font.pointSizeF(), 'f', 1));
    if (font.bold())
        css += "font-weight:bold;";
    if (font.italic())
        css += "font-style:italic;";
    // Both decorations go into one property, because a second text-decoration declaration would
    // override the first.
    if (font.underline() || font.strikeOut())
        css += QStringLiteral("text-decoration:%1;")
                   .arg(font.underline() && font.strikeOut() ? "underline line-through"
                        : font.underline()                  ? "underline"
                                                            : "line-through");
    return css;
}

// An invalid colour, such as the default fill of DrawRect, becomes "none", so the shape is left
// unfilled.
QString SvgColor(const QColor &color) { return color.isValid() ? color.name() : QStringLiteral("none"); }

// The files of an HTML save: a page each, and the pictures of each page beside it.
std::vector<FileBytes> HtmlFiles(const ReportDocument &doc, const QString &path, ReportStatus *status,
                                 bool &cancelled)
{
    std::vector<FileBytes> files;
    const QFileInfo info(path);
    for (int page = 1; page <= doc.PageCount(); ++page) {
        // Without a status there is no way to cancel. After a cancel the files built so far are
        // discarded.
        if (status && !status->Step(page)) {
            cancelled = true;
            return {};
        }
        const QString pageFile = ReportPageFileName(path, page);
        QStringList pictures;
        // Null pictures are skipped by the same test as in ReportPageHtml, which takes the names
        // by position. If the two tests differed, later pictures would be shown from the wrong
        // files.
        for (const ReportStep &step : doc.pages[size_t(page - 1)].steps)
            if (const auto *image = std::get_if<ReportImage>(&step); image && !image->image.isNull()) {
                // Saving report.html gives the first picture of page 2 the name report_p2_1.jpg.
                // The page gets this bare name and the file list the full path, so the saved files
                // can be moved together.
                const QString name = QStringLiteral("%1_p%2_%3.jpg")
                                         .arg(info.completeBaseName())
                                         .arg(page)
                                         .arg(pictures.size() + 1);
                pictures << name;
                files.emplace_back(info.absolutePath() + "/" + name, JpegBytes(image->image));
            }
        files.emplace_back(pageFile, ReportPageHtml(doc, page - 1, pictures).toUtf8());
    }
    return files;
}

std::vector<FileBytes> JpegFiles(const ReportDocument &doc, const QString &path, ReportStatus *status,
                                 bool &cancelled)
{
    std::vector<FileBytes> files;
    for (int page = 1; page <= doc.PageCount(); ++page) {
        if (status && !status->Step(page)) {
            cancelled = true;
            return {};
        }
        files.emplace_back(ReportPageFileName(path, page),
                           JpegBytes(RenderReportPage(doc, page - 1, kJpegDpi)));
    }
    return files;
}

bool WriteFiles(const std::vector<FileBytes> &files, QString *error)
{
    for (const auto &[path, bytes] : files) {
        // The conditions run in this order because commit is what puts the finished file in place
        // of the old one; a short write fails before it. Files committed before a failing one
        // stay.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            if (error)
                *error = file.errorString();
            return false;
        }
        // Runs after the commit, when the new file stands under its final name.
        ShareWithGroupIfShared(path);
    }
    return true;
}

} // namespace

QString ReportFileFilter()
{
    return QStringLiteral("Adobe Acrobat (PDF)|*.pdf|Web Page (HTML)|*.html;*.htm|"
                          "JPEG Files (JPG)|*.jpg|Plain Text (TXT)|*.txt");
}

ReportFileFormat ReportFileFormatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "html" || suffix == "htm")
        return ReportFileFormat::Html;
    if (suffix == "jpg" || suffix == "jpeg")
        return ReportFileFormat::Jpeg;
    if (suffix == "txt")
        return ReportFileFormat::Text;
    return ReportFileFormat::Pdf;
}

QString ReportPageFileName(const QString &path, int page)
{
    if (page <= 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    // Only the last suffix and its dot are cut, and the folder part stays as given: page 3 of
    // report.html becomes report_3.html, page 2 of a.tar.gz becomes a.tar_2.gz, and page 2 of a
    // bare report becomes report_2.
    QString stem = path.left(path.size() - (suffix.isEmpty() ? 0 : suffix.size() + 1));
    return stem + "_" + QString::number(page) + (suffix.isEmpty() ? QString() : "." + suffix);
}

QStringList ReportPageLines(const ReportDocument &doc, int index)
{
    QStringList lines;
    if (index < 0 || index >= doc.PageCount())
        return lines;
    // Empty runs are left out before any grouping, so they can neither start a line nor affect the
    // spacing between lines.
    std::vector<PlacedText> runs;
    for (const ReportStep &step : doc.pages[size_t(index)].steps)
        if (const auto *text = std::get_if<ReportText>(&step); text && !text->text.isEmpty())
            runs.push_back(Place(*text));
    // The grouping below walks downwards and needs the runs ordered by top. A stable sort keeps
    // runs with equal tops in the order they were recorded.
    std::stable_sort(runs.begin(), runs.end(), [](const PlacedText &a, const PlacedText &b) {
        return a.top < b.top;
    });
    // Runs whose tops lie within half a line of the line's first run share its line; an empty
    // band of a line or more between two lines is a blank line each.
    double previousTop = 0, previousHeight = 0;
    for (size_t i = 0; i < runs.size();) {
        if (previousHeight > 0) {
            // After a line at 1.0 with height 0.2, a run at 1.6 gives 0.6 / 0.2 = 3 line steps and
            // so 2 blank lines, while one at 1.2 gives none. Space above the first line is not
            // counted, as previousHeight is still 0 there.
            const int blanks = int(std::floor((runs[i].top - previousTop) / previousHeight + 0.5)) - 1;
            for (int b = 0; b < blanks; ++b)
                lines << QString();
        }
        previousTop = runs[i].top;
        // The lower limit keeps a run of zero height from dividing by zero at the next line or
        // passing for no previous line.
        previousHeight = std::max(runs[i].height, 0.01);
        const double lineTop = runs[i].top;
        // Must be above zero: otherwise the loop below would not even take the run at i, and the
        // outer loop would never move on. It is measured from the first run only, so a line at 1.0
        // with height 0.2 takes tops below 1.1 and slightly lower runs cannot chain onto it.
        const double reach = std::max(runs[i].height, 0.01) / 2;
        size_t end = i;
        while (end < runs.size() && runs[end].top < lineTop + reach)
            ++end;
        // Sorts by left edge within this line only; the order of the lines themselves is settled.
        std::stable_sort(runs.begin() + qsizetype(i), runs.begin() + qsizetype(end),
                         [](const PlacedText &a, const PlacedText &b) { return a.left < b.left; });
        QString line;
        double lastRight = 0;
        for (size_t k = i; k < end; ++k) {
            // A gap of more than a thin blank between runs reads as a blank.
            if (!line.isEmpty() && runs[k].left > lastRight + 0.02 && !line.endsWith(' '))
                line += ' ';
            line += runs[k].text;
            // Runs may overlap, so the furthest right edge counts rather than that of the last
            // run. With an edge at 2.00, a run starting at 2.05 gets a blank before it and one at
            // 2.01 is joined directly.
            lastRight = std::max(lastRight, runs[k].right);
        }
        lines << line;
        i = end;
    }
    return lines;
}

QString ReportPlainText(const ReportDocument &doc)
{
    QStringList pages;
    for (int i = 0; i < doc.PageCount(); ++i) {
        const QStringList lines = ReportPageLines(doc, i);
        // A page without text still adds an entry, so the form feeds keep the page count: when the
        // second of three pages is empty, two feeds stand between the first and the third.
        pages << (lines.isEmpty() ? QString() : lines.join('\n') + '\n');
    }
    return pages.join('\f');
}

QString ReportPageHtml(const ReportDocument &doc, int index, const QStringList &pictureNames)
{
    const QSizeF paper = doc.setup.PaperSize();
    QString html;
    html += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>" + doc.title.toHtmlEscaped() +
            "</title>\n<style>body{margin:0;background:#ccc}.page{position:relative;background:#fff;"
            "overflow:hidden;width:" + Inches(paper.width()) + ";height:" + Inches(paper.height()) +
            "}.page>div{position:absolute;white-space:pre;line-height:1}"
            ".page>img,.page>svg{position:absolute;left:0;top:0}</style></head>\n<body><div class=\"page\">\n";
    // The view box has the paper's size in inches as its units, so the coordinates of the steps go
    // in as they were recorded.
    html += "<svg width=\"" + Inches(paper.width()) + "\" height=\"" + Inches(paper.height()) +
            "\" viewBox=\"0 0 " + Number(paper.width()) + " " + Number(paper.height()) + "\">\n";
    const ReportPage &page = doc.pages[size_t(index)];
    // Shapes are gathered in one SVG, and pictures and texts follow in a second pass, so they lie
    // over the shapes whatever the recording order. A pen of 1 point becomes 1/72 = 0.0139, and
    // one of 0 is raised to half a point, 0.0069.
    for (const ReportStep &step : page.steps) {
        // Pen widths are points; the drawing is in inches. 0 is the thinnest line.
        if (const auto *line = std::get_if<ReportLine>(&step))
            html += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                                   "stroke-width=\"%6\"/>\n")
                        .arg(Number(line->line.x1()), Number(line->line.y1()), Number(line->line.x2()),
                             Number(line->line.y2()), SvgColor(line->color),
                             Number(std::max(line->width, 0.5) / 72));
        else if (const auto *rect = std::get_if<ReportRect>(&step))
            html += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" "
                                   "fill=\"%6\" stroke=\"%7\" stroke-width=\"%8\"/>\n")
                        .arg(Number(rect->box.x()), Number(rect->box.y()), Number(rect->box.width()),
                             Number(rect->box.height()), Number(rect->radius), SvgColor(rect->fill),
                             SvgColor(rect->pen), Number(std::max(rect->penWidth, 0.5) / 72));
    }
    html += "</svg>\n";
    int picture = 0;
    for (const ReportStep &step : page.steps) {
        if (const auto *image = std::get_if<ReportImage>(&step); image && !image->image.isNull()) {
            // The counter moves only for pictures that are not null, in step with the names from
            // HtmlFiles. If the list is too short, value() gives an empty name instead of reading
            // past its end.
            const QString name = pictureNames.value(picture++);
            html += QStringLiteral("<img src=\"%1\" alt=\"\" style=\"left:%2;top:%3;width:%4;height:%5\">\n")
                        .arg(name.toHtmlEscaped(), Inches(image->box.x()), Inches(image->box.y()),
                             Inches(image->box.width()), Inches(image->box.height()));
        } else if (const auto *text = std::get_if<ReportText>(&step); text && !text->text.isEmpty()) {
            // The measured left edge already contains the alignment, so the page needs no box
            // width, and the style's white-space:pre keeps the run on one line with its blanks.
            const PlacedText placed = Place(*text);
            html += QStringLiteral("<div style=\"left:%1;top:%2;%3color:%4\">%5</div>\n")
                        .arg(Inches(placed.left), Inches(placed.top), CssFont(text->font),
                             text->color.name(), text->text.toHtmlEscaped());
        }
    }
    html += "</div></body></html>\n";
    return html;
}

bool SaveReportFile(const ReportDocument &doc, const QString &path, ReportStatus *status, QString *error)
{
    bool cancelled = false;
    std::vector<FileBytes> files;
    switch (ReportFileFormatOf(path)) {
    case ReportFileFormat::Pdf:
        // PDF returns at once, since its own writer takes the path, the status and the error.
        return SaveReportPdf(doc, path, status, error);
    case ReportFileFormat::Html:
        files = HtmlFiles(doc, path, status, cancelled);
        break;
    case ReportFileFormat::Jpeg:
        files = JpegFiles(doc, path, status, cancelled);
        break;
    case ReportFileFormat::Text:
        // ReportPlainText takes no status, so the pages are stepped through beforehand; the loop
        // ends at the first step refused.
        for (int page = 1; page <= doc.PageCount() && !cancelled; ++page)
            cancelled = status && !status->Step(page);
        if (!cancelled)
            files.emplace_back(path, ReportPlainText(doc).toUtf8());
        break;
    }
    if (cancelled) {
        if (error)
            *error = QStringLiteral("Cancelled");
        return false;
    }
    return WriteFiles(files, error);
}
