#pragma once
// The right pane's tab "View": the current row read again by its key into ClientDataSet3 and shown
// as an HTML page, in the default layout or through the view template chosen in ViewTemplateCB
// (the templates of the table's folder in the view folder; the window remembers the choice). After
// each read the modules are told (TTableModule::RecordRead), so that Quick Edit and the picture
// follow the same row.
#include <QObject>

#include "inventory/tablewindow/tablemodule.h"

class TRecordViewPane : public QObject, public TTableModule {
    Q_OBJECT
public:
    explicit TRecordViewPane(TTableWindow &window) : TTableModule(window) {}

    // The view's picture width.
    static constexpr int kViewWidth = 100;

    void ShowRecordView();

    void Create() override;
    void RowMoved(bool hasRow) override;

private:
    // The page of the row in ClientDataSet3, by the chosen template.
    QString RecordPage() const;
    void BlankPage();
};
