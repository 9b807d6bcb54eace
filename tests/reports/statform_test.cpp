// "Statistics" and "Chart" over the sample library with a table of 25 groups of distinct sizes:
// the list from "stat.ini", Display largest first, the chart's ten largest and "OTHER", a title
// click followed by the chart, refused statements, the report designer's round through the
// calling protocol, the View Assistant, the three chart types and the chart's printed page.
#include <QAbstractButton>
#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QLineSeries>
#include <QPieSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedBarSeries>
#include <QTableView>
#include <QValueAxis>
#include <gtest/gtest.h>
#include <stdexcept>

#include "core/datamodule/databasefiles.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/radiogroup.h"
#include "print/print_fixture.h"
#include "reports/chartform.h"
#include "reports/registerwindows.h"
#include "reports/statform.h"
#include "support/message_recorder.h"
#include "support/report_recorder.h"
#include "support/sample_library.h"
#include "support/screenshot.h"

namespace {

// No ORDER BY, so any order the tests find was made by the form. The two column names come back as
// the axis titles of the chart.
const QString kGroups = "SELECT GNAME, CNT FROM STAT_GROUPS";

// A child that records how it was opened and, while "shown", does what the test asks.
class StandInChild : public QDialog {
public:
    // The function is given by the test and its return value becomes the dialog's result code.
    StandInChild(std::function<int(StandInChild &)> run) : run_(std::move(run)) {}
    // Runs no event loop, so the window that opened the child continues as soon as the function
    // returns.
    int exec() override { return run_(*this); }

private:
    std::function<int(StandInChild &)> run_;
};

// Supplies a table, a "stat.ini" and a chart runner that copies what a chart would show into the
// members instead of running the window. A test opens the form through Open or Display, presses
// its buttons and then reads those members, the shared DM->TmpClientDataSet or the recorded
// messages.
class StatFormTest : public testsupport::SampleLibraryTest {
protected:
    void SetUp() override
    {
        SampleLibraryTest::SetUp();
        RegisterReportsWindows();
        // 25 groups: "Group 01" with 1 member up to "Group 25" with 25.
        Sql("CREATE TABLE STAT_GROUPS (GNAME VARCHAR(40), CNT INTEGER, TXT VARCHAR(12))");
        // The sizes are all different, so sorting by them leaves no ties. The padded number makes
        // the names sort in the same order as the sizes, and TXT repeats the size as text for the
        // tests that need a text column.
        for (int i = 1; i <= 25; ++i)
            Sql("INSERT INTO STAT_GROUPS (GNAME, CNT, TXT) VALUES (?, ?, ?)",
                {QString("Group %1").arg(i, 2, 10, QChar('0')), i, QString::number(i)});
        WriteStatIni({"[Groups]", "name=Members by group", "sql=" + kGroups, "[Items by type]",
                      "name=Items by type", "sql=SELECT TYPE, COUNT(*) AS N FROM INVENTORY GROUP BY TYPE"});
        // The runner captures this fixture, so the one before it is kept and put back in TearDown.
        previousChart_ = TStatForm::SetChartRunner([this](TChartForm &chart) {
            names = chart.NameLst;
            values = chart.ValueLst;
            title = chart.Title;
            xLabel = chart.XAxisLabel;
            yLabel = chart.YAxisLabel;
            // Lets a test work on the chart while it exists; what was copied above stays after it
            // has gone.
            if (onChart)
                onChart(chart);
        });
    }
    void TearDown() override
    {
        // The form goes before the base fixture closes the library whose dataset it shows.
        form.reset();
        TStatForm::SetChartRunner(previousChart_);
        SampleLibraryTest::TearDown();
    }

    void WriteStatIni(const QStringList &lines)
    {
        ASSERT_TRUE(WriteTextLines(DbDir + "stat.ini", lines));
    }

    // Replaces a form that is already open, so references to the old one end here.
    TStatForm &Open()
    {
        form = std::make_unique<TStatForm>();
        form->show();
        QCoreApplication::processEvents();
        return *form;
    }

    // The statistic's query typed in and displayed.
    TStatForm &Display(const QString &sql)
    {
        // An open form is used again, which lets a test show a second query in the same window.
        TStatForm &f = form ? *form : Open();
        f.Memo1->setPlainText(sql);
        f.BitBtn2->click();
        return f;
    }

