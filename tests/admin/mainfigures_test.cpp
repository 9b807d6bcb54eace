// The main window reads its counters, start messages and statistic on worker threads: it stays
// usable while they run, keeps only the newest answer, closes without waiting for them and says
// whether the statistic's statement or the connection failed.
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "admin/adminform.h"
#include "admin/model/mainfigures.h"
#include "admin/synchronizeloans.h"
#include "admin_fixture.h"
#include "core/files/folders.h"
#include "core/files/textfile.h"
#include "core/widgets/childwindows.h"
#include "support/firebird_server.h"
#include "support/message_recorder.h"
#include "support/screenshot.h"

namespace {

const QString kStatsError = "Error(s) in statistics! Correct your \"stat.ini\" file.";
// Runs until the engine is told to stop: every pair of rows of four system tables.
const QString kEndless = "SELECT A.RDB$FIELD_NAME, COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, "
                         "RDB$RELATION_FIELDS D GROUP BY A.RDB$FIELD_NAME";

QStringList Counters(TAdminForm &f)
{
    return {f.TotalItemsLabel->text(), f.TotalCopiesLabel->text(), f.TotalPatronsLabel->text(),
            f.LoanedOutLabel->text(), f.OverdueLabel->text()};
}

class MainFiguresTest : public testsupport::AdminFormTest {
protected:
    void SetUp() override
    {
        AdminFormTest::SetUp();
        DM->DeleteOrUpdateQuery("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (1, 'Drill', 'Power')");
        DM->DeleteOrUpdateQuery("INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (2, 'Saw', 'Hand')");
        DM->DeleteOrUpdateQuery("INSERT INTO ITEMS (IDNO, BARCODE) VALUES (1, 'C1')");
        WriteStatIni({"[Startup]", "name=Tools by type", "sql=SELECT TYPE, COUNT(*) FROM INVENTORY GROUP BY TYPE",
                      "[Endless]", "name=Never done", "sql=" + kEndless, "[Broken]", "name=Broken",
                      "sql=SELECT NOPE FROM INVENTORY"});
    }
    void TearDown() override
    {
        form_.reset();
        AdminFormTest::TearDown();
    }
    void WriteStatIni(const QStringList &lines) { ASSERT_TRUE(WriteTextLines(DbDir + "stat.ini", lines)); }
    TAdminForm &Form()
    {
        if (!form_) {
            form_ = std::make_unique<TAdminForm>();
            form_->show();
        }
        return *form_;
    }
    void Select(const QString &section)
    {
        Form().StatList->setCurrentItem(Form().StatList->findItems(section, Qt::MatchExactly).first());
    }
    // The held stand-in that the window made.
    testsupport::THeldMainFigures &Held() { return *static_cast<testsupport::THeldMainFigures *>(Form().Figures()); }
    void UseHeld()
    {
        scope_ = std::make_unique<testsupport::MainFiguresScope>([] { return std::make_unique<testsupport::THeldMainFigures>(); });
    }
    void UseWorker()
    {
        scope_ = std::make_unique<testsupport::MainFiguresScope>([] { return std::make_unique<TWorkerMainFigures>(); });
    }
    bool WaitForRefresh(QSignalSpy &spy, int count = 1)
    {
        return QTest::qWaitFor([&] { return spy.count() >= count; }, 60000);
    }

