/*
 * Prints a report from a dataset: it checks the settings, chooses the record numbers to print, and
 * hands a page cursor to the rows body here or to one of two installed bodies. Execute and Preview
 * reach Write through Run, while QuickPreview builds its own cursor and calls Write directly.
 * Write resets the totals and the group marker, hooks up header and footer and chooses the records
 * before a body starts. The body then moves the dataset itself from record to record, so field
 * values are read from wherever it stands. The cursor pointer is set only during a run, so the
 * printing pieces may be called only from within one.
 */
#include "reports/reportprint.h"

#include <QFileInfo>
#include <QImageReader>
#include <cmath>
#include <exception>

#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/datamodule/datamod.h"
#include "core/datamodule/fieldlists.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/values/names.h"
#include "core/datamodule/pictures.h"
#include "core/values/sqlutil.h"
#include "print/reportmetrics.h"
#include "print/reportsystem.h"
#include "reports/reportcolumns.h"

const char *const kNoDataFieldsSelected = "ERROR! No data fields selected.";

namespace {

// Stands for "no group opened yet". An empty string could not serve, because an empty group value
// is a group of its own and gets a heading.
const QString kNoGroup = QStringLiteral("~^~");
// Tolerance in inches, so that a picture exactly as high as the room left is not sent to a new
// page by rounding.
constexpr double kSlack = 1e-9;

QPageSize PaperOf(const TReportOptions &o)
{
    switch (o.PageSize) {
    case TReportPageSize::Letter: return QPageSize(QPageSize::Letter);
    case TReportPageSize::Legal: return QPageSize(QPageSize::Legal);
    case TReportPageSize::A4: return QPageSize(QPageSize::A4);
    case TReportPageSize::Envelope10: return QPageSize(QPageSize::Comm10E);
    case TReportPageSize::Custom: break;
    }
    return PageSetup::CustomSize(o.ToInches(o.PageWidth), o.ToInches(o.PageHeight));
}

// Goes by the name alone, whatever its case: "COVER.JPG" passes, while "cover.jpeg" does not and
// is printed as text.
bool IsJpegName(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jpg");
}

} // namespace

// The options are copied, so later changes by the caller do not reach this run. The dataset is
// only referenced: it must outlive this object, and a run moves its current record.
TReportPrint::TReportPrint(const TReportOptions &options, ClientDataSet &dataSet) : o_(options), ds_(dataSet)
{
    InstallColumnBodies(*this);
}

QString TReportPrint::CheckOptions() const
{
    // In-line entries alone are not enough, since the rows body prints them only behind the entry
    // they follow.
    bool anyField = false;
    for (const QString &entry : o_.Included)
        anyField = anyField || !TReportSettings::IsInLineEntry(entry);
    if (!anyField)
        return QString::fromLatin1(kNoDataFieldsSelected);
    // The size matters only with a font name; without one BodyFont takes Arial 10 whatever the
    // size says.
    if (!o_.FontName.isEmpty() && o_.FontSize <= 0)
        return QStringLiteral("ERROR! Font Size: %1 is not a valid font size.").arg(o_.FontSize);
    const PageSetup setup = Setup();
    const QRectF body = setup.Body();
    // The finite tests are needed besides the others: a NaN width compares false with 0 and would
    // slip past "<= 0".
    if (!std::isfinite(body.width()) || !std::isfinite(body.height()) || body.width() <= 0 ||
        body.height() <= 0 || setup.margins.left() < 0 || setup.margins.top() < 0)
        return QStringLiteral("ERROR! Margins: left %1, right %2, top %3, bottom %4 leave no room on the page.")
            .arg(ReportNumberText(o_.LMargin), ReportNumberText(o_.RMargin), ReportNumberText(o_.TMargin),
                 ReportNumberText(o_.BMargin));
    return {};
}

PageSetup TReportPrint::Setup() const
{
    PageSetup setup;
    setup.pageSize = PaperOf(o_);
    setup.orientation = o_.IsPortrait ? QPageLayout::Portrait : QPageLayout::Landscape;
    // QMarginsF takes left, top, right, bottom, which is not the order in which the options are
    // usually named.
    setup.margins = QMarginsF(o_.ToInches(o_.LMargin), o_.ToInches(o_.TMargin), o_.ToInches(o_.RMargin),
                              o_.ToInches(o_.BMargin));
    return setup;
}

