#pragma once
// The pieces every page of the web search server shares: escaping of every value that goes into
// HTML, the document frame with the phone header lines, and the generic error page.
#include <QString>

// Escapes &, <, >, " and ' so that a value is safe in text and in quoted attributes. Control
// characters other than tab and line ends are left out: a NUL or an escape taken from the
// database never reaches the browser.
QString HtmlEscape(const QString &text);

// A whole UTF-8 HTML document: the title, the three header lines for phone browsers, an optional
// style block, then the body markup as given (already escaped by the caller).
QString HtmlDocument(const QString &title, const QString &bodyHtml, const QString &style = {});

// The page shown when a request cannot be served; the text is escaped here. The link starts a
// fresh session on the search page.
QString ErrorPageHtml(const QString &heading, const QString &text);

// The page of a request that can be served shortly (a backup running, the server busy): the
// heading and text escaped here, and a link back to the session as it is.
QString NoticePageHtml(const QString &heading, const QString &text);
