// The log viewer over a database of the program's schema, offscreen: its query and its search
// panel, paging, the record view, the deletion of old entries and the printout of the page.
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>

#include "admin/logform.h"
#include "admin/loglist.h"
#include "admin/registerwindows.h"
#include "core/db/clientdataset.h"
#include "core/values/clock.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/widgets/childwindows.h"
#include "core/widgets/datepicker.h"
#include "core/widgets/unicodewebbrowser.h"
#include "tablewindow/gridcontroller.h"
#include "login_answers.h"
#include "print/outputoptions.h"
#include "print/print_fixture.h"
#include "support/library_fixture.h"
#include "support/loopback_http_server.h"
#include "support/message_recorder.h"
#include "support/output_options_recorder.h"
#include "support/report_recorder.h"
#include "support/schema_db.h"
#include "support/screenshot.h"
#include "support/table_window_db.h"
#include "support/total_count_standins.h"

namespace {

// The day the tests take as today. SetUp fixes the clock to 9:30 on it, so the date picker's first
// value and the six-month cut-off, 15 September 2023, come out the same on whatever day the tests
// run.
const QDate kLogToday(2024, 3, 15);

// The base class supplies the database and DM. A test adds its rows first and then calls Open,
// because the form's first query fills the grid and the totals that are checked right after.
class LogFormTest : public testsupport::TableWindowDbTest {
protected:
    void SetUp() override
    {
        TableWindowDbTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the lines below would go on with a DM that may not have been set up.
        if (HasFatalFailure())
            return;
        // Fifty rows a page gives the paging tests their figures: 135 entries make pages of 50, 50
        // and 35. A test that wants another size sets it before Open, as the form's first query
        // already uses it.
        DM->PageSize = 50;
        Clock::SetFixedNow(QDateTime(kLogToday, QTime(9, 30)));
    }
    void TearDown() override
    {
        // The form works on DM and its dataset, so it has to go before the base class takes the
        // database down.
        form.reset();
        // The clock is shared by the whole process; a fixed time left in place would reach the
        // tests that run afterwards.
        Clock::SetNowSource({});
        TableWindowDbTest::TearDown();
    }

    // One entry at a fixed time of day. ID is handed over as 0, yet the tests count on distinct
    // ids that rise with each insert, so the database has to put its own number in place of the 0.
    void AddLog(const QDate &date, const QString &operation, const QString &notes = {},
                const QString &table = "INVENTORY", const QString &pc = "DESK-1", const QString &ip = "10.0.0.5")
    {
        Sql("INSERT INTO LOG (ID, DATE_ADDED, TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) "
            "VALUES (0, ?, '09:15', ?, ?, ?, ?, ?)",
            {date, pc, ip, operation, table, notes});
    }
    // n entries of one day made by the engine, operations "Edit Record 1" ... "Edit Record n".
    void AddLogRows(int n, const QDate &date)
    {
        // The loop runs inside the server, so n entries cost one statement instead of n. N and D
        // are the block's parameters, and the colon marks its variables where they stand inside
        // the INSERT.
        Sql("EXECUTE BLOCK (N INTEGER = ?, D DATE = ?) AS DECLARE I INTEGER = 1; BEGIN "
            "WHILE (I <= N) DO BEGIN "
            "INSERT INTO LOG (ID, DATE_ADDED, TIME_ADDED, PCNAME, IPADDRESS, OPERATION, TABLE_NAME, NOTES) "
            "VALUES (0, :D, '10:00', 'DESK-2', '10.0.0.9', 'Edit Record ' || :I, 'ITEMS', 'TITLE: Drill'); "
            "I = I + 1; END END",
            {n, date});
    }
    // A few days of entries of every kind, newest on the 14th of March.
    void AddSampleRows()
    {
        // Several tests expect exact lists from these five rows, so a change here reaches them
        // all. The two entries of 5 March share date and time: "Edit Record" was added later, has
        // the higher id and therefore stands before "Delete Record" in the newest-first order.
        AddLog(QDate(2024, 3, 1), "Backup Database", "Automatic backup", "OPTIONS", "OFFICE", "192.168.1.20");
        AddLog(QDate(2024, 3, 5), "Delete Record", "TITLE: Ladder", "INVENTORY", "DESK-1", "10.0.0.5");
        AddLog(QDate(2024, 3, 5), "Edit Record", "Returned by O'Brien", "LOAN", "DESK-2", "10.0.0.9");
        AddLog(QDate(2024, 3, 10), "Move Items", "12 items moved", "INVENTORY_NEW", "OFFICE", "192.168.1.20");
        AddLog(QDate(2024, 3, 14), "Rename Field", "CUSTOM1 to SERIAL", "ITEMS", "DESK-1", "10.0.0.5");
    }

