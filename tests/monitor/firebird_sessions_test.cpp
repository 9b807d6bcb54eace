// Who is attached to the databases of a Firebird server (the test program's own on 127.0.0.1): the attachments of "db.fdb" and of the databases its DBS lists, newest first,
// without the monitor's own, and a disconnect that ends the chosen attachment.
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include "core/files/credentials.h"
#include "core/db/dberror.h"
#include "monitor_fixture.h"
#include "support/firebird_server.h"
#include "support/screenshot.h"

using monitortest::MonitorFormTest;

namespace {

// Runs the monitor window against a live Firebird server. SetUp creates two databases and fills
// the DBS table of the first with both of them and a third file that is never created. The tests
// then open attachments through Session, bring up the window with Shown and compare its list with
// the ids Session returned. Those attachments stay open in the order they were made, so
// attached[0], [1] and [2] belong to a test's first, second and third Session call. The window is
// shown after them, because its first listing is already expected to hold them.
class FirebirdSessionsTest : public MonitorFormTest {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(testsupport::FirebirdServerListening()) << testsupport::FirebirdServerError().toStdString();
        MonitorFormTest::SetUp();
        srv = srvFolder.Path();
        const DbCredentials cred = GetDbCredentials();
        for (const char *file : {"db.fdb", "db1.fdb"})
            DbConnection::CreateDatabase(testsupport::ServerLocation(srv + file), cred.User, cred.Password, false);
        auto setup = Attach("db.fdb");
        setup->ExecuteScript("CREATE TABLE DBS (DB_NAME VARCHAR(60), DB_FILE VARCHAR(255));");
        // "Gone" stands in the list without a file behind it: the window must still list the other
        // two databases and show no message about it.
        for (const auto &[name, file] : {std::pair{"Main", "db.fdb"}, std::pair{"Second", "db1.fdb"}, std::pair{"Gone", "gone.fdb"}})
            setup->Execute("INSERT INTO DBS (DB_NAME, DB_FILE) VALUES (?, ?)", {name, file});
        // Left open, this attachment would be one more row for "db.fdb" and break the exact
        // comparisons.
        setup->Close();