    QStringList FirstColumn()
    {
        QStringList texts;
        ClientDataSet &tmp = DM->TmpClientDataSet;
        // Reads by row number and leaves the current record alone; a test can still check RecNo
        // afterwards.
        for (int row = 0; row < tmp.RecordCount(); ++row)
            texts << tmp.TextAt(row, 0);
        return texts;
    }

    // Must format the numbers exactly as SetUp does for GNAME.
    static QStringList GroupNames(std::initializer_list<int> numbers)
    {
        QStringList list;
        for (int n : numbers)
            list << QString("Group %1").arg(n, 2, 10, QChar('0'));
        return list;
    }

    std::unique_ptr<TStatForm> form;
    testsupport::MessageRecorder messages;
    // Filled by the chart runner alone, so they stay as they were when no chart is opened.
    QStringList names, values;
    QString title, xLabel, yLabel;
    std::function<void(TChartForm &)> onChart;

private:
    TStatForm::ChartRunner previousChart_;
};

TEST_F(StatFormTest, OpensOnTheFirstStatisticOfTheList)
{
    TStatForm &f = Open();
    EXPECT_EQ(f.windowTitle(), "Statistics");
    ASSERT_EQ(f.ComboBox1->count(), 2);
    EXPECT_EQ(f.ComboBox1->itemText(1), "Items by type");
    EXPECT_EQ(f.Edit1->text(), "Members by group");
    EXPECT_EQ(f.Memo1->toPlainText(), kGroups);
    // Print and Chart need a result, and nothing has been displayed yet.
    EXPECT_FALSE(f.BitBtn10->isEnabled());
    EXPECT_FALSE(f.BitBtn3->isEnabled());

    f.ComboBox1->setCurrentIndex(1);
    // Setting the index from code is not a user's choice in the box, so the test calls the handler
    // itself.
    f.ComboBox1Click();
    EXPECT_EQ(f.Edit1->text(), "Items by type");
    EXPECT_TRUE(f.Memo1->toPlainText().startsWith("SELECT TYPE, COUNT(*)"));
}

TEST_F(StatFormTest, AnEmptyStatIniGivesAnEmptyList)
{
    WriteStatIni({});
    TStatForm &f = Open();
    EXPECT_EQ(f.ComboBox1->count(), 0);
    EXPECT_TRUE(f.Edit1->text().isEmpty());
    EXPECT_TRUE(f.Memo1->toPlainText().isEmpty());
}

TEST_F(StatFormTest, TheShippedStatisticsRunOnALibrary)
{
    // QFile::copy does not overwrite, so the list written by SetUp has to go first.
    QFile::remove(DbDir + "stat.ini");
    ASSERT_TRUE(QFile::copy(ShippedSettingsPath("stat.ini"), DbDir + "stat.ini"));
    TStatForm &f = Open();
    ASSERT_EQ(f.ComboBox1->count(), 5);
    EXPECT_EQ(f.ComboBox1->itemText(0), "Startup"); // the main window's pane shows it
    for (int i = 0; i < f.ComboBox1->count(); ++i) {
        f.ComboBox1->setCurrentIndex(i);
        f.ComboBox1Click();
        const std::string section = f.ComboBox1->currentText().toStdString();
        EXPECT_FALSE(f.Edit1->text().isEmpty()) << section;
        f.BitBtn2->click();
        EXPECT_TRUE(messages.texts.isEmpty()) << section << ": " << messages.texts.join(" ").toStdString();
        // Cleared so that one failing statistic is not reported again for those after it.
        messages.texts.clear();
        EXPECT_GT(DM->TmpClientDataSet.RecordCount(), 0) << section;
        // A statistic is a pair of name and value; the chart takes its points from these two
        // columns.
        EXPECT_EQ(DM->TmpClientDataSet.FieldCount(), 2) << section;
    }
}

TEST_F(StatFormTest, DisplayShowsTheLargestGroupsFirst)
{
    TStatForm &f = Display(kGroups);
    ClientDataSet &tmp = DM->TmpClientDataSet;
    ASSERT_EQ(tmp.RecordCount(), 25);
    // The rows were inserted smallest first, so this order comes from the form's sort on the
    // second column.
    EXPECT_EQ(FirstColumn().mid(0, 3), GroupNames({25, 24, 23}));
    EXPECT_EQ(tmp.RecNo(), 1);
    EXPECT_EQ(f.DBGrid1->columnWidth(0), 300);
    EXPECT_EQ(f.DBGrid1->columnWidth(1), 200);
    EXPECT_TRUE(f.BitBtn10->isEnabled());
    EXPECT_TRUE(f.BitBtn3->isEnabled());
    EXPECT_EQ(f.DBGrid1->model()->rowCount(), 25);

    f.resize(900, 640);
    QDir().mkpath(ScreenshotDir());
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), ScreenshotDir() + "statistics.png"));
}

