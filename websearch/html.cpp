/*
 * Builds page markup as strings, keeping no state between calls. The error and notice pages both
 * go through MessagePageHtml, which escapes their texts, and then HtmlDocument, which escapes the
 * title but inserts body and style untouched. Text must be escaped exactly once, since a second
 * pass would make the entities themselves visible.
 */
#include "websearch/html.h"

QString HtmlEscape(const QString &text)
{
    QString out;
    // The 16 spare characters cover four ampersands, each growing from one character to five;
    // beyond that the string reallocates.
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        case '\t':
        case '\n':
        case '\r': out += c; break;
        default:
            // Tested per UTF-16 unit: surrogate halves are not in the control category, so
            // characters beyond the 16-bit range pass through whole.
            if (c.category() != QChar::Other_Control)
                out += c;
        }
    }
    return out;
}

QString HtmlDocument(const QString &title, const QString &bodyHtml, const QString &style)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\" />\n");
    html += QStringLiteral("<meta name=\"viewport\" content=\"width=320; initial-scale=1.0; maximum-scale=1.0; "
                           "user-scalable=0;\" />\n");
    html += QStringLiteral("<meta name=\"HandheldFriendly\" content=\"True\" />\n");
    html += QStringLiteral("<meta name=\"MobileOptimized\" content=\"width\" />\n");
    html += QStringLiteral("<title>") + HtmlEscape(title) + QStringLiteral("</title>\n");
    // An empty style leaves out the whole block.
    if (!style.isEmpty())
        html += QStringLiteral("<style>\n") + style + QStringLiteral("\n</style>\n");
    html += QStringLiteral("</head>\n<body>\n") + bodyHtml + QStringLiteral("\n</body>\n</html>\n");
    return html;
}

namespace {

// A heading, a line of text and one link (the address is ours, the texts are escaped here).
QString MessagePageHtml(const QString &heading, const QString &text, const char *href, const char *linkText)
{
    QString body = QStringLiteral("<h3>") + HtmlEscape(heading) + QStringLiteral("</h3>\n");
    if (!text.isEmpty())
        body += QStringLiteral("<p>") + HtmlEscape(text) + QStringLiteral("</p>\n");
    // Both places are filled in one call, so a percent sign in the address is not taken for a
    // placeholder.
    body += QStringLiteral("<p><a href=\"%1\">%2</a></p>").arg(QLatin1String(href), QLatin1String(linkText));
    // The heading goes in raw because HtmlDocument escapes it for the title.
    return HtmlDocument(heading, body);
}

} // namespace

QString ErrorPageHtml(const QString &heading, const QString &text)
{
    return MessagePageHtml(heading, text, "/$/start", "Start again");
}

QString NoticePageHtml(const QString &heading, const QString &text) { return MessagePageHtml(heading, text, "/", "Try again"); }
