// The sessions and log of the database server program, kept in its "servlog.fdb" (an embedded
// database made by the test): newest first, the grids' widths, disconnecting and deleting one
// row, and a refresh that fails.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "support/embedded_db.h"
#include "support/screenshot.h"
#include "monitor_fixture.h"

using monitortest::MonitorFormTest;

namespace {

// Runs the monitor's window against a real database that holds these two tables. The test keeps a
// connection of its own, db, beside the window's: it puts in rows for the window to show and reads
// back what the window's buttons changed. SetUp lays out the folders that lead to the database,
// MakeServLog makes it, then Form() and show() make the window load its lists. Later refreshes
// come from calling Timer1Timer directly, so no test waits for the timer. The failing-refresh test
// turns this order round and shows the window before there is a database.
const char *const kServLogDdl = R"(
CREATE TABLE SESSIONS (ID INTEGER NOT NULL PRIMARY KEY, USERNAME VARCHAR(40), IPADDRESS VARCHAR(40),
  PROGRAM VARCHAR(80), STARTED TIMESTAMP, CANCEL CHAR(1) DEFAULT 'N');
CREATE TABLE LOG (ID INTEGER NOT NULL PRIMARY KEY, USERNAME VARCHAR(40), IPADDRESS VARCHAR(40),
  STARTED TIMESTAMP, ENDED TIMESTAMP);
)";

