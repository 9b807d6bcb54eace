// The main window's lower area against a real database: the counters, the start messages, the
// statistics grid and pie, the report and label lists with the designers' calling protocol.
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "admin/adminform.h"
#include "admin/model/mainstatistics.h"
#include "admin_fixture.h"
#include "core/files/catalogues.h"
#include "core/values/clock.h"
#include "core/values/dates.h"
#include "core/files/folders.h"
#include "core/files/inifile.h"
#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "support/message_recorder.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"

namespace {

// Checks the counters, start messages, statistics and designer lists of the main window against
// rows that the tests insert themselves. The clock stands at this day and the due dates are given
// relative to it, so results do not depend on when the tests run. A test first fills tables,
// "stat.ini" and data module settings, then calls Form(), which builds and shows the window with
// them. Message texts and designer calls are recorded instead of shown, which lets the checks read
// them after a click or a refresh.
const QDate kToday(2026, 5, 14);

// Tests reach the window through Form() and not through the private pointer, so that it is built
// after their data is in place.
class LowerAreaTest : public testsupport::AdminFormTest {
protected:
    void SetUp() override
    {
        // Fixed before the base SetUp, so that whatever reads the clock during set-up already sees
        // kToday.
        Clock::SetFixedNow(QDateTime(kToday, QTime(9, 30)));
        AdminFormTest::SetUp();
    }
    void TearDown() override
    {
        form_.reset();
        // The openers outlive the test and the doubles hold a pointer to this fixture, so the
        // earlier ones have to be put back before it goes.
        for (auto &[w, opener] : previous_)
            RegisterChildWindow(w, opener);
        AdminFormTest::TearDown();
        // Given back last, so that the base TearDown still runs on the fixed day.
        Clock::SetNowSource({});
    }

    // The params fill the question marks in the order in which they stand in the statement.
    void Sql(const QString &sql, const QVariantList &params = {}) { DM->DeleteOrUpdateQuery(sql, params); }
    void AddItem(int idno, const QString &name, const QString &type = "Drill")
    {
        Sql("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (?, ?, ?)", {idno, name, type});
    }
    // A date left out is passed as an empty QVariant, which leaves the copy without one.
    void AddCopy(int idno, const QString &barcode, const QVariant &maintNext = {}, const QVariant &calNext = {})
    {
        Sql("INSERT INTO ITEMS (IDNO, BARCODE, MAINT_NEXT, CAL_NEXT) VALUES (?, ?, ?, ?)", {idno, barcode, maintNext, calNext});
    }
    // All loans share one borrower and one copy, since the tests vary just the dates. Without a
    // return date the loan is still out.
    void AddLoan(const QDate &due, const QVariant &returned = {})
    {
        Sql("INSERT INTO LOAN (B_BARCODE, I_BARCODE, DUEDATE, RETURNDATE) VALUES ('P1', 'C1', ?, ?)", {due, returned});
    }
    // Call this before Form() so that the window finds the file. A failed assertion here leaves
    // this helper, not the test that called it.
    void WriteStatIni(const QStringList &lines) { ASSERT_TRUE(WriteTextLines(DbDir + "stat.ini", lines)); }

