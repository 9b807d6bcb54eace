#pragma once
// A label run: the label designer's settings printed from its dataset as pages of the print
// layer, one label position after the other across and down each sheet. Each printed position
// gets the header/footer, "Records Per Label:" records (text lines, memos, pictures and the
// barcode) and the logo; copies, the start label, the marker filter, "From Current" and "1 Record"
// choose what goes where. The run writes through a ReportCursor, so the quick preview, the
// preview window, the printer and the four file types all get the same pages.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "print/pagesetup.h"

class ClientDataSet;
class QImage;
class QWidget;
class ReportCursor;
class ReportDocument;
struct OutputChoice;

extern const char *const kBodyMarginTooLarge; // "Error! Body Text Left Margin too large (see Body tab)."

// Everything a run reads of the window, lengths in inches.
struct TLabelOptions {
    // The sheet.
    PageSetup Page;
    int Shape = 0; // 0 rounded rectangle, 1 rectangle, 2 round
    double LabelW = 0, LabelH = 0, PitchH = 0, PitchV = 0, MarginL = 0, MarginT = 0;
    int Across = 1, Down = 1;
    // The body.
    QStringList Included;         // entries of "Included Fields:" ("+ " on the line before)
    QStringList Attributes;       // "JBIU" per entry
    QStringList AllFields;        // "All Fields:" ("$SPACE" among them)
    QHash<QString, QChar> Kinds;  // field kind letters: N number, M memo, D date, G picture, T text
    double BodyL = 0, BodyT = 0;
    QFont BodyFont;
    QColor BodyColor = Qt::black;
    double PictureWidth = 0;
    bool SkipBlank = false, NoWrap = false, SpaceNewLine = false;
    // Header/footer and logo.
    QStringList HFText;
    QFont HFFont;
    QColor HFColor = Qt::black;
    double HFLeft = 0, HFTop = 0;
    QString LogoFile;
    double LogoLeft = 0, LogoTop = 0;
    // The barcode.
    QString BarField;  // "NONE" or "" for none
    int BarType = 0;
    QString BarFont;   // the readable text's font name ("System" reads as Arial)
    int BarHeightPx = 35;
    bool BarReadable = true;
    int BarRotation = 0; // 0, 1 (90), 2 (180), 3 (270 degrees)
    // The records.
    int Copies = 1;
    int Label0 = 1; // the first position used on page 1
    int RecPerLabel = 1;
    bool OneRecord = false;
    bool FromCurrent = false;
    bool UsePrintMarker = false, UsePrintItemMarker = false;
    QString KeyField, KeyValue;
    QString IsbnField;
    // Previews draw each label's outline.
    bool Outlines = false;
    bool QuickPreview = false;
};

// The bar heights of "Bar Code Height:" "1" to "8", in pixels.
int LabelBarHeightPx(int item);

// Pixels of the screen per inch: pictures, the logo and the barcode box are sized in them.
double ScreenPixelsPerInch();

// Draws a barcode into `box` (inches): the bars scaled to fill it, turned by `rotation` quarter
// turns clockwise, and with `readable` its text below the bars in `fontName` at 8 points ("System"
// and no name read as Arial).
struct TLabelBarcode;
void DrawLabelBarcode(ReportCursor &cursor, const TLabelBarcode &code, const QRectF &box, int rotation, bool readable,
                      const QString &fontName);

class TLabelPrint {
public:
    TLabelPrint(const TLabelOptions &options, ClientDataSet &dataSet);

    // Writes the labels; false when `step` asked to stop. Messages (a body margin too wide,
    // barcodes that could not be drawn) are shown once per run.
    bool Write(ReportCursor &cursor, const std::function<bool(int)> &step);

    // "Print Labels" after "Output Options", "Preview Labels" straight to the preview, and the
    // quick preview's page 1 into `doc`.
    bool Execute(QWidget *parent = nullptr);
    bool Preview(QWidget *parent = nullptr);
    bool QuickPreview(ReportDocument &doc);

    // What the last run met.
    int UnreadableBarcodes() const { return badBarcodes_; }
    int LabelsPrinted() const { return printed_; }
    // The included fields that found no room left on a label of the last run (the label's lines
    // end at its bottom edge), in the order of "Included Fields:".
    QStringList LeftOut() const;

private:
    bool Run(const OutputChoice &choice, QWidget *parent);
    void ChooseRows();
    // One label from rows_[row0] on; the number of rows it took (at least 1).
    int PrintLabel(int row0, double x0, double y0);
    void HeaderFooter(double x0, double y0);
    void Body(double x0, double y0, double &y);
    void LeaveOut(int entry);
    void TextLine(int entry, double x0, double y0, double &y);
    void Memo(int entry, double x0, double y0, double &y);
    // The text wrapped between the body margins, justified by the entry, while lines fit.
    void Paragraph(int entry, const QString &text, double x0, double y0, double &y);
    void Picture(int entry, double x0, double y0, double &y);
    void Barcode(int entry, double x0, double y0, double &y);
    QString Text(const QString &field) const;
    QString PictureFile(const QString &value) const;
    QFont EntryFont(int entry) const;
    double Offset(int entry, double available, double width) const;

    TLabelOptions o_;
    ClientDataSet &ds_;
    ReportCursor *cursor_ = nullptr;
    std::vector<int> rows_;
    int badBarcodes_ = 0;
    int printed_ = 0;
    std::vector<bool> leftOut_; // per entry of Included
    bool marginErrorShown_ = false;
};
