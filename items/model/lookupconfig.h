#pragma once
// The files that drive the web and MARC lookups, each named here and nowhere else: "scripts.ini"
// names the sites file of each kind of lookup, the sites file describes the sites with their
// search types, request addresses and scripts, and small files beside it keep the user's field
// mapping, import rules and last choices. Two folders hold them: the script folder and the
// settings folder of the open database. Reading never fails (a missing file reads as empty);
// files are written atomically as UTF-8.
#include <QString>
#include <QStringList>
#include <memory>

class TIniFile;

// The names of the lookup files.
namespace lookupfiles {
inline constexpr const char *ScriptsIni = "scripts.ini";      // script folder, read only
inline constexpr const char *DefaultSites = "books.ini";      // script folder
inline constexpr const char *Result = "result.htm";           // script folder: input of the script runs
inline constexpr const char *ConvertScript = "convert_852.txt"; // script folder: the MARC conversion
inline constexpr const char *MarcTemp = "marc_temp.txt";      // script folder: its output
inline constexpr const char *SearchPage = "searchpg.htm";     // settings folder: local start page
inline constexpr const char *Placement = "html.wnd";          // settings folder: lookup window placement
inline constexpr const char *Favourites = "fav.lst";          // settings folder, read only here
} // namespace lookupfiles

// Web lookups (the lookup window's web mode and the single-item lookups) and the MARC import use
// the sites files named in the sections [All] and [Marc] of "scripts.ini".
enum class LookupKind { Web, Marc };

// The choice "Import Item if :" and the rule lines of the ".rul" file.
struct ImportRules {
    enum Choice { AllTrue = 0, OneTrue = 1, NoneTrue = 2 };
    int Choice = AllTrue;
    QStringList Rules;
};

// The ".web" file: the search type chosen last and the sites that were checked.
struct LastChoices {
    QString SearchType;
    QStringList CheckedSites;
};

// One sites file: one section per site, in file order.
class LookupSites {
public:
    // A missing file has no sites.
    explicit LookupSites(const QString &sitesFile);
    ~LookupSites();

    QStringList Sites() const;
    // The search types a site names in its keys that begin with "$", each once, in file order.
    QStringList SearchTypes(const QString &site) const;
    // The search types of all sites, each once, in the order they first occur (the lookup window).
    QStringList AllSearchTypes() const;
    // The first non-empty of "$0" to "$9" (the single-item lookups); empty when there is none.
    QString FirstSearchType(const QString &site) const;
    // The request address template of a search type; a site takes part in a search type only
    // when it is not empty.
    QString AddressTemplate(const QString &site, const QString &searchType) const;
    bool TakesPart(const QString &site, const QString &searchType) const;
    // The sites that take part in a search type, in file order.
    QStringList SitesFor(const QString &searchType) const;
    // The script file name of a search type (key type + "_script") and the record-page template.
    QString ScriptName(const QString &site, const QString &searchType) const;
    QString DefUrlTemplate(const QString &site) const;

private:
    std::unique_ptr<TIniFile> ini_;
};

class LookupConfig {
public:
    // Reads "scripts.ini" of scriptDir now. Both folders are folder values ending with "/".
    LookupConfig(const QString &scriptDir, const QString &settingsDir);

    QString ScriptDir() const { return scriptDir_; }
    QString SettingsDir() const { return settingsDir_; }

    // The sites file named in "scripts.ini" ("books.ini" when the value is missing or empty).
    QString SitesFileName(LookupKind kind) const;
    // Its path in the script folder, found without regard to case.
    QString SitesFilePath(LookupKind kind) const;
    // The browser-scripts file ("" without [Browser]) and its script names (read only).
    QString BrowserScriptsFileName() const;
    QStringList BrowserScripts() const;

    // A file of the script folder, found without regard to case (the name as given when absent).
    QString ScriptFilePath(const QString &name) const;
    QString ResultFilePath() const;
    QString ConvertScriptPath() const;
    QString MarcTempPath() const;
    QString SearchPagePath() const;
    QString PlacementFilePath() const;

    // The field mapping (".map" beside the sites file): read from the settings folder when the
    // file is there, else from the script folder; written to the script folder.
    QStringList ReadFieldMapping(LookupKind kind) const;
    bool WriteFieldMapping(LookupKind kind, const QStringList &lines) const;
    // The import rules (".rul", script folder): line 1 the choice when it is a number.
    ImportRules ReadImportRules(LookupKind kind) const;
    bool WriteImportRules(LookupKind kind, const ImportRules &rules) const;
    // The last choices (".web", script folder): the type, an empty line, the checked sites.
    LastChoices ReadLastChoices(LookupKind kind) const;
    bool WriteLastChoices(LookupKind kind, const LastChoices &choices) const;
    // The favourite pages ("fav.lst", settings folder), one address a line.
    QStringList ReadFavourites() const;

private:
    // The sites file's name with another extension (".map", ".rul", ".web").
    QString SitesSibling(LookupKind kind, const QString &extension) const;

    QString scriptDir_;
    QString settingsDir_;
    QString webSites_;
    QString marcSites_;
    QString browserScripts_;
};
