/*
 * Hands the page's address to the desktop's browser, returning whether that succeeded.
 */
#include "inventory/tablewindow/pending_webhelp.h"

#include <QDesktopServices>
#include <QUrl>

bool ShowWebHelp(const QString &page)
{
    return QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.brevant.example/") + page + QStringLiteral("?from=BRVT")));
}
