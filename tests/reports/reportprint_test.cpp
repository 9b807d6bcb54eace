// Reports in the rows layouts run from a real database to files, read back with poppler's tools
// and image readers: header and footer, pages kept, the record choice and the marker filter,
// group headings and totals, long texts over the page end, pictures, the other file types, long
// runs, Cancel, no printer, and settings that are refused before a run.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/values/dates.h"
#include "print/print_fixture.h"
#include "print/reportfiles.h"
#include "print/reportstatus.h"
#include "reports/model/reportfields.h"
#include "reports/reportprint.h"
#include "reports/model/reportsettings.h"
#include "support/message_recorder.h"
#include "support/output_options_recorder.h"
#include "support/report_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

using namespace printtest;

namespace {

// The lower bound on IDNO restricts the result to the records the tests add, which are numbered
// from 1001. The order by IDNO makes the numbers the printed order, which the From Current cases
// rely on. PRINT and IMAGE are in the list because the marker filter and the picture test need
// those columns in the dataset.
const char *const kPrintQuery = "SELECT IDNO, ITEM_NAME, TYPE, NOTES, IMAGE, PRINT FROM INVENTORY "
                           "WHERE IDNO >= 1000 ORDER BY IDNO";

// A test adds rows, calls Settings() to open a query and build settings from its fields, picks
// fields with Include() and runs the report with ToFile() or a TReportPrint of its own. The rows
// printed are those of DM->TmpClientDataSet at the time of the run, so the query run last decides
// them. The settings stay usable after a run, and several tests change one value and run them
// again.
class ReportPrintTest : public testsupport::SampleLibraryTest {
protected:
    // Records 1001.. with the given names, types, notes, pictures and markers.
    void AddRecord(int idno, const QString &name, const QString &type, const QString &notes = {},
                   const QString &image = {}, const QString &print = {})
    {
        // Only a null type is stored as NULL, so an empty but non-null type would go in as an
        // empty string. For notes, picture and marker, empty and null both become NULL. A call
        // that leaves out these arguments therefore gives a record with no notes, no picture and
        // no marker.
        Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, NOTES, IMAGE, PRINT) VALUES (?, ?, ?, ?, ?, ?)",
            {idno, name, type.isNull() ? QVariant() : QVariant(type), notes.isEmpty() ? QVariant() : QVariant(notes),
             image.isEmpty() ? QVariant() : QVariant(image), print.isEmpty() ? QVariant() : QVariant(print)});
    }

    void AddMany(int count)
    {
        Sql(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN I = I + 1; "
                    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (1000 + :I, 'Tool ' || :I, 'BULK'); "
                    "END END")
                .arg(count));
    }

    // The settings of a report on the query's fields in "Fields In Rows", names printed.
    TReportSettings Settings(const QString &query = kPrintQuery)
    {
        // The query has to be open before LoadFields, because the field list is built from the
        // columns of the open dataset. It stays open afterwards and is what the run prints.
        DM->ExecQueryTmp(query);
        TReportSettings s;
        s.LoadFields(BuildReportFieldList(DM->TmpClientDataSet, ReportPictureFields(), false));
        s.SetLayout(TReportLayout::Rows);
        // The paper size is fixed so that the page counts, the 612 by 792 JPEG and the margin case
        // do not depend on a default.
        s.SetPageSize(TReportPageSize::Letter);
        return s;
    }

    // Fields print in the order given here: {"IDNO", "ITEM_NAME"} puts the number above the name
    // in the text file. Each name must be a column of the query passed to Settings(), as it is
    // looked up by name. The last field stays the one selected last, so a test that works on
    // another field selects it again.
    void Include(TReportSettings &s, const QStringList &fields)
    {
        for (const QString &f : fields) {
            s.SelectField(s.FieldIndex(f));
            s.IncludeSelected();
        }
    }

    // Runs the report to a file through "Output Options"; true when it was written.
    bool ToFile(const TReportSettings &s, const QString &file, const QString &key = {})
    {
        // The run gets its settings through TakeOver(), and s is a const reference, so the caller
        // can alter its settings and pass them again.
        TReportPrint print(s.TakeOver(), DM->TmpClientDataSet);
        // The key field is set only together with a value. Without a key both are empty, as in the
        // tests that print the whole dataset.
        print.KeyField = key.isEmpty() ? QString() : "IDNO";
        print.KeyValue = key;
        // The answer to "Output Options" must be queued before Execute(), which asks for it during
        // the call. The file extension picks the file type, as the HTML, JPEG and text runs show.
        options.QueueFile(file);
        return print.Execute();
    }

    // GoogleTest builds a new fixture object for each test, so queued answers, recorded previews
    // and messages do not carry over between tests. Within one test they add up, which is why a
    // loop that compares messages clears them itself.
    testsupport::OutputOptionsRecorder options;
    testsupport::ReportRecorder reports;
    testsupport::MessageRecorder messages;
};

