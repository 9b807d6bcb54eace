#pragma once
// The right pane's tab "View": the current row read again by its key into ClientDataSet3 and shown
// as an HTML page, in the default layout or through the view template chosen in ViewTemplateCB
// (the templates of the table's folder in the view folder; the window remembers the choice). After
// each read the modules are told (TTableModule::RecordRead), so that Quick Edit and the picture
// follow the same row. A link of the page to a local file (core/files/filelinks.h) opens that file on
// the desktop when it exists; the control never follows it itself.
#include <QObject>
#include <QString>
#include <functional>

#include "tablewindow/tablemodule.h"

class ClientDataSet;
class QUrl;

class TRecordViewPane : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TRecordViewPane(TTableWindow &window) : TTableModule(window) {}

    // The view's picture width.
    static constexpr int kViewWidth = 100;

    // A window whose rows have a page of their own (the borrowers): the page of the row in
    // ClientDataSet3 by the template file chosen ("" for "DEFAULT"). Unset: the item pages.
    std::function<QString(ClientDataSet &row, const QString &templateFile)> Page;

    void ShowRecordView();
    // WebBrowser1BeforeNavigate2: true when the address was a local-file link (opened when the file
    // exists); other addresses go on as usual.
    static bool OpenLocalFileLink(const QUrl &url);

    void Create() override;
    void RowMoved(bool hasRow) override;

private:
    // The page of the row in ClientDataSet3, by the chosen template.
    QString RecordPage() const;
    void BlankPage();
};
