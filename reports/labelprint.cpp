/*
 * Lays out label sheets from the records of a dataset and sends them to a preview, a printer or a
 * file, or shows page 1 as a quick preview. Run and QuickPreview set the options and a cursor and
 * hand over to Write, which picks the record numbers, walks the sheet positions and calls
 * PrintLabel for each label it fills. PrintLabel puts the header/footer first, then moves the
 * dataset to each record and lets Body pass its entries to the text, memo, picture or barcode
 * method. These share a running height y, counted in inches from the label's top, which each moves
 * down by what it drew. Field values come from the dataset's current record, so the record must be
 * set before Body runs.
 */
#include "reports/labelprint.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QTransform>
#include <algorithm>
#include <exception>

#include "core/db/clientdataset.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/datamodule/pictures.h"
#include "reports/model/labelbarcode.h"
#include "reports/model/labelfields.h"
#include "print/reportcursor.h"
#include "print/reportmetrics.h"
#include "print/reportsystem.h"

const char *const kBodyMarginTooLarge = "Error! Body Text Left Margin too large (see Body tab).";

namespace {

const QString kSpace = QStringLiteral("$SPACE");

// The justification letter of an entry's attributes: "C" centre, "R" right, anything else left.
QChar JustOf(const QString &attr) { return attr.isEmpty() ? QLatin1Char(' ') : attr.front(); }

// Rounded rectangles have corners of a fifth of an inch; round labels are drawn as the rounded
// rectangle whose corners meet.
double OutlineRadius(const TLabelOptions &o)
{
    // A round label of 2 by 1 inches gets a radius of 0.5. Other shapes than 1 and 2 get 0.2, but
    // never more than half a side: a label 0.3 high gets 0.15.
    switch (o.Shape) {
    case 1: return 0;
    case 2: return std::min(o.LabelW, o.LabelH) / 2;
    default: return std::min({0.2, o.LabelW / 2, o.LabelH / 2});
    }
}

// A rectangle of the barcode's upright frame (width w across the bars, h along them) placed into
// `box` turned by `rotation` quarter turns clockwise.
QRectF Turned(const QRectF &r, const QRectF &box, int rotation)
{
    // With one quarter turn the bottom of the upright frame becomes the left side of the box. In a
    // box 1 wide and 2 high at the origin, the band (0, 0.8, 2, 0.2) lands at (0, 0, 0.2, 2), so
    // readable text under the bars ends up left of them.
    switch (rotation) {
    case 1: return {box.right() - r.bottom(), box.top() + r.left(), r.height(), r.width()};
    case 2: return {box.right() - r.right(), box.bottom() - r.bottom(), r.width(), r.height()};
    case 3: return {box.left() + r.top(), box.bottom() - r.right(), r.height(), r.width()};
    default: return r.translated(box.topLeft());
    }
}

} // namespace

int LabelBarHeightPx(int item)
{
    static const int heights[] = {35, 42, 49, 56, 63, 70, 80, 90};
    // Positions outside the list are clamped, so a negative item gives 35 and anything above 7
    // gives 90.
    return heights[std::clamp(item, 0, 7)];
}

// Turns pixel sizes of pictures, logo and barcodes into inches. 96 stands in when there is no
// screen or it reports no usable resolution, so callers can divide by the result.
double ScreenPixelsPerInch()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 0;
    return dpi > 0 ? dpi : 96;
}