// One settings object is run three times with only the page options changed: the whole report, a
// single page, and pages 2 to 3.
TEST_F(ReportPrintTest, HeaderHoldsTheDateAndPageAndToPageZeroGivesOnePage)
{
    AddMany(200);
    TReportSettings s = Settings();
    Include(s, {"IDNO", "ITEM_NAME"});
    s.PageNoAndDate = TPageNoAndDate::Top;
    s.SetTitle("Tool List");
    const QString pdf = Path() + "header.pdf";
    ASSERT_TRUE(ToFile(s, pdf));
    // More than two pages are needed here, or the later run for pages 2 to 3 would have nothing to
    // cut from.
    ASSERT_GT(PdfPageCount(pdf), 2);
    const QString first = PdfPageText(pdf, 1);
    // The expected date is the sample library's fixed day, not the machine's, so the check holds
    // on every day it is run.
    EXPECT_TRUE(first.contains("Date " + DateToShortStr(testsupport::kSampleToday))) << first.toStdString();
    EXPECT_TRUE(first.contains("Page 1"));
    EXPECT_TRUE(first.contains("Tool List"));
    EXPECT_FALSE(PdfPageText(pdf, 2).contains("Tool List")); // the title on the first page only
    EXPECT_TRUE(PdfPageText(pdf, 2).contains("Page 2"));

    // FromPage is still untouched here, so this shows what a "To Page" of 0 means on its own: one
    // page, not none and not the whole report.
    s.ToPage = "0";
    s.PageNoAndDate = TPageNoAndDate::Bottom;
    const QString one = Path() + "one.pdf";
    ASSERT_TRUE(ToFile(s, one));
    EXPECT_EQ(PdfPageCount(one), 1);
    EXPECT_TRUE(PdfPageText(one, 1).contains("Page 1"));

    // Both ends count, so 2 to 3 gives 3 - 2 + 1 = 2 pages. The first page in the file still reads
    // "Page 2", because the numbers are those of the report and not of the file.
    s.FromPage = "2";
    s.ToPage = "3";
    const QString range = Path() + "range.pdf";
    ASSERT_TRUE(ToFile(s, range));
    EXPECT_EQ(PdfPageCount(range), 2);
    EXPECT_TRUE(PdfPageText(range, 1).contains("Page 2"));
}

