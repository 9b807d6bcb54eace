#pragma once
// The fields a report can print, learnt from the one-row run of its query: each field's kind
// (the letter the report settings keep with it), the Group By choices, and which print-marker
// boxes the designer offers. No widgets: the designers and the report settings read it.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

class ClientDataSet;
struct FieldDef;

// N numeric, M long text, D date, G picture, T anything else.
QChar ReportFieldKind(const FieldDef &def, const QStringList &pictureFields);

struct TReportField {
    QString Name;
    QChar Kind;
};

struct TReportFieldList {
    QList<TReportField> Fields; // "All Fields", in query order
    QStringList GroupBy;        // "NONE", then every field but the long texts
    bool ShowPrintMarker = false;     // "Use PRINT marker"
    bool ShowPrintItemMarker = false; // the copy print-marker box
};

// The fields of the dataset's query; the second key column of a join ("IDNO_1") is skipped. The
// picture fields are the data module's picture columns. With hidePrintMarkers neither marker box
// shows; otherwise each shows only when the query has its column.
TReportFieldList BuildReportFieldList(ClientDataSet &ds, const QStringList &pictureFields, bool hidePrintMarkers);

// The data module's picture columns (DM->ItemPictureField, DM->PatronPictureField).
QStringList ReportPictureFields();