void DrawLabelBarcode(ReportCursor &cursor, const TLabelBarcode &code, const QRectF &box, int rotation, bool readable,
                      const QString &fontName)
{
    if (!code.Ok || box.width() <= 0 || box.height() <= 0)
        return;
    const bool across = rotation == 1 || rotation == 3;
    // The upright frame: along the symbol and across it.
    const double length = across ? box.height() : box.width();
    // A quarter or three-quarter turn makes the symbol run down the box, so the box's height is
    // then the symbol's length and its width the symbol's depth.
    const double depth = across ? box.width() : box.height();
    const QString family = fontName.isEmpty() || fontName == QLatin1String("System") ? QStringLiteral("Arial") : fontName;
    const QFont font = ReportFont(family, 8);
    readable = readable && !code.Text.isEmpty();
    const double textH = readable ? ReportLineHeight(font) : 0;
    double barsH = depth - textH;
    // Text that would leave the bars a third of the depth or less is dropped and the bars take
    // everything. With a depth of 0.18 and a text height of 0.125 only 0.055 is left, under the
    // limit of 0.06.
    if (barsH <= depth / 3) {
        readable = false;
        barsH = depth;
    }
    // The two directions are scaled independently, so the symbol fills the box whatever its own
    // proportions; bar widths keep their ratios because all share sx.
    const double sx = length / code.Width, sy = barsH / code.Height;
    for (const QRectF &bar : code.Bars) {
        const QRectF upright(bar.x() * sx, bar.y() * sy, bar.width() * sx, bar.height() * sy);
        cursor.AddStep(ReportRect{Turned(upright, box, rotation), QColor(), 0, Qt::black, 0});
    }
    if (!readable)
        return;
    const QRectF band(0, barsH, length, textH);
    if (rotation == 0) {
        cursor.AddStep(ReportText{band.translated(box.topLeft()), code.Text, font, Qt::black, Qt::AlignHCenter});
        return;
    }
    // Turned text goes as a picture of it, drawn fine enough for any printer.
    const double dpi = 600;
    // At least one pixel each way, as a QImage of zero size would be null and could not be painted
    // on.
    QImage text(qMax(1, qRound(length * dpi)), qMax(1, qRound(textH * dpi)), QImage::Format_ARGB32);
    text.fill(Qt::transparent);
    {
        QPainter p(&text);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f = font;
        // The font size is set in pixels so that it doesn't depend on the image's own resolution:
        // 8 points at 600 dots per inch are 67 pixels, matching the 8-point line height that sized
        // the band.
        f.setPixelSize(qRound(8.0 / 72 * dpi));
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(text.rect(), Qt::AlignHCenter | Qt::AlignTop, code.Text);
    }
    // The pixels and the target rectangle are turned separately and must turn the same way;
    // QTransform::rotate is clockwise with y running down, as Turned is.
    cursor.AddStep(ReportImage{Turned(band, box, rotation), text.transformed(QTransform().rotate(90.0 * rotation))});
}

TLabelPrint::TLabelPrint(const TLabelOptions &options, ClientDataSet &dataSet) : o_(options), ds_(dataSet) {}

// ---- records -------------------------------------------------------------------------------------

void TLabelPrint::ChooseRows()
{
    // rows_ receives record numbers counted from 1, in dataset order. It stays empty for a closed
    // or empty dataset, and Write then makes no page.
    rows_.clear();
    if (!ds_.Active() || ds_.IsEmpty())
        return;
    // The quick preview ignores both "From Current" and the print markers. A key field the dataset
    // lacks also switches "From Current" off.
    const bool keyed = !o_.QuickPreview && o_.FromCurrent && !o_.KeyField.isEmpty() && ds_.FieldIndex(o_.KeyField) >= 0;
    const bool filtered = !o_.QuickPreview && (o_.UsePrintMarker || o_.UsePrintItemMarker);
    // Without the marker filter, a key that isn't found leaves this at 1 and the run covers all
    // records. When several records share the key, the first one found is the start.
    int start = 1;
    bool keyFound = false;
    if (keyed) {
        const int key = ds_.FieldIndex(o_.KeyField);
        for (ds_.First(); !ds_.Eof(); ds_.Next())
            if (ds_.Fields(key).AsString() == o_.KeyValue) {
                start = ds_.RecNo();
                keyFound = true;
                break;
            }
    }
    // With the marker filter, "From Current" refuses every row before the current one, and so
    // every row when the current one is not in the result.
    if (filtered && keyed && !keyFound)
        return;
    const int print = ds_.FieldIndex(QLatin1String(names::Print));
    const int printItem = ds_.FieldIndex(QLatin1String(names::PrintItem));
    const int count = ds_.RecordCount();
    for (int recNo = start; recNo <= count; ++recNo) {
        ds_.SetRecNo(recNo);
        if (filtered) {
            // A marker field missing from the dataset filters nothing. With both markers in use a
            // row must carry "Y" in both.
            if (o_.UsePrintMarker && print >= 0 && ds_.Fields(print).AsString() != QLatin1String("Y"))
                continue;
            if (o_.UsePrintItemMarker && printItem >= 0 && ds_.Fields(printItem).AsString() != QLatin1String("Y"))
                continue;
        }
        rows_.push_back(recNo);
    }
}