// Each row of the table is one run over the same three records, of which only Hammer is marked
// "N". The names are searched for in the PDF's text, so no name may be part of another.
TEST_F(ReportPrintTest, RecordChoiceAndTheMarkerFilter)
{
    AddRecord(1001, "Saw", "TOOL", {}, {}, "Y");
    AddRecord(1002, "Hammer", "TOOL", {}, {}, "N");
    AddRecord(1003, "Pliers", "TOOL", {}, {}, "Y");
    // Without PRINT in the select list the marker filter has no column to test, and the run must
    // then print all rows instead of none.
    const QString noMarker = "SELECT IDNO, ITEM_NAME FROM INVENTORY WHERE IDNO >= 1000 ORDER BY IDNO";
    // The start is found first and the marker applied from there. With key 1002 and the marker on,
    // the run starts at Hammer, skips it for its "N" and prints Pliers. Key 999 matches no record:
    // without the marker the run falls back to the first row, but with the marker it prints
    // nothing.
    struct Case {
        const char *name;
        QString query;
        bool marker, fromCurrent, oneRecord;
        QString key;
        QStringList printed, notPrinted;
    } cases[] = {
        {"marker without a PRINT column prints every row", noMarker, true, false, false, {}, {"Saw", "Hammer", "Pliers"}, {}},
        {"marker filter", kPrintQuery, true, false, false, {}, {"Saw", "Pliers"}, {"Hammer"}},
        {"From Current starts at the key", kPrintQuery, false, true, false, "1002", {"Hammer", "Pliers"}, {"Saw"}},
        {"From Current with an unknown key starts at the first", kPrintQuery, false, true, false, "999", {"Saw", "Pliers"}, {}},
        {"From Current with an unknown key and the marker prints no row", kPrintQuery, true, true, false, "999", {}, {"Saw", "Hammer", "Pliers"}},
        {"From Current and the marker from the key on", kPrintQuery, true, true, false, "1002", {"Pliers"}, {"Saw", "Hammer"}},
        {"1 Record from the current one", kPrintQuery, false, true, true, "1002", {"Hammer"}, {"Saw", "Pliers"}},
    };
    // The counter gives each run its own file, choice1.pdf to choice7.pdf, so no case can read the
    // output of the one before.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TReportSettings s = Settings(c.query);
        Include(s, {"IDNO", "ITEM_NAME"});
        s.UsePrintMarker = c.marker;
        s.FromCurrent = c.fromCurrent;
        s.OneRecord = c.oneRecord;
        const QString pdf = Path() + QString("choice%1.pdf").arg(++n);
        ASSERT_TRUE(ToFile(s, pdf, c.key));
        const QString text = PdfAllText(pdf);
        for (const QString &name : c.printed)
            EXPECT_TRUE(text.contains(name)) << name.toStdString();
        for (const QString &name : c.notPrinted)
            EXPECT_FALSE(text.contains(name)) << name.toStdString();
        // The dataset is back on its first record after the run.
        EXPECT_EQ(DM->TmpClientDataSet.RecNo(), 1);
    }
}

// The four records fall into three groups: no type (1003), A (1001 and 1002) and Z (1004). The
// positions of the headings and totals in the text show their order on paper.
TEST_F(ReportPrintTest, GroupsHaveHeadingsEmptyHeadingsAndTotalsBeforeTheNextHeading)
{
    AddRecord(1001, "Alpha tool", "A");
    AddRecord(1002, "Beta tool", "A");
    AddRecord(1003, "Gamma tool", {});
    AddRecord(1004, "Delta tool", "Z");
    // This order by IDNO serves only to build the field list. The query is run again further down,
    // ordered by TYPE, and must keep the same columns for the settings to fit it.
    TReportSettings s = Settings("SELECT IDNO, ITEM_NAME, TYPE FROM INVENTORY WHERE IDNO >= 1000 ORDER BY IDNO");
    Include(s, {"IDNO", "ITEM_NAME"});
    s.WidthLst[s.FieldIndex("IDNO")] = "-1.0"; // totalled
    // TYPE is not among the included fields. It is set as the Group By field and then selected and
    // put into the group header, so its value appears in the headings and not in the records.
    s.SetGroupBy("TYPE");
    s.SelectField(s.FieldIndex("TYPE"));
    s.IncludeGroupHeader();
    const QString pdf = Path() + "groups.pdf";
    // The run orders by the Group By field as the prepared query would.
    DM->ExecQueryTmp("SELECT IDNO, ITEM_NAME, TYPE FROM INVENTORY WHERE IDNO >= 1000 ORDER BY TYPE, IDNO");
    ASSERT_TRUE(ToFile(s, pdf));
    const QString text = PdfAllText(pdf);
    // The multiline option lets ^ and $ match at each line, so only an indented line holding
    // nothing but "A" counts. A plain search would stop at the A of "Alpha tool" or of a field
    // name.
    const qsizetype a = text.indexOf(QRegularExpression("^\\s+A$", QRegularExpression::MultilineOption));
    // indexOf finds the first totals in the text. They belong to the group without a type, so they
    // must stand before heading A.
    const qsizetype firstTotals = text.indexOf("Totals:");
    const qsizetype z = text.indexOf(QRegularExpression("^\\s+Z$", QRegularExpression::MultilineOption));
    const qsizetype empty = text.indexOf("<EMPTY>");
    ASSERT_GE(a, 0) << text.toStdString();
    ASSERT_GE(z, 0);
    ASSERT_GE(empty, 0);
    // Firebird sorts NULL first: the empty group, then A, then Z; each group's totals before
    // the next heading.
    EXPECT_LT(empty, a);
    EXPECT_LT(firstTotals, a);
    const qsizetype aTotals = text.indexOf("Totals:", a);
    EXPECT_LT(aTotals, z);
    // Group A adds up to 1001 + 1002 = 2003. The search covers only the text between A's totals
    // and heading Z, so the sums of the other groups, 1003 and 1004, cannot satisfy it.
    EXPECT_TRUE(text.mid(aTotals, z - aTotals).contains("IDNO: 2003")) << text.toStdString();
    // One block for each of the three groups, and no further block for the report as a whole.
    EXPECT_EQ(text.count("Totals:"), 3);

    // "1 Record": one record, no totals.
    s.OneRecord = true;
    const QString single = Path() + "single.pdf";
    ASSERT_TRUE(ToFile(s, single));
    EXPECT_FALSE(PdfAllText(single).contains("Totals:"));
}

