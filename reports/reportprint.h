#pragma once
// A report run: the report designer's settings printed from its dataset through the print layer,
// to the printer after "Output Options", to "Report Preview", or page 1 for the quick preview.
// It lays out the page (paper, margins, orientation, pages kept), the header and footer with
// date and page number, the title and the body font, picks the records (from the first or the
// caller's current one, one or all, the print-marker filter) and prints them in the rows layouts
// with group headings, pictures and totals. The columns layout and the summary are two more
// bodies of the same run (BodyColumns, BodySummary), written with the same pieces.
#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

#include "print/pagesetup.h"
#include "print/reportcursor.h"
#include "reports/model/reportsettings.h"

class ClientDataSet;
class QWidget;
class ReportSystem;

extern const char *const kNoDataFieldsSelected; // "ERROR! No data fields selected."

// What the run keeps per field of All Fields.
struct TFieldInfo {
    double Total = 0; // running total of a numeric field
    double Width = 0; // column width in inches (columns layout)
    int Pending = 0;  // position reached in a long text that goes on on the next page
};

class TReportPrint {
public:
    TReportPrint(const TReportOptions &options, ClientDataSet &dataSet);

    // The caller's key column and the value of its current row ("From Current").
    QString KeyField, KeyValue;
    // The job title the printer and the files get.
    QString JobTitle = QStringLiteral("Rave Report");

    // "Print Report": "Output Options" first (printer, preview or file). False when the settings
    // were refused, the user cancelled, or the run failed (after an error box).
    bool Execute(QWidget *parent = nullptr);
    // "Preview Report": straight to "Report Preview", whose save writes the files.
    bool Preview(QWidget *parent = nullptr);
    // The quick preview: page 1 only, into `doc`.
    bool QuickPreview(ReportDocument &doc);

    // A setting that would break the run (no field, a font size of 0 or less, margins leaving
    // no room on the page): the error text naming it; "" when the run can go.
    QString CheckOptions() const;
    // The paper, orientation and margins in inches.
    PageSetup Setup() const;

    // ---- Pieces of the bodies (for the columns layout and the summary) ----
    const TReportOptions &Options() const { return o_; }
    ClientDataSet &DataSet() { return ds_; }
    ReportCursor &Cursor() { return *cursor_; }
    // The body font: the font boxes' name and size (Arial 10 without a name), with the style and
    // colour of the font last chosen.
    QFont BodyFont() const;
    void SetBodyFont();
    // Lets events run and shows the page; false once the run must end (Cancel, last page).
    bool Step();
    // The records chosen, one after the other: false when there is none (left).
    bool FirstRecord();
    bool NextRecord();
    // Whether a record chosen follows the current one.
    bool MoreRecords() const { return at_ + 1 < rows_.size(); }
    // The current record's value of a field as printed (dates in the short date format).
    QString FieldText(const QString &field);
    // The picture a value names (a ".jpg" file: the value, the cover cache for an empty item
    // picture, or the file of that name in the picture folder); "" when it names none.
    QString PictureFile(const QString &field, const QString &value);
    // The group heading check of the current record (grouped reports, all records).
    void GroupHeadingCheck();
    // "Totals:" and each totalled included field with its total; the totals go back to 0.
    void PrintRowsTotals();
    bool AnyTotalled() const;
    double WidthInches(const QString &field) const;

    std::vector<TFieldInfo> FieldInfoLst; // parallel to Options().AllFields
    QString GroupByStr = QStringLiteral("~^~");
    bool QuickPreviewRun = false;

    // Hooks the columns layout and the summary fill: the body, and the group heading check's
    // column steps (totals when a group ends, the heading again after a group's heading).
    std::function<bool(TReportPrint &)> BodyColumns;
    std::function<bool(TReportPrint &)> BodySummary;
    std::function<void(TReportPrint &)> ColumnTotals;
    std::function<void(TReportPrint &)> ColumnHeading;

private:
    bool Run(ReportSystem &system, const std::function<bool()> &output);
    bool Write(ReportCursor &cursor, const std::function<bool(int)> &step);
    void PageHeader(ReportCursor &cursor);
    void PageFooter(ReportCursor &cursor);
    void PrintTitle(ReportCursor &cursor);
    void ChooseRecords();
    bool Passes();
    bool BodyRows();
    void PrintRecordRows();
    void PrintPicture(const QString &file, double left, double width);

    TReportOptions o_;
    ClientDataSet &ds_;
    ReportCursor *cursor_ = nullptr;
    std::function<bool(int)> step_;
    std::vector<int> rows_; // record numbers chosen, in order
    size_t at_ = 0;
};
