#include "websearch/pagehtml.h"

#include "websearch/html.h"

QString PhonePage(const QString &title, int widthPx, const QString &bodyHtml)
{
    // Borders and padding count inside the given widths, so that a 307 px edit stays 307 px and
    // the page never scrolls sideways on a 320 px screen.
    const QString style =
        QStringLiteral("*{box-sizing:border-box}\n"
                       "body{margin:0;padding:4px;width:%1px;max-width:100%;font-family:sans-serif;overflow-wrap:anywhere}\n"
                       "form{margin:0}\n"
                       "table{border-collapse:collapse;table-layout:fixed}\n"
                       "td,th{text-align:left;vertical-align:top;padding:2px}\n"
                       ".grid td,.grid th{border:1px solid #999}\n")
            .arg(widthPx);
    return HtmlDocument(title, bodyHtml, style);
}

QString SubmitButton(const QString &name, const QString &caption, int fontSize)
{
    return QStringLiteral("<input type=\"submit\" name=\"%1\" value=\"%2\" style=\"font-size:%3px\" />")
        .arg(HtmlEscape(name), HtmlEscape(caption))
        .arg(fontSize);
}