TEST_F(StatFormTest, ChartGetsTheTenLargestAndTheRestAsOther)
{
    TStatForm &f = Display(kGroups);
    f.BitBtn3->click();
    // Rows 1 to 10 keep their names, and rows 11 to 25 are added up into the eleventh point.
    ASSERT_EQ(names.size(), 11);
    EXPECT_EQ(names.mid(0, 10), GroupNames({25, 24, 23, 22, 21, 20, 19, 18, 17, 16}));
    EXPECT_EQ(names[10], "OTHER");
    EXPECT_EQ(values[0], "25");
    EXPECT_EQ(values[10], "120"); // 1 + 2 + ... + 15
    // The title is the statistic's name, the axis titles are the column names of the query.
    EXPECT_EQ(title, "Members by group");
    EXPECT_EQ(xLabel, "GNAME");
    EXPECT_EQ(yLabel, "CNT");
    // Afterwards the grid is live again, on its first row, with its widths.
    EXPECT_FALSE(DM->TmpClientDataSet.ControlsDisabled());
    EXPECT_EQ(DM->TmpClientDataSet.RecNo(), 1);
    EXPECT_EQ(f.DBGrid1->columnWidth(0), 300);
}

TEST_F(StatFormTest, ChartPointsFollowTheResult)
{
    struct Case {
        const char *what;
        QString sql;
        int points;
        QString firstName, firstValue;
    };
    // CNT > 15 leaves the sizes 16 to 25, ten rows with none over for "OTHER". The long name has
    // 31 characters and loses the last. RDB$DATABASE is Firebird's one-row system table. In the
    // last case the values are text, and "many" sorts above the digits, so Group 21 comes first.
    const Case cases[] = {
        {"exactly ten groups: no OTHER", kGroups + " WHERE CNT > 15", 10, "Group 25", "25"},
        {"a long name is cut to 30 characters",
         "SELECT '1234567890123456789012345678901' AS GNAME, 99 AS CNT FROM RDB$DATABASE", 1,
         "123456789012345678901234567890", "99"},
        {"a value that is no number in the top ten is passed on as it is",
         "SELECT GNAME, CASE WHEN CNT = 21 THEN 'many' ELSE TXT END AS N FROM STAT_GROUPS WHERE CNT > 20", 5,
         "Group 21", "many"},
    };
    for (const Case &c : cases) {
        // Without this, the points of the case before could stand in for a chart that never
        // opened.
        names.clear();
        Display(c.sql).BitBtn3->click();
        ASSERT_EQ(names.size(), c.points) << c.what;
        EXPECT_EQ(names[0], c.firstName) << c.what;
        EXPECT_EQ(values[0], c.firstValue) << c.what;
        EXPECT_FALSE(names.contains("OTHER")) << c.what;
    }
}

TEST_F(StatFormTest, AValueThatIsNoNumberChartsZero)
{
    // The text travels to the chart unchanged and becomes 0 there, in the pie, the bars and the
    // line alike. Being text, "many" sorts above "22" and is therefore the first point.
    onChart = [](TChartForm &chart) {
        chart.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(chart.PieSeries->count(), 2);
        EXPECT_EQ(chart.PieSeries->slices()[0]->label(), "Group 21");
        EXPECT_EQ(chart.PieSeries->slices()[0]->value(), 0);
        EXPECT_EQ(chart.PieSeries->slices()[1]->value(), 22);
        EXPECT_EQ(chart.BarSeries->barSets()[0]->at(0), 0);
        EXPECT_EQ(chart.LineSeries->at(1).y(), 22);
    };
    Display("SELECT GNAME, CASE WHEN CNT = 21 THEN 'many' ELSE TXT END AS N FROM STAT_GROUPS "
            "WHERE CNT IN (21, 22)");
    form->BitBtn3->click();
    // The checks above sit in a callback; this one shows that the callback's chart really was
    // opened.
    EXPECT_EQ(names.size(), 2);
}