    testsupport::MessageRecorder messages;
    std::unique_ptr<TAdminForm> form_;

private:
    std::unique_ptr<testsupport::MainFiguresScope> scope_;
};

TEST_F(MainFiguresTest, TheWindowTakesClicksWhileItsCountsRunAndANewerRefreshWins)
{
    UseHeld();
    std::vector<TChildModes> designers;
    const ChildOpener previous = RegisterChildWindow(ChildWindow::TPrintForm, [&](QWidget *owner, const TChildModes &modes) {
        designers.push_back(modes);
        return new testsupport::ClosedAtOnce(owner);
    });
    TAdminForm &form = Form();
    ASSERT_EQ(Held().Held.size(), 1u) << "the first show asks once";
    EXPECT_EQ(Counters(form), QStringList({"...", "...", "...", "...", "..."}));
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(Held().Held[0].What.StatisticSql.startsWith("SELECT TYPE, COUNT(*)"));

    // A click while the counts run: the report designer opens, and closing it asks again.
    form.ReportCategoryList->setCurrentRow(0);
    form.PreviewReportBtn->click();
    EXPECT_EQ(designers.size(), 1u);
    ASSERT_EQ(Held().Held.size(), 2u);
    RegisterChildWindow(ChildWindow::TPrintForm, previous);

    // The older answer comes last and is dropped; the newer one is shown with its statistic.
    QSignalSpy refreshed(&form, &TAdminForm::StatisticsRefreshed);
    Held().Answer(1, {2, 1, 0, 0, 0});
    Held().Answer(0, {7, 7, 7, 7, 7});
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(Counters(form), QStringList({"2", "1", "0", "0", "0"}));
    EXPECT_EQ(DM->TotalItemsCnt, 2);
    ASSERT_NE(form.StatGrid->model(), nullptr);
    EXPECT_EQ(form.StatGrid->model()->rowCount(), 2);
    EXPECT_NE(form.StatDataSet().get(), &DM->TmpClientDataSet) << "the grid shows a dataset of its own";
    EXPECT_FALSE(form.StatisticPending());
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();

    // While a statistic is still being read, "Synchronize Loans" says so and asks nothing more.
    form.RefreshStatistics();
    ASSERT_TRUE(form.StatisticPending());
    SynchronizeLoans(form);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], "The statistics are still being counted. Please try again when they are shown.");

    const QString dir = testsupport::BinDir() + "/../screenshots/";
    QDir().mkpath(dir);
    form.resize(1100, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(testsupport::SaveScreenshot(form.grab(), dir + "mainwindow-counting.png"));
}

TEST_F(MainFiguresTest, ClosingStopsTheReadingAndDoesNotWaitForIt)
{
    UseHeld();
    TAdminForm &form = Form();
    ASSERT_EQ(Held().Held.size(), 1u);
    QSignalSpy refreshed(&form, &TAdminForm::StatisticsRefreshed);
    form.close();
    EXPECT_TRUE(Held().Stopped);
    // An answer that was already on its way changes nothing.
    Held().Answer(0, {1, 1, 1, 1, 1});
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_EQ(form.TotalItemsLabel->text(), "...");
}

TEST_F(MainFiguresTest, TheWorkerCancelsAStatementThatANewerRefreshOrClosingOutdates)
{
    UseWorker();
    TAdminForm &form = Form();
    QSignalSpy refreshed(&form, &TAdminForm::StatisticsRefreshed);
    // The first show's statistic is quick; then one that never ends, then a quick one again: the
    // quick one can only answer once the endless one was cancelled.
    ASSERT_TRUE(WaitForRefresh(refreshed));
    EXPECT_EQ(Counters(form), QStringList({"2", "1", "0", "0", "0"}));
    Select("Endless");
    EXPECT_TRUE(form.StatisticPending());
    Select("Startup");
    ASSERT_TRUE(WaitForRefresh(refreshed, 2));
    EXPECT_EQ(refreshed.count(), 2) << "the endless statistic never answered";
    EXPECT_EQ(form.StatChart->chart()->title(), "Tools by type");
    EXPECT_EQ(form.StatGrid->model()->rowCount(), 2);

    // Closing while the endless one runs returns with it still running; the window's end waits
    // only for the cancelled statement.
    Select("Endless");
    auto *worker = static_cast<TWorkerMainFigures *>(form.Figures());
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->Busy(); }, 5000));
    form.close();
    form_.reset();
    EXPECT_EQ(refreshed.count(), 2);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("|").toStdString();
}

