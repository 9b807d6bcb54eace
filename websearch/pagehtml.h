#pragma once
// The shell the search, detail and borrower pages share: a phone-sized document of a fixed width
// and the form controls they are made of. Every text that reaches the markup goes through
// HtmlEscape here or in the page.
#include <QString>

// The whole document, widthPx wide, with the phone header lines (HtmlDocument).
QString PhonePage(const QString &title, int widthPx, const QString &bodyHtml);

// A submit button of the page's form; the browser posts name=caption for the one pressed.
QString SubmitButton(const QString &name, const QString &caption, int fontSize);
