/*
 * Carries an opener's modes into a designer's own record and settles which dataset that designer
 * works on, falling back to the shared one in DM.
 */
#include "reports/designerfields.h"

#include "core/datamodule/datamod.h"
#include "core/widgets/childwindows.h"

ClientDataSet *TDesignerFields::DataSet() const { return dataSet_ ? dataSet_ : &DM->ClientDataSet1; }

void TDesignerFields::CopyModes(const TChildModes &m)
{
    SQLQuery0 = m.SQLQuery0;
    KeyField = m.KeyField;
    KeyValue = m.KeyValue;
    SortField = m.SortField;
    SortField1Value = m.SortField1Value;
    IsSortAsc = m.IsSortAsc;
    HidePrintMarkers = m.HidePrintMarkers;
    SelectAllFields = m.SelectAllFields;
    IsFromMainWindow = m.IsFromMainWindow;
    ReportCategory = m.ReportCategory;
    TempReportFile = m.TempReportFile;
    LabelCategory = m.LabelCategory;
    TempLabelFile = m.TempLabelFile;
    ShowBarcodeScopeTab = m.ShowBarcodeScopeTab;
    ShowTempTab = m.ShowTempTab;
    ForceTemplateSave = m.ForceTemplateSave;
    // A null dataset in the modes keeps whichever was set before, so SetClientDataSet() may be
    // called ahead of this.
    if (m.DataSet)
        SetClientDataSet(m.DataSet);
}
