// The label run over the sample library's records: which record lands on which label position
// (copies, start label, records per label, markers, "From Current", "1 Record"), and what a label
// holds (a missing barcode, a picture scaled to the label, a cut line, a too-wide margin).
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <map>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "reports/model/labelbarcode.h"
#include "reports/labelprint.h"
#include "print/reportcursor.h"
#include "print/reportmetrics.h"
#include "support/jpeg_bytes.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"

namespace {

// Run() prints a query into a document, and Labels() and Steps() take that document apart, so a
// test can compare label positions or single drawing steps without rendering a page. Tests that
// need more fields or the run object itself repeat the steps of Run().
class LabelRunTest : public testsupport::SampleLibraryTest {
protected:
    // Three across and two down on a letter page, a name line per record.
    TLabelOptions Sheet()
    {
        // Measures are in inches. A pitch runs from one label's edge to the next one's, so 2.75
        // less the width of 2.5 leaves a gap of 0.25. The third column ends at 0.25 + 2 * 2.75 +
        // 2.5 = 8.25, inside a letter page of 8.5.
        TLabelOptions o;
        o.LabelW = 2.5;
        o.LabelH = 1.5;
        o.PitchH = 2.75;
        o.PitchV = 1.75;
        o.MarginL = 0.25;
        o.MarginT = 0.5;
        o.Across = 3;
        o.Down = 2;
        o.Included = {"ITEM_NAME"};
        // Each field listed here has its kind in the map below, except $SPACE. A test that prints
        // a further field adds it to both, as the one with NOTES does.
        o.AllFields = {"IDNO", "ITEM_NAME", "TYPE", "MODELNR", "IMAGE", "PRINT", "$SPACE"};
        o.Kinds = {{"IDNO", 'N'}, {"ITEM_NAME", 'T'}, {"TYPE", 'T'}, {"MODELNR", 'T'}, {"IMAGE", 'G'}, {"PRINT", 'T'}};
        o.BodyL = 0.1;
        o.BodyT = 0.1;
        o.BodyFont = ReportFont("Arial", 10);
        o.HFFont = ReportFont("Arial", 8);
        return o;
    }

    ReportDocument Run(const TLabelOptions &o, const QString &where = QString())
    {
        // The condition is pasted between table and order, so it must be a whole WHERE clause or
        // empty for all records. Sorting by IDNO fixes the record order, on which every expected
        // position rests.
        DM->ExecQueryTmp("SELECT IDNO, ITEM_NAME, TYPE, MODELNR, IMAGE, PRINT FROM INVENTORY " + where +
                         " ORDER BY IDNO");
        TLabelPrint run(o, DM->TmpClientDataSet);
        ReportDocument doc(o.Page);
        ReportCursor cursor(doc);
        EXPECT_TRUE(run.Write(cursor, [](int) { return true; }));
        cursor.Finish();
        // The count is kept in the fixture because the run object ends with this call, while the
        // document is handed back by value.
        printed = run.LabelsPrinted();
        return doc;
    }

    // The texts of each label position (counted from 1 across the pages), top to bottom.
    static std::map<int, QStringList> Labels(const ReportDocument &doc, const TLabelOptions &o)
    {
        std::map<int, QStringList> labels;
        for (int p = 0; p < doc.PageCount(); ++p)
            for (const ReportStep &step : doc.pages[size_t(p)].steps)
                if (const auto *t = std::get_if<ReportText>(&step)) {
                    // The centre of the box is used, so a text touching its label's edge still
                    // counts for that label. In the second column a centre at 4.25 gives (4.25 -
                    // 0.25) / 2.75 = 1.45, cut to column 1.
                    const int col = int((t->box.center().x() - o.MarginL) / o.PitchH);
                    const int row = int((t->box.center().y() - o.MarginT) / o.PitchV);
                    // Rows are filled from left to right and the count runs on over the pages. The
                    // first label of page two has p = 1, row 0 and column 0, which gives 1 * 3 * 2
                    // + 0 + 0 + 1 = 7.
                    labels[p * o.Across * o.Down + row * o.Across + col + 1] << t->text;
                }
        return labels;
    }

    // Collects the steps of one kind in page and drawing order. They are copied, so the result
    // stays valid when the document was only a temporary of the call.
    template <class T> static std::vector<T> Steps(const ReportDocument &doc)
    {
        std::vector<T> found;
        for (const ReportPage &page : doc.pages)
            for (const ReportStep &step : page.steps)
                if (const auto *s = std::get_if<T>(&step))
                    found.push_back(*s);
        return found;
    }

