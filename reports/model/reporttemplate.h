#pragma once
// The report template file (".rpt"): everything the report designer lets the user set, kept as an
// INI text file in the settings folder and listed in "reports.ini". The writer puts the settings
// down in a fixed order; the reader gives them back to a settings model whose field list is
// loaded. Templates are shared between machines and users, so reading takes nothing on trust: a
// value it cannot use falls back to its default and is named in one warning, and reading never
// writes the file.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TIniFile;
class TReportSettings;

// What a template keeps about the query it works on.
struct TTemplateQuery {
    bool SQL = false;    // Advanced/SQL: the report works on a custom view query
    QString ViewName;    // Advanced/SQLQuery: the custom view's name
    QString HiddenQuery; // Advanced/HiddenQuery: the caller's query saved with the report
};

// The query a template makes the designer work on.
struct TTemplateView {
    bool UseSQLQuery = false; // a custom view query rather than the caller's
    QString ViewName;         // chosen in the designer's view list ("" for none)
    QString SQLText;          // the text of that query
};

// Reading steps 1 to 3: the view's text comes from `viewSql` (the custom views' "VIEWS"); a saved
// caller's query is used only when the designer was opened from the main window.
TTemplateView ResolveTemplateView(const TTemplateQuery &query, bool isFromMainWindow,
                                  const std::function<QString(const QString &viewName)> &viewSql);

// The template file of a name in the settings folder: the name without its last extension, with
// ".rpt".
QString ReportTemplatePath(const QString &dbDir, const QString &name);

// One value of a template file: its section, key and text.
struct TTemplateValue {
    QString Section, Key, Value;
    bool operator==(const TTemplateValue &) const = default;
};

// Every value the template of these settings holds, in the order the file has them (the Fields
// section lists each included entry, a field included twice twice).
QList<TTemplateValue> ReportTemplateValues(const TReportSettings &settings, const TTemplateQuery &query);

// Writes the template. The Fields section holds exactly the included entries, one line each, so a
// field included twice is written twice. Numbers are written with "." as the decimal point.
// False when the file could not be written (the old file stays).
bool WriteReportTemplate(const QString &path, const TReportSettings &settings, const TTemplateQuery &query);

class TReportTemplateReader {
public:
    // Reads the file at once. A path that is no readable file (a folder, no permission) leaves
    // Readable() false.
    explicit TReportTemplateReader(const QString &path);
    ~TReportTemplateReader();

    bool Readable() const { return readable_; }
    // "ERROR! ..." naming the file when it could not be read.
    QString Error() const;

    TTemplateQuery Query() const { return query_; }

    // Reading steps 5 to 7 into a model whose field list is loaded: the included fields that are
    // fields of the query, grouping, options, page, fonts and title. Values it cannot use (unknown
    // choices, numbers that are none or not finite, a font size of 0 or less, margins leaving no
    // room, names that are no fields) take their defaults and are listed in BadKeys; widths below
    // 0.3 become 0.3, keeping their sign.
    void Apply(TReportSettings &settings);

    // "Section/Key" of every value replaced by its default, in reading order.
    QStringList BadKeys;
    // One "WARNING! ..." naming the file and BadKeys; "" when there are none.
    QString Warning() const;

private:
    QString path_;
    bool readable_ = false;
    TTemplateQuery query_;
    // The file as read by the constructor; Apply takes its values from the same reading.
    std::unique_ptr<const TIniFile> ini_;
};
