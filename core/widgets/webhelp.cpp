/*
 * Builds the address of a help page from the site set in the options file, or the default one, and
 * opens it through the shell.
 */
#include "core/widgets/webhelp.h"

#include <QUrl>

#include "core/files/folders.h"
#include "core/files/inifile.h"
#include "core/values/names.h"
#include "core/widgets/shell.h"

namespace {
constexpr const char *kDefaultWebSite = "https://www.brevant.example/";
}

QString WebPageUrl(const QString &page)
{
    QString site = TIniFile(DbDir + QLatin1String(names::OptionsIni))
                       .ReadString(QStringLiteral("web"), QStringLiteral("site"), QLatin1String(kDefaultWebSite));
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    // The page goes in without a query of its own: "help.htm" ends as "help.htm?from=BRVT".
    return site + page + QStringLiteral("?from=BRVT");
}

bool ShowWebHelp(const QString &page) { return ShellOpenUrl(QUrl(WebPageUrl(page))); }