// The memo has more lines than a Letter page holds, so it must break inside one field value. The
// check is that no line is lost or printed twice at the break.
TEST_F(ReportPrintTest, ALongMemoGoesOnAtTheTopOfPageTwo)
{
    QStringList lines;
    for (int i = 1; i <= 100; ++i)
        lines << QString("Memo line %1").arg(i, 3, 10, QChar('0'));
    AddRecord(1001, "Manual", "DOC", lines.join("\r\n"));
    TReportSettings s = Settings();
    Include(s, {"ITEM_NAME", "NOTES"});
    const QString pdf = Path() + "memo.pdf";
    ASSERT_TRUE(ToFile(s, pdf));
    ASSERT_EQ(PdfPageCount(pdf), 2);
    const QString first = PdfPageText(pdf, 1), second = PdfPageText(pdf, 2);
    EXPECT_TRUE(first.contains("Memo line 001"));
    // Page 2 begins with the line after page 1's last.
    QRegularExpression memo("Memo line (\\d+)");
    int last = 0;
    for (auto it = memo.globalMatch(first); it.hasNext();)
        last = it.next().captured(1).toInt();
    const QString top = second.trimmed().section('\n', 0, 0).trimmed();
    EXPECT_EQ(top, QString("Memo line %1").arg(last + 1, 3, 10, QChar('0')));
    EXPECT_TRUE(PdfAllText(pdf).contains("Memo line 100"));
}

// One record names a picture that exists and the other a file that does not, so exactly one image
// may appear in the PDF.
TEST_F(ReportPrintTest, APictureFromThePictureFolderIsPrintedAtThePictureWidth)
{
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The record stores the bare file name, and the run has to find it in GraphicDir.
    ASSERT_TRUE(picture.save(gFolders.GraphicDir + "wrench.jpg", "JPG"));
    AddRecord(1001, "Wrench", "TOOL", {}, "wrench.jpg");
    AddRecord(1002, "Missing", "TOOL", {}, "none.jpg");
    TReportSettings s = Settings();
    Include(s, {"ITEM_NAME", "IMAGE", "TYPE"});
    s.WidthBox = "2"; // "Picture Width :"
    const QString pdf = Path() + "picture.pdf";
    ASSERT_TRUE(ToFile(s, pdf));
    const auto images = PdfImages(pdf);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 400);
    // Pixels divided by pixels per inch give the printed width. 400 pixels shown 2 inches wide
    // make 200 per inch, and 400 / 200 = 2.0. The pixel width of 400 checked above shows that the
    // picture is scaled on the page and not resampled.
    EXPECT_NEAR(images[0].width / images[0].xPpi, 2.0, 0.02);
    // A name that leads to no file prints as text.
    EXPECT_TRUE(PdfAllText(pdf).contains("none.jpg"));
}