class ServLogTest : public MonitorFormTest {
protected:
    void SetUp() override
    {
        // The base sets app and makes data/db, where servlog.ini goes, so it has to run first.
        MonitorFormTest::SetUp();
        QDir().mkpath(Path() + "srv");
        WriteFile("app/datadir.txt", (Path() + "srv/\n").toUtf8());
        // This database path leads nowhere: the lists can load only once the folder from
        // datadir.txt has taken its place.
        WriteFile("app/data/db/servlog.ini", "[servlog.fdb]\nDatabase=elsewhere\n");
        MakeServerProgram();
    }
    void TearDown() override
    {
        form.reset();
        // db is null when a test has let go of it itself or ended before MakeServLog.
        if (db)
            db->Close();
    }
    void MakeServLog(bool withRows = true)
    {
        testsupport::CreateDatabaseFromDdl(Path() + "srv/servlog.fdb", kServLogDdl);
        db = testsupport::ConnectTo(Path() + "srv/servlog.fdb", "servlog.fdb");
        if (!withRows)
            return;
        for (int id = 1; id <= 3; ++id)
            db->Execute("INSERT INTO SESSIONS (ID, USERNAME, IPADDRESS, PROGRAM, STARTED) VALUES (?, ?, ?, 'vestarel', ?)",
                        {id, QString("user%1").arg(id), QString("10.0.0.%1").arg(id), QDateTime(QDate(2025, 3, 5), QTime(9, id))});
        for (int id = 1; id <= 4; ++id)
            db->Execute("INSERT INTO LOG (ID, USERNAME, IPADDRESS, STARTED, ENDED) VALUES (?, ?, '10.0.0.9', ?, ?)",
                        {id, QString("old%1").arg(id), QDateTime(QDate(2025, 3, 4), QTime(8, id)), QDateTime(QDate(2025, 3, 4), QTime(17, id))});
    }
    // Goes through the rows in the data set's own order, so comparing the result checks the
    // sorting as well as the content.
    QList<int> Ids(ClientDataSet &ds)
    {
        QList<int> ids;
        for (int r = 0; r < ds.RecordCount(); ++r)
            ids << ds.ValueAt(r, 0).toInt();
        return ids;
    }
    // A hidden column counts as 0, so one comparison covers both the widths and which columns are
    // hidden.
    QList<int> Widths(QTableView *grid)
    {
        QList<int> widths;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            widths << (grid->isColumnHidden(c) ? 0 : grid->columnWidth(c));
        return widths;
    }
    // The row counts from the top of the grid, newest first: row 1 of the sessions 3, 2, 1 is ID
    // 2.
    void Select(QTableView *grid, int row)
    {
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    std::unique_ptr<DbConnection> db;
};

TEST_F(ServLogTest, SessionsAndLogShowNewestFirstWithTheirWidths)
{
    MakeServLog();
    TMonitorForm &f = Form();
    f.show();
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    // The test stops here on another kind of server, because the dynamic_cast further down gives
    // null for any source but a TServLogSessionSource.
    ASSERT_EQ(f.ServerKind(), DatabaseServerKind::ServerProgram);
    for (QWidget *tab : {f.SessionsTab, f.LogTab, f.OptionsTab, f.WebModulesTab})
        EXPECT_TRUE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(tab)));
    EXPECT_EQ(Ids(f.ClientDataSetLog), QList<int>({3, 2, 1}));
    EXPECT_EQ(Ids(f.ClientDataSetLogOld), QList<int>({4, 3, 2, 1}));
    // ID, USERNAME, IPADDRESS, PROGRAM, STARTED, CANCEL (hidden) / ID, USERNAME, IPADDRESS, STARTED, ENDED.
    EXPECT_EQ(Widths(f.DBGrid1), QList<int>({60, 120, 120, 120, 200, 0}));
    EXPECT_EQ(Widths(f.DBGrid2), QList<int>({60, 120, 120, 120, 200}));
    // The source has closed its connection again once the lists are loaded.
    EXPECT_FALSE(dynamic_cast<TServLogSessionSource *>(f.SessionSource())->SQLConnectionLog.Connected());
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_EQ(f.Timer1->interval(), 10000);

    // A new session comes in at the top at the next refresh; the chosen row stays chosen.
    Select(f.DBGrid1, 1);
    // No STARTED is given, yet the row is expected on top, by its ID of 4.
    db->Execute("INSERT INTO SESSIONS (ID, USERNAME) VALUES (4, 'late')");
    f.Timer1Timer();
    EXPECT_EQ(Ids(f.ClientDataSetLog), QList<int>({4, 3, 2, 1}));
    // The chosen session moved from row 1 to row 2 when ID 4 came in; the current row has followed
    // the ID, not the position.
    EXPECT_EQ(f.ClientDataSetLog.Fields(0).AsInteger(), 2);
    EXPECT_TRUE(f.Timer1->isActive());

    f.resize(900, 520);
    f.PageControl1->setCurrentWidget(f.SessionsTab);
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), monitortest::ScreenshotDir() + "ovintrop-sessions.png"));
    f.PortEd->setText("3050");
    f.TimeoutEd->setText("30");
    f.AllowSelectedRadio->setChecked(true);
    f.Memo1->setPlainText("10.0.0.1\n10.0.0.2");
    f.PageControl1->setCurrentWidget(f.OptionsTab);
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), monitortest::ScreenshotDir() + "ovintrop-options.png"));
}

TEST_F(ServLogTest, DisconnectMarksOnlyTheSelectedSession)
{
    MakeServLog();
    TMonitorForm &f = Form();
    f.show();
    Select(f.DBGrid1, 1);
    f.Button1Click();
    EXPECT_EQ(messages.texts, QStringList({"Session scheduled for disconnecting."}));
    EXPECT_EQ(messages.kinds, QList<MsgKind>({MsgKind::Confirmation}));
    // Read through the test's own connection, which sees the mark only after the window's change
    // is committed.
    EXPECT_EQ(db->QueryRows("SELECT ID, CANCEL FROM SESSIONS ORDER BY ID"),
              QList<QVariantList>({{1, "N"}, {2, "Y"}, {3, "N"}}));
    EXPECT_FALSE(dynamic_cast<TServLogSessionSource *>(f.SessionSource())->SQLConnectionLog.Connected());
}

