#pragma once
// What a caller hands the report designer (TPrintForm) and the label designer (TLabelForm) before
// showing it, with the defaults a new designer starts from. Both designers hold one such record
// and read it once, when they are shown; changing it afterwards has no effect. The openers copy
// the caller's mode fields into it.
#include <QString>

class ClientDataSet;
struct TChildModes;

struct TDesignerFields {
    // "SELECT * " and the caller's query from its FROM on (WHERE and ORDER BY, no ROWS).
    QString SQLQuery0;
    QString KeyField;        // the caller's key column; "" disables the choice of a record range
    QString KeyValue;        // its value in the caller's current row
    QString SortField;       // the caller's sort columns, ";"-separated
    QString SortField1Value; // the first sort column's value in the current row (dates M/dd/yyyy)
    bool IsSortAsc = true;
    bool HidePrintMarkers = false;
    bool SelectAllFields = false;
    bool IsFromMainWindow = false; // templates may bring their own query
    // The report designer's catalogue section and template ("NEW REPORT" for a new one).
    QString ReportCategory;
    QString TempReportFile;
    // The label designer's ("NEW LABELS" for a new one) and its barcode-label flags.
    QString LabelCategory;
    QString TempLabelFile;
    bool ShowBarcodeScopeTab = false;
    bool ShowTempTab = true;
    bool ForceTemplateSave = true;

    // The dataset the designer fills and prints from; DM->ClientDataSet1 until one is set.
    void SetClientDataSet(ClientDataSet *dataSet) { dataSet_ = dataSet; }
    ClientDataSet *DataSet() const;

    // The opener's step: the caller's mode fields and dataset.
    void CopyModes(const TChildModes &modes);

private:
    ClientDataSet *dataSet_ = nullptr;
};
