#pragma once
// "Report :" and "Labels :" above a table window's grid: the table's report and label templates,
// each opening its designer through the one calling routine (core/widgets/designercall.h) on the
// window's query, its current row and its sort. A list whose designer has no opener is disabled.
#include <QString>
#include <functional>

#include "core/widgets/childwindows.h"
#include "tablewindow/tablemodule.h"

class QComboBox;
struct TDesignerCall;

class TReportListsModule : public TTableModule {
public:
    using TTableModule::TTableModule;

    void Create() override;
    void Show() override;

    QComboBox *ReportCB = nullptr; // "NEW REPORT" and the table's report templates
    QComboBox *LabelsCB = nullptr; // "NEW LABELS" and the table's label templates

    void FillReportList();
    void FillLabelList();
    void ReportCBClick();
    void LabelsCBClick();

    // The window's current query for the designer, without paging.
    QString DesignerQuery();
    // The window's own settings of the call (its key column, a query handed over whole, hidden
    // print markers), applied after the shared ones.
    std::function<void(TDesignerCall &)> AdjustCall;

private:
    void OpenDesigner(bool labels);
};
