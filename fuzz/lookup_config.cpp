// The look-up configuration as the lookup window reads it from the script folder: "scripts.ini",
// the sites file it names with each site's search types, addresses and scripts, the field
// mapping, import rules, last choices and favourites beside it. The input is the files in that
// order, split by lines "=====". The mapping and the rules are applied to a found record as an
// import applies them.
#include "items/model/fieldmapping.h"
#include "items/model/lookupaddress.h"
#include "items/model/lookupconfig.h"
#include "fuzzsupport.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString folder = fuzzsupport::ScratchDir();
    static const QString scripts = folder + QStringLiteral("scripts/"), settings = folder + QStringLiteral("settings/");
    static const bool made = QDir().mkpath(scripts) && QDir().mkpath(settings);
    if (!made)
        abort();
    const QList<QByteArray> parts = fuzzsupport::Parts(data, size, 6);
    const QString files[] = {scripts + QStringLiteral("scripts.ini"), scripts + QStringLiteral("books.ini"),
                             scripts + QStringLiteral("books.map"),   scripts + QStringLiteral("books.rul"),
                             scripts + QStringLiteral("books.web"),   settings + QStringLiteral("fav.lst")};
    for (int i = 0; i < 6; ++i)
        fuzzsupport::WriteFile(files[i], parts[i]);

    const LookupConfig config(scripts, settings);
    for (const LookupKind kind : {LookupKind::Web, LookupKind::Marc}) {
        // The names lead to files of the script folder only: one elsewhere could be any file of
        // the machine (a device that never ends), which says nothing of the readers.
        if (config.SitesFileName(kind).contains(u'/'))
            continue;
        const lookup::FoundRecord record{{QStringLiteral("title245"), QStringLiteral("isbn020")},
                                         {QStringLiteral("Caf\u00e9 &amp; Bar"), QStringLiteral("0306406152")},
                                         QStringLiteral("Site A")};
        const QStringList columns = {QStringLiteral("ITEM_NAME"), QStringLiteral("ISBN"), QStringLiteral("NOTES")};
        QString text;
        for (const QString &line : config.ReadFieldMapping(kind).mid(0, 64)) {
            const lookup::MappingLine mapping = lookup::ParseMappingLine(line, columns);
            if (mapping.Valid)
                text = lookup::MappedColumnText(text, lookup::MappingValue(mapping.Expression, record), mapping.Append,
                                                mapping.Target == QLatin1String("NOTES"), 40);
        }
        const ImportRules rules = config.ReadImportRules(kind);
        lookup::ImportAllowed(rules.Rules.mid(0, 64), lookup::RuleChoice(qBound(0, rules.Choice, 2)), record,
                              [&](const QString &column) { return column.compare(QLatin1String("ITEM_NAME"), Qt::CaseInsensitive) == 0 ? text : QString(); });
        config.ReadLastChoices(kind);
        const LookupSites sites(config.SitesFilePath(kind));
        const QStringList types = sites.AllSearchTypes();
        for (const QString &site : sites.Sites().mid(0, 16)) {
            sites.FirstSearchType(site);
            sites.DefUrlTemplate(site);
            for (const QString &type : sites.SearchTypes(site).mid(0, 16)) {
                sites.ScriptName(site, type);
                if (sites.TakesPart(site, type))
                    BuildRequestAddress(sites.AddressTemplate(site, type), SearchValueFor(type, QStringLiteral("0-306-40615-x"), false),
                                        QStringLiteral("1"));
            }
        }
        for (const QString &type : types.mid(0, 16))
            sites.SitesFor(type);
    }
    if (!config.BrowserScriptsFileName().contains(u'/'))
        config.BrowserScripts();
    config.ReadFavourites();
    return 0;
}