    TAdminForm &Form()
    {
        if (!form_) {
            form_ = std::make_unique<TAdminForm>();
            form_->show();
        }
        return *form_;
    }
    // Reads the series from the chart afresh, so call it again after another statistic is
    // selected. It returns null when the chart has none.
    QPieSeries *Pie()
    {
        const auto series = Form().StatChart->chart()->series();
        return series.isEmpty() ? nullptr : qobject_cast<QPieSeries *>(series.first());
    }
    // Registers a designer double that records its modes and answers Rejected.
    void RecordDesigner(ChildWindow window)
    {
        // Registering hands back the opener that was there before, which is kept so that TearDown
        // can restore it.
        previous_.push_back({window, RegisterChildWindow(window, [this, window](QWidget *owner, const TChildModes &modes) {
                                 designers.push_back({window, modes, owner != nullptr});
                                 return new testsupport::ClosedAtOnce(owner);
                             })});
    }
    // Owned tells whether the caller passed an owner widget; the modes are kept as a copy for
    // checks after the click.
    struct Designer {
        ChildWindow Window;
        TChildModes Modes;
        bool Owned;
    };
    std::vector<Designer> designers;
    testsupport::MessageRecorder messages;

private:
    std::unique_ptr<TAdminForm> form_;
    std::vector<std::pair<ChildWindow, ChildOpener>> previous_;
};

TEST_F(LowerAreaTest, CountersShowTheTablesEvenWithoutAStatistic)
{
    for (int i = 1; i <= 3; ++i)
        AddItem(i, QString("Tool %1").arg(i));
    // All four copies belong to item 1, so the copies counter has to differ from the three items.
    for (int i = 1; i <= 4; ++i)
        AddCopy(1, QString("C%1").arg(i));
    Sql("INSERT INTO BORROWERS (NAME, BARCODE) VALUES ('Anna', 'P1')");
    Sql("INSERT INTO BORROWERS (NAME, BARCODE) VALUES ('Ben', 'P2')");
    AddLoan(kToday.addDays(-1));                  // overdue
    AddLoan(kToday);                              // due today: out, not overdue
    AddLoan(kToday.addDays(3));                   // out
    AddLoan(kToday.addDays(-9), kToday.addDays(-2)); // returned late: neither

    // No "stat.ini": nothing is selected, and the counters still follow the database.
    TAdminForm &form = Form();
    EXPECT_EQ(form.StatList->count(), 0);
    EXPECT_EQ(form.TotalItemsLabel->text(), "3");
    EXPECT_EQ(form.TotalCopiesLabel->text(), "4");
    EXPECT_EQ(form.TotalPatronsLabel->text(), "2");
    EXPECT_EQ(form.LoanedOutLabel->text(), "3");
    // Of the three loans still out, only the one due yesterday counts; a loan becomes overdue on
    // the day after its due date.
    EXPECT_EQ(form.OverdueLabel->text(), "1");
    EXPECT_EQ(DM->OverdueCnt, 1);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();

    // The day after, the loan due today is overdue too.
    Clock::SetFixedNow(QDateTime(kToday.addDays(1), QTime(8, 0)));
    // Only the clock has moved, so the new figure shows that a refresh counts again: the loans due
    // on the 13th and the 14th are now both late.
    form.RefreshStatistics();
    EXPECT_EQ(form.OverdueLabel->text(), "2");
}

// Compares the whole text for each mix of settings, since the wording changes between new items,
// new borrowers and both. The pane itself is tested at the end.
TEST_F(LowerAreaTest, StartMessages)
{
    struct Case {
        const char *what;
        int newItems, newBorrowers;
        bool autoBackup, backedUp;
        QList<QDate> maintNext, calNext;
        QString expected; // "%BACKUP%" stands for the last backup's line
    };
    const QString noAuto = "Auto Backup will not be done on Exit - see Options/Maintenance.\r\n";
    const QString noBackup = "No Backup has been done yet\r\n";
    // The due dates count from today up to six days ahead. Of today and today plus 7 only the
    // first counts, giving 1; of plus 6, today and minus 1 the first two count, giving 2.
    const Case cases[] = {
        {"borrowers only", 0, 3, false, false, {}, {},
         noAuto + noBackup + "There are 3 NEW Borrowers - you may want to move them to main  BORROWERS table."},
        {"both", 2, 3, true, true, {}, {},
         "Auto Backup will be done on Exit.\r\n%BACKUP%There are 2 NEW Items and there are 3 NEW Borrowers - \r\n"
         "you may want to move them to main INVENTORY and BORROWERS tables."},
        {"items only", 2, 0, false, false, {}, {},
         noAuto + noBackup + "There are 2 NEW Items you may want to move them to main INVENTORY table."},
        {"one copy due today, one in exactly 7 days", 0, 0, false, false, {kToday, kToday.addDays(7)}, {},
         noAuto + noBackup + "\r\nThere is 1 Item scheduled for Maintenance in less than 7 days."},
        {"two for calibration, one past", 0, 0, false, false, {}, {kToday.addDays(6), kToday, kToday.addDays(-1)},
         noAuto + noBackup + "\r\nThere are 2 Items scheduled for Calibration in less than 7 days."},
        {"nothing due", 0, 0, false, false, {kToday.addDays(7)}, {kToday.addDays(8)}, noAuto + noBackup},
    };
    for (const Case &c : cases) {
        // The cases share one database, so rows left from the case before would change the counts.
        Sql("DELETE FROM INVENTORY_NEW");
        Sql("DELETE FROM BORROWERS_NEW");
        Sql("DELETE FROM ITEMS");
        Sql("DELETE FROM LOG");
        for (int i = 0; i < c.newItems; ++i)
            Sql("INSERT INTO INVENTORY_NEW (ITEM_NAME) VALUES ('New')");
        for (int i = 0; i < c.newBorrowers; ++i)
            Sql("INSERT INTO BORROWERS_NEW (NAME) VALUES ('New')");
        QString expected = c.expected;
        if (c.backedUp) {
            Sql("INSERT INTO LOG (OPERATION, DATE_ADDED) VALUES ('Backup', ?)", {kToday.addDays(-30)});
            // The newer of two backups must be the one named, and the later Restore entry must not
            // be taken for a backup.
            Sql("INSERT INTO LOG (OPERATION, DATE_ADDED) VALUES ('Backup', ?)", {kToday.addDays(-2)});
            Sql("INSERT INTO LOG (OPERATION, DATE_ADDED) VALUES ('Restore', ?)", {kToday});
            expected.replace("%BACKUP%", "Last Backup Date : " + DateToShortStr(kToday.addDays(-2)) + "\r\n");
        }
        // Runs on through both lists so that no barcode repeats: one date in each gives M1 and K2.
        int n = 0;
        for (const QDate &d : c.maintNext)
            AddCopy(1, QString("M%1").arg(++n), d);
        // The empty QVariant fills the maintenance date, so that d lands in the calibration
        // column.
        for (const QDate &d : c.calNext)
            AddCopy(1, QString("K%1").arg(++n), QVariant(), d);
        DM->AutoBackup = c.autoBackup;
        // Each switch is on just for cases with dates of its kind. The last case has both on and
        // still expects no line, as nothing is near enough.
        DM->UseMaintenance = !c.maintNext.isEmpty();
        DM->UseCalibration = !c.calNext.isEmpty();
        EXPECT_EQ(StartMessagesText(*DM), expected) << c.what;
    }

    // The pane is filled once per database: the flag is Timer4's Tag.
    TAdminForm &form = Form();
    // The settings of the last case still hold, so the text starts with the line for no automatic
    // backup.
    form.ShowStartMessages();
    EXPECT_TRUE(form.MessagesMemo->toPlainText().startsWith("Auto Backup will not be done on Exit"));
    // Emptied so that a second filling would be seen; the next call has to leave the pane alone.
    form.MessagesMemo->clear();
    form.ShowStartMessages();
    EXPECT_TRUE(form.MessagesMemo->toPlainText().isEmpty());
}

TEST_F(LowerAreaTest, StatisticOfFifteenRowsGivesTenSlicesAndOther)
{
    // Item 15 has the highest value and so becomes the first slice, which is why it gets the long
    // name for the label check.
    for (int i = 1; i <= 15; ++i)
        AddItem(i, i == 15 ? "A rather long name of a tool" : QString("Tool %1").arg(i));
    // "Startup" stands second, so its selection below cannot come from being first in the file.
    WriteStatIni({"[First]", "name=Not this one", "sql=SELECT ITEM_NAME, IDNO FROM INVENTORY", "[Startup]",
                  "name=Tools by number", "sql=SELECT ITEM_NAME, IDNO FROM INVENTORY",
                  "[Text]", "name=Types", "sql=SELECT ITEM_NAME, TYPE FROM INVENTORY WHERE IDNO > 3"});
    TAdminForm &form = Form();
    ASSERT_NE(form.StatList->currentItem(), nullptr);
    // The list shows the section names, while the chart title takes the name= line.
    EXPECT_EQ(form.StatList->currentItem()->text(), "Startup");
    EXPECT_EQ(form.StatChart->chart()->title(), "Tools by number");

    QPieSeries *pie = Pie();
    ASSERT_NE(pie, nullptr);
    // The ten largest rows get a slice of their own and the other five are added up in one more.
    ASSERT_EQ(pie->count(), 11);
    EXPECT_EQ(pie->slices()[0]->label(), "A rather long name o"); // 20 characters
    EXPECT_EQ(pie->slices()[0]->value(), 15);
    // The slices run from 15 downwards, so the tenth is 15 - 9 = 6.
    EXPECT_EQ(pie->slices()[9]->value(), 6);
    EXPECT_EQ(pie->slices()[10]->label(), "OTHER");
    EXPECT_EQ(pie->slices()[10]->value(), 1 + 2 + 3 + 4 + 5);
    // The grid shows every row, by the last column descending.
    QAbstractItemModel *grid = form.StatGrid->model();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowCount(), 15);
    // Column 1 holds IDNO, the last column of the query, so the first row is 15 and the last is 1.
    EXPECT_EQ(grid->index(0, 1).data().toInt(), 15);
    EXPECT_EQ(grid->index(14, 1).data().toInt(), 1);
    EXPECT_EQ(form.StatGrid->columnWidth(0), 300);