QFont TReportPrint::BodyFont() const
{
    // The lower limit of 1 covers callers that ask for the font without having run CheckOptions.
    QFont font = o_.FontName.isEmpty() ? ReportFont(QStringLiteral("Arial"), 10)
                                       : ReportFont(o_.FontName, std::max(o_.FontSize, 1));
    font.setBold(o_.Bold);
    font.setItalic(o_.Italic);
    font.setUnderline(o_.Underline);
    font.setStrikeOut(o_.StrikeOut);
    return font;
}

void TReportPrint::SetBodyFont()
{
    cursor_->SetFont(BodyFont());
    cursor_->SetColor(o_.FontColor.isValid() ? o_.FontColor : QColor(Qt::black));
}

bool TReportPrint::Step()
{
    return !step_ || step_(cursor_->PageNumber());
}

// A minus sign in a width marks the field as totalled and is no part of its size: "-1.5" is a
// totalled field 1.5 units wide.
double TReportPrint::WidthInches(const QString &field) const
{
    return o_.ToInches(std::fabs(SafeStrToFloat(o_.WidthOf(field))));
}

bool TReportPrint::AnyTotalled() const
{
    // The sign is looked for in the text, so "-0" counts as totalled too, which a numeric
    // comparison would miss.
    for (const QString &width : o_.WidthLst)
        if (width.trimmed().startsWith(QLatin1Char('-')))
            return true;
    return false;
}

// ---- records ----

bool TReportPrint::Passes()
{
    // A marker column the dataset does not have filters nothing. With both markers in use and both
    // columns present, a record needs "Y" in each.
    const int print = ds_.FieldIndex(QLatin1String(names::Print));
    const int printItem = ds_.FieldIndex(QLatin1String(names::PrintItem));
    if (o_.UsePrintMarker && print >= 0 && ds_.Fields(print).AsString() != QLatin1String("Y"))
        return false;
    if (o_.UsePrintItemMarker && printItem >= 0 && ds_.Fields(printItem).AsString() != QLatin1String("Y"))
        return false;
    return true;
}

// Collects record numbers rather than records, so a body can step through them with SetRecNo.
// Nothing is chosen from a closed or empty dataset.
void TReportPrint::ChooseRecords()
{
    rows_.clear();
    at_ = 0;
    if (!ds_.Active() || ds_.IsEmpty())
        return;
    ds_.First();
    // The quick preview ignores both the caller's record and the markers, and so starts at the
    // first record.
    const bool keyed = !QuickPreviewRun && o_.FromCurrent && !KeyField.isEmpty() && !KeyValue.isEmpty() &&
                       ds_.FieldIndex(KeyField) >= 0;
    const bool filtered = !QuickPreviewRun && (o_.UsePrintMarker || o_.UsePrintItemMarker);
    // Record numbers count from 1. With the key found at record 3 of 5, records 3, 4 and 5 are
    // candidates, and if only 4 is marked, a filtered run keeps just 4. Without a filter, a key
    // that is not found leaves the start at 1 and the whole dataset is taken. Of several records
    // with the same key, the first one counts.
    int start = 1;
    bool keyFound = false;
    if (keyed) {
        const int key = ds_.FieldIndex(KeyField);
        for (ds_.First(); !ds_.Eof(); ds_.Next())
            if (ds_.Fields(key).AsString() == KeyValue) {
                start = ds_.RecNo();
                keyFound = true;
                break;
            }
    }
    // The marker filter with "From Current" passes nothing before the current record, and
    // nothing at all when it is not in the result.
    if (filtered && keyed && !keyFound)
        return;
    const int count = ds_.RecordCount();
    for (int recNo = start; recNo <= count; ++recNo) {
        ds_.SetRecNo(recNo);
        if (!filtered || Passes())
            rows_.push_back(recNo);
        // "1 Record" prints the first record chosen; the rest need not be looked at.
        if (o_.OneRecord && !rows_.empty())
            break;
    }
}

bool TReportPrint::FirstRecord()
{
    at_ = 0;
    if (rows_.empty())
        return false;
    ds_.SetRecNo(rows_[0]);
    return true;
}

