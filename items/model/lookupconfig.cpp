/*
 * Turns the sites files and their small companions into lists and records, and writes the user's
 * choices back as lines. A LookupConfig reads "scripts.ini" once, when it is built, and keeps the
 * names found there, so a later change to that file needs a new object; paths and companion names
 * are worked out from those names at each call. LookupSites works on one sites file, whose path
 * LookupConfig can supply: a site is a section, its "$" keys name search types, and a type's name
 * is in turn the key of its address template.
 */
#include "items/model/lookupconfig.h"

#include <QFileInfo>

#include "core/files/filelookup.h"
#include "core/files/inifile.h"
#include "core/files/textfile.h"

namespace {

const QString kScriptKey = QStringLiteral("script");

QString WithSlash(const QString &folder)
{
    // An empty folder stays empty; adding the slash would turn it into the root folder.
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A file of folder found without regard to case; the name as given when there is none.
QString InFolder(const QString &folder, const QString &name)
{
    const QString found = FindFileNoCase(folder, name);
    return found.isEmpty() ? WithSlash(folder) + name : found;
}

// "books.ini" with ".map" in place of its extension (or after a name without one).
QString ChangeExtension(const QString &name, const QString &extension)
{
    // Only the last dot counts, and one at the very start begins no extension: "a.b.ini" becomes
    // "a.b.map", while ".books" becomes ".books.map".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > 0 ? name.left(dot) : name) + extension;
}

void AddOnce(QStringList &list, const QString &name)
{
    // An empty "$" key names no search type.
    if (!name.isEmpty() && !list.contains(name))
        list.append(name);
}

} // namespace

// ---- LookupSites ----

LookupSites::LookupSites(const QString &sitesFile) : ini_(std::make_unique<TIniFile>(sitesFile)) {}

// Defined here because the header only declares TIniFile, and deleting it through the unique_ptr
// needs the complete class.
LookupSites::~LookupSites() = default;

QStringList LookupSites::Sites() const
{
    return ini_->ReadSections();
}

QStringList LookupSites::SearchTypes(const QString &site) const
{
    QStringList types;
    for (const QString &key : ini_->ReadSection(site)) {
        // The key's value is the search type, not the key: "$0=isbnBook" adds "isbnBook", which is
        // also the key AddressTemplate reads in the same section.
        if (key.startsWith(QLatin1Char('$')))
            AddOnce(types, ini_->ReadString(site, key));
    }
    return types;
}

QStringList LookupSites::AllSearchTypes() const
{
    QStringList types;
    for (const QString &site : Sites()) {
        for (const QString &type : SearchTypes(site))
            AddOnce(types, type);
    }
    return types;
}

QString LookupSites::FirstSearchType(const QString &site) const
{
    // The digit decides, not the place in the file: a "$0" listed below "$1" still wins, and a
    // "$10" is not looked at although SearchTypes includes it.
    for (int i = 0; i <= 9; ++i) {
        const QString type = ini_->ReadString(site, QStringLiteral("$%1").arg(i));
        if (!type.isEmpty())
            return type;
    }
    return {};
}

QString LookupSites::AddressTemplate(const QString &site, const QString &searchType) const
{
    return searchType.isEmpty() ? QString() : ini_->ReadString(site, searchType);
}

bool LookupSites::TakesPart(const QString &site, const QString &searchType) const
{
    return !AddressTemplate(site, searchType).isEmpty();
}

QStringList LookupSites::SitesFor(const QString &searchType) const
{
    QStringList sites;
    for (const QString &site : Sites()) {
        if (TakesPart(site, searchType))
            sites.append(site);
    }
    return sites;
}

QString LookupSites::ScriptName(const QString &site, const QString &searchType) const
{
    return ini_->ReadString(site, searchType + QLatin1String("_script"));
}

QString LookupSites::DefUrlTemplate(const QString &site) const
{
    return ini_->ReadString(site, QStringLiteral("def_url"));
}

// ---- LookupConfig ----

LookupConfig::LookupConfig(const QString &scriptDir, const QString &settingsDir)
    : scriptDir_(WithSlash(scriptDir)), settingsDir_(WithSlash(settingsDir))
{
    const TIniFile ini(InFolder(scriptDir_, QLatin1String(lookupfiles::ScriptsIni)));
    webSites_ = ini.ReadString(QStringLiteral("All"), kScriptKey).trimmed();
    marcSites_ = ini.ReadString(QStringLiteral("Marc"), kScriptKey).trimmed();
    browserScripts_ = ini.ReadString(QStringLiteral("Browser"), kScriptKey).trimmed();
}

QString LookupConfig::SitesFileName(LookupKind kind) const
{
    const QString name = kind == LookupKind::Marc ? marcSites_ : webSites_;
    return name.isEmpty() ? QString::fromLatin1(lookupfiles::DefaultSites) : name;
}

QString LookupConfig::SitesFilePath(LookupKind kind) const
{
    return ScriptFilePath(SitesFileName(kind));
}

QString LookupConfig::BrowserScriptsFileName() const
{
    return browserScripts_;
}

QStringList LookupConfig::BrowserScripts() const
{
    if (browserScripts_.isEmpty())
        return {};
    return TIniFile(ScriptFilePath(browserScripts_)).ReadSections();
}

QString LookupConfig::ScriptFilePath(const QString &name) const
{
    return InFolder(scriptDir_, name);
}

QString LookupConfig::ResultFilePath() const
{
    // Joined without a search of the folder, so the path does not depend on whether the file is
    // there yet.
    return scriptDir_ + QLatin1String(lookupfiles::Result);
}

QString LookupConfig::ConvertScriptPath() const
{
    return ScriptFilePath(QLatin1String(lookupfiles::ConvertScript));
}

QString LookupConfig::MarcTempPath() const
{
    return scriptDir_ + QLatin1String(lookupfiles::MarcTemp);
}

QString LookupConfig::SearchPagePath() const
{
    return InFolder(settingsDir_, QLatin1String(lookupfiles::SearchPage));
}

QString LookupConfig::PlacementFilePath() const
{
    return settingsDir_ + QLatin1String(lookupfiles::Placement);
}

QString LookupConfig::SitesSibling(LookupKind kind, const QString &extension) const
{
    // "books.ini" gives "books.rul", so the companions follow the sites file and not the kind:
    // when both kinds name the same sites file, or both fall back to the default, they share one
    // mapping, one set of rules and one set of last choices.
    return ChangeExtension(SitesFileName(kind), extension);
}

QStringList LookupConfig::ReadFieldMapping(LookupKind kind) const
{
    const QString name = SitesSibling(kind, QStringLiteral(".map"));
    // A mapping in the settings folder, once there, is the one read: written mappings go to the
    // script folder.
    const QString own = FindFileNoCase(settingsDir_, name);
    return ReadTextLines(own.isEmpty() ? ScriptFilePath(name) : own);
}

bool LookupConfig::WriteFieldMapping(LookupKind kind, const QStringList &lines) const
{
    return WriteTextLines(scriptDir_ + SitesSibling(kind, QStringLiteral(".map")), lines);
}

ImportRules LookupConfig::ReadImportRules(LookupKind kind) const
{
    ImportRules rules;
    rules.Rules = ReadTextLines(ScriptFilePath(SitesSibling(kind, QStringLiteral(".rul"))));
    if (!rules.Rules.isEmpty()) {
        bool number = false;
        // A first line that is no number stays in the list as a rule, with the choice left at
        // AllTrue. The lines "1" and "[a]=[b]" give OneTrue and one rule; "[a]=[b]" alone gives
        // AllTrue and one rule.
        const int choice = rules.Rules.first().trimmed().toInt(&number);
        if (number) {
            // A number that is none of the three choices leaves the first one.
            if (choice >= ImportRules::AllTrue && choice <= ImportRules::NoneTrue)
                rules.Choice = choice;
            // Removed even when out of range: a first line "7" leaves AllTrue and must not be
            // taken for a rule.
            rules.Rules.removeFirst();
        }
    }
    return rules;
}

bool LookupConfig::WriteImportRules(LookupKind kind, const ImportRules &rules) const
{
    // The choice is written even when it is the default, so that a first rule which is itself a
    // plain number is not read back as the choice.
    return WriteTextLines(scriptDir_ + SitesSibling(kind, QStringLiteral(".rul")),
                          QStringList{QString::number(rules.Choice)} + rules.Rules);
}

LastChoices LookupConfig::ReadLastChoices(LookupKind kind) const
{
    const QStringList lines = ReadTextLines(ScriptFilePath(SitesSibling(kind, QStringLiteral(".web"))));
    LastChoices choices;
    if (!lines.isEmpty())
        choices.SearchType = lines.first();
    // Skips the type and the empty line after it; a file of fewer than three lines gives no
    // checked sites.
    choices.CheckedSites = lines.mid(2);
    return choices;
}

bool LookupConfig::WriteLastChoices(LookupKind kind, const LastChoices &choices) const
{
    // The empty text holds the second line, which ReadLastChoices passes over; without it the
    // first checked site would be lost on reading.
    return WriteTextLines(scriptDir_ + SitesSibling(kind, QStringLiteral(".web")),
                          QStringList{choices.SearchType, QString()} + choices.CheckedSites);
}

QStringList LookupConfig::ReadFavourites() const
{
    return ReadTextLines(InFolder(settingsDir_, QLatin1String(lookupfiles::Favourites)));
}