    // A click on a title sorts ascending by it and makes the title bold.
    form.StatGridTitleClick(1);
    // The sort works on the model already fetched, so the same pointer shows the new order.
    EXPECT_EQ(grid->index(0, 1).data().toInt(), 1);
    EXPECT_TRUE(grid->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(grid->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());

    // A value column of text: the slices count 0, and with rows 11 and on worth 0 no "OTHER".
    Sql("UPDATE INVENTORY SET TYPE = 'Saw' WHERE IDNO > 8");
    // Looked up by its text, so the test does not depend on the row. The query takes items 4 to
    // 15: five "Drill" and, after the update, seven "Saw".
    form.StatList->setCurrentRow(form.StatList->row(form.StatList->findItems("Text", Qt::MatchExactly).first()));
    pie = Pie();
    ASSERT_NE(pie, nullptr);
    // Twelve rows would leave two for "OTHER", but their sum is 0 and so the slice is left out.
    EXPECT_EQ(pie->count(), 10);
    for (QPieSlice *slice : pie->slices())
        EXPECT_EQ(slice->value(), 0) << slice->label().toStdString();
    EXPECT_EQ(grid->rowCount(), 12);
    EXPECT_FALSE(grid->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold()); // forgotten
    // Text is sorted descending as well, which puts "Saw" before "Drill".
    EXPECT_EQ(grid->index(0, 1).data().toString(), "Saw");
    EXPECT_EQ(grid->index(11, 1).data().toString(), "Drill");
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
}

// The three sections fail in different ways: an unknown column, a query without rows and a section
// without any sql line.
TEST_F(LowerAreaTest, StatisticErrorsShowOnceAndEmptyResultsHideThePie)
{
    AddItem(1, "Hammer");
    WriteStatIni({"[Broken]", "name=Broken", "sql=SELECT NOPE FROM INVENTORY", "[Empty]", "name=None",
                  "sql=SELECT ITEM_NAME, IDNO FROM INVENTORY WHERE IDNO < 0", "[NoSql]", "name=Nothing"});
    TAdminForm &form = Form();
    // Showing the window ran the broken query once and this runs it again, so two errors are
    // counted but just one message appears.
    form.RefreshStatistics();
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "Error(s) in statistics! Correct your \"stat.ini\" file.");
    EXPECT_EQ(form.StatsErrCount, 2);
    EXPECT_TRUE(form.isEnabled());
    // The counters are filled in spite of the failing statistic.
    EXPECT_EQ(form.TotalItemsLabel->text(), "1");

