/*
 * Keeps named entries in four ini files of one settings folder, with the category as section and
 * the entry name as key. The public methods mostly choose a file and pass on to the small helpers
 * at the top, each of which opens its own TIniFile, so nothing but the folder is held between
 * calls. Helpers that change something finish with UpdateFile. Reordering goes another way:
 * MoveEntry reads a whole category, moves one entry in memory and hands the list to
 * ReplaceCategory.
 */
#include "core/files/catalogues.h"

#include <QFile>

#include "core/files/folders.h"
#include "core/files/inifile.h"
#include "core/values/names.h"

namespace {

// Path appends these names directly to dbDir_, which is why that must end with "/".
const char *const kFilters = "filters.ini";
const char *const kReports = "reports.ini";
const char *const kLabels = "labels.ini";
const char *const kCustomViews = names::CustViewIni;

// One key per open and update. Writing several entries that belong together should go through
// ReplaceCategory, which updates the file once.
void Write(const QString &path, const QString &section, const QString &key, const QString &value)
{
    TIniFile ini(path);
    ini.WriteString(section, key, value);
    ini.UpdateFile();
}

// The fallback is a null string, so callers such as LoadFilter and GetReportDesc cannot tell a
// missing entry from an empty one.
QString Read(const QString &path, const QString &section, const QString &key)
{
    return TIniFile(path).ReadString(section, key, QString());
}

// The null check is made here and in the two helpers below, so the public list readers pass lst on
// unchecked.
void Keys(const QString &path, QStringList *lst, const QString &section)
{
    if (lst)
        *lst = TIniFile(path).ReadSection(section);
}

void Values(const QString &path, QStringList *lst, const QString &section)
{
    if (lst)
        *lst = TIniFile(path).ReadSectionValues(section);
}

void Sections(const QString &path, QStringList *lst)
{
    if (lst)
        *lst = TIniFile(path).ReadSections();
}

void DeleteKey(const QString &path, const QString &section, const QString &key)
{
    TIniFile ini(path);
    ini.DeleteKey(section, key);
    ini.UpdateFile();
}

// Removes the section itself, whereas ReplaceCategory deletes key by key so that the section keeps
// its place.
void Erase(const QString &path, const QString &section)
{
    TIniFile ini(path);
    ini.EraseSection(section);
    ini.UpdateFile();
}

} // namespace

QString ChangeFileExt(const QString &name, const QString &ext)
{
    // A dot in first place does not start an extension, so ".rpt" is kept whole and ext is added.
    // Only the last extension is replaced: "Loans.old.rpt" with ".lab" gives "Loans.old.lab". The
    // search covers the whole string, so a dot in a folder part would count too.
    const int dot = name.lastIndexOf('.');
    return (dot > 0 ? name.left(dot) : name) + ext;
}

// Const although it writes: only the file changes, not dbDir_. The other writers are const for the
// same reason.
void TCatalogues::SaveFilter(const QString &txt, const QString &dbName, const QString &filterName) const
{
    Write(Path(kFilters), dbName, filterName, txt);
}

// txt is overwritten even when the filter does not exist, so a caller's earlier text is not kept
// as a default.
void TCatalogues::LoadFilter(QString &txt, const QString &dbName, const QString &filterName) const
{
    txt = Read(Path(kFilters), dbName, filterName);
}

void TCatalogues::GetFilters(QStringList *lst, const QString &dbName) const { Values(Path(kFilters), lst, dbName); }
void TCatalogues::GetFilterNames(QStringList *lst, const QString &dbName) const { Keys(Path(kFilters), lst, dbName); }
void TCatalogues::GetFilterCategories(QStringList *lst) const { Sections(Path(kFilters), lst); }

void TCatalogues::DeleteFilter(const QString &dbName, const QString &filterName) const
{
    DeleteKey(Path(kFilters), dbName, filterName);
}

void TCatalogues::DeleteAllFilters(const QString &dbName) const { Erase(Path(kFilters), dbName); }

void TCatalogues::AddReport(const QString &dbName, const QString &reportName, const QString &reportDesc) const
{
    Write(Path(kReports), dbName, reportName, reportDesc);
}

QString TCatalogues::GetReportDesc(const QString &dbName, const QString &reportName) const
{
    return Read(Path(kReports), dbName, reportName);
}

void TCatalogues::GetReports(QStringList *lst, const QString &dbName) const { Values(Path(kReports), lst, dbName); }
void TCatalogues::GetReportNames(QStringList *lst, const QString &dbName) const { Keys(Path(kReports), lst, dbName); }
void TCatalogues::GetReportCategories(QStringList *lst) const { Sections(Path(kReports), lst); }

void TCatalogues::DeleteReport(const QString &dbName, const QString &reportName) const
{
    DeleteKey(Path(kReports), dbName, reportName);
    // The file is found from reportName alone, without dbName, and is deleted whether or not the
    // key was there.
    DeleteTemplateFile(reportName, ".rpt");
}

void TCatalogues::DeleteAllReports(const QString &dbName) const { Erase(Path(kReports), dbName); }

void TCatalogues::AddLabel(const QString &dbName, const QString &labelName, const QString &labelDesc) const
{
    Write(Path(kLabels), dbName, labelName, labelDesc);
}

QString TCatalogues::GetLabelDesc(const QString &dbName, const QString &labelName) const
{
    return Read(Path(kLabels), dbName, labelName);
}