    // Builds the form without showing it, for a test that sets something on it first. The new form
    // is constructed before the assignment destroys an old one, so a test that opens several
    // resets form in between.
    TLogForm &Make()
    {
        form = std::make_unique<TLogForm>();
        // Done before the form is shown so that it holds for the first load as well; the tests
        // compare totals such as "1/135" without waiting.
        CountAtOnce(*form);
        return *form;
    }
    TLogForm &Open() { return ShowLoaded(Make()); }

    std::unique_ptr<TLogForm> form;
    // A question with no queued answer counts as agreed to: the deletion test clicks through
    // without queuing one, while the refusal test has to queue MbNo.
    testsupport::MessageRecorder messages;
};

// Checks the text alone, without a database. Whether the conditions find the right entries is
// tested through the form further down.
TEST(LogQuery, BuildsTheConditionsInThePanelsOrderNewestFirst)
{
    struct Case {
        const char *what;
        TLogSearch search;
        const char *where;
    };
    // Starts from a default TLogSearch and lets the case change only what it is about, so every
    // other condition stays off.
    auto with = [](auto set) {
        TLogSearch s;
        set(s);
        return s;
    };
    const QDate d(2024, 3, 5);
    // Dates are written month first with a two-digit day, so 5 March becomes '3/05/2024'. A
    // comparison with a blank date is not dropped but uses 12/30/1899, the zero day of Delphi
    // dates. A quote is doubled, while % and _ go through unchanged and so keep their LIKE
    // meaning: "a_b%c" also matches "axbyyc".
    const Case cases[] = {
        {"nothing", {}, ""},
        {"less than", with([&](TLogSearch &s) { s.DateOp = TDateFilter::LessThan, s.Date = d; }),
         " WHERE DATE_ADDED<'3/05/2024'"},
        {"equal to", with([&](TLogSearch &s) { s.DateOp = TDateFilter::EqualTo, s.Date = d; }),
         " WHERE DATE_ADDED='3/05/2024'"},
        {"greater than", with([&](TLogSearch &s) { s.DateOp = TDateFilter::GreaterThan, s.Date = d; }),
         " WHERE DATE_ADDED>'3/05/2024'"},
        {"blank date", with([&](TLogSearch &s) { s.DateOp = TDateFilter::LessThan; }),
         " WHERE DATE_ADDED<'12/30/1899'"},
        {"ip address", with([](TLogSearch &s) { s.IpAddress = "10.0"; }), " WHERE UPPER(IPADDRESS) LIKE UPPER('%10.0%')"},
        {"pc name", with([](TLogSearch &s) { s.PcName = "desk"; }), " WHERE UPPER(PCNAME) LIKE UPPER('%desk%')"},
        {"operation", with([](TLogSearch &s) { s.Operation = "edit"; }), " WHERE UPPER(OPERATION) LIKE UPPER('%edit%')"},
        {"table name", with([](TLogSearch &s) { s.TableName = "loan"; }), " WHERE UPPER(TABLE_NAME) LIKE UPPER('%loan%')"},
        {"notes with a quote", with([](TLogSearch &s) { s.Notes = "o'brien"; }),
         " WHERE UPPER(NOTES) LIKE UPPER('%o''brien%')"},
        {"wildcards stay", with([](TLogSearch &s) { s.Notes = "a_b%c"; }), " WHERE UPPER(NOTES) LIKE UPPER('%a_b%c%')"},
        {"all of them in order", with([&](TLogSearch &s) {
             // Filled by position, so this relies on the order of TLogSearch's fields. The digits
             // 1 to 5 must turn up in the same order in the condition; swapped fields would show
             // as swapped digits.
             s = {TDateFilter::EqualTo, d, "1", "2", "3", "4", "5"};
         }),
         " WHERE DATE_ADDED='3/05/2024' AND UPPER(IPADDRESS) LIKE UPPER('%1%') AND UPPER(PCNAME) LIKE UPPER('%2%') AND "
         "UPPER(OPERATION) LIKE UPPER('%3%') AND UPPER(TABLE_NAME) LIKE UPPER('%4%') AND UPPER(NOTES) LIKE UPPER('%5%')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TBuiltQuery q = LogQuery(c.search);
        EXPECT_EQ(q.Where, c.where);
        // Where brings its own leading space, so an empty one leaves a plain "SELECT * FROM LOG
        // ORDER BY ...". ID settles the order among entries of one day.
        EXPECT_EQ(q.Text, QString("SELECT * FROM LOG") + c.where + " ORDER BY DATE_ADDED DESC, ID DESC");
    }
}

TEST(LogQuery, TheCutOffIsSixMonthsBackOnTheLastDayOfAShorterMonth)
{
    // 31 March less six months would be 31 September, so the 30th is taken; 31 August gives 29
    // February in 2024, and 30 August gives the 28th in 2023. The rule does not map month end to
    // month end: 30 June gives 30 December, not the 31st.
    const std::pair<QDate, QDate> cases[] = {
        {QDate(2024, 3, 15), QDate(2023, 9, 15)},  {QDate(2024, 3, 31), QDate(2023, 9, 30)},
        {QDate(2024, 8, 31), QDate(2024, 2, 29)},  {QDate(2023, 8, 30), QDate(2023, 2, 28)},
        {QDate(2024, 7, 1), QDate(2024, 1, 1)},    {QDate(2024, 12, 31), QDate(2024, 6, 30)},
        {QDate(2024, 6, 30), QDate(2023, 12, 30)},
    };
    for (const auto &[today, cutOff] : cases)
        EXPECT_EQ(LogCutOffDate(today), cutOff) << today.toString(Qt::ISODate).toStdString();
}

// Follows one window from opening to closing, so the steps build on each other: the row moved to
// in the middle is the one whose counter is compared after the close.
TEST_F(LogFormTest, OpensNewestFirstAsTheTableWindowWithItsOwnParts)
{
    AddSampleRows();
    TLogForm &w = Open();
    EXPECT_EQ(w.windowTitle(), "LOG Database");
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM LOG ORDER BY DATE_ADDED DESC, ID DESC ROWS 1 TO 50");
    EXPECT_EQ(GridColumn("OPERATION"),
              (QStringList{"Rename Field", "Move Items", "Edit Record", "Delete Record", "Backup Database"}));
    EXPECT_EQ(w.RecNoLabel->text(), "1/5");
    EXPECT_EQ(w.RowsLabel->text(), "50");
    EXPECT_EQ(w.GotoPageEd->text(), "1");
    EXPECT_EQ(w.DateCompCB->currentText(), "ALL");
    // The picker starts on today, yet the query above has no condition, because the comparison
    // beside it stands on "ALL".
    EXPECT_EQ(w.DatePicker1->TheDate(), kLogToday);

    // Top bar, search panel and the browser pane alone: no tabs, no template list, no help.
    EXPECT_FALSE(w.PageControl1->isVisibleTo(&w));
    // isVisibleTo tells whether the part would show once the form does, so a part hidden on
    // purpose is told from one whose window is merely not on screen.
    EXPECT_FALSE(w.PageControl3->isVisibleTo(&w));
    EXPECT_FALSE(w.ViewTemplateCB->isVisibleTo(&w));
    EXPECT_FALSE(w.BitBtn12->isVisibleTo(&w));
    EXPECT_FALSE(w.ReportStrip->isVisibleTo(&w));
    EXPECT_EQ(w.Splitter1->widget(1), w.WebBrowser1);
    EXPECT_TRUE(w.WebBrowser1->isVisibleTo(&w));
    for (const char *caption : {"Print", "Delete Log Items older than 6 months", "Close", "Search", "Clear"}) {
        bool found = false;
        // Caption and visibility must hold for the same button; a hidden one with the right words
        // does not count.
        for (QPushButton *b : w.findChildren<QPushButton *>())
            found = found || (b->text() == caption && b->isVisibleTo(&w));
        EXPECT_TRUE(found) << caption;
    }
    QStringList labels;
    for (QLabel *l : w.findChildren<QLabel *>())
        labels << l->text();
    for (const char *label : {"Date Added :", "IP ADDRESS Contains:", "PC NAME Contains:", "OPERATION Contains:",
                              "TABLE NAME Contains:", "NOTES Contains:", "Rows:"})
        EXPECT_TRUE(labels.contains(label)) << label;
    EXPECT_EQ(w.ClearBtn->toolTip(), "Clear Search - Display All");
    EXPECT_EQ(w.DatePicker1->toolTip(), "Click Down Arrow to display a calendar");

    // The current entry beside the grid.
    EXPECT_TRUE(w.WebBrowser1->toPlainText().contains("CUSTOM1 to SERIAL"));
    EXPECT_TRUE(w.WebBrowser1->toPlainText().contains("OPERATION"));

    // Every column but the last at most 100 pixels wide, the last 300.
    QHeaderView *header = w.DBGrid1->horizontalHeader();
    // The loop and the width check below use fixed positions: 0 to 6 are the columns up to
    // TABLE_NAME and 7 is NOTES.
    ASSERT_EQ(header->count(), 8);
    for (int i = 0; i < 7; ++i)
        EXPECT_LE(header->sectionSize(i), 100) << i;
    EXPECT_EQ(header->sectionSize(7), 300);

    // Titles do not sort.
    const QString query = w.FOldQuery;
    // Sends the signal a click on the title would send. Both the query text and the rows are
    // compared afterwards, so neither a new query nor a reordering of the loaded rows would pass.
    emit header->sectionClicked(w.Grid->ColumnOfField("OPERATION"));
    EXPECT_EQ(w.FOldQuery, query);
    EXPECT_EQ(GridColumn("OPERATION").first(), "Rename Field");

    // Moving the row moves the record view.
    w.BitBtn25Click();
    // The record view follows the row by a timer; calling its handler directly spares the test the
    // wait.
    w.GridTimerTimer();
    EXPECT_EQ(w.RecNoLabel->text(), "2/5");
    EXPECT_TRUE(w.WebBrowser1->toPlainText().contains("12 items moved"));

    // Closing keeps only the placement and lets go of the grid's dataset.
    w.BitBtn1Click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // "log.wnd" holds the placement. Neither a sort order nor a grid layout file may appear,
    // although the grid was moved through and a title clicked.
    EXPECT_TRUE(QFile::exists(DbDir + "log.wnd"));
    EXPECT_FALSE(QFile::exists(DbDir + "LOG.sort"));
    EXPECT_FALSE(QFile::exists(UserDir + "LOG.grd"));
    EXPECT_FALSE(DM->ClientDataSet1.Active());
    const QString shown = w.RecNoLabel->text();
    // Reopens the same dataset after the close and moves to its last row. A form still listening
    // would change its counter to the new position, which the comparison below would show.
    DM->ExecQuery("SELECT * FROM LOG");
    DM->ClientDataSet1.Last();
    EXPECT_EQ(w.RecNoLabel->text(), shown); // unhooked
    EXPECT_EQ(WindowTag(&w), 0);
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(LogFormTest, TheCaptionNamesTheDatabaseAndTheBrowserPaneTakesItsWidthOnEveryResize)
{
    DM->LibNameList = {"Main", "Workshop"};
    // An index into LibNameList, so 1 is "Workshop", and its name is added to the caption.
    DM->SelectedLibNdx = 1;
    DM->BrowserWidth = 350;
    TLogForm &w = Open();
    EXPECT_EQ(w.windowTitle(), "LOG Database - Workshop");
    // Goes wider and then narrower than the first size, so a pane that merely kept its share of
    // the width would miss 350 at least once. The events are processed first, because the splitter
    // gets its new sizes through them.
    for (const QSize size : {QSize(1000, 700), QSize(1200, 700), QSize(900, 600)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.Splitter1->sizes().at(1), 350) << size.width();
    }
}

TEST_F(LogFormTest, EachComparisonAndEachBoxFindsItsEntries)
{
    AddSampleRows();
    TLogForm &w = Open();
    // The box is a pointer to member, so the table can name an edit box without holding a widget;
    // nullptr means that no box is filled. comparison is the index in DateCompCB: 0 all, 1 less
    // than, 2 equal to, 3 greater than.
    struct Case {
        const char *what;
        int comparison;
        QDate date;
        QLineEdit *TLogForm::*box;
        const char *text;
        QStringList operations;
    };
    // The date comparisons are strict. In "a date and a box", OFFICE has entries on 1 and 10
    // March; "greater than 1 March" drops the first and leaves only "Move Items".
    const Case cases[] = {
        {"all", 0, {}, nullptr, "",
         {"Rename Field", "Move Items", "Edit Record", "Delete Record", "Backup Database"}},
        {"less than", 1, QDate(2024, 3, 5), nullptr, "", {"Backup Database"}},
        {"equal to", 2, QDate(2024, 3, 5), nullptr, "", {"Edit Record", "Delete Record"}},
        {"greater than", 3, QDate(2024, 3, 5), nullptr, "", {"Rename Field", "Move Items"}},
        {"ip address", 0, {}, &TLogForm::IpAddressEd, "192.168", {"Move Items", "Backup Database"}},
        {"pc name", 0, {}, &TLogForm::PcNameEd, "desk-2", {"Edit Record"}},
        {"operation", 0, {}, &TLogForm::OperationEd, "record", {"Edit Record", "Delete Record"}},
        {"table name", 0, {}, &TLogForm::TableNameEd, "inventory", {"Move Items", "Delete Record"}},
        {"notes, quote and other case", 0, {}, &TLogForm::NotesEd, "o'brien", {"Edit Record"}},
        {"a date and a box", 3, QDate(2024, 3, 1), &TLogForm::PcNameEd, "office", {"Move Items"}},
        {"nothing matches", 0, {}, &TLogForm::NotesEd, "no such note", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one form, so what the case before filled in has to go, or its conditions
        // would be added to this one's.
        w.ClearBtnClick();
        w.DateCompCB->setCurrentIndex(c.comparison);
        if (c.date.isValid())
            w.DatePicker1->SetDate(c.date);
        if (c.box)
            (w.*c.box)->setText(c.text);
        w.SearchBtnClick();
        EXPECT_EQ(GridColumn("OPERATION"), c.operations);
        // An empty result reads "0/0", not "1/0".
        EXPECT_EQ(w.RecNoLabel->text(), c.operations.isEmpty()
                                            ? QString("0/0")
                                            : QString("1/%1").arg(c.operations.size()));
    }
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(LogFormTest, ClearTurnsEveryConditionOffAndShowsPageOne)
{
    AddSampleRows();
    TLogForm &w = Open();
    w.DateCompCB->setCurrentIndex(2);
    for (QLineEdit *box : {w.IpAddressEd, w.PcNameEd, w.OperationEd, w.TableNameEd, w.NotesEd})
        box->setText("x");
    w.ClearBtnClick();
    EXPECT_EQ(w.DateCompCB->currentText(), "ALL");
    // Clearing leaves the picker blank; it does not go back to today, the value it had when the
    // form opened.
    EXPECT_TRUE(w.DatePicker1->IsBlank());
    for (QLineEdit *box : {w.IpAddressEd, w.PcNameEd, w.OperationEd, w.TableNameEd, w.NotesEd})
        EXPECT_TRUE(box->text().isEmpty());
    EXPECT_EQ(w.FOldQuery, "SELECT * FROM LOG ORDER BY DATE_ADDED DESC, ID DESC ROWS 1 TO 50");
}

// The counter shows the row's place in the whole result, not in the loaded page: the first row of
// page 2 is 51 of 135.
TEST_F(LogFormTest, PagesCountTheWholeResultAndASearchStartsOnPageOne)
{
    AddLogRows(130, QDate(2024, 3, 2));
    AddSampleRows();
    TLogForm &w = Open();
    EXPECT_EQ(w.RecNoLabel->text(), "1/135");
    EXPECT_TRUE(w.BitBtn3->isEnabled());
    EXPECT_FALSE(w.BitBtn2->isEnabled());
    w.BitBtn3Click();
    EXPECT_EQ(w.RecNoLabel->text(), "51/135");
    EXPECT_EQ(w.GotoPageEd->text(), "2");
    w.GotoPageEd->setText("3");
    w.GotoPgBtnClick();
    EXPECT_EQ(w.RecNoLabel->text(), "101/135");
    // Page 3 holds the rest, rows 101 to 135, so 35 are loaded and there is no next page.
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 35);
    EXPECT_FALSE(w.BitBtn3->isEnabled());
    // On the first row of a page this stays where it is and does not turn back to row 100 on page
    // 2.
    w.BitBtn24Click();
    EXPECT_EQ(w.RecNoLabel->text(), "101/135");
    w.BitBtn25Click();
    EXPECT_EQ(w.RecNoLabel->text(), "102/135");

    // A search from page 3 shows page 1 of its result.
    w.OperationEd->setText("edit record");
    // Finds the 130 generated entries and the sample's "Edit Record", 131 in all. Page 3 of that
    // would start at row 101, so the counter shows that the page was set back to 1.
    w.SearchBtnClick();
    EXPECT_TRUE(w.FOldQuery.endsWith(" ROWS 1 TO 50"));
    EXPECT_EQ(w.RecNoLabel->text(), "1/131");
    EXPECT_EQ(w.GotoPageEd->text(), "1");
    w.BitBtn2Click(); // nothing before page 1
    EXPECT_EQ(w.RecNoLabel->text(), "1/131");
}

TEST_F(LogFormTest, WithoutPagingTheStripIsHiddenAndTheCounterReadsRowOfTotal)
{
    AddLogRows(80, QDate(2024, 3, 2));
    // A size of 0 turns paging off: the query gets no ROWS clause and all 80 rows are loaded at
    // once.
    DM->PageSize = 0;
    TLogForm &w = Open();
    EXPECT_FALSE(w.PgPanel->isVisibleTo(&w));
    EXPECT_FALSE(w.FOldQuery.contains("ROWS"));
    EXPECT_EQ(DM->ClientDataSet1.RecordCount(), 80);
    EXPECT_EQ(w.RecNoLabel->text(), "1/80");
    DM->ClientDataSet1.SetRecNo(61);
    EXPECT_EQ(w.RecNoLabel->text(), "61/80");
}

TEST_F(LogFormTest, PagesOfOneDayHoldEveryEntryOnceWalkingTheNewestFirstIndex)
{
    // All entries have the same date and time, so only the id can order them. Without it in the
    // ORDER BY, an entry could appear on two pages and another on none.
    AddLogRows(150, QDate(2024, 3, 2));
    TLogForm &w = Open();
    std::set<qint64> seen;
    // The largest value lets the first id pass. previous is carried over from page to page, so the
    // ids must also fall across the page breaks.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (int page = 1; page <= 3; ++page) {
        if (page > 1)
            w.BitBtn3Click();
        ASSERT_EQ(DM->ClientDataSet1.RecordCount(), 50);
        for (const QString &id : GridColumn("ID")) {
            EXPECT_LT(id.toLongLong(), previous);
            previous = id.toLongLong();
            seen.insert(id.toLongLong());
        }
    }
    EXPECT_EQ(seen.size(), 150u);

    // With the index already in the wanted order, the server can stop after the rows of the page.
    // A SORT in the plan would mean reading the whole log before the first row comes out.
    const QString plan = testsupport::QueryPlan(DM->SQLConnection1, w.FOldQuery);
    EXPECT_TRUE(plan.contains("IDX_LOG_NEWEST")) << plan.toStdString();
    EXPECT_FALSE(plan.contains("SORT")) << plan.toStdString();
    // LogQuery gives the text without paging, so the ROWS clause is added here. The index has to
    // serve a date condition and the order together.
    const QString filtered = testsupport::QueryPlan(
        DM->SQLConnection1, LogQuery({TDateFilter::LessThan, kLogToday, {}, {}, {}, {}, {}}).Text + " ROWS 1 TO 50");
    EXPECT_TRUE(filtered.contains("IDX_LOG_NEWEST")) << filtered.toStdString();
    EXPECT_FALSE(filtered.contains("SORT")) << filtered.toStdString();
}

TEST_F(LogFormTest, AnOlderDatabaseGetsTheNewestFirstIndexWhenOpened)
{
    Sql("DROP INDEX IDX_LOG_NEWEST");
    DM->CloseAllConnections();
    DM->SelectedLibNdx = 1; // not the main database: the template is left alone
    DM->UpgradeIndexes();
    DM->UpgradeIndexes(); // made once
    const auto rows = Rows("SELECT RDB$INDEX_TYPE FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IDX_LOG_NEWEST'");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toInt(), 1); // descending
    // The system tables keep names in padded CHAR columns, so TRIM is needed for the comparison.
    // The order of the columns matters as much as their names: it has to match the query's
    // DATE_ADDED, ID.
    const auto columns = Rows("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = "
                              "'IDX_LOG_NEWEST' ORDER BY RDB$FIELD_POSITION");
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].value(0).toString(), "DATE_ADDED");
    EXPECT_EQ(columns[1].value(0).toString(), "ID");
}