    // Row 1 is "Empty": its query works but gives no rows, so the pie is hidden and no error is
    // reported.
    form.StatList->setCurrentRow(1);
    EXPECT_TRUE(form.ChartPanel->isHidden());
    EXPECT_EQ(form.StatGrid->model()->rowCount(), 0);
    // Row 2 has no sql line at all and is treated the same way, without a second message.
    form.StatList->setCurrentRow(2);
    EXPECT_TRUE(form.ChartPanel->isHidden());
    EXPECT_EQ(messages.texts.size(), 1);
}

TEST_F(LowerAreaTest, AFailingCounterSaysNothingWhenNoStatisticIsSelected)
{
    TAdminForm &form = Form();
    ASSERT_EQ(form.StatList->count(), 0);
    // The name of the return date column comes from this field, so a wrong one makes the loan
    // counters fail without touching the tables.
    DM->LoanReturnDateField = "NO_SUCH_COLUMN";
    form.RefreshStatistics();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
    EXPECT_EQ(form.StatsErrCount, 0);
    EXPECT_TRUE(form.isEnabled());

    // With a statistic selected the same failure is the stat.ini message.
    form.StatList->addItem("Startup");
    // Selecting the row is enough to run the refresh, so no separate call is needed. The error is
    // now counted and shown.
    form.StatList->setCurrentRow(0);
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(form.StatsErrCount, 1);
}