void TCatalogues::GetLabels(QStringList *lst, const QString &dbName) const { Values(Path(kLabels), lst, dbName); }
void TCatalogues::GetLabelNames(QStringList *lst, const QString &dbName) const { Keys(Path(kLabels), lst, dbName); }
void TCatalogues::GetLabelCategories(QStringList *lst) const { Sections(Path(kLabels), lst); }

void TCatalogues::DeleteLabel(const QString &dbName, const QString &labelName) const
{
    DeleteKey(Path(kLabels), dbName, labelName);
    // The extension is replaced, not just added: label "Loans" and label "Loans.rpt" both lead to
    // "Loans.lab".
    DeleteTemplateFile(labelName, ".lab");
}

void TCatalogues::DeleteAllLabels(const QString &dbName) const { Erase(Path(kLabels), dbName); }

// The category comes last here, while the filter, report and label methods take dbName before the
// entry's name. All are QString, so the compiler will not notice swapped arguments.
void TCatalogues::SaveCustomView(const QString &sql, const QString &viewName, const QString &category) const
{
    Write(Path(kCustomViews), category, viewName, sql);
}

void TCatalogues::LoadCustomView(QString &sql, const QString &viewName, const QString &category) const
{
    sql = Read(Path(kCustomViews), category, viewName);
}

void TCatalogues::GetCustomViewSQL(QStringList *lst, const QString &category) const
{
    Values(Path(kCustomViews), lst, category);
}

void TCatalogues::GetCustomViewNames(QStringList *lst, const QString &category) const
{
    Keys(Path(kCustomViews), lst, category);
}

void TCatalogues::DeleteCustomView(const QString &viewName, const QString &category) const
{
    DeleteKey(Path(kCustomViews), category, viewName);
}

void TCatalogues::DeleteAllCustomViews(const QString &category) const { Erase(Path(kCustomViews), category); }

void TCatalogues::DeleteTemplateFile(const QString &name, const QString &ext) const
{
    // A catalogue key is only ever a template's file name; one with a folder part (or "..")
    // would let an edited catalogue delete files outside the settings folder.
    const QString file = ChangeFileExt(name, ext);
    // The ".." test looks at the finished name, since replacing the extension can create one: "."
    // with ".rpt" gives "..rpt", and so does "..", whose last dot is cut off first. An empty name
    // would otherwise become a file called just ".rpt".
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || file.startsWith(".."))
        return;
    QFile::remove(dbDir_ + file);
}

// CustomViews is answered after the switch, so there is a return on every path. A new enumerator
// needs its own case, or it ends up at the custom views file.
QString TCatalogues::Path(TCatalogueFile file) const
{
    switch (file) {
    case TCatalogueFile::Filters:
        return Path(kFilters);
    case TCatalogueFile::Reports:
        return Path(kReports);
    case TCatalogueFile::Labels:
        return Path(kLabels);
    case TCatalogueFile::CustomViews:
        break;
    }
    return Path(kCustomViews);
}

bool TCatalogues::MoveEntry(TCatalogueFile file, const QString &category, const QString &name, int by) const
{
    TCatalogueEntries entries = ReadCategory(file, category);
    qsizetype from = -1;
    // Stops at the first exact match; the comparison is case-sensitive.
    for (qsizetype i = 0; i < entries.size() && from < 0; ++i)
        if (entries[i].first == name)
            from = i;
    const qsizetype target = from + by;
    // from must be tested by itself: for a missing name it is -1, and with by = 1 the target would
    // be a valid 0. Of three entries, the last one (index 2) moved by 1 has target 3 and is
    // refused.
    if (from < 0 || target < 0 || target >= entries.size())
        return false;
    entries.move(from, target);
    ReplaceCategory(file, category, entries);
    return true;
}

TCatalogueEntries TCatalogues::ReadCategory(TCatalogueFile file, const QString &category) const
{
    // Names and values come from the same TIniFile object, so they belong to one state of the
    // file.
    const TIniFile ini(Path(file));
    TCatalogueEntries entries;
    for (const QString &key : ini.ReadSection(category))
        entries.append({key, ini.ReadString(category, key)});
    return entries;
}

void TCatalogues::ReplaceCategory(TCatalogueFile file, const QString &category, const TCatalogueEntries &entries) const
{
    TIniFile ini(Path(file));
    // Every old key goes first, which also drops those absent from entries; the rest are then
    // written in the order of the list. UpdateFile comes only after both loops, so the emptied
    // category is not saved in between.
    for (const QString &key : ini.ReadSection(category))
        ini.DeleteKey(category, key);
    for (const auto &[key, value] : entries)
        ini.WriteString(category, key, value);
    ini.UpdateFile();
}

// The result holds its own copy of the folder, so one kept across a change of DbDir still works on
// the old database's files.
TCatalogues Catalogues() { return TCatalogues(DbDir); }

QString CatalogueKeyName(const QString &typed, const QString &alsoDrop)
{
    QString name;
    for (const QChar c : typed)
        if (c != QLatin1Char('=') && !alsoDrop.contains(c))
            name += c;
    name = name.trimmed();
    // Trimmed again after each removal, because a blank may hide the next mark: "; # Loans"
    // becomes "# Loans", then "Loans". A name of nothing but such marks ends empty, which callers
    // must expect.
    while (name.startsWith(QLatin1Char(';')) || name.startsWith(QLatin1Char('#')))
        name = name.mid(1).trimmed();
    return name;
}