bool TReportPrint::NextRecord()
{
    // Adding 1 to the position, rather than taking 1 from the size, keeps the test right for an
    // empty list, where an unsigned size would wrap. At the end the position goes past the list,
    // so further calls stay false, and the dataset remains on the last record printed.
    if (at_ + 1 >= rows_.size()) {
        at_ = rows_.size();
        return false;
    }
    ds_.SetRecNo(rows_[++at_]);
    return true;
}

// An unknown field gives the same empty text as an empty value, so callers cannot tell the two
// apart.
QString TReportPrint::FieldText(const QString &field)
{
    const Field f = ds_.FindField(field);
    return f.IsValid() ? f.AsString() : QString();
}

QString TReportPrint::PictureFile(const QString &field, const QString &value)
{
    QString file = value;
    const QString isbnField = DM ? DM->LibIsbnField : QString();
    const QString itemPicture = DM ? DM->ItemPictureField : QString();
    if (value.isEmpty()) {
        // An empty value can still have a picture, but only in the item picture field: the cover
        // file named after the record's ISBN. The empty ISBN is ruled out below, as it would look
        // for a file called just ".jpg".
        if (!itemPicture.isEmpty() && field.compare(itemPicture, Qt::CaseInsensitive) == 0 && !isbnField.isEmpty() &&
            ds_.FieldIndex(isbnField) >= 0) {
            const QString isbn = FieldText(isbnField).trimmed();
            const QString cover = gFolders.CoverImgDir + isbn + QStringLiteral(".jpg");
            if (!isbn.isEmpty() && QFileInfo(cover).isFile())
                return cover;
        }
        return {};
    }
    // Only a JPEG prints as a picture: a value naming none, where it stands or in the picture
    // folder, is text without asking the file system (a long report has many values to print).
    const QString name = StoredFileName(value);
    const QString stored = name.isEmpty() || gFolders.GraphicDir.isEmpty() ? QString() : gFolders.GraphicDir + name;
    if (!IsJpegName(value) && (stored.isEmpty() || !IsJpegName(stored)))
        return {};
    // The value as it stands goes first; the picture folder is tried only when no such file
    // exists.
    if (!QFileInfo(file).isFile()) {
        if (stored.isEmpty())
            return {};
        file = stored;
    }
    // The name is tested again because the check above passes when either candidate is a JPEG, and
    // the one settled on may be the other.
    return QFileInfo(file).isFile() && IsJpegName(file) ? file : QString();
}

// ---- page furniture ----

void TReportPrint::PageHeader(ReportCursor &cursor)
{
    if (o_.PageNoAndDate == TPageNoAndDate::Top) {
        cursor.SetFont(ReportFont(QStringLiteral("Arial"), 8));
        cursor.SetColor(Qt::black);
        const double line = cursor.LineHeight();
        // The line lies two line heights above the body's top, within the top margin, so it takes
        // no room from the body.
        const QRectF box(cursor.Left(), cursor.Top() - 2 * line, cursor.Right() - cursor.Left(), line);
        cursor.TextAt(box, QStringLiteral("Date ") + DateToShortStr(Clock::Today()));
        cursor.TextAt(box, QStringLiteral("Page ") + QString::number(cursor.PageNumber()), Qt::AlignRight);
    }
    // The body starts at the top edge whether or not a date line was printed; a title then moves
    // it further down.
    cursor.SetY(cursor.Top());
    if (!o_.Title.isEmpty() && (cursor.PageNumber() == 1 || o_.TitleOnAllPages))
        PrintTitle(cursor);
    cursor.SetFont(BodyFont());
}

void TReportPrint::PageFooter(ReportCursor &cursor)
{
    if (o_.PageNoAndDate != TPageNoAndDate::Bottom)
        return;
    cursor.SetFont(ReportFont(QStringLiteral("Arial"), 8));
    cursor.SetColor(Qt::black);
    const double line = cursor.LineHeight();
    const QRectF box(cursor.Left(), cursor.Bottom() + line, cursor.Right() - cursor.Left(), line);
    cursor.TextAt(box, QStringLiteral("Date ") + DateToShortStr(Clock::Today()));
    cursor.TextAt(box, QStringLiteral("Page ") + QString::number(cursor.PageNumber()), Qt::AlignRight);
}