TEST_F(LowerAreaTest, TheChartTakesTheButtonFaceOfTheStyle)
{
    TAdminForm &form = Form();
    // Compares with the form's own palette and not with a fixed colour, so the check holds under
    // whichever style is in use.
    EXPECT_EQ(form.StatChart->chart()->backgroundBrush().color(), form.palette().color(QPalette::Button));
}

// First checks which categories are listed under two settings, then follows the selections through
// to the modes handed to the designers.
TEST_F(LowerAreaTest, ReportAndLabelListsAndTheDesigners)
{
    const TCatalogues cat = Catalogues();
    cat.SaveCustomView("SELECT * FROM FINES", "FINES", "Reports");
    cat.SaveCustomView("SELECT * FROM FINES", "FINES", "Labels");
    cat.SaveCustomView("SELECT * FROM INVENTORY", "INVENTORY", "Reports");
    cat.SaveCustomView("SELECT * FROM BORROWERS", "Custom", "Reports");
    cat.AddReport("INVENTORY", "overdue.rpt", "Overdue tools");
    cat.AddReport("INVENTORY", "all.rpt", "All tools");
    cat.AddReport("Custom View", "mine.rpt", "My own");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The picture has the base name of "overdue.rpt", which is how the preview finds it; "all.rpt"
    // gets none.
    ASSERT_TRUE(picture.save(DbDir + "overdue.jpg", "JPEG"));
    RecordDesigner(ChildWindow::TPrintForm);
    RecordDesigner(ChildWindow::TLabelForm);

    struct Case {
        bool useFines, useBaskets;
        QStringList reports, labels;
    };
    // Views for FINES are saved for both lists, yet they appear only while UseFines is on. KITS
    // depends on UseBaskets in the same way.
    const Case cases[] = {
        {false, false, {"INVENTORY", "Custom"}, {"Custom"}},
        {true, true, {"FINES", "INVENTORY", "Custom", "KITS"}, {"FINES", "KITS", "Custom"}},
    };
    for (const Case &c : cases) {
        DM->UseFines = c.useFines;
        DM->UseBaskets = c.useBaskets;
        // This window is local and not shown, so the lists are loaded by hand and each case starts
        // with a fresh one.
        TAdminForm form;
        form.LoadReportLists();
        form.LoadLabelLists();
        QStringList reports, labels;
        for (int i = 0; i < form.ReportCategoryList->count(); ++i)
            reports << form.ReportCategoryList->item(i)->text();
        for (int i = 0; i < form.LabelCategoryList->count(); ++i)
            labels << form.LabelCategoryList->item(i)->text();
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(labels, c.labels);
    }
    // The "KITS" views are kept even while kits are off.
    QString kits;
    // The test saved no KITS view itself, yet both can be read from the catalogue with their
    // queries.
    cat.LoadCustomView(kits, "KITS", "Labels");
    EXPECT_EQ(kits, "SELECT * FROM KITS");
    cat.LoadCustomView(kits, "KITS", "Reports");
    EXPECT_TRUE(kits.endsWith("RIGHT JOIN KITS C ON C.KIT_ID=A.KIT_ID"));

    // The settings of the second case are still in force, so the report list has four categories
    // and INVENTORY is row 1.
    TAdminForm &form = Form();
    EXPECT_TRUE(form.PreviewReportBtn->isEnabled());
    form.ReportCategoryList->setCurrentRow(1); // INVENTORY
    QStringList entries;
    for (int i = 0; i < form.ReportList->count(); ++i)
        entries << form.ReportList->item(i)->text();
    // The entry for a new report comes first, then the templates in the order in which they were
    // added.
    EXPECT_EQ(entries, QStringList({"NEW REPORT", "overdue.rpt", "all.rpt"}));
    form.ReportList->setCurrentRow(1);
    EXPECT_EQ(form.ReportDescLabel->text(), "Overdue tools");
    EXPECT_EQ(form.ReportPreview->pixmap().size(), QSize(40, 30));
    form.ReportList->setCurrentRow(2);
    EXPECT_EQ(form.ReportDescLabel->text(), "All tools");
    // The picture of the template selected before must not stay behind when the new one has none.
    EXPECT_TRUE(form.ReportPreview->pixmap().isNull());

    form.PreviewReportBtn->click();
    ASSERT_EQ(designers.size(), 1u);
    EXPECT_EQ(designers[0].Window, ChildWindow::TPrintForm);
    // The designer opens without an owner widget.
    EXPECT_FALSE(designers[0].Owned);
    EXPECT_EQ(designers[0].Modes.SQLQuery0, "SELECT * FROM INVENTORY");
    EXPECT_EQ(designers[0].Modes.ReportCategory, "INVENTORY");
    // The template is passed without its ending, so "all.rpt" becomes "all".
    EXPECT_EQ(designers[0].Modes.TempReportFile, "all");
    EXPECT_TRUE(designers[0].Modes.IsFromMainWindow);
    // The designer gets the address of the data module's own data set, not one of its own.
    EXPECT_EQ(designers[0].Modes.DataSet, &DM->TmpClientDataSet);
    // The lists are read again and keep their places.
    EXPECT_EQ(form.ReportCategoryList->currentRow(), 1);
    EXPECT_EQ(form.ReportList->currentRow(), 2);

    // "Custom" lists the templates of "Custom View" and opens the designer with no query.
    form.ReportCategoryList->setCurrentRow(2);
    ASSERT_EQ(form.ReportList->count(), 2);
    EXPECT_EQ(form.ReportList->item(1)->text(), "mine.rpt");
    form.PreviewReportBtn->click();
    ASSERT_EQ(designers.size(), 2u);
    // Empty although a view was saved for "Custom"; the query is left out for this category.
    EXPECT_EQ(designers[1].Modes.SQLQuery0, "");
    EXPECT_EQ(designers[1].Modes.ReportCategory, "Custom View");
    // No template was picked after the category changed, so the entry for a new report is passed
    // on as it stands.
    EXPECT_EQ(designers[1].Modes.TempReportFile, "NEW REPORT");

    // In the label list KITS comes second, between FINES and "Custom", unlike in the report list,
    // where it is last.
    form.LabelCategoryList->setCurrentRow(1); // KITS
    form.PreviewLabelBtn->click();
    ASSERT_EQ(designers.size(), 3u);
    EXPECT_EQ(designers[2].Window, ChildWindow::TLabelForm);
    EXPECT_EQ(designers[2].Modes.SQLQuery0, "SELECT * FROM KITS");
    EXPECT_EQ(designers[2].Modes.LabelCategory, "KITS");
    EXPECT_EQ(designers[2].Modes.TempLabelFile, "NEW LABELS");
}