TEST_F(ReportPrintTest, AnEmptyItemPictureTakesTheCoverOfItsIsbn)
{
    // The cover folder is a program-wide setting, pointed here at a folder below the test's own
    // path. It has to be created before the save, as QImage::save makes no folders.
    gFolders.CoverImgDir = Path() + "cover_img/";
    QDir().mkpath(gFolders.CoverImgDir);
    QImage cover(300, 450, QImage::Format_RGB32);
    cover.fill(Qt::darkRed);
    ASSERT_TRUE(cover.save(gFolders.CoverImgDir + "9780306406157.jpg", "JPG"));
    // IMAGE is left out of both inserts and is therefore NULL. Only the ISBN can lead to a
    // picture: the first has a cover file of that name, the second has none.
    Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, ISBN) VALUES (1001, 'Handbook', '9780306406157')");
    Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, ISBN) VALUES (1002, 'Atlas', '9999999999999')");
    TReportSettings s = Settings("SELECT IDNO, ITEM_NAME, IMAGE, ISBN FROM INVENTORY WHERE IDNO >= 1000 ORDER BY IDNO");
    // ISBN is in the query but not among the printed fields, so the cover must be found from the
    // dataset's column.
    Include(s, {"ITEM_NAME", "IMAGE"});
    s.WidthBox = "1.5";
    // "New Page After Each Record": a page per record.
    s.SetLayout(TReportLayout::RowsNewPage);
    const QString pdf = Path() + "cover.pdf";
    ASSERT_TRUE(ToFile(s, pdf));
    EXPECT_EQ(PdfPageCount(pdf), 2);
    const auto images = PdfImages(pdf);
    // Two records and one cover give one image, on page 1. The record without a cover still gets
    // its page with its name.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].page, 1);
    EXPECT_NEAR(images[0].width / images[0].xPpi, 1.5, 0.02);
    EXPECT_TRUE(PdfPageText(pdf, 2).contains("Atlas"));
}

// The first name contains HTML markup to show that it is escaped in the HTML file but written
// unchanged in the text file. Eighty records fill more than one page, so the page-based types need
// a second file.
TEST_F(ReportPrintTest, TheSameReportAsHtmlJpegAndText)
{
    AddRecord(1001, "<b>x", "TOOL");
    AddMany(0);
    for (int i = 2; i <= 80; ++i)
        AddRecord(1000 + i, QString("Tool %1").arg(i), "TOOL");
    TReportSettings s = Settings();
    Include(s, {"IDNO", "ITEM_NAME"});
    ASSERT_TRUE(ToFile(s, Path() + "r.html"));
    const QString html = [&] {
        QFile f(Path() + "r.html");
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }();
    EXPECT_TRUE(html.contains("&lt;b&gt;x"));
    EXPECT_FALSE(html.contains("<b>x"));
    // The first page takes the file name as given and the next gets "_2" before the extension. The
    // JPEG run below follows the same rule.
    EXPECT_TRUE(QFile::exists(Path() + "r_2.html"));

    ASSERT_TRUE(ToFile(s, Path() + "r.jpg"));
    QImageReader jpeg(Path() + "r.jpg");
    // Letter is 8.5 by 11 inches, and at 72 pixels per inch that makes 612 by 792.
    EXPECT_EQ(jpeg.size(), QSize(612, 792));
    EXPECT_TRUE(QFile::exists(Path() + "r_2.jpg"));

    ASSERT_TRUE(ToFile(s, Path() + "r.txt"));
    QFile txt(Path() + "r.txt");
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so a carriage return would stay at the end of a line
    // and fail the comparison below.
    const QStringList lines = QString::fromUtf8(txt.readAll()).split('\n');
    ASSERT_GE(lines.size(), 6);
    // Each field is a line of its own with its name, and an empty line parts the records.
    EXPECT_EQ(lines.mid(0, 5), QStringList({"IDNO: 1001", "ITEM_NAME: <b>x", "", "IDNO: 1002", "ITEM_NAME: Tool 2"}));
}