void TReportPrint::PrintTitle(ReportCursor &cursor)
{
    cursor.SetFont(ReportFont(QStringLiteral("Arial"), 12));
    cursor.SetColor(Qt::black);
    cursor.NewLine();
    cursor.SetBold(true);
    cursor.SetUnderline(true);
    // Measured only after bold is set, since bold text usually runs wider and the box would come
    // out too narrow.
    const double width = cursor.TextWidth(o_.Title);
    // Centred on the paper, not between the margins: on a page 8.5 inches wide, a title of 2.5
    // inches starts at 3.0.
    cursor.TextAt(QRectF(cursor.PageWidth() / 2 - width / 2, cursor.Y(), width, cursor.LineHeight()), o_.Title,
                  Qt::AlignHCenter);
    cursor.SetBold(false);
    cursor.SetUnderline(false);
    cursor.NewLine(2);
}

// ---- the rows layouts ----

void TReportPrint::PrintPicture(const QString &file, double left, double width)
{
    QImageReader reader(file);
    // Applies the orientation stored in the file, so the height below is worked out from the
    // picture as it is seen.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A file that cannot be read gives a null image of width 0. Leaving here prints nothing and
    // avoids dividing by zero.
    if (image.width() < 1 || image.height() < 1 || width <= 0)
        return;
    // Keeps the proportions: 600 by 900 pixels at a width of 2 inches come out 3 inches high.
    const double height = width * image.height() / image.width();
    if (height > cursor_->LineHeight() * cursor_->LinesLeft() + kSlack) {
        cursor_->NewPage();
        // PageHeader sets black for its own text and puts back only the font, so the body's colour
        // has to be set again.
        SetBodyFont();
    }
    cursor_->PrintImage(image, left, width);
}

// Closes the group before and opens the new one when the value differs from the last record's.
// Only neighbours are compared: the values A, A, B, A give three headings, so records must come
// sorted by the group field to get one heading per group.
void TReportPrint::GroupHeadingCheck()
{
    const QString value = FieldText(o_.GroupByField);
    if (value == GroupByStr && GroupByStr != kNoGroup)
        return;
    // Until a columns body is set, a columns report prints as rows.
    const bool columns = o_.Layout == TReportLayout::Columns && BodyColumns;
    if (GroupByStr != kNoGroup && !o_.Summary) {
        if (!columns) {
            // The dataset already stands on the new group's first record here. The totals still
            // belong to the old group, because they come from the running sums and not from the
            // record.
            PrintRowsTotals();
            cursor_->NewLine();
        } else if (ColumnTotals) {
            ColumnTotals(*this);
        }
    }
    cursor_->NeedLines(columns ? 6 : 5);
    if (columns && !o_.Summary)
        cursor_->NewLine();
    cursor_->SetBold(true);
    cursor_->SetItalic(true);
    const QStringList &headers = o_.GroupByHLst;
    // "<EMPTY>" appears only when the single heading field has neither text nor picture; with
    // several heading fields an empty one prints as a blank paragraph.
    if (headers.size() == 1 && FieldText(headers[0]).isEmpty() && PictureFile(headers[0], QString()).isEmpty()) {
        cursor_->PrintLn(QStringLiteral("   <EMPTY>"));
    } else {
        for (const QString &header : headers) {
            const QString text = FieldText(header);
            const QString picture = PictureFile(header, text);
            if (!picture.isEmpty()) {
                PrintPicture(picture, cursor_->Left() + cursor_->TextWidth(QStringLiteral("   ")),
                             WidthInches(header));
                cursor_->NewLine();
            } else {
                cursor_->PrintParagraph(QStringLiteral("   ") + text, cursor_->Left(), cursor_->Right());
            }
        }
    }
    cursor_->SetBold(false);
    cursor_->SetItalic(false);
    cursor_->NewLine();
    if (columns && !o_.Summary && GroupByStr != kNoGroup && ColumnHeading)
        ColumnHeading(*this);
    SetBodyFont();
    // Stored last, because the steps above still need the old value to tell the first group, which
    // has no totals before it, from later ones.
    GroupByStr = value;
}