// The first ten values are passed on as text, but those after them have to be added up and so must
// be numbers. One that is not stops the chart with a message.
TEST_F(StatFormTest, ATextPastRowTenFailsTheChartAndTheWindowWorksOn)
{
    // "-" sorts below every digit, so it is the last of the 25 rows.
    TStatForm &f = Display("SELECT GNAME, CASE WHEN CNT = 3 THEN '-' ELSE TXT END AS N FROM STAT_GROUPS");
    // Confirms the setup: the last index is 24, well past the tenth row, so the value falls into
    // the sum.
    ASSERT_EQ(DM->TmpClientDataSet.TextAt(24, 1), "-");
    f.BitBtn3->click();
    EXPECT_TRUE(names.isEmpty()); // no chart window
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains("'-' is not a valid floating point value")) << messages.texts[0].toStdString();
    // The grid must be switched on again on the failing path as well, and the same window then
    // charts a good query.
    EXPECT_FALSE(DM->TmpClientDataSet.ControlsDisabled());

    Display(kGroups).BitBtn3->click();
    EXPECT_EQ(names.size(), 11);
}

TEST_F(StatFormTest, ATitleClickSortsAndTheChartFollowsIt)
{
    TStatForm &f = Display(kGroups);
    // Calling the header's signal stands for a mouse click on the title of the first column.
    f.DBGrid1->horizontalHeader()->sectionClicked(0);
    QAbstractItemModel *grid = f.DBGrid1->model();
    EXPECT_TRUE(grid->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(grid->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(FirstColumn().mid(0, 2), GroupNames({1, 2}));

    f.BitBtn3->click();
    // The chart takes the first ten rows in the order shown, not the ten largest. The rest is 11
    // to 25: 15 values averaging 18, which makes 270.
    EXPECT_EQ(names.mid(0, 10), GroupNames({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(values[10], "270"); // 11 + 12 + ... + 25

    // Display forgets the title's sort.
    f.BitBtn2->click();
    // Display goes back to largest first and takes the bold mark off the title.
    EXPECT_FALSE(grid->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(FirstColumn()[0], "Group 25");
}

TEST_F(StatFormTest, AStatementThatIsNoQueryIsRefusedAndChangesNothing)
{
    const int before = Value("SELECT COUNT(*) FROM INVENTORY").toInt();
    ASSERT_GT(before, 0);
    // The count is compared before and after, so a message alone does not pass. Print and Chart
    // stay disabled because there is no result, and the next query shows that the window is still
    // usable.
    TStatForm &f = Display("DELETE FROM INVENTORY");
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM INVENTORY").toInt(), before);
    EXPECT_FALSE(f.BitBtn10->isEnabled());
    EXPECT_FALSE(f.BitBtn3->isEnabled());

    Display(kGroups);
    EXPECT_EQ(DM->TmpClientDataSet.RecordCount(), 25);
    EXPECT_TRUE(f.BitBtn3->isEnabled());
}

TEST_F(StatFormTest, PrintOpensTheDesignerAndGetsTheWholeResultBack)
{
    // The designer once returns normally and once throws; the form must put everything back in
    // both cases.
    for (const bool throws : {false, true}) {
        messages.texts.clear();
        TChildModes opened;
        int tagWhileOpen = 0;
        bool disabledWhileOpen = false;
        // The opener refers to locals of this loop, so the previous one is registered again right
        // after the click.
        const ChildOpener previous = RegisterChildWindow(
            ChildWindow::TPrintForm, [&](QWidget *, const TChildModes &modes) -> QDialog * {
                opened = modes;
                return new StandInChild([&, throws](StandInChild &) {
                    // Read while the designer is "open", because both states are back to normal
                    // when the click returns.
                    tagWhileOpen = DM->TmpClientDataSet.Tag;
                    disabledWhileOpen = DM->TmpClientDataSet.ControlsDisabled();
                    // As the quick preview does: its own short query into the same dataset.
                    DM->ExecQueryTmp(opened.SQLQuery0 + " ROWS 11");
                    if (throws)
                        throw std::runtime_error("The designer failed.");
                    return int(QDialog::Accepted);
                });
            });

        TStatForm &f = Display(kGroups);
        // Sorted and narrowed beforehand, so that the checks can tell what is kept from what is
        // reset: the sort and its bold title stay, the width of 50 goes back to 300.
        f.DBGrid1->horizontalHeader()->sectionClicked(0);
        f.DBGrid1->setColumnWidth(0, 50);
        f.BitBtn10->click();
        RegisterChildWindow(ChildWindow::TPrintForm, previous);

        EXPECT_EQ(opened.SQLQuery0, kGroups) << throws;
        EXPECT_TRUE(opened.ReportCategory.isEmpty());
        EXPECT_TRUE(opened.TempReportFile.isEmpty());
        EXPECT_TRUE(opened.KeyField.isEmpty());
        EXPECT_TRUE(opened.SortField.isEmpty());
        EXPECT_TRUE(opened.SelectAllFields);
        EXPECT_EQ(opened.DataSet, &DM->TmpClientDataSet);
        EXPECT_EQ(tagWhileOpen, 1);
        // With the controls off, the grid does not show the designer's short query.
        EXPECT_TRUE(disabledWhileOpen);

        ClientDataSet &tmp = DM->TmpClientDataSet;
        EXPECT_EQ(tmp.Tag, 0);
        EXPECT_FALSE(tmp.ControlsDisabled());
        EXPECT_EQ(tmp.RecordCount(), 25) << throws;
        EXPECT_EQ(FirstColumn().mid(0, 2), GroupNames({1, 2})) << throws;
        EXPECT_EQ(tmp.RecNo(), 1);
        EXPECT_EQ(f.DBGrid1->columnWidth(0), 300);
        EXPECT_EQ(f.DBGrid1->columnWidth(1), 200);
        EXPECT_TRUE(f.DBGrid1->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
        // An exception from the designer ends as one message and does not leave the click.
        EXPECT_EQ(messages.texts.size(), throws ? 1 : 0);
        // The second round starts on a new form, without the sort of the first.
        form.reset();
    }
}

TEST_F(StatFormTest, ViewAssistantPutsItsTextIntoTheQueryBox)
{
    for (const bool ok : {true, false}) {
        const ChildOpener previous =
            RegisterChildWindow(ChildWindow::TSQLForm, [ok](QWidget *, const TChildModes &) -> QDialog * {
                return new StandInChild([ok](StandInChild &child) {
                    // The text is handed over in both rounds. After Rejected the query box must
                    // keep its old content, so the result code decides and not the presence of a
                    // value.
                    ChildResultOf(&child).Values.insert("SQLExprMemo", "SELECT TYPE, COUNT(*) FROM INVENTORY GROUP BY TYPE");
                    return int(ok ? QDialog::Accepted : QDialog::Rejected);
                });
            });
        TStatForm &f = Open();
        f.BitBtn6a->click();
        RegisterChildWindow(ChildWindow::TSQLForm, previous);
        EXPECT_EQ(f.Memo1->toPlainText(), ok ? "SELECT TYPE, COUNT(*) FROM INVENTORY GROUP BY TYPE" : kGroups) << ok;
    }
}

TEST_F(StatFormTest, TheMainWindowOpensItThroughTheRegistry)
{
    EXPECT_TRUE(HasChildWindow(ChildWindow::TStatForm));
    // Created without a parent, so the test owns the window and the unique_ptr deletes it.
    std::unique_ptr<QDialog> w(CreateChildWindow(ChildWindow::TStatForm, nullptr, {}));
    EXPECT_NE(qobject_cast<TStatForm *>(w.get()), nullptr);
}

// Runs its checks inside the chart runner, at the moment when the form would show the chart. The
// inherited tests do not run again under this name; only the fixture is shared.
class ChartFormTest : public StatFormTest {
protected:
    // The chart of the 25 groups, shown offscreen.
    void WithChart(std::function<void(TChartForm &)> f)
    {
        // The fixed size matters to the print test, whose rectangle follows the proportions of the
        // window.
        onChart = [f](TChartForm &chart) {
            chart.resize(900, 620);
            chart.show();
            QCoreApplication::processEvents();
            f(chart);
        };
        Display(kGroups).BitBtn3->click();
        // Without a chart the callback would never run and its checks would be skipped in silence.
        ASSERT_EQ(names.size(), 11);
    }
};

TEST_F(ChartFormTest, EachTypeShowsExactlyOneSeriesBarsFirst)
{
    WithChart([](TChartForm &chart) {
        EXPECT_EQ(chart.windowTitle(), "Chart");
        EXPECT_EQ(chart.ChartTypeRG->ItemIndex(), 0);
        EXPECT_EQ(chart.Chart1->chart()->title(), "Members by group");
        const QString dir = ScreenshotDir();
        QDir().mkpath(dir);
        // The null entry stands for the line chart, which is switched to and checked but not
        // pictured.
        const char *const shots[] = {"chart-bar.png", "chart-pie.png", nullptr};
        for (int type = 0; type < 3; ++type) {
            chart.ChartTypeRG->SetItemIndex(type);
            // The handler is called by hand after the index was set; it shows the one series and
            // hides the other two.
            chart.ChartTypeRGClick();
            EXPECT_EQ(chart.BarSeries->isVisible(), type == 0) << type;
            EXPECT_EQ(chart.PieSeries->isVisible(), type == 1) << type;
            EXPECT_EQ(chart.LineSeries->isVisible(), type == 2) << type;
            QCoreApplication::processEvents();
            if (shots[type]) {
                EXPECT_TRUE(testsupport::SaveScreenshot(chart.grab(), dir + shots[type]));
            }
        }

        // Eleven bars, each its own set and colour, over the categories of the points.
        const QList<QBarSet *> sets = chart.BarSeries->barSets();
        ASSERT_EQ(sets.size(), 11);
        QSet<QRgb> colours;
        for (QBarSet *set : sets)
            colours.insert(set->color().rgb());
        // A set drops duplicates, so eleven entries mean eleven different colours.
        EXPECT_EQ(colours.size(), 11);
        EXPECT_EQ(sets[0]->label(), "Group 25");
        // The set with number i holds its value at category i: the eleventh, "OTHER", has 120 at
        // index 10.
        EXPECT_EQ(sets[10]->at(10), 120);
        EXPECT_EQ(chart.PieSeries->count(), 11);
        EXPECT_EQ(chart.LineSeries->count(), 11);
        EXPECT_EQ(chart.XAxis->titleText(), "GNAME");
        EXPECT_EQ(chart.YAxis->titleText(), "CNT");
    });
}

TEST_F(ChartFormTest, PrintPutsTheChartIntoItsRectangleOnOnePage)
{
    testsupport::ReportRecorder reports;
    // Makes the recorder write a PDF as well, from which the words are read back below.
    reports.printPdf = Path() + "chart.pdf";
    WithChart([&](TChartForm &chart) {
        chart.BitBtn10->click();
        ASSERT_EQ(reports.prints.size(), 1u);
        const ReportDocument &doc = reports.prints[0];
        ASSERT_EQ(doc.PageCount(), 1);
        const double W = doc.setup.Width(), H = doc.setup.Height();
        // The box runs from a tenth of the page width to nine tenths and starts a tenth down the
        // page. Its height is the page width times the window's height over its width; at 900 by
        // 620 that is about 0.69 W.
        const QRectF box(QPointF(W / 10, H / 10), QPointF(W - W / 10, H / 10 + W * chart.height() / chart.width()));
        // A step can be of several kinds; get_if gives null when the first one is not a picture,
        // and the assertion below stops there.
        const auto *picture = std::get_if<ReportPicture>(&doc.pages[0].steps.at(0));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->box, box);

        const auto words = printtest::PdfWords(reports.printPdf);
        // Words found in the PDF show that the titles were printed as text and not as pixels. Each
        // must occur exactly once and lie wholly inside the box.
        for (const QString &word : {QString("Members"), QString("GNAME"), QString("CNT")}) {
            const auto found = printtest::FindWords(words, word);
            ASSERT_EQ(found.size(), 1u) << word.toStdString();
            const printtest::PdfWord &w = found[0];
            EXPECT_EQ(w.page, 1);
            EXPECT_TRUE(box.contains(QRectF(QPointF(w.x0, w.y0), QPointF(w.x1, w.y1))))
                << word.toStdString() << " " << w.x0 << "," << w.y0 << " " << w.x1 << "," << w.y1;
        }
    });
    // No override cursor may be left on the application after printing.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ChartFormTest, PrintWithoutAPrinterSaysSo)
{
    testsupport::ReportRecorder reports;
    // An empty list plays a system without printers: nothing is printed, one message appears, and
    // the cursor is again left normal.
    reports.printers = {};
    WithChart([&](TChartForm &chart) {
        chart.BitBtn10->click();
        EXPECT_TRUE(reports.prints.empty());
        EXPECT_EQ(messages.texts, QStringList({"ERROR! No printers found on this system."}));
    });
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