TEST_F(LowerAreaTest, ScreenshotWithCountersPieAndMessages)
{
    const char *types[] = {"Drill", "Saw", "Ladder", "Meter", "Welder", "Drill", "Saw", "Drill"};
    for (int i = 1; i <= 8; ++i) {
        AddItem(i, QString("Tool %1").arg(i), types[i - 1]);
        // The maintenance dates run from one to eight days ahead. Those from 1 to 6 fall inside
        // the seven days, which gives the 6 items expected in the messages.
        AddCopy(i, QString("C%1").arg(i), kToday.addDays(i));
    }
    AddLoan(kToday.addDays(-2));
    AddLoan(kToday.addDays(4));
    Sql("INSERT INTO BORROWERS_NEW (NAME) VALUES ('New')");
    DM->UseMaintenance = true;
    WriteStatIni({"[Startup]", "name=Tools by type", "sql=SELECT TYPE, COUNT(*) AS TOOLS FROM INVENTORY GROUP BY TYPE"});
    TAdminForm &form = Form();
    form.resize(1100, 800);
    // Called directly to fill the messages pane without waiting for the timer.
    form.Timer4Timer();
    form.LowerPages->setCurrentWidget(form.StatisticsTab);
    form.StatPages->setCurrentIndex(1);
    // Lets the resize, the page changes and the painting take effect before the window is grabbed.
    QCoreApplication::processEvents();
    // The eight items have five different types, fewer than ten, so there is no "OTHER" slice.
    EXPECT_EQ(Pie()->count(), 5);
    EXPECT_TRUE(form.MessagesMemo->toPlainText().contains("There are 6 Items scheduled for Maintenance"));

    const QString dir = testsupport::BinDir() + "/../screenshots/";
    // Creates the folder along with missing parents, and does no harm if it is already there.
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(form.grab(), dir + "mainwindow-statistics.png"));
}

} // namespace