QString TLabelPrint::Text(const QString &field) const
{
    // Reads from the record the dataset stands on; a field that doesn't exist reads as empty text,
    // the same as a blank one.
    const Field f = const_cast<ClientDataSet &>(ds_).FindField(field);
    return f.IsValid() ? f.AsString() : QString();
}

// Finds the file in steps: the value as a path, then its stored name in the graphics folder; an
// empty value goes to the cover named after the ISBN. The result is either an existing file or
// empty.
QString TLabelPrint::PictureFile(const QString &value) const
{
    QString file = value;
    if (file.isEmpty()) {
        // An item without its own picture shows its cached cover.
        const QString isbn = o_.IsbnField.isEmpty() ? QString() : Text(o_.IsbnField).trimmed();
        if (isbn.isEmpty())
            return {};
        // Folder and name are joined as they are, so the folder setting has to end in a separator.
        file = gFolders.CoverImgDir + isbn + QStringLiteral(".jpg");
        return QFileInfo(file).isFile() ? file : QString();
    }
    if (!QFileInfo(file).isFile()) {
        const QString name = StoredFileName(value);
        if (name.isEmpty() || gFolders.GraphicDir.isEmpty())
            return {};
        file = gFolders.GraphicDir + name;
    }
    return QFileInfo(file).isFile() ? file : QString();
}

// ---- one label -----------------------------------------------------------------------------------

void TLabelPrint::LeaveOut(int entry)
{
    // entry is an index into Included; leftOut_ runs parallel to it and is sized by Write, and an
    // index outside it is ignored.
    if (entry >= 0 && size_t(entry) < leftOut_.size())
        leftOut_[size_t(entry)] = true;
}

// Names come in the order of Included, once each even if the field is included twice. They
// describe the most recent Write.
QStringList TLabelPrint::LeftOut() const
{
    QStringList names;
    for (size_t i = 0; i < leftOut_.size(); ++i) {
        const QString &name = o_.Included[qsizetype(i)];
        if (leftOut_[i] && name != kSpace && !names.contains(name)) // an empty line lost is no loss
            names << name;
    }
    return names;
}

QFont TLabelPrint::EntryFont(int entry) const
{
    QFont font = o_.BodyFont;
    const QString attr = o_.Attributes.value(entry);
    if (attr.size() > 1 && attr[1] == QLatin1Char('B'))
        font.setBold(true);
    if (attr.size() > 2 && attr[2] == QLatin1Char('I'))
        font.setItalic(true);
    if (attr.size() > 3 && attr[3] == QLatin1Char('U'))
        font.setUnderline(true);
    return font;
}

double TLabelPrint::Offset(int entry, double available, double width) const
{
    // Something as wide as the room or wider starts at the left margin, which keeps the offset
    // from going negative. With 3 inches available and a width of 1, "C" gives 1 and "R" gives 2.
    if (width >= available)
        return 0;
    const QChar just = JustOf(o_.Attributes.value(entry));
    if (just == QLatin1Char('C'))
        return (available - width) / 2;
    if (just == QLatin1Char('R'))
        return available - width;
    return 0;
}

