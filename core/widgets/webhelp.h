#pragma once
// The pages of the maker's web site that the "Web Help" buttons and the main window's help buttons
// open, for example "inventory_new.htm".
#include <QString>

// The page's address: the site named in "options.ini" of the settings folder (section "web", key
// "site"), else the maker's site, then the page and the query "?from=BRVT".
QString WebPageUrl(const QString &page);

// Opens the page in the desktop's browser (through ShellOpenUrl); false when nothing opened it.
bool ShowWebHelp(const QString &page);