TEST_F(ServLogTest, DeleteRemovesTheSelectedLogRowOnly)
{
    MakeServLog();
    TMonitorForm &f = Form();
    f.show();
    // Row 2 of the log's 4, 3, 2, 1 is ID 2.
    Select(f.DBGrid2, 2);
    f.Button2Click();
    EXPECT_EQ(messages.texts, QStringList({"Session deleted."}));
    EXPECT_EQ(db->QueryRows("SELECT ID FROM LOG ORDER BY ID"), QList<QVariantList>({{1}, {3}, {4}}));
    // The window's list has lost the row too, without a call of Timer1Timer by the test.
    EXPECT_EQ(Ids(f.ClientDataSetLogOld), QList<int>({4, 3, 1}));
}

TEST_F(ServLogTest, EmptyListsWriteNothing)
{
    MakeServLog(false);
    // The trigger bodies contain semicolons, so SET TERM makes ^ the end of a statement while they
    // are created.
    db->ExecuteScript("CREATE TABLE WRITES (N INTEGER);\n"
                      "SET TERM ^ ;\n"
                      "CREATE TRIGGER SESSIONS_W FOR SESSIONS AFTER UPDATE OR DELETE AS BEGIN INSERT INTO WRITES VALUES (1); END^\n"
                      "CREATE TRIGGER LOG_W FOR LOG AFTER UPDATE OR DELETE AS BEGIN INSERT INTO WRITES VALUES (1); END^\n"
                      "SET TERM ; ^\n");
    TMonitorForm &f = Form();
    f.show();
    // The list must be open and empty, not unloaded, so that the buttons meet a data set without a
    // chosen row.
    ASSERT_TRUE(f.ClientDataSetLog.Active());
    f.Button1Click();
    f.Button2Click();
    EXPECT_TRUE(messages.texts.isEmpty());
    EXPECT_EQ(db->QueryValue("SELECT COUNT(*) FROM WRITES").toInt(), 0);
}

TEST_F(ServLogTest, AFailedRefreshSaysSoOnceAndTheRefreshGoesOn)
{
    TMonitorForm &f = Form();
    f.show();
    // No "servlog.fdb" yet: the first refresh's error box, the settings loaded all the same.
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(f.Timer1->isActive());
    EXPECT_TRUE(f.Timer2->isActive());
    f.Timer1Timer();
    f.Timer1Timer();
    // Two more refreshes failed in between, and neither added a message to the first one.
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(f.Timer1->isActive());

    MakeServLog();
    f.Timer1Timer();
    EXPECT_EQ(Ids(f.ClientDataSetLog), QList<int>({3, 2, 1}));
    EXPECT_EQ(messages.texts.size(), 1);

    // Unreachable again: said once more, and the rows shown stay.
    db->Close();
    // The test's connection lets go of the file before it is moved away. TearDown then finds db
    // null.
    db.reset();
    QFile::rename(Path() + "srv/servlog.fdb", Path() + "srv/moved.fdb");
    f.Timer1Timer();
    f.Timer1Timer();
    // Two failures add one message, from 1 to 2: the successful refresh in between ended the first
    // silence, and the first new failure began another.
    EXPECT_EQ(messages.texts.size(), 2);
    EXPECT_EQ(Ids(f.ClientDataSetLog), QList<int>({3, 2, 1}));
    EXPECT_TRUE(f.Timer1->isActive());
}

TEST_F(ServLogTest, TheConnectionTakesServlogIniAndTheCredentialSetting)
{
    MakeServLog();
    TServLogSessionSource source(SetupMonitorFolders(app, "HOST7"));
    DbConnection c("other");
    // Called directly on an unopened connection with another name, to see what it fills in.
    // Database is the path that SetupMonitorFolders put into servlog.ini, not the "elsewhere"
    // written by SetUp.
    source.SQLConnectionLogBeforeConnect(c);
    EXPECT_EQ(c.ConnectionName, "servlog.fdb");
    EXPECT_EQ(c.Param("Database"), Path() + "srv/servlog.fdb");
    EXPECT_FALSE(c.Param("User_Name").isEmpty());
    EXPECT_FALSE(c.Param("Password").isEmpty());
}

} // namespace