    testsupport::MessageRecorder messages;
    int printed = 0;
};

using Labels = std::map<int, QStringList>;

TEST_F(LabelRunTest, CopiesPrintEachRecordThreeTimesInARow)
{
    TLabelOptions o = Sheet();
    o.Copies = 3;
    const auto labels = Labels(Run(o, "WHERE IDNO <= 20"), o);
    // The leading :: picks the map type, because inside the fixture the plain name finds the
    // static method. The parentheses around it keep the commas within the braces from splitting
    // the macro's arguments.
    EXPECT_EQ(labels, (::Labels{{1, {"Laptop"}}, {2, {"Laptop"}}, {3, {"Laptop"}},
                                {4, {"Drill"}}, {5, {"Drill"}}, {6, {"Drill"}}}));
}

TEST_F(LabelRunTest, TheStartLabelLeavesPositionsOfPageOneEmptyAndCopiesCountOnlyPrintedLabels)
{
    TLabelOptions o = Sheet();
    o.Copies = 3;
    // Positions 1 to 4 stay empty. Two records of three copies need six labels, 5 to 10, and a
    // page holds six, so 5 and 6 lie on page one and 7 to 10 on page two. If the skipped positions
    // used up copies, Laptop would appear fewer than three times.
    o.Label0 = 5;
    const ReportDocument doc = Run(o, "WHERE IDNO <= 20");
    EXPECT_EQ(doc.PageCount(), 2);
    EXPECT_EQ(Labels(doc, o), (::Labels{{5, {"Laptop"}}, {6, {"Laptop"}}, {7, {"Laptop"}},
                                        {8, {"Drill"}}, {9, {"Drill"}}, {10, {"Drill"}}}))
        << "page 2 starts at its first position";
}

TEST_F(LabelRunTest, EachCopyOfALabelWithTwoRecordsRepeatsThePair)
{
    TLabelOptions o = Sheet();
    o.Copies = 2;
    // Three records at two per label make a full pair and a label with Multimeter alone. Each
    // label is repeated before the next one begins, so the four labels read pair, pair, single,
    // single.
    o.RecPerLabel = 2;
    EXPECT_EQ(Labels(Run(o, "WHERE IDNO <= 30"), o),
              (::Labels{{1, {"Laptop", "Drill"}}, {2, {"Laptop", "Drill"}}, {3, {"Multimeter"}}, {4, {"Multimeter"}}}));
}

TEST_F(LabelRunTest, MarkersFromCurrentAndOneRecordChooseTheRecords)
{
    // Marks Drill (20) and Camera (40). One lies before and one after record 30, where the "From
    // Current" cases start, so the marker and the start can be told apart.
    Sql("UPDATE INVENTORY SET PRINT = 'Y' WHERE IDNO IN (20, 40)");
    struct Case {
        const char *name;
        std::function<void(TLabelOptions &)> set;
        QStringList names;
    };
    // Starting at 30 drops Laptop and Drill. With the marker added only Camera is left, because
    // the marked Drill comes before the start. One record with two copies gives the first record
    // twice, not two records.
    const std::vector<Case> cases = {
        {"PRINT marker from the first", [](TLabelOptions &o) { o.UsePrintMarker = true; }, {"Drill", "Camera"}},
        {"From Current", [](TLabelOptions &o) { o.FromCurrent = true; o.KeyField = "IDNO"; o.KeyValue = "30"; },
         {"Multimeter", "Camera", "Tripod", "Lens"}},
        {"From Current with the marker",
         [](TLabelOptions &o) { o.FromCurrent = true; o.KeyField = "IDNO"; o.KeyValue = "30"; o.UsePrintMarker = true; },
         {"Camera"}},
        {"1 Record with two copies", [](TLabelOptions &o) { o.OneRecord = true; o.Copies = 2; }, {"Laptop", "Laptop"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh sheet, so no setting carries over to the next one.
        TLabelOptions o = Sheet();
        c.set(o);
        QStringList names;
        // The map is walked in ascending position, so the names come out in the order of the
        // labels.
        for (const auto &[pos, texts] : Labels(Run(o), o))
            names << texts;
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(LabelRunTest, AnEmptyBarcodeLeavesNoGapAndAValueZintCannotDrawWarnsOnce)
{
    // The three situations side by side: Laptop gets a value that can be drawn, records 30 and 40
    // get letters, which EAN-13 cannot hold, and Drill keeps no value at all.
    Sql("UPDATE INVENTORY SET MODELNR = '4006381333931' WHERE IDNO = 10");
    Sql("UPDATE INVENTORY SET MODELNR = 'ABC' WHERE IDNO IN (30, 40)");
    TLabelOptions o = Sheet();
    o.Included = {"ITEM_NAME", "MODELNR", "TYPE"};
    o.BarField = "MODELNR";
    o.BarType = 1; // EAN-13
    const ReportDocument doc = Run(o);
    const double line = ReportLineHeight(o.BodyFont);
    // Keyed by the text itself, so a text printed more than once keeps the place of its last
    // occurrence.
    std::map<QString, double> top;
    for (const ReportText &t : Steps<ReportText>(doc))
        top[t.text] = t.box.top();
    // Drill has no value: its type line follows its name line directly; Laptop's is below the bars.
    EXPECT_NEAR(top["TOOL"] - top["Drill"], line, 1e-9);
    // Between these two lines stands the symbol, which must add more than 0.3 inch to the one line
    // of text.
    EXPECT_GT(top["LAPTOP"] - top["Laptop"], line + 0.3);
    EXPECT_EQ(top.count("4006381333931"), 1u) << "the readable text";
    // The two bad values share one message that carries their count, instead of one message each.
    EXPECT_EQ(messages.texts.count(), 1);
    EXPECT_TRUE(messages.texts.value(0).startsWith("WARNING! 2 barcode value(s)")) << messages.texts.join('|').toStdString();
    // A barcode that cannot be drawn does not cost the label: all six records are still printed.
    EXPECT_EQ(printed, 6);
}

// On labels narrower than the symbol's usual length its bars stay inside the label's body, turned
// or not, so that no bar reaches the next label.
TEST_F(LabelRunTest, ABarcodeIsFittedToANarrowLabel)
{
    Sql("UPDATE INVENTORY SET MODELNR = 'TW-0001-X'");
    for (const int rotation : {0, 1}) {
        SCOPED_TRACE(rotation);
        TLabelOptions o = Sheet();
        // The body is 1.2 - 2 * 0.1 = 1 inch wide. The height of 2.5 gives the turned symbol its
        // length, and the pitches are raised along with the sizes so that labels do not overlap.
        o.LabelW = 1.2;
        o.PitchH = 1.3;
        o.LabelH = 2.5;
        o.PitchV = 2.6;
        o.Down = 1;
        o.Included = {"MODELNR"};
        o.BarField = "MODELNR";
        o.BarType = btCode39;
        o.BarRotation = rotation;
        const ReportDocument doc = Run(o);
        const std::vector<ReportRect> bars = Steps<ReportRect>(doc);
        // Without any bars the loop below would check nothing and the test would pass.
        ASSERT_FALSE(bars.empty());
        for (const ReportRect &bar : bars) {
            const int col = int((bar.box.center().x() - o.MarginL) / o.PitchH);
            // The edge of the label that holds the bar. For the second column it is 0.25 + 1.3 =
            // 1.55, so its bars must lie between 1.65 and 2.65; the 1e-6 only absorbs rounding.
            const double left = o.MarginL + col * o.PitchH;
            EXPECT_GE(bar.box.left(), left + o.BodyL - 1e-6);
            EXPECT_LE(bar.box.right(), left + o.LabelW - o.BodyL + 1e-6);
        }
    }
}

TEST_F(LabelRunTest, AKeyNumberIsPrintedAsStored)
{
    // Four digits are the shortest number in which a thousands separator would show.
    Sql("UPDATE INVENTORY SET IDNO = 1207 WHERE IDNO = 10");
    TLabelOptions o = Sheet();
    o.Included = {"IDNO"};
    EXPECT_EQ(Labels(Run(o, "WHERE IDNO = 1207"), o), (::Labels{{1, {"1207"}}}));
}

TEST_F(LabelRunTest, PicturesKeepTheirAspectAndTakeThePictureWidth)
{
    // 960 x 480 pixels: ten inches wide on the screen, far wider than the label.
    QFile f(gFolders.GraphicDir + "wide.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testsupport::JpegBytes(960, 480));
    // Closed before the run, so that the picture is completely on disk when it is read.
    f.close();
    // The stored path names a folder of another machine. The picture is expected all the same,
    // taken from the graphics folder by its file name. The doubled backslashes are C++ escapes;
    // the table holds single ones.
    Sql("UPDATE INVENTORY SET IMAGE = 'D:\\Old\\wide.jpg' WHERE IDNO = 10");
    TLabelOptions o = Sheet();
    o.LabelH = 3;
    o.PitchV = 3.25;
    o.Included = {"IMAGE"};
    const auto scaled = Steps<ReportImage>(Run(o, "WHERE IDNO = 10"));
    ASSERT_EQ(scaled.size(), 1u);
    // The width is 2.5 - 2 * 0.1 = 2.3, and the height follows from the pixels: 2.3 * 480 / 960 =
    // 1.15.
    EXPECT_NEAR(scaled[0].box.width(), 2.3, 1e-9) << "the label width less both margins";
    EXPECT_NEAR(scaled[0].box.height(), 1.15, 1e-9);
    // A set width replaces the fit to the body and is held in inches; the height is again half of
    // it.
    o.PictureWidth = 1; // 2.54 cm in the window
    const auto inch = Steps<ReportImage>(Run(o, "WHERE IDNO = 10"));
    ASSERT_EQ(inch.size(), 1u);
    EXPECT_NEAR(inch[0].box.width(), 1, 1e-9);
    EXPECT_NEAR(inch[0].box.height(), 0.5, 1e-9);
}

TEST_F(LabelRunTest, NoTextWrappingCutsTheLineAtTheRightMargin)
{
    Sql("UPDATE INVENTORY SET ITEM_NAME = 'A very long name that does not fit on one label line at all' WHERE IDNO = 10");
    TLabelOptions o = Sheet();
    o.NoWrap = true;
    const auto cut = Labels(Run(o, "WHERE IDNO = 10"), o);
    ASSERT_EQ(cut.at(1).size(), 1);
    const QString line = cut.at(1).first();
    // The line must be an unchanged beginning of the name: cut, with no ellipsis or other text
    // added.
    EXPECT_TRUE(QString("A very long name that does not fit on one label line at all").startsWith(line));
    EXPECT_LE(ReportTextWidth(o.BodyFont, line), 2.3);
    // The lower bound: with one more letter the line must come within 0.2 inch of the body width
    // of 2.3, so cutting far too early fails as well.
    EXPECT_GT(ReportTextWidth(o.BodyFont, line + "a"), 2.3 - 0.2);
    o.NoWrap = false;
    EXPECT_GT(Labels(Run(o, "WHERE IDNO = 10"), o).at(1).size(), 1) << "wrapped";
}

// A barcode added to the fields of a label one inch high takes the room of the line below it:
// the run names the fields it found no room for, so that the designer can say so.
TEST_F(LabelRunTest, FieldsPushedOffTheLabelAreNamed)
{
    Sql("UPDATE INVENTORY SET MODELNR = 'TW-0001-X'");
    TLabelOptions o = Sheet();
    o.LabelH = 1;
    o.PitchV = 1.25;
    o.BarField = "MODELNR";
    o.BarType = btCode39;
    o.BarHeightPx = LabelBarHeightPx(3);
    // The fields put on the label and those the run must report as having no room, in their order
    // on the label.
    struct Case {
        QStringList included, leftOut;
    } cases[] = {
        {{"ITEM_NAME", "TYPE"}, {}},
        {{"ITEM_NAME", "MODELNR", "TYPE"}, {"TYPE"}},
        {{"ITEM_NAME", "MODELNR", "TYPE", "+ IDNO", "$SPACE", "IDNO"}, {"TYPE", "IDNO"}},
        {{"MODELNR", "ITEM_NAME"}, {}},
    };
    // Name and type fit as two lines, but a barcode between them pushes the type off. In the third
    // case IDNO is named once though it is listed twice, and $SPACE is not named. With the barcode
    // first, the name below it still fits.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.included.join(' ').toStdString());
        o.Included = c.included;
        // The steps of Run() are repeated here because LeftOut() has to be asked of the run
        // object, which Run() does not hand out. Each case queries anew, so its run gets a fresh
        // result.
        DM->ExecQueryTmp("SELECT IDNO, ITEM_NAME, TYPE, MODELNR, IMAGE, PRINT FROM INVENTORY ORDER BY IDNO");
        TLabelPrint run(o, DM->TmpClientDataSet);
        ReportDocument doc(o.Page);
        ReportCursor cursor(doc);
        ASSERT_TRUE(run.Write(cursor, [](int) { return true; }));
        cursor.Finish();
        EXPECT_EQ(run.LeftOut(), c.leftOut);
        QStringList texts;
        for (const ReportText &t : Steps<ReportText>(doc))
            texts << t.text;
        // The report is held against the drawing: TOOL is printed exactly when TYPE is not named.
        // The last case has no TYPE and nothing to compare.
        if (c.included.contains("TYPE")) {
            EXPECT_EQ(texts.contains("TOOL"), !c.leftOut.contains("TYPE")) << texts.join('|').toStdString();
        }
    }
}

TEST_F(LabelRunTest, ABodyMarginTooWideErrsOnceAndTheRunGoesOn)
{
    TLabelOptions o = Sheet();
    // The margin counts on both sides, so 2.5 - 2 * 1.5 leaves a width below zero. The header line
    // is set to show that it is not drawn either, while the six labels still count as printed.
    o.BodyL = 1.5;
    o.HFText = {"Our library"};
    const ReportDocument doc = Run(o);
    EXPECT_EQ(messages.texts, QStringList({"Error! Body Text Left Margin too large (see Body tab)."}));
    EXPECT_EQ(printed, 6);
    EXPECT_TRUE(Steps<ReportText>(doc).empty());
}

TEST_F(LabelRunTest, HeaderLinesMemosSpacesAsLineBreaksBlankFieldsAndTheLogo)
{
    // One record holds every case: a type of two words for the line break, an empty model number
    // to be skipped, and a memo after them.
    Sql("UPDATE INVENTORY SET NOTES = 'Keep dry', TYPE = 'TWO WORDS', MODELNR = '' WHERE IDNO = 10");
    QImage logo(48, 24, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(Path() + "logo.bmp"));
    TLabelOptions o = Sheet();
    o.LabelH = 3;
    o.PitchV = 3.25;
    o.HFText = {"Our library"};
    o.HFLeft = 0.1;
    o.HFTop = 0.05;
    o.BodyT = 0.3;
    o.Included = {"TYPE", "MODELNR", "NOTES"};
    // NOTES is not among the fields of Sheet(), nor in the query of Run(), so it is added to the
    // list and the kinds here and the query is written out below.
    o.AllFields << "NOTES";
    o.Kinds.insert("NOTES", 'M');
    o.SpaceNewLine = true;
    o.SkipBlank = true;
    o.LogoFile = Path() + "logo.bmp";
    o.LogoLeft = 2;
    o.LogoTop = 0.1;
    DM->ExecQueryTmp("SELECT IDNO, ITEM_NAME, TYPE, MODELNR, IMAGE, PRINT, NOTES FROM INVENTORY WHERE IDNO = 10");
    TLabelPrint run(o, DM->TmpClientDataSet);
    ReportDocument doc(o.Page);
    ReportCursor cursor(doc);
    run.Write(cursor, [](int) { return true; });
    cursor.Finish();
    // The space breaks the type into two lines, but the header line and the memo keep theirs.
    EXPECT_EQ(Labels(doc, o).at(1), QStringList({"Our library", "TWO", "WORDS", "Keep dry"}))
        << "the empty model number takes no line";
    const double line = ReportLineHeight(o.BodyFont);
    std::map<QString, double> top;
    for (const ReportText &t : Steps<ReportText>(doc))
        top[t.text] = t.box.top();
    // Exactly two lines lie between them, TWO and WORDS. A line kept for the empty model number
    // would make it three.
    EXPECT_NEAR(top["Keep dry"] - top["TWO"], 2 * line, 1e-9);
    const auto images = Steps<ReportImage>(doc);
    ASSERT_EQ(images.size(), 1u);
    // The logo's place counts from the edge of the label, not from the body margin: 0.25 + 2 =
    // 2.25.
    EXPECT_NEAR(images[0].box.left(), o.MarginL + 2, 1e-9);
    // A picture field is scaled to the body, the logo is not: 48 pixels at 96 per inch would be
    // half an inch.
    EXPECT_NEAR(images[0].box.width(), 48 / ScreenPixelsPerInch(), 1e-9) << "the logo in its own size";
}

} // namespace