TEST_F(LogFormTest, DeletingOldEntriesKeepsTheCutOffDay)
{
    struct Case {
        QDate today;
        QDate lastDeleted, firstKept;
    };
    // lastDeleted is the day before the cut-off and firstKept the cut-off itself, so an entry
    // exactly six months old stays. With 31 March as today the cut-off is 30 September, and the
    // entry of the 29th goes.
    const Case cases[] = {
        {QDate(2024, 3, 15), QDate(2023, 9, 14), QDate(2023, 9, 15)},
        {QDate(2024, 3, 31), QDate(2023, 9, 29), QDate(2023, 9, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        Sql("DELETE FROM LOG");
        AddLog(c.lastDeleted.addDays(-40), "Old");
        AddLog(c.lastDeleted, "Last deleted");
        AddLog(c.firstKept, "First kept");
        AddLog(c.today, "Today");
        // Set before Open and the click, as the cut-off is counted from the clock's day.
        Clock::SetFixedNow(QDateTime(c.today, QTime(9, 30)));
        messages.texts.clear();
        TLogForm &w = Open();
        w.DeleteOldBtn->click();
        EXPECT_EQ(messages.texts, QStringList{"Are you sure you want to delete old log items?"});
        // The grid shows the remaining entries straight after the click, with no search in
        // between.
        EXPECT_EQ(GridColumn("OPERATION"), (QStringList{"Today", "First kept"}));
        EXPECT_EQ(w.RecNoLabel->text(), "1/2");
        // Closes this round's form before the next round deletes and adds rows and opens another.
        form.reset();
    }
}

TEST_F(LogFormTest, NoDeletionWithoutTheQuestionOrTheLogin)
{
    AddLog(QDate(2023, 1, 10), "Old");
    AddLog(kLogToday, "Today");
    TLogForm &w = Open();

    messages.QueueAnswer(MbNo);
    w.DeleteOldBtnClick();
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM LOG").at(0).value(0).toInt(), 2);

    // With an administrator set and nobody logged in, the login comes before the question.
    // Cancelling it ends the deletion, so neither the question nor a changed row count may be
    // seen.
    DM->Adminid = "boss";
    DM->AdminPass = "secret";
    DM->IsAdminLoggedIn = false;
    messages.texts.clear();
    testsupport::LoginAnswers answers({testsupport::Cancel()});
    w.DeleteOldBtnClick();
    EXPECT_EQ(answers.showings.size(), 1u);
    EXPECT_TRUE(messages.texts.isEmpty()); // the question is not asked
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM LOG").at(0).value(0).toInt(), 2);
}

TEST_F(LogFormTest, TheRecordViewShowsMarkupAsTextAndFetchesNothing)
{
    // Answers every request with an image and keeps a list of them. The note below points an image
    // tag at it, so a view that loaded the picture would leave an entry in that list.
    testsupport::LoopbackHttpServer server([](const testsupport::HttpRequest &) {
        return testsupport::HttpResponse{200, "GIF89a", {{"Content-Type", "image/gif"}}};
    });
    const QString note = QString("<b>bold</b> <img src=\"%1/spy.gif\"> & more").arg(QString(server.BaseUrl()));
    AddLog(kLogToday, "Edit <Record>", note);
    TLogForm &w = Open();
    const QString text = w.WebBrowser1->toPlainText();
    EXPECT_TRUE(text.contains(note)) << text.toStdString();
    EXPECT_TRUE(text.contains("Edit <Record>"));
    // The text check shows what the reader sees; this one looks at the page's source, where the
    // note's tags must be escaped and no image element may exist.
    const QString html = w.UnicodeWebBrowser->SaveToString();
    EXPECT_TRUE(html.contains("&lt;b&gt;bold&lt;/b&gt;"));
    EXPECT_FALSE(html.contains("<img", Qt::CaseInsensitive));
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST_F(LogFormTest, PrintingThePageCutsALongNoteAtThePageEndAndStartsTheNextPageWithTheHeadings)
{
    // Fifty one-line entries, then one whose note runs 40 lines, then two more, newest first.
    AddLogRows(50, QDate(2024, 3, 14));
    QStringList lines;
    // The numbers are padded to two digits, "01" to "40", so the first and last line can each be
    // looked for by an exact text.
    for (int i = 1; i <= 40; ++i)
        lines << QString("note line %1").arg(i, 2, 10, QChar('0'));
    AddLog(QDate(2024, 3, 13), "Long", lines.join("\n"));
    AddLog(QDate(2024, 3, 12), "After 1", "after");
    AddLog(QDate(2024, 3, 11), "After 2", "after");
    // The printout covers the loaded page only, so the size must take in all 53 entries: 50 short
    // ones, the long one and two after it.
    DM->PageSize = 100;
    TLogForm &w = Open();
    // Starts away from the first row, so that ending on row 1 after the printout is a result and
    // not the state it began in.
    DM->ClientDataSet1.SetRecNo(7);

    testsupport::OutputOptionsRecorder options;
    testsupport::ReportRecorder recorder;
    // The answer is queued before the click, because "Output Options" comes up while the click is
    // being handled.
    options.QueuePreview();
    w.PrintBtn->click();
    ASSERT_EQ(options.requests.size(), 1);
    EXPECT_EQ(options.requests[0].Caption, "Output Options");
    EXPECT_EQ(options.requests[0].Destination, ReportDestination::Preview);
    ASSERT_EQ(recorder.previews.size(), 1u);
    const ReportDocument &doc = recorder.previews[0];
    EXPECT_EQ(doc.setup.margins, QMarginsF(0.2, 1, 0.3, 0.8));
    ASSERT_EQ(doc.PageCount(), 2);
    // The headings in column order (a heading wider than its column wraps inside it).
    const QString headings = "DATE_ADDEDTIME_ADDEDPCNAMEIPADDRESSOPERATIONTABLE_NAMENOTES";
    // The page texts are joined without a separator for the comparison with the headings, as a
    // wrapped heading comes in several pieces. ID is not among the printed columns.
    const QStringList first = doc.PageText(0), second = doc.PageText(1);
    EXPECT_EQ(first.value(0), "Log - All Dates");
    EXPECT_TRUE(first.mid(1).join("").startsWith(headings)) << first.mid(1, 10).join("|").toStdString();
    EXPECT_TRUE(first.contains("note line 01"));
    EXPECT_FALSE(first.contains("note line 40"));
    EXPECT_TRUE(second.join("").startsWith(headings)); // the title is not repeated
    // The part of the long note that did not fit on page 1 is dropped, not carried over; the next
    // page goes on with the entry after it.
    for (const QString &text : second)
        EXPECT_FALSE(text.startsWith("note line")) << text.toStdString();
    EXPECT_TRUE(second.contains("After 1"));
    EXPECT_TRUE(second.contains("After 2"));
    // The first row is current afterwards, and the refresh follows it again.
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), 1);
    EXPECT_EQ(w.RecNoLabel->text(), "1/53");
    // Printing runs through the dataset with the form's refresh and the controls held; both must
    // be released again, or the window would no longer follow the current row.
    EXPECT_FALSE(w.RefreshSuspended());
    EXPECT_FALSE(DM->ClientDataSet1.ControlsDisabled());

    // The same printout as a PDF file.
    const QString pdf = Path() + "log.pdf";
    options.QueueFile(pdf);
    DM->ClientDataSet1.SetRecNo(7);
    w.PrintLogList();
    ASSERT_EQ(printtest::PdfPageCount(pdf), 2);
    const QString page1 = printtest::PdfPageText(pdf, 1), page2 = printtest::PdfPageText(pdf, 2);
    EXPECT_TRUE(page1.contains("Log - All Dates"));
    EXPECT_TRUE(page1.contains("note line 01"));
    EXPECT_FALSE(page1.contains("note line 40"));
    // Only "DATE_ADDE" is compared, as the heading's last letter may have wrapped onto a line of
    // its own.
    EXPECT_TRUE(page2.trimmed().startsWith("DATE_ADDE")) << page2.left(200).toStdString();
    EXPECT_FALSE(page2.contains("note line"));
    EXPECT_FALSE(page2.contains("Log - All Dates"));
    EXPECT_EQ(DM->ClientDataSet1.RecNo(), 1);

    // Cancelled at "Output Options": nothing is made, and the first row is current all the same.
    options.QueueCancel();
    // Set to row 7 once more, since the printout before left row 1 current and the check below
    // would otherwise prove nothing.
    DM->ClientDataSet1.SetRecNo(7);
    w.PrintLogList();
    EXPECT_EQ(recorder.previews.size(), 1u);
    EXPECT_EQ(w.RecNoLabel->text(), "1/53");
}

TEST_F(LogFormTest, ThePrintedTitleFollowsTheDateChoice)
{
    AddSampleRows();
    TLogForm &w = Open();
    testsupport::OutputOptionsRecorder options;
    testsupport::ReportRecorder recorder;
    // For choices 1 to 3 the date is added as the picker displays it. Choice 0 stays "Log - All
    // Dates" although a date is set in that round too.
    const char *expected[] = {"Log - All Dates", "Log - Date < ", "Log - Date = ", "Log - Date > "};
    for (int choice = 0; choice < 4; ++choice) {
        w.DateCompCB->setCurrentIndex(choice);
        w.DatePicker1->SetDate(QDate(2024, 3, 5));
        w.SearchBtnClick();
        options.QueuePreview();
        w.PrintLogList();
        const QString title = choice == 0 ? expected[0] : expected[choice] + w.DatePicker1->currentText();
        ASSERT_EQ(recorder.previews.size(), size_t(choice + 1));
        EXPECT_EQ(recorder.previews.back().PageText(0).first(), title);
        EXPECT_EQ(recorder.previews.back().title, title);
    }
    // Guards the loop's comparison: with an empty picker text, titles without any date would have
    // matched as well.
    EXPECT_TRUE(w.DatePicker1->currentText().contains("2024"));
}

TEST_F(LogFormTest, TheRegistryOpensTheLogViewer)
{
    std::vector<std::pair<ChildWindow, ChildOpener>> previous;
    // Registering an empty opener clears the entry and returns the one before it. A window created
    // below can thus only come from RegisterAdminWindows, and the former openers are kept to be
    // put back.
    for (ChildWindow cw : {ChildWindow::TAboutBox, ChildWindow::TOptionsForm, ChildWindow::TLogForm,
                           ChildWindow::TBackupLogForm})
        previous.emplace_back(cw, RegisterChildWindow(cw, {}));
    RegisterAdminWindows();
    std::unique_ptr<QDialog> child(CreateChildWindow(ChildWindow::TLogForm, nullptr, {}));
    // EXPECT and not ASSERT, so that a failure still reaches the loop that puts the former openers
    // back into the shared registry.
    EXPECT_NE(qobject_cast<TLogForm *>(child.get()), nullptr);
    child.reset();
    for (auto &[cw, opener] : previous)
        RegisterChildWindow(cw, opener);
}

TEST_F(LogFormTest, Screenshot)
{
    AddSampleRows();
    AddLogRows(12, QDate(2024, 3, 8));
    DM->BrowserWidth = 330;
    // Make and not Open, as the size is to be set before the form is first shown. The load is then
    // started by calling the timer's handler.
    TLogForm &w = Make();
    w.resize(1180, 640);
    w.show();
    w.Timer1Timer();
    // Given again after the load, so the picture is 1180 by 640 whatever showing and loading did
    // to the size.
    w.resize(1180, 640);
    QCoreApplication::processEvents();
    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    EXPECT_TRUE(testsupport::SaveScreenshot(w.grab(), dir + "logform.png"));
}

} // namespace