TEST_F(MainFiguresTest, AStatementTheDatabaseRefusesBlamesStatIniAConnectionFailureTheServer)
{
    struct Case {
        const char *what;
        QString database;  // "" keeps the test's database
        QString section;
        QString expected;
    };
    ASSERT_TRUE(testsupport::FirebirdServerListening()) << testsupport::FirebirdServerError().toStdString();
    const QString missing = testsupport::ServerLocation("/nowhere/library/db.fdb");
    const Case cases[] = {
        {"a refused statement", "", "Broken", kStatsError},
        {"a server that refuses the connection", "127.0.0.1/1:/srv/library/db.fdb", "Startup",
         "The database server 127.0.0.1 cannot be reached."},
        {"a database file that is gone", "/nowhere/library/db.fdb", "Startup",
         "The database /nowhere/library/db.fdb cannot be reached."},
        // The server answers: the file is at fault, not the way to the server.
        {"a file the running server does not have", missing, "Startup", "The database " + missing + " cannot be reached."},
    };
    UseWorker();
    for (const Case &c : cases) {
        messages.texts.clear();
        form_.reset();
        TAdminForm &form = Form();
        QSignalSpy refreshed(&form, &TAdminForm::StatisticsRefreshed);
        ASSERT_TRUE(WaitForRefresh(refreshed)) << c.what;
        refreshed.clear();
        const QString saved = DM->SQLConnection1.Param("Database");
        if (!c.database.isEmpty())
            DM->SQLConnection1.SetParam("Database", c.database);
        Select(c.section);
        if (c.section == "Startup")
            form.RefreshStatistics();
        ASSERT_TRUE(WaitForRefresh(refreshed)) << c.what;
        ASSERT_EQ(messages.texts.size(), 1) << c.what << ": " << messages.texts.join("|").toStdString();
        EXPECT_EQ(messages.texts[0], c.expected) << c.what;
        // The counters go back to what was counted last.
        EXPECT_EQ(form.TotalItemsLabel->text(), "2") << c.what;
        // Told once: the next refresh that fails the same way says nothing more.
        form.RefreshStatistics();
        ASSERT_TRUE(WaitForRefresh(refreshed, 2)) << c.what;
        EXPECT_EQ(messages.texts.size(), 1) << c.what;
        DM->SQLConnection1.SetParam("Database", saved);
    }
}

TEST_F(MainFiguresTest, StartMessagesArriveFromTheirOwnReading)
{
    UseWorker();
    DM->DeleteOrUpdateQuery("INSERT INTO BORROWERS_NEW (NAME) VALUES ('New')");
    TAdminForm &form = Form();
    form.ShowStartMessages();
    // A refresh right after does not give the messages up.
    form.RefreshStatistics();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.MessagesMemo->toPlainText().isEmpty(); }, 60000));
    EXPECT_TRUE(form.MessagesMemo->toPlainText().endsWith("There are 1 NEW Borrowers - you may want to move them to main  BORROWERS table."))
        << form.MessagesMemo->toPlainText().toStdString();
}

// The start has settled (what a picture of the started window waits for) once its step has run and
// the figures and messages it asked for have come, whichever comes last; it says so once.
TEST_F(MainFiguresTest, TheStartSettlesOnceItsFiguresAndMessagesHaveCome)
{
    UseHeld();
    TAdminForm &form = Form();
    QSignalSpy settled(&form, &TAdminForm::StartSettled);
    Held().Answer(0, {2, 1, 0, 0, 0});
    EXPECT_EQ(settled.count(), 0) << "the start's step has not run yet";
    form.Timer4Timer();
    ASSERT_EQ(Held().HeldMessages.size(), 1u);
    EXPECT_EQ(settled.count(), 0) << "its messages are still being read";
    emit Held().MessagesRead(Held().HeldMessages[0], "Welcome");
    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(form.MessagesMemo->toPlainText(), "Welcome");

    form.RefreshStatistics();
    Held().Answer(1, {2, 1, 0, 0, 0});
    EXPECT_EQ(settled.count(), 1);
}

} // namespace
