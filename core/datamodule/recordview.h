#pragma once
// The current record of a table window as an HTML page: a default layout of label and value rows,
// or a user's template in which tagged comments stand for field values and the picture. Values
// that name existing files become links (filelinks.h).
#include <QString>
#include <QStringList>

class ClientDataSet;
struct Folders;

// One record as the page builders see it: names and texts of its fields by position.
class ViewRecord {
public:
    virtual ~ViewRecord() = default;
    virtual bool IsEmpty() const = 0; // no current record
    virtual int FieldCount() const = 0;
    virtual QString FieldName(int index) const = 0;
    virtual QString FieldText(int index) const = 0;
};

// The current record of a client dataset (memo columns read as UTF-8).
class DataSetViewRecord : public ViewRecord {
public:
    explicit DataSetViewRecord(ClientDataSet &ds) : ds_(ds) {}
    bool IsEmpty() const override;
    int FieldCount() const override;
    QString FieldName(int index) const override;
    QString FieldText(int index) const override;

private:
    ClientDataSet &ds_;
};

// A value as a view shows it: file names (and the stored links of link columns) as links, an
// empty text or a single blank as "&nbsp;", any other text escaped so that it reads as typed.
QString ViewValue(const QString &text, const QString &appDir);

// The style sheet text embedded in the pages: viewDir + "style.css", first copied there from
// dataDir when missing; "" when it cannot be read.
QString ViewStyleText(const Folders &folders);

// Default page; copies (may be null) adds the section of the current copy. aWidth has no effect
// on the default layout.
QString DefaultViewPage(const Folders &folders, const ViewRecord &record, const ViewRecord *copies,
                        const QString &imgURL);
// Page from the template file htmFileName (full path); the default page with the copy section
// and no picture when the file does not exist. A file that cannot be read throws
// std::runtime_error.
QString TemplateViewPage(const Folders &folders, const ViewRecord &record, const ViewRecord *copies,
                         const QString &htmFileName, const QString &imgURL, int aWidth);

// Appends the names of the templates ("*.htm") of a table or category, sorted; lst is not cleared.
void GetViewList(QStringList &lst, const QString &viewDir, const QString &dbName);
void GetViewList(QStringList &lst, const QString &dbName); // in the current view folder

// The page builders by their usual names, over the current records of client datasets and the
// folders of this process. The variants without imgURL pass none, those without aWidth pass 0.
void GetDefaultViewStr(QString &s, ClientDataSet &aDataSet, const QString &imgURL);
void GetDefaultViewStr1(QString &s, ClientDataSet &aDataSet, const QString &imgURL, int aWidth);
void GetDefaultViewStrCopies(QString &s, ClientDataSet &aDataSet, ClientDataSet &aCopiesDataSet,
                             const QString &imgURL);
void GetDefaultViewStrCopies1(QString &s, ClientDataSet &aDataSet, ClientDataSet &aCopiesDataSet,
                              const QString &imgURL, int aWidth);
void GetDefaultViewStrPatron(QString &s, ClientDataSet &aDataSet, const QString &imgURL);
void GetViewStrFromTemplate(QString &s, ClientDataSet &aDataSet, const QString &htmFileName);
void GetViewStrFromTemplate1(QString &s, ClientDataSet &aDataSet, const QString &htmFileName,
                             const QString &imgURL, int aWidth);
void GetViewStrFromTemplateCopies(QString &s, ClientDataSet &aDataSet, ClientDataSet &aCopiesDataSet,
                                  const QString &htmFileName);
void GetViewStrFromTemplateCopies1(QString &s, ClientDataSet &aDataSet, ClientDataSet &aCopiesDataSet,
                                   const QString &htmFileName, const QString &imgURL, int aWidth);