void TReportPrint::PrintRowsTotals()
{
    if (!AnyTotalled())
        return;
    cursor_->SetBold(true);
    cursor_->SetUnderline(true);
    cursor_->PrintLn(QStringLiteral("Totals:"));
    cursor_->SetUnderline(false);
    // One index serves the fields, their widths and their sums, so the three must keep the same
    // order. A width list that is too short yields an empty text, which counts as not totalled.
    for (int i = 0; i < o_.AllFields.size(); ++i) {
        const QString &name = o_.AllFields[i].Name;
        if (!o_.WidthLst.value(i).trimmed().startsWith(QLatin1Char('-')) || !o_.Included.contains(name))
            continue;
        cursor_->Print(name + QStringLiteral(": "));
        cursor_->PrintLn(ReportNumberText(FieldInfoLst[size_t(i)].Total));
        // Each group starts from zero again: groups summing to 10 and 5 print 10 and then 5, not
        // 15.
        FieldInfoLst[size_t(i)].Total = 0;
    }
    cursor_->SetBold(false);
    SetBodyFont();
}

void TReportPrint::PrintRecordRows()
{
    const bool allRecords = !o_.OneRecord;
    SetBodyFont();
    // The label column: the widest field name, or a narrow one when the names would take more
    // than half the page. It keeps its width for the whole record, also after a picture.
    double label = 0;
    for (const QString &entry : o_.Included)
        if (!TReportSettings::IsInLineEntry(entry))
            label = std::max(label, cursor_->TextWidth(entry));
    label += 0.1;
    // With the right edge at 8 inches, a label column of 4.3 is over the limit of 4 and shrinks to
    // 0.2.
    if (label > (cursor_->Right()) / 2)
        label = 0.2;
    // Records under a group heading are indented by three blanks; the first record counts too,
    // although its group is opened only by the heading check below.
    if (o_.Grouped && allRecords && o_.PrintFieldNames)
        label += cursor_->TextWidth(QStringLiteral("   "));

    for (int i = 0; i < o_.Included.size(); ++i) {
        const QString &entry = o_.Included[i];
        if (TReportSettings::IsInLineEntry(entry))
            continue;
        if (cursor_->LinesLeft() < 1)
            cursor_->NewPage();
        SetBodyFont();
        cursor_->SetX(cursor_->Left());
        // Must come before this record's values are summed below, or the old group's totals would
        // include the new group's first record. It runs for each entry, but once the first has
        // stored the group value, the others find it unchanged.
        if (o_.Grouped && allRecords)
            GroupHeadingCheck();
        if (o_.PrintFieldNames) {
            cursor_->SetItalic(true);
            cursor_->Print(entry + QStringLiteral(": "));
            cursor_->SetItalic(o_.Italic);
        }
        QString value = FieldText(entry);
        const int field = o_.FieldIndex(entry);
        // Each numeric entry is summed, whether totalled or not; the minus sign in its width
        // decides only whether the sum is printed.
        if (field >= 0 && o_.AllFields[field].Kind == QLatin1Char('N')) {
            const Field f = ds_.FindField(entry);
            if (f.IsValid())
                FieldInfoLst[size_t(field)].Total += f.AsFloat();
        }
        // Gathers the in-line entries that directly follow, so values "A1" and "B2" print as "A1
        // B2". The outer loop then passes over them.
        for (int k = i + 1; k < o_.Included.size() && TReportSettings::IsInLineEntry(o_.Included[k]); ++k)
            value += QLatin1Char(' ') + FieldText(TReportSettings::EntryField(o_.Included[k]));
        const double left = cursor_->Left() + (o_.PrintFieldNames ? label : 0);
        const QString picture = PictureFile(entry, value);
        if (!picture.isEmpty()) {
            PrintPicture(picture, left, o_.ToInches(o_.PictureWidth));
            cursor_->NewLine();
        } else {
            cursor_->PrintParagraph(value, left, cursor_->Right());
        }
    }
    // The page ends here; the next record (or the totals) begins the new one, so the last
    // record leaves no empty page behind.
    if (o_.Layout == TReportLayout::RowsNewPage)
        cursor_->SetY(cursor_->Bottom());
    else
        cursor_->NewLine();
}

