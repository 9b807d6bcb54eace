// The report settings' rules without a window: including, excluding and moving blocks, widths
// and totals, grouping and the summary, the layout and unit changes, page sizes, fonts and the
// title, and what a run takes over.
#include <QFont>
#include <functional>
#include <gtest/gtest.h>

#include "reports/model/reportsettings.h"

namespace {

// A query's fields: IDNO numeric, NAME text, NOTES long text, IMAGE picture, ADDED date, COST
// numeric.
TReportSettings Loaded()
{
    TReportFieldList list;
    // The order fixes the field indexes that tests use in WidthLst: IDNO 0, NAME 1, NOTES 2, IMAGE
    // 3, ADDED 4, COST 5. The long text NOTES is left out of the Group By choices.
    list.Fields = {{"IDNO", 'N'}, {"NAME", 'T'}, {"NOTES", 'M'}, {"IMAGE", 'G'}, {"ADDED", 'D'}, {"COST", 'N'}};
    list.GroupBy = {"NONE", "IDNO", "NAME", "IMAGE", "ADDED", "COST"};
    TReportSettings s;
    s.LoadFields(list);
    return s;
}

// Works through the current selection, as the window does. The new entry goes in after the
// selected block and becomes the selected one, so a row of calls appends in call order unless
// SelectEntry comes between them.
void Include(TReportSettings &s, const QString &field)
{
    s.SelectField(s.FieldIndex(field));
    s.IncludeSelected();
}

// Attaches the field to the block of the selected entry, where it appears as "+ NAME". The entry
// selected beforehand therefore decides which block grows.
void InLine(TReportSettings &s, const QString &field)
{
    s.SelectField(s.FieldIndex(field));
    s.IncludeInLine();
}

// One case of the table below: act changes freshly loaded settings, and check gets them const so
// that it can only look.
struct EdgeCase {
    const char *name;
    std::function<void(TReportSettings &)> act;
    std::function<void(const TReportSettings &)> check;
};

TEST(ReportSettingsTest, TheEdgeCases)
{
    const EdgeCase cases[] = {
        {"including a field already included adds it again",
         [](TReportSettings &s) {
             Include(s, "NAME");
             // The helper selects NAME again first, because the first include has already moved
             // the field selection on to the next field.
             Include(s, "NAME");
         },
         [](const TReportSettings &s) { EXPECT_EQ(s.Included, QStringList({"NAME", "NAME"})); }},
        {"a width of 0.1 in columns stores 0.3 and shows it",
         [](TReportSettings &s) {
             s.SetLayout(TReportLayout::Columns);
             Include(s, "NAME");
             s.WidthBox = "0.1";
             s.SetWidth();
         },
         [](const TReportSettings &s) {
             EXPECT_EQ(s.WidthBox, "0.3");
             EXPECT_EQ(s.EntryWidth(0), "0.3");
         }},
        {"excluding a field entry with two + entries removes all three",
         [](TReportSettings &s) {
             Include(s, "IDNO");
             Include(s, "NAME");
             InLine(s, "ADDED");
             // Goes back to NAME, so that COST joins NAME's block next to ADDED. The later Include
             // of COST then starts a block of its own behind it.
             s.SelectEntry(1);
             InLine(s, "COST");
             Include(s, "COST");
             s.SelectEntry(1);
             // Entries 1 to 3 are NAME's block and go together. COST moves up from 4 to 1, and the
             // selection stays at 1, now on COST.
             s.ExcludeSelected();
         },
         [](const TReportSettings &s) {
             EXPECT_EQ(s.Included, QStringList({"IDNO", "COST"}));
             EXPECT_EQ(s.SelectedEntry, 1);
         }},
        {"moving the last block down or the first up changes nothing",
         [](TReportSettings &s) {
             Include(s, "IDNO");
             Include(s, "NAME");
             InLine(s, "ADDED");
             // Entry 1 is not the last row, but its block (NAME and "+ ADDED") ends the list, so
             // there is nothing to change places with.
             s.SelectEntry(1);
             s.MoveDown();
             s.SelectEntry(0);
             s.MoveUp();
         },
         [](const TReportSettings &s) { EXPECT_EQ(s.Included, QStringList({"IDNO", "NAME", "+ ADDED"})); }},
        {"unit back and forth: Letter exact, widths close",
         [](TReportSettings &s) {
             s.SetLayout(TReportLayout::Columns);
             Include(s, "COST");
             s.WidthBox = "1.7";
             s.SetWidth();
             // False means centimetres, true inches. The width goes from 1.7 to 4.318 and back,
             // which may cost a last digit, so it is compared with a tolerance while the page size
             // must match as text.
             s.SetUnit(false);
             s.SetUnit(true);
         },
         [](const TReportSettings &s) {
             EXPECT_EQ(s.PageWidth, "8.5");
             EXPECT_EQ(s.PageHeight, "11");
             EXPECT_NEAR(s.EntryWidth(0).toDouble(), 1.7, 1e-12);
             EXPECT_EQ(s.LMargin, "0.5");
         }},
        {"rows layout forces the grid off and keeps it off",
         [](TReportSettings &s) {
             s.SetLayout(TReportLayout::Columns);
             s.SetPrintGrid(true);
             s.SetLayout(TReportLayout::Rows);
             // Asking for the grid again must have no effect while the rows layout is set.
             s.SetPrintGrid(true);
         },
         [](const TReportSettings &s) {
             EXPECT_FALSE(s.PrintGrid);
             EXPECT_FALSE(s.GridEnabled);
             EXPECT_EQ(s.Entry.WidthLabel, "Picture Width :");
             EXPECT_FALSE(s.Entry.SetWidthVisible);
             // In the rows layout the box holds the picture width instead of the width of an
             // entry.
             EXPECT_EQ(s.WidthBox, "4");
         }},
        {"Group By NONE clears a template's summary",
         [](TReportSettings &s) {
             s.SetGroupBy("NAME");
             s.SetSummary(true);
             s.SetGroupBy("NONE");
         },
         [](const TReportSettings &s) {
             EXPECT_FALSE(s.Summary);
             EXPECT_FALSE(s.Grouped);
         }},
    };
    // Each case starts from its own Loaded() settings, so no selection or layout carries over, and
    // the trace names the case that failed.
    for (const EdgeCase &c : cases) {
        SCOPED_TRACE(c.name);
        TReportSettings s = Loaded();
        c.act(s);
        c.check(s);
    }
}

TEST(ReportSettingsTest, DefaultWidthsByKindAndUnit)
{
    TReportSettings s = Loaded();
    s.SetLayout(TReportLayout::Columns);
    s.IncludeAll();
    // WidthLst runs in field order, and the defaults follow the kind: N 1.5, T 2, M 3, G 4, D 1
    // inches.
    EXPECT_EQ(s.WidthLst, QStringList({"1.5", "2", "3", "4", "1", "1.5"}));
    s.SetUnit(false);
    // Including again after the unit change gives the defaults in centimetres: 2 * 2.54 = 5.08 for
    // NAME and 4 * 2.54 = 10.16 for IMAGE.
    s.IncludeAll();
    EXPECT_EQ(s.WidthLst[1], "5.08");
    EXPECT_EQ(s.WidthLst[3], "10.16");

    // In a rows layout only pictures get their default; others keep width and total.
    TReportSettings rows = Loaded();
    rows.SetLayout(TReportLayout::Rows);
    // The minus sign marks a field whose total is on, here with a width of 1.0. Including COST
    // must not overwrite either of them.
    rows.WidthLst[5] = "-1.0";
    Include(rows, "COST");
    Include(rows, "IMAGE");
    EXPECT_EQ(rows.WidthLst[5], "-1.0");
    EXPECT_EQ(rows.WidthLst[3], "4");
}

TEST(ReportSettingsTest, IncludeGoesAfterTheSelectedBlockAndMovesTheFieldSelection)
{
    TReportSettings s = Loaded();
    Include(s, "IDNO");
    Include(s, "NAME");
    InLine(s, "COST");
    s.SelectEntry(0);
    s.SelectField(s.FieldIndex("ADDED"));
    s.IncludeSelected();
    // ADDED lands directly behind IDNO, and NAME's block moves down whole. The field selection
    // steps from ADDED (4) to COST (5).
    EXPECT_EQ(s.Included, QStringList({"IDNO", "ADDED", "NAME", "+ COST"}));
    EXPECT_EQ(s.SelectedEntry, 1);
    EXPECT_EQ(s.SelectedField, s.FieldIndex("COST"));
    // The last field stays selected.
    s.SelectField(s.FieldIndex("COST"));
    s.IncludeSelected();
    EXPECT_EQ(s.SelectedField, s.FieldIndex("COST"));
}

TEST(ReportSettingsTest, InLineIsRefusedForLongTextsAndPictures)
{
    TReportSettings s = Loaded();
    Include(s, "NAME");
    InLine(s, "NOTES");
    InLine(s, "IMAGE");
    EXPECT_EQ(s.Included, QStringList({"NAME"}));
    Include(s, "NOTES");
    // NOTES is now the selected entry, so this is refused because of the block it would join, not
    // because of NAME, which is a text.
    InLine(s, "NAME");
    EXPECT_EQ(s.Included, QStringList({"NAME", "NOTES"}));

    // The button follows both conditions: first the kind of the selected field, then the kind of
    // the selected entry.
    s.SelectField(s.FieldIndex("IMAGE"));
    EXPECT_FALSE(s.Buttons().InLine);
    s.SelectField(s.FieldIndex("NAME"));
    s.SelectEntry(0);
    EXPECT_TRUE(s.Buttons().InLine);
    s.SelectEntry(1);
    EXPECT_FALSE(s.Buttons().InLine);
}

TEST(ReportSettingsTest, PlusEntriesMoveOnlyWithinTheirBlockAndBlocksMoveWhole)
{
    TReportSettings s = Loaded();
    Include(s, "IDNO");
    InLine(s, "NAME");
    InLine(s, "ADDED");
    Include(s, "COST");
    EXPECT_EQ(s.Included, QStringList({"IDNO", "+ NAME", "+ ADDED", "COST"}));
    s.SelectEntry(2);
    s.MoveDown(); // the next entry is a field entry: no swap
    EXPECT_EQ(s.Included, QStringList({"IDNO", "+ NAME", "+ ADDED", "COST"}));
    // Both entries belong to IDNO's block, so they may change places, and IDNO itself stays at its
    // head.
    s.MoveUp();
    EXPECT_EQ(s.Included, QStringList({"IDNO", "+ ADDED", "+ NAME", "COST"}));
    s.SelectEntry(3);
    // COST passes the whole three-entry block, from index 3 to 0. The selection follows it, so the
    // MoveDown below takes it straight back to 3.
    s.MoveUp();
    EXPECT_EQ(s.Included, QStringList({"COST", "IDNO", "+ ADDED", "+ NAME"}));
    EXPECT_EQ(s.SelectedEntry, 0);
    s.MoveDown();
    EXPECT_EQ(s.Included, QStringList({"IDNO", "+ ADDED", "+ NAME", "COST"}));
    EXPECT_EQ(s.SelectedEntry, 3);
}

TEST(ReportSettingsTest, TotalAndTheSelectedEntryView)
{
    TReportSettings s = Loaded();
    s.SetLayout(TReportLayout::Columns);
    Include(s, "COST");
    Include(s, "NAME");
    s.SelectEntry(0);
    EXPECT_TRUE(s.Entry.TotalEnabled);
    EXPECT_EQ(s.Entry.TotalCaption, "Total COST");
    EXPECT_EQ(s.Entry.WidthLabel, "COST Width :");
    // The width is typed but not yet set: SetTotal stores the box's value together with the sign,
    // giving "-2.5".
    s.WidthBox = "2.5";
    s.SetTotal(true);
    EXPECT_EQ(s.EntryWidth(0), "-2.5");
    EXPECT_TRUE(s.Entry.TotalChecked);
    EXPECT_EQ(s.WidthBox, "2.5"); // shown without its sign
    s.WidthBox = "3";
    // A new width keeps the total that is already on, so 3 is stored as "-3".
    s.SetWidth();
    EXPECT_EQ(s.EntryWidth(0), "-3");
    s.SelectEntry(1);
    EXPECT_FALSE(s.Entry.TotalEnabled);
    s.SetTotal(true); // disabled: nothing changes
    EXPECT_EQ(s.EntryWidth(1), "2");

    s.ExcludeAll();
    EXPECT_EQ(s.Entry.WidthLabel, "Width :");
    EXPECT_TRUE(s.WidthBox.isEmpty());
    EXPECT_FALSE(s.Entry.TotalEnabled);
    const TFieldButtons b = s.Buttons();
    EXPECT_TRUE(b.Include);
    // The flags are joined with "or", so a single button left enabled on the empty list fails the
    // check.
    EXPECT_FALSE(b.Exclude || b.MoveUp || b.Run || b.InLine);
}

TEST(ReportSettingsTest, GroupingTheHeaderListAndTheSummaryRule)
{
    TReportSettings s = Loaded();
    EXPECT_FALSE(s.Buttons().IncludeGroupHeader);
    s.SetGroupBy("NAME");
    EXPECT_TRUE(s.Grouped);
    EXPECT_TRUE(s.Buttons().IncludeGroupHeader);
    s.SelectField(s.FieldIndex("NAME"));
    s.IncludeGroupHeader();
    // The repeated call must leave just one NAME in the header list.
    s.IncludeGroupHeader();
    s.SelectField(s.FieldIndex("ADDED"));
    s.IncludeGroupHeader();
    // Each name is followed by a comma and a space, the last one too. Parsing must not turn that
    // tail into an empty name.
    EXPECT_EQ(s.GroupHeaderText(), "NAME, ADDED, ");
    EXPECT_EQ(TReportSettings::ParseGroupHeaderText("NAME, ADDED, "), QStringList({"NAME", "ADDED"}));
    // Takes away the last header field, ADDED.
    s.DeleteGroupHeader();
    EXPECT_EQ(s.GroupByHLst, QStringList({"NAME"}));

    Include(s, "IDNO");
    Include(s, "NOTES");
    Include(s, "COST");
    s.SetSummary(true);
    // The summary puts the group field first and keeps the numeric IDNO and COST, while the long
    // text NOTES is dropped. The group field gets a width of 6 inches.
    EXPECT_EQ(s.Included, QStringList({"NAME", "IDNO", "COST"}));
    EXPECT_EQ(s.EntryWidth(0), "6");
    // Another field while grouped keeps the summary and applies the rule to it.
    s.SetGroupBy("ADDED");
    EXPECT_TRUE(s.Summary);
    EXPECT_EQ(s.Included.first(), "ADDED");
    // Including while the summary is set applies the rule again.
    Include(s, "NAME");
    // NAME is a text and no longer the group field, so the rule removes it again at once.
    EXPECT_EQ(s.Included, QStringList({"ADDED", "IDNO", "COST"}));

    TReportSettings cm = Loaded();
    cm.SetUnit(false);
    cm.SetGroupBy("NAME");
    cm.SetSummary(true);
    // The centimetre width is a round figure of its own, not 6 * 2.54 = 15.24.
    EXPECT_EQ(cm.EntryWidth(0), "15");
}

TEST(ReportSettingsTest, UnitChangeAndPageSizes)
{
    TReportSettings s = Loaded();
    s.SetPageSize(TReportPageSize::A4);
    // A4 is 21 cm wide: 21 / 2.54, written with 15 significant digits. After the change to
    // centimetres it must read exactly 21 again.
    EXPECT_EQ(s.PageWidth, "8.26771653543307");
    EXPECT_FALSE(s.PageSizeEditable());
    s.SetUnit(false);
    EXPECT_EQ(s.PageWidth, "21");
    EXPECT_EQ(s.PageHeight, "29.7");
    EXPECT_EQ(s.LMargin, "1.27");
    s.SetPageSize(TReportPageSize::Legal);
    EXPECT_EQ(s.PageWidth, "21.59");
    EXPECT_EQ(s.PageHeight, "35.56");
    s.SetUnit(true);
    EXPECT_EQ(s.PageWidth, "8.5");
    EXPECT_EQ(s.PageHeight, "14");
    s.SetPageSize(TReportPageSize::Envelope10);
    EXPECT_EQ(s.PageWidth, "9.5");
    EXPECT_EQ(s.PageHeight, "4.125");
    s.SetPageSize(TReportPageSize::Custom);
    EXPECT_TRUE(s.PageSizeEditable());
    // Choosing Custom keeps the numbers of the size before it, here the envelope's, as a start for
    // editing.
    EXPECT_EQ(s.PageWidth, "9.5");

    // A field included twice is converted once.
    TReportSettings twice = Loaded();
    twice.SetLayout(TReportLayout::Columns);
    Include(twice, "NAME");
    Include(twice, "NAME");
    twice.SetUnit(false);
    // Both entries share the one width kept for NAME: 2 * 2.54 = 5.08. Converting once per entry
    // would give 12.9032.
    EXPECT_EQ(twice.EntryWidth(0), "5.08");
}

TEST(ReportSettingsTest, NumberKeysFontStyleTitleAndTakeOver)
{
    for (QChar c : QString("0123456789."))
        EXPECT_TRUE(IsReportNumberKey(c));
    // Character 8 is the backspace, which has to pass or a typed digit could not be erased.
    EXPECT_TRUE(IsReportNumberKey(QChar(8)));
    // The minus is refused as well, since the sign of a stored width means a total and is not
    // typed.
    for (QChar c : QString(",-e aZ"))
        EXPECT_FALSE(IsReportNumberKey(c)) << QString(c).toStdString();
    EXPECT_EQ(ReportNumberText(1.0 / 3), "0.333333333333333");

    TReportSettings s = Loaded();
    QFont font("DejaVu Serif");
    font.setPointSize(14);
    font.setBold(true);
    font.setStrikeOut(true);
    s.SetFont(font, Qt::red);
    EXPECT_EQ(s.FontName, "DejaVu Serif");
    EXPECT_EQ(s.FontStyle, "Bold Strikeout");
    EXPECT_EQ(s.FontSize, "14");
    EXPECT_EQ(TReportSettings::FontStyleText(QFont()), "Regular");

    s.SetTitle("Tools");
    EXPECT_EQ(s.TitleOverride, "Tools");
    s.TitleOverride = "Other"; // the Main tab's box may be changed on its own
    // An empty page number and a zero both become page 1 in the options.
    s.FromPage = "";
    s.ToPage = "0";
    s.LMargin = "1.5";
    s.SetLayout(TReportLayout::Rows);
    // No SetWidth follows: in the rows layout TakeOver reads the box itself as the picture width.
    s.WidthBox = "2";
    const TReportOptions o = s.TakeOver();
    EXPECT_EQ(o.Title, "Other");
    EXPECT_EQ(o.FromPage, 1);
    EXPECT_EQ(o.ToPage, 1);
    EXPECT_DOUBLE_EQ(o.LMargin, 1.5);
    EXPECT_EQ(o.FontSize, 14);
    EXPECT_TRUE(o.Bold);
    EXPECT_TRUE(o.StrikeOut);
    EXPECT_EQ(o.FontColor, QColor(Qt::red));
    EXPECT_DOUBLE_EQ(o.PictureWidth, 2);
}

} // namespace