// The same long report is used to check that the program stays responsive during a run, that
// Cancel leaves no file, and that preview and PDF do not need a printer.
TEST_F(ReportPrintTest, ThreeThousandRecordsTimersCancelAndNoPrinter)
{
    AddMany(3000);
    TReportSettings s = Settings();
    Include(s, {"IDNO", "ITEM_NAME", "TYPE"});
    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    const QString pdf = Path() + "big.pdf";
    ASSERT_TRUE(ToFile(s, pdf));
    EXPECT_GT(PdfPageCount(pdf), 100);
    // A QTimer fires only when events are processed. Ticks counted while the run holds this thread
    // show that it lets events through, which the Cancel button also depends on.
    EXPECT_GE(ticks, 2);
    timer.stop();

    // Cancel once page 4 is being made: no file.
    QTimer canceller;
    canceller.setInterval(1);
    // The status window is looked for among the open windows on each tick, as the test has no
    // pointer to it. "Generating page " is 16 characters long, so mid(16) leaves the page number,
    // and toInt() gives 0 for other text. The test is >= 4 and not == 4 because a page can be done
    // between two ticks.
    QObject::connect(&canceller, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *status = qobject_cast<ReportStatus *>(w);
                status && status->isVisible() && status->StatusLabel->text().startsWith("Generating page ") &&
                status->StatusLabel->text().mid(16).toInt() >= 4)
                status->CancelBtn->click();
    });
    canceller.start();
    const QString cancelled = Path() + "cancelled.pdf";
    EXPECT_FALSE(ToFile(s, cancelled));
    canceller.stop();
    EXPECT_FALSE(QFile::exists(cancelled));

    // Without printers: preview and PDF work, printing says there is none.
    reports.printers.clear();
    TReportPrint print(s.TakeOver(), DM->TmpClientDataSet);
    // The queued answer asks for a printer and not a file, so this run gets as far as "Output
    // Options" and then stops with the message.
    options.QueuePrinter();
    EXPECT_FALSE(print.Execute());
    EXPECT_EQ(messages.texts, QStringList({"ERROR! No printers found on this system."}));
    // The same object can still preview after the failed print, and the single recorded message
    // shows that only printing complained.
    EXPECT_TRUE(print.Preview());
    ASSERT_EQ(reports.previews.size(), 1u);
    EXPECT_GT(reports.previews[0].PageCount(), 100);
    s.ToPage = "2";
    EXPECT_TRUE(ToFile(s, Path() + "noprinter.pdf"));
    EXPECT_EQ(PdfPageCount(Path() + "noprinter.pdf"), 2);
}

