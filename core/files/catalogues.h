#pragma once
// The four catalogues of a database's settings folder: saved searches ("filters.ini"), reports
// ("reports.ini"), labels ("labels.ini") and custom views ("custview.ini"). Each has one section
// per category (the table or view an entry belongs to) and one key per entry; the order of the
// keys is the order the windows list them in. Windows reach the files only through this class.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// The four catalogue files, for the routines that serve them all.
enum class TCatalogueFile { Filters, Reports, Labels, CustomViews };
// The entries of a category in order: name and value.
using TCatalogueEntries = QList<std::pair<QString, QString>>;

class TCatalogues {
public:
    // dbDir: the settings folder of the database, ending with "/".
    explicit TCatalogues(const QString &dbDir) : dbDir_(dbDir) {}

    // The list readers do nothing when lst is null and otherwise replace its content.

    void SaveFilter(const QString &txt, const QString &dbName, const QString &filterName) const;
    void LoadFilter(QString &txt, const QString &dbName, const QString &filterName) const;
    void GetFilters(QStringList *lst, const QString &dbName) const;
    void GetFilterNames(QStringList *lst, const QString &dbName) const;
    void GetFilterCategories(QStringList *lst) const;
    void DeleteFilter(const QString &dbName, const QString &filterName) const;
    void DeleteAllFilters(const QString &dbName) const;

    void AddReport(const QString &dbName, const QString &reportName, const QString &reportDesc) const;
    QString GetReportDesc(const QString &dbName, const QString &reportName) const;
    void GetReports(QStringList *lst, const QString &dbName) const;
    void GetReportNames(QStringList *lst, const QString &dbName) const;
    void GetReportCategories(QStringList *lst) const;
    // Also deletes the template dbDir + name with the extension ".rpt".
    void DeleteReport(const QString &dbName, const QString &reportName) const;
    // Leaves the template files in place.
    void DeleteAllReports(const QString &dbName) const;

    void AddLabel(const QString &dbName, const QString &labelName, const QString &labelDesc) const;
    QString GetLabelDesc(const QString &dbName, const QString &labelName) const;
    void GetLabels(QStringList *lst, const QString &dbName) const;
    void GetLabelNames(QStringList *lst, const QString &dbName) const;
    void GetLabelCategories(QStringList *lst) const;
    // Also deletes the template dbDir + name with the extension ".lab".
    void DeleteLabel(const QString &dbName, const QString &labelName) const;
    void DeleteAllLabels(const QString &dbName) const;

    void SaveCustomView(const QString &sql, const QString &viewName, const QString &category) const;
    void LoadCustomView(QString &sql, const QString &viewName, const QString &category) const;
    void GetCustomViewSQL(QStringList *lst, const QString &category) const;
    void GetCustomViewNames(QStringList *lst, const QString &category) const;
    void DeleteCustomView(const QString &viewName, const QString &category) const;
    void DeleteAllCustomViews(const QString &category) const;

    // A category's entries in file order.
    TCatalogueEntries ReadCategory(TCatalogueFile file, const QString &category) const;
    // Gives a category exactly these entries in this order, in ONE write of the file: reordering
    // by erasing and writing back entry by entry would leave a crash between the writes losing
    // entries. The section keeps its place in the file.
    void ReplaceCategory(TCatalogueFile file, const QString &category, const TCatalogueEntries &entries) const;
    // Moves an entry `by` places (-1 up, 1 down) with its value, in one write; false (nothing
    // written) when it is not there or would move past an end.
    bool MoveEntry(TCatalogueFile file, const QString &category, const QString &name, int by) const;

    // Deletes the settings folder's file of a template name with its extension replaced by ext
    // (".rpt", ".lab", ".jpg"). A missing file is no error; a name with a folder part deletes
    // nothing.
    void DeleteTemplateFile(const QString &name, const QString &ext) const;

    QString Dir() const { return dbDir_; }

private:
    QString Path(const char *file) const { return dbDir_ + file; }
    QString Path(TCatalogueFile file) const;

    QString dbDir_;
};

// A template's name with its extension replaced, added, or (ext "") removed: "Loans.rpt" and
// "Loans" both give "Loans.rpt" for ".rpt".
QString ChangeFileExt(const QString &name, const QString &ext);

// The catalogues of the selected database (the process's DbDir at the time of the call).
TCatalogues Catalogues();

// A typed name made fit to be a catalogue key: every "=" and every character of alsoDrop removed,
// blanks trimmed, and leading ";" and "#" removed. An "=" would split the line into another name
// and value, and a line beginning ";" or "#" reads as a comment, losing the entry. May be empty.
QString CatalogueKeyName(const QString &typed, const QString &alsoDrop = {});