bool TReportPrint::BodyRows()
{
    if (!FirstRecord())
        return true;
    do {
        if (!Step())
            return false;
        PrintRecordRows();
        // Leaves before the totals, so a report of one record prints none.
        if (o_.OneRecord)
            return true;
    } while (NextRecord());
    // The heading check prints totals only when another group begins, so the last group's are due
    // here. Without grouping, these are the sums of the whole run.
    PrintRowsTotals();
    return true;
}

// ---- the run ----

bool TReportPrint::Write(ReportCursor &cursor, const std::function<bool(int)> &step)
{
    cursor_ = &cursor;
    step_ = step;
    // This and the sums start afresh on each run, so one object can preview and then print without
    // carrying totals over.
    GroupByStr = kNoGroup;
    FieldInfoLst.assign(size_t(o_.AllFields.size()), TFieldInfo());
    cursor.onPageHeader = [this](ReportCursor &c) { PageHeader(c); };
    cursor.onPageFooter = [this](ReportCursor &c) { PageFooter(c); };
    ChooseRecords();
    // The summary goes before the layout choice. A body that is not set falls through, in the end
    // to the rows.
    if (o_.Summary && BodySummary)
        return BodySummary(*this);
    if (o_.Layout == TReportLayout::Columns && BodyColumns)
        return BodyColumns(*this);
    return BodyRows();
}

bool TReportPrint::Run(ReportSystem &system, const std::function<bool()> &output)
{
    const QString refused = CheckOptions();
    if (!refused.isEmpty()) {
        ShowError(refused);
        return false;
    }
    system.Settings.JobTitle = JobTitle;
    system.Settings.Setup = Setup();
    system.Settings.FromPage = QuickPreviewRun ? 1 : o_.FromPage;
    system.Settings.ToPage = QuickPreviewRun ? 1 : std::max(o_.ToPage, 1);
    // Only stored here: the records are chosen and printed when the output calls it, so the system
    // object must live until output() returns.
    system.OnPrint = [this, &system](ReportCursor &cursor) {
        return Write(cursor, [&system](int page) { return system.Step(page); });
    };
    bool done = false;
    try {
        done = output();
    } catch (const std::exception &e) {
        // The reason reaches the user; the run prints nothing more.
        ShowError(QStringLiteral("ERROR! The report could not be printed.\r") + QString::fromUtf8(e.what()));
        done = false;
    }
    // The cursor belongs to the output that has just ended, so the pointer must not be kept. The
    // dataset goes back to its first record, not to where the caller had it.
    cursor_ = nullptr;
    if (ds_.Active())
        ds_.First();
    return done;
}

bool TReportPrint::Execute(QWidget *parent)
{
    ReportSystem system;
    return Run(system, [&] { return system.Execute(parent); });
}

bool TReportPrint::Preview(QWidget *parent)
{
    ReportSystem system;
    return Run(system, [&] { return system.Run(OutputChoice{ReportDestination::Preview, {}}, parent); });
}

bool TReportPrint::QuickPreview(ReportDocument &doc)
{
    // Set before Write, because ChooseRecords reads it to leave out the key and the markers.
    QuickPreviewRun = true;
    const QString refused = CheckOptions();
    if (!refused.isEmpty()) {
        ShowError(refused);
        return false;
    }
    // Replaced only after the settings have passed, so a refusal leaves the caller's document as
    // it was.
    doc = ReportDocument(Setup());
    doc.title = JobTitle;
    bool done = false;
    try {
        ReportCursor cursor(doc);
        cursor.SetPageRange(1, 1);
        // Going past page 1 ends the body early with false, yet the page wanted is complete;
        // PastLastPage turns that case into success.
        done = Write(cursor, [&cursor](int) { return !cursor.Stopped(); }) || cursor.PastLastPage();
        cursor.Finish();
        if (!cursor.Error().isEmpty()) {
            ShowError(cursor.Error());
            done = false;
        }
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("ERROR! The report could not be printed.\r") + QString::fromUtf8(e.what()));
    }
    cursor_ = nullptr;
    if (ds_.Active())
        ds_.First();
    return done;
}