// Each case starts from valid settings and breaks one thing, so the message can only come from
// that change. The checks have to come before "Output Options" or a preview opens.
TEST_F(ReportPrintTest, SettingsThatWouldBreakARunAreRefusedBeforeIt)
{
    AddRecord(1001, "Saw", "TOOL");
    // For the margins case, left 5 and right 4 take 9 inches, more than the 8.5 of a Letter page.
    // The top and bottom of 0.5 in the message are values the case does not set.
    struct Case {
        const char *name;
        std::function<void(TReportSettings &)> change;
        QString message;
    } cases[] = {
        {"no field", [](TReportSettings &s) { s.ExcludeAll(); }, "ERROR! No data fields selected."},
        {"font size 0", [](TReportSettings &s) { s.FontName = "Tahoma", s.FontSize = "0"; },
         "ERROR! Font Size: 0 is not a valid font size."},
        {"margins", [](TReportSettings &s) { s.LMargin = "5", s.RMargin = "4"; },
         "ERROR! Margins: left 5, right 4, top 0.5, bottom 0.5 leave no room on the page."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all rows of the table, so the messages of the row before have
        // to go first.
        messages.texts.clear();
        TReportSettings s = Settings();
        Include(s, {"ITEM_NAME"});
        c.change(s);
        TReportPrint print(s.TakeOver(), DM->TmpClientDataSet);
        EXPECT_FALSE(print.Execute());
        EXPECT_FALSE(print.Preview());
        // Execute() and Preview() each check the settings and report the fault once, which gives
        // the same message twice.
        EXPECT_EQ(messages.texts, QStringList({c.message, c.message}));
        EXPECT_TRUE(options.requests.isEmpty());
        EXPECT_TRUE(reports.previews.empty());
    }
}

TEST_F(ReportPrintTest, PreviewShowsTheWholeReportMaximised)
{
    AddRecord(1001, "Torque wrench", "TOOL", "Calibrated yearly.\r\nKeep in its case.");
    AddRecord(1002, "Drill", "TOOL", "Spare bits in drawer 3.");
    AddRecord(1003, "Multimeter", "METER", "Battery 9 V.");
    TReportSettings s = Settings("SELECT IDNO, ITEM_NAME, TYPE, NOTES FROM INVENTORY WHERE IDNO >= 1000 "
                                 "ORDER BY TYPE, IDNO");
    Include(s, {"IDNO", "ITEM_NAME", "NOTES"});
    s.WidthLst[s.FieldIndex("IDNO")] = "-1.0";
    s.SetGroupBy("TYPE");
    s.SelectField(s.FieldIndex("TYPE"));
    s.IncludeGroupHeader();
    s.SetTitle("Tools by Type");
    s.PageNoAndDate = TPageNoAndDate::Top;
    bool maximised = false;
    // The hook runs while the dialog is open. The window state must be read before showNormal()
    // changes it. The fixed size and the processed events then give the screenshot a settled
    // layout. The flag is a local taken by reference and starts as false, so the check after
    // Preview() also fails if the hook never ran.
    reports.onPreview = [&](QPrintPreviewDialog &dialog) {
        maximised = dialog.windowState() & Qt::WindowMaximized;
        dialog.showNormal();
        dialog.resize(900, 900);
        QCoreApplication::processEvents();
        QDir().mkpath(ScreenshotDir());
        EXPECT_TRUE(testsupport::SaveScreenshot(dialog.grab(), ScreenshotDir() + "report-preview-rows.png"));
    };
    TReportPrint print(s.TakeOver(), DM->TmpClientDataSet);
    ASSERT_TRUE(print.Preview());
    EXPECT_TRUE(maximised);
    ASSERT_EQ(reports.previews.size(), 1u);
    // Pages of the recorded document are counted from 0. The group heading is its value with three
    // spaces before it, and the rows come by TYPE, so METER stands before TOOL.
    const QStringList lines = ReportPageLines(reports.previews[0], 0);
    EXPECT_TRUE(lines.contains("Tools by Type"));
    EXPECT_TRUE(lines.contains("   METER"));
    EXPECT_TRUE(lines.contains("ITEM_NAME: Torque wrench"));
    EXPECT_TRUE(lines.contains("Totals:"));
}

// There are records for many pages, but the quick preview must stop after the first one.
TEST_F(ReportPrintTest, QuickPreviewIsPageOneInTheFontChosen)
{
    AddMany(300);
    TReportSettings s = Settings();
    Include(s, {"ITEM_NAME"});
    QFont font("DejaVu Serif");
    font.setPointSize(12);
    font.setItalic(true);
    s.SetFont(font, Qt::blue);
    TReportPrint print(s.TakeOver(), DM->TmpClientDataSet);
    ReportDocument doc;
    ASSERT_TRUE(print.QuickPreview(doc));
    ASSERT_EQ(doc.PageCount(), 1);
    const ReportText *value = nullptr;
    // A page is a list of drawing steps of different kinds, of which only texts matter here. The
    // comparison is for the whole text, so "Tool 10" does not match and the field's name is not
    // part of the value.
    for (const ReportStep &step : doc.pages[0].steps)
        if (const auto *t = std::get_if<ReportText>(&step); t && t->text == "Tool 1")
            value = t;
    ASSERT_NE(value, nullptr);
    // family() gives back the name the font was asked for, so the check does not depend on the
    // font being installed.
    EXPECT_EQ(value->font.family(), "DejaVu Serif");
    EXPECT_EQ(value->font.pointSize(), 12);
    EXPECT_TRUE(value->font.italic());
    EXPECT_EQ(value->color, QColor(Qt::blue));
}

} // namespace