        // Both are needed for the Firebird kind: a database location on a server and an existing
        // server program. An empty file will do for the program.
        WriteFile("app/datadir.txt", (testsupport::ServerLocation(srv) + "\n").toUtf8());
        WriteFile("fbguard", "");
    }
    void TearDown() override
    {
        form.reset();
        // After the disconnect test the server has already ended one of these; Close is called on
        // it all the same.
        for (auto &c : attached)
            c->Close();
    }
    // Each call opens a connection of its own, so two calls for one file make two attachments. The
    // caller owns the result and has to close it.
    std::unique_ptr<DbConnection> Attach(const QString &file)
    {
        const DbCredentials cred = GetDbCredentials();
        auto c = std::make_unique<DbConnection>(file);
        c->SetParam("Database", testsupport::ServerLocation(srv + file));
        c->SetParam("User_Name", cred.User);
        c->SetParam("Password", cred.Password);
        c->Open();
        return c;
    }
    // An attachment of the test's, and its id on the server.
    qint64 Session(const QString &file)
    {
        // The rows are ordered by their attachment time, which must come after the one before's:
        // an attachment made within the same millisecond is made again.
        for (int i = 0; i < 10000; ++i) {
            auto c = Attach(file);
            // CURRENT_CONNECTION picks the asking attachment's own row, so the time compared is
            // the server's and not this program's clock.
            const QDateTime at =
                c->QueryValue("SELECT MON$TIMESTAMP FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                    .toDateTime();
            // Strictly later: after one kept at .123 of a second, another at .123 is closed and
            // tried again, and one at .124 is kept. The first attachment has nothing to be
            // compared with.
            if (at.isValid() && (!lastAttached.isValid() || at > lastAttached)) {
                lastAttached = at;
                attached.push_back(std::move(c));
                return attached.back()->QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong();
            }
            // A rejected attachment must go, or it would show up in the window as a row no test
            // knows of.
            c->Close();
        }
        ADD_FAILURE() << "no attachment after the one before";
        return -1;
    }
    // Pairs the id in column 0 with the file name and keeps the data set's order, so comparing the
    // result checks the sorting too.
    QList<QPair<qint64, QString>> Rows(ClientDataSet &ds)
    {
        QList<QPair<qint64, QString>> rows;
        for (int r = 0; r < ds.RecordCount(); ++r)
            rows << qMakePair(ds.ValueAt(r, 0).toLongLong(), ds.TextAt(r, ds.FieldIndex("DB_FILE")));
        return rows;
    }
    // The path is set before show(), after which the tests expect the server kind to be settled
    // and the list filled.
    TMonitorForm &Shown()
    {
        Form().FirebirdServerPath = Path() + "fbguard";
        Form().show();
        return Form();
    }

    // Declared first and so destroyed last: the connections below are gone before their folder.
    testsupport::ServerFolder srvFolder;
    QString srv;
    std::vector<std::unique_ptr<DbConnection>> attached;
    QDateTime lastAttached;
};

TEST_F(FirebirdSessionsTest, ListsTheAttachmentsOfEveryDatabaseNewestFirstWithoutTheMonitors)
{
    const qint64 first = Session("db.fdb");
    const qint64 second = Session("db.fdb");
    const qint64 third = Session("db1.fdb");
    TMonitorForm &f = Shown();
    ASSERT_EQ(f.ServerKind(), DatabaseServerKind::Firebird);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    EXPECT_TRUE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(f.SessionsTab)));
    EXPECT_FALSE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(f.LogTab)));
    EXPECT_FALSE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(f.OptionsTab)));
    EXPECT_EQ(f.PageControl1->currentWidget(), f.SessionsTab);

    // An exact comparison, so any attachment of the monitor's own would fail it as an extra row.
    EXPECT_EQ(Rows(f.ClientDataSetLog), (QList<QPair<qint64, QString>>{{third, "db1.fdb"}, {second, "db.fdb"}, {first, "db.fdb"}}));
    EXPECT_EQ(f.ClientDataSetLog.FieldNames(),
              QStringList({"ID", "DB_FILE", "USER_NAME", "ADDRESS", "PID", "CONNECTED", "PROGRAM", "CANCEL"}));
    // Column 7 is CANCEL, the last of the eight fields: it stays in the data but out of sight.
    EXPECT_TRUE(f.DBGrid1->isColumnHidden(7));
    EXPECT_EQ(f.DBGrid1->columnWidth(0), 60);
    EXPECT_EQ(f.DBGrid1->columnWidth(1), 120);
    EXPECT_EQ(f.DBGrid1->columnWidth(6), 200);

    // The monitor's poll asks for Firebird's own unit.
    services->States["firebird3.0"] = ssRunning;
    f.Timer2Timer();
    EXPECT_TRUE(services->Calls.contains("Open firebird3.0"));
    EXPECT_EQ(f.StatusBar1->currentMessage(), "Brevant Server Service Running.");
    EXPECT_FALSE(f.BitBtn2->isEnabled());
    EXPECT_TRUE(f.BitBtn3->isEnabled());

    f.resize(980, 520);
    EXPECT_TRUE(testsupport::SaveScreenshot(f.grab(), monitortest::ScreenshotDir() + "ovintrop-connections.png"));
}

TEST_F(FirebirdSessionsTest, DisconnectEndsTheChosenAttachment)
{
    const qint64 keep = Session("db.fdb");
    const qint64 end = Session("db.fdb");
    const qint64 other = Session("db1.fdb");
    TMonitorForm &f = Shown();
    // Firebird counts attachment ids for each database separately, so the same number may occur in
    // both files; the row is found by id and file together.
    int row = -1;
    for (int r = 0; r < f.ClientDataSetLog.RecordCount(); ++r)
        if (f.ClientDataSetLog.ValueAt(r, 0).toLongLong() == end && f.ClientDataSetLog.TextAt(r, 1) == "db.fdb")
            row = r;
    ASSERT_GE(row, 0);
    f.DBGrid1->selectionModel()->setCurrentIndex(f.DBGrid1->model()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    f.Button1Click();
    EXPECT_EQ(messages.texts, QStringList({"Session scheduled for disconnecting."}));

    // The client notices the lost attachment only when it next asks the server something, hence a
    // query to provoke the error.
    EXPECT_THROW(attached[1]->QueryValue("SELECT 1 FROM RDB$DATABASE"), DbError);
    // Getting the same id back shows that this is still the first attachment and not a new one.
    EXPECT_EQ(attached[0]->QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong(), keep);
    EXPECT_EQ(attached[2]->QueryValue("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong(), other);
    // Refreshes the list at once instead of waiting for the timer.
    f.Timer1Timer();
    EXPECT_EQ(Rows(f.ClientDataSetLog), (QList<QPair<qint64, QString>>{{other, "db1.fdb"}, {keep, "db.fdb"}}));
}

} // namespace
