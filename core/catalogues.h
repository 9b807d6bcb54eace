#pragma once
// The four catalogues of a database's settings folder: saved searches ("filters.ini"), reports
// ("reports.ini"), labels ("labels.ini") and custom views ("custview.ini"). Each has one section
// per category (the table or view an entry belongs to) and one key per entry; the order of the
// keys is the order the windows list them in. Windows reach the files only through this class.
#include <QString>
#include <QStringList>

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

    QString Dir() const { return dbDir_; }

private:
    QString Path(const char *file) const { return dbDir_ + file; }
    void DeleteTemplate(const QString &name, const QString &ext) const;

    QString dbDir_;
};

// A template's name with its extension replaced, added, or (ext "") removed: "Loans.rpt" and
// "Loans" both give "Loans.rpt" for ".rpt".
QString ChangeFileExt(const QString &name, const QString &ext);

// The catalogues of the selected database (the process's DbDir at the time of the call).
TCatalogues Catalogues();