namespace {

Qt::Alignment AlignOf(QChar just)
{
    if (just == QLatin1Char('C'))
        return Qt::AlignHCenter;
    if (just == QLatin1Char('R'))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

} // namespace

void TLabelPrint::HeaderFooter(double x0, double y0)
{
    if (o_.HFText.isEmpty())
        return;
    const double lh = ReportLineHeight(o_.HFFont);
    const double available = o_.LabelW - o_.HFLeft;
    double y = o_.HFTop;
    // With a line height of 0.2 on a label 1 inch high, a line starting at 0.85 is printed and one
    // at 0.95 is not. The first line refused ends the text, since later ones lie lower still.
    for (const QString &line : o_.HFText) {
        // A line whose upper half still lies on the label is printed.
        if (y + lh / 2 > o_.LabelH)
            break;
        // Characters are taken off the end until the line fits; header lines are cut, not wrapped.
        // If HFLeft leaves no room the line becomes empty, and the rectangle's width is held at 0
        // below.
        QString cut = line;
        while (!cut.isEmpty() && ReportTextWidth(o_.HFFont, cut) > available)
            cut.chop(1);
        cursor_->AddStep(ReportText{QRectF(x0 + o_.HFLeft, y0 + y, std::max(available, 0.0), lh), cut, o_.HFFont,
                                    o_.HFColor, Qt::AlignLeft});
        y += lh;
    }
}

// Builds one line from an entry and the same-line entries directly after it, then prints it cut to
// one line or wrapped, according to NoWrap.
void TLabelPrint::TextLine(int entry, double x0, double y0, double &y)
{
    const QString field = o_.Included[entry];
    QString line;
    if (field == kSpace) {
        line = QStringLiteral(" ");
    } else if (o_.Kinds.value(field) == QLatin1Char('N')) {
        // A null number stays an empty line instead of printing 0. Other values are rounded to
        // whole numbers, so 12.6 prints as 13.
        const Field f = ds_.FindField(field);
        if (f.IsValid() && !f.IsNull()) {
            // Without thousands separators: a key number ("IDNO 1207") is printed as stored and
            // read back as typed.
            QLocale locale;
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            line = locale.toString(f.AsFloat(), 'f', 0);
        }
    } else {
        line = Text(field);
    }
    // Stops at the first entry that starts a line of its own. Body skips the same-line entries, so
    // they are printed only here.
    for (int j = entry + 1; j < o_.Included.size() && TLabelFieldList::IsSameLine(o_.Included[j]); ++j) {
        const QString joined = TLabelFieldList::FieldOf(o_.Included[j]);
        if (!o_.AllFields.contains(joined))
            continue;
        const QString part = joined == kSpace ? QStringLiteral(" ") : Text(joined);
        // The separating space goes in only after text, so an empty first field followed by "Ohio"
        // gives "Ohio" without a leading space.
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        line += part;
    }
    const QFont font = EntryFont(entry);
    const double lh = ReportLineHeight(font);
    // The left body margin is kept free on the right side as well.
    const double available = o_.LabelW - 2 * o_.BodyL;
    QString cut = line;
    while (!cut.isEmpty() && ReportTextWidth(font, cut) > available)
        cut.chop(1);
    // A $SPACE entry holds one blank and so isn't empty: it still makes its empty line when blank
    // fields are skipped.
    if (cut.isEmpty() && o_.SkipBlank)
        return;
    if (y >= o_.LabelH) {
        LeaveOut(entry);
        return;
    }
    if (o_.NoWrap) {
        const double w = ReportTextWidth(font, cut);
        // The rectangle is just as wide as the text, so Offset does the justifying here, while
        // Paragraph leaves it to the alignment of a full-width rectangle.
        cursor_->AddStep(ReportText{QRectF(x0 + o_.BodyL + Offset(entry, available, w), y0 + y, w, lh), cut, font,
                                    o_.BodyColor, Qt::AlignLeft});
        y += lh;
        return;
    }
    // Wrapping starts from the whole line, not from the cut one. With SpaceNewLine each blank
    // becomes a line break, so "Mary Ann Lee" takes three lines.
    QString text = line;
    if (o_.SpaceNewLine)
        text.replace(QLatin1Char(' '), QLatin1Char('\n'));
    Paragraph(entry, text, x0, y0, y);
}

void TLabelPrint::Paragraph(int entry, const QString &text, double x0, double y0, double &y)
{
    const QFont font = EntryFont(entry);
    const double lh = ReportLineHeight(font);
    const double available = o_.LabelW - 2 * o_.BodyL;
    const Qt::Alignment align = AlignOf(JustOf(o_.Attributes.value(entry)));
    bool first = true;
    for (const QString &part : ReportWrapText(font, text, available)) {
        // The small tolerance lets a line that ends exactly on the label's bottom edge through
        // despite rounding in the summed heights. The entry counts as left out only if not even
        // its first line fitted; a text cut off later is not reported.
        if (y + lh > o_.LabelH + 1e-9) {
            if (first)
                LeaveOut(entry);
            break;
        }
        first = false;
        cursor_->AddStep(ReportText{QRectF(x0 + o_.BodyL, y0 + y, available, lh), part, font, o_.BodyColor, align});
        y += lh;
    }
}

void TLabelPrint::Memo(int entry, double x0, double y0, double &y)
{
    const QString text = Text(o_.Included[entry]);
    if (text.isEmpty() && o_.SkipBlank)
        return;
    Paragraph(entry, text, x0, y0, y);
}

void TLabelPrint::Picture(int entry, double x0, double y0, double &y)
{
    const QString file = PictureFile(Text(o_.Included[entry]));
    if (file.isEmpty())
        return;
    QImageReader reader(file);
    // Applies the orientation stored in the file, so the width and height measured below are those
    // of the upright picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // An unreadable file gives a null image of width 0; the entry then takes no room and isn't
    // reported as left out. This also keeps the aspect division from hitting zero.
    if (image.width() < 1 || image.height() < 1)
        return;
    // Half a line is kept free above and below the picture.
    const double half = ReportLineHeight(EntryFont(entry)) / 2;
    const double ppi = ScreenPixelsPerInch();
    const double aspect = double(image.height()) / image.width();
    double w = image.width() / ppi;
    if (o_.PictureWidth > 0)
        w = o_.PictureWidth;
    double h = w * aspect;
    const double available = o_.LabelW - 2 * o_.BodyL;
    // Both limits shrink the picture in proportion. At 96 pixels per inch an image of 384 by 192
    // is 4 by 2 inches; 3 inches available make it 3 by 1.5, and 1 inch of room then makes it 2 by
    // 1. A set PictureWidth is limited the same way.
    if (w > available) {
        w = available;
        h = w * aspect;
    }
    const double room = o_.LabelH - (y + half) - 0.1;
    if (h > room) {
        h = room;
        w = h / aspect;
    }
    if (w <= 0 || h <= 0) {
        LeaveOut(entry);
        return;
    }
    y += half;
    cursor_->AddStep(ReportImage{QRectF(x0 + o_.BodyL + Offset(entry, available, w), y0 + y, w, h), image});
    y += h + half;
}

void TLabelPrint::Barcode(int entry, double x0, double y0, double &y)
{
    const QString value = Text(o_.BarField);
    if (value.isEmpty())
        return;
    const TLabelBarcode code = EncodeLabelBarcode(o_.BarType, value);
    if (!code.Ok) {
        // Only counted here; Write gives one warning with the total after the run instead of one
        // for each label.
        ++badBarcodes_;
        return;
    }
    const double ppi = ScreenPixelsPerInch();
    const bool across = o_.BarRotation == 1 || o_.BarRotation == 3;
    // The upright frame: 200 pixels along the symbol, the bar height across it.
    double length = 200 / ppi;
    double depth = o_.BarHeightPx / ppi;
    bool readable = o_.BarReadable && !code.Text.isEmpty();
    // Cut to the room left on the label, then without the readable text.
    const double room = o_.LabelH - y - 0.05;
    // A reference to whichever measure runs down the label, so cutting it changes length or depth
    // itself. At 96 pixels per inch and a bar height of 56, an unturned code takes 0.58 inches of
    // height, a quarter-turned one 2.08.
    double &vertical = across ? length : depth;
    if (vertical > room) {
        if (room <= 0) {
            LeaveOut(entry);
            return;
        }
        vertical = room;
        readable = false;
    }
    // Fitted to the label's width: a symbol running into the next label is read as neither.
    const double available = o_.LabelW - 2 * o_.BodyL;
    double &horizontal = across ? depth : length;
    horizontal = std::min(horizontal, available);
    const double w = across ? depth : length;
    const double h = across ? length : depth;
    DrawLabelBarcode(*cursor_, code, QRectF(x0 + o_.BodyL + Offset(entry, available, w), y0 + y, w, h),
                     o_.BarRotation, readable, o_.BarFont);
    y += h;
}

// Prints the entries of the current record from y downwards and leaves y below the last one, where
// the label's next record continues.
void TLabelPrint::Body(double x0, double y0, double &y)
{
    for (int i = 0; i < o_.Included.size(); ++i) {
        const QString entry = o_.Included[i];
        if (TLabelFieldList::IsSameLine(entry) || !o_.AllFields.contains(entry))
            continue;
        // Every kind of entry needs room for at least one line of its own font before it is tried.
        if (y + ReportLineHeight(EntryFont(i)) > o_.LabelH + 1e-9) {
            // The label is full: this entry and every one after it are left out.
            for (int j = i; j < o_.Included.size(); ++j)
                if (!TLabelFieldList::IsSameLine(o_.Included[j]) && o_.AllFields.contains(o_.Included[j]))
                    LeaveOut(j);
            break;
        }
        const QChar kind = o_.Kinds.value(entry);
        // Tested before the kind, so the chosen barcode field is drawn as bars whatever its type.
        if (!o_.BarField.isEmpty() && entry == o_.BarField)
            Barcode(i, x0, y0, y);
        else if (kind == QLatin1Char('M'))
            Memo(i, x0, y0, y);
        else if (kind == QLatin1Char('G'))
            Picture(i, x0, y0, y);
        else
            TextLine(i, x0, y0, y);
    }
}

// Returns how many records the label used, starting at index row0 of rows_. The result is at least
// 1, even when nothing of the body was printed, because Write advances by it and would otherwise
// never finish.
int TLabelPrint::PrintLabel(int row0, double x0, double y0)
{
    if (o_.LabelW - 2 * o_.BodyL <= 0) {
        // The error would be the same for each label, so it is shown once per run.
        if (!marginErrorShown_) {
            marginErrorShown_ = true;
            ShowError(QString::fromLatin1(kBodyMarginTooLarge));
        }
        return 1;
    }
    HeaderFooter(x0, y0);
    int used = 0;
    if (o_.BodyL < o_.LabelW && o_.BodyT < o_.LabelH) {
        double y = o_.BodyT;
        // Records of one label are stacked with half a body line between them; the last label
        // simply takes the records that are left.
        for (; used < std::max(1, o_.RecPerLabel) && size_t(row0 + used) < rows_.size(); ++used) {
            if (used > 0)
                y += ReportLineHeight(o_.BodyFont) / 2;
            // rows_ holds record numbers, not positions in the filtered list, so they can be set
            // directly.
            ds_.SetRecNo(rows_[size_t(row0 + used)]);
            Body(x0, y0, y);
        }
    }
    return std::max(used, 1);
}

// ---- the run -------------------------------------------------------------------------------------

bool TLabelPrint::Write(ReportCursor &cursor, const std::function<bool(int)> &step)
{
    // The drawing methods add their steps through this pointer, so they can only be used during a
    // run. The counters and flags below start afresh for each run.
    cursor_ = &cursor;
    badBarcodes_ = 0;
    printed_ = 0;
    leftOut_.assign(size_t(o_.Included.size()), false);
    marginErrorShown_ = false;
    ChooseRows();
    QImage logo;
    if (!o_.LogoFile.isEmpty() && QFileInfo(o_.LogoFile).isFile())
        logo = QImage(o_.LogoFile);
    // A logo whose top left corner lies outside the label is left out altogether.
    const bool logoInside = !logo.isNull() && o_.LogoLeft < o_.LabelW && o_.LogoTop < o_.LabelH;
    const double ppi = ScreenPixelsPerInch();
    const int across = std::max(0, o_.Across), down = std::max(0, o_.Down);
    const int label0 = std::max(1, o_.Label0);
    // Nothing to print, or a sheet without columns or rows, ends the run before a first page is
    // begun; this also keeps the division by across below from meeting 0.
    bool done = rows_.empty() || across == 0 || down == 0;

    size_t next = 0;
    int copy = 0;
    for (int page = 1; !done; ++page) {
        cursor.NewPage();
        if (cursor.Stopped() || !step(page))
            break;
        for (int pos = 1; pos <= across * down; ++pos) {
            // Positions run from left to right, then down. With 3 across, position 5 is column 1
            // of row 1 counted from 0, one pitch in from each margin.
            const double x0 = o_.MarginL + ((pos - 1) % across) * o_.PitchH;
            const double y0 = o_.MarginT + ((pos - 1) / across) * o_.PitchV;
            if (o_.Outlines)
                cursor.AddStep(ReportRect{QRectF(x0, y0, o_.LabelW, o_.LabelH), Qt::gray, 0, QColor(), OutlineRadius(o_)});
            // Skipped positions have already had their outline: those before the first label on
            // page 1 and those after the last one. If Label0 lies beyond the sheet, page 1 stays
            // without labels and printing begins on page 2.
            if (done || (page == 1 && pos < label0))
                continue;
            const int used = PrintLabel(int(next), x0, y0);
            // Added after the label's own content and at its natural size at screen resolution,
            // without being fitted to the label.
            if (logoInside)
                cursor.AddStep(ReportImage{
                    QRectF(x0 + o_.LogoLeft, y0 + o_.LogoTop, logo.width() / ppi, logo.height() / ppi), logo});
            ++printed_;
            // Only printed labels count as copies, and each copy starts again at its first record.
            if (++copy < std::max(1, o_.Copies))
                continue;
            copy = 0;
            // With 3 copies and 2 records per label, three labels show records 1 and 2 before the
            // fourth goes on with 3 and 4. OneRecord ends the run after the copies of the first
            // label.
            next += size_t(used);
            done = o_.OneRecord || next >= rows_.size();
        }
    }
    cursor_ = nullptr;
    if (badBarcodes_ > 0)
        ShowMessage(MsgKind::Warning, QStringLiteral("WARNING! %1 barcode value(s) could not be drawn in the chosen "
                                                     "Bar Code Type and were left out.")
                                          .arg(badBarcodes_));
    // Printing moved the dataset from record to record, so it is left on its first one.
    if (ds_.Active())
        ds_.First();
    return true;
}

bool TLabelPrint::Run(const OutputChoice &choice, QWidget *parent)
{
    // Outlines help to judge the layout on screen; the printer and file outputs go without them.
    o_.Outlines = choice.Destination == ReportDestination::Preview;
    ReportSystem system;
    system.Settings.JobTitle = QStringLiteral("Labels");
    system.Settings.Setup = o_.Page;
    // The callback refers to the local system, which outlives it because Run returns before system
    // is destroyed. Step is asked on every page and ends the run by returning false.
    system.OnPrint = [this, &system](ReportCursor &cursor) {
        return Write(cursor, [&system](int page) { return system.Step(page); });
    };
    try {
        return system.Run(choice, parent);
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("ERROR! Labels could not be printed.\r") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TLabelPrint::Execute(QWidget *parent)
{
    OutputOptionsRequest request;
    const std::optional<OutputChoice> choice = AskOutputOptions(request, parent);
    // A dialog closed without a choice gives no value, and nothing is run.
    return choice && Run(*choice, parent);
}

bool TLabelPrint::Preview(QWidget *parent) { return Run(OutputChoice{ReportDestination::Preview, {}}, parent); }

bool TLabelPrint::QuickPreview(ReportDocument &doc)
{
    o_.QuickPreview = true;
    o_.Outlines = true;
    // The caller's document is replaced before anything is drawn, so after a failure its earlier
    // content is gone.
    doc = ReportDocument(o_.Page);
    doc.title = QStringLiteral("Labels");
    try {
        ReportCursor cursor(doc);
        // Only page 1 is wanted; Write leaves its page loop once the cursor reports that it has
        // stopped.
        cursor.SetPageRange(1, 1);
        Write(cursor, [&cursor](int) { return !cursor.Stopped(); });
        cursor.Finish();
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("ERROR! Labels could not be printed.\r") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
