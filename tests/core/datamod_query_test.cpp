// The data module's query routines against a real embedded database.
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QTableView>
#include <gtest/gtest.h>

#include "core/datamodule/datamod.h"
#include "core/db/datasetmodel.h"
#include "core/db/transaction.h"
#include "support/embedded_db.h"

namespace {

// Two databases hold the same table with different rows, so the name read for IDNO 1 tells which
// one answered: "Drill" in the first, "Other database" in the second. The four connections take
// their location from one text file, and a test moves the whole module by rewriting that file
// instead of touching the connections.
class QueryRoutinesTest : public testsupport::EmbeddedDbTest {
protected:
    void SetUp() override
    {
        db1_ = MakeDb("db.fdb", "CREATE TABLE INVENTORY (IDNO INTEGER NOT NULL PRIMARY KEY, ITEM_NAME VARCHAR(60));"
                                "INSERT INTO INVENTORY VALUES (1, 'Drill');"
                                "INSERT INTO INVENTORY VALUES (2, 'Anvil');"
                                "INSERT INTO INVENTORY VALUES (3, 'Chisel');");
        db2_ = MakeDb("db2.fdb", "CREATE TABLE INVENTORY (IDNO INTEGER NOT NULL PRIMARY KEY, ITEM_NAME VARCHAR(60));"
                                 "INSERT INTO INVENTORY VALUES (1, 'Other database');");
        // A stand-in for the connection file: the location lives in a file that every connect reads.
        locator_ = Path() + "location.txt";
        WriteLocation(db1_);
        for (DbConnection *c : {&dm_.SQLConnection1, &dm_.SQLQueryConnection1, &dm_.TmpSQLConnection, &dm_.BlankSQLConnection}) {
            // Runs when a connection opens and reads the file afresh, so the database is chosen at
            // connect time and not when the fixture is set up.
            c->BeforeConnect = [this](DbConnection &conn) {
                QFile f(locator_);
                f.open(QIODevice::ReadOnly);
                conn.SetParam("Database", QString::fromUtf8(f.readAll()).trimmed());
                conn.SetParam("User_Name", "SYSDBA");
            };
            // BeforeConnect has no effect on a connection that is already open. This key returns
            // the file's current text, which lets the next query notice that the location has
            // changed and connect again.
            c->ParamsKey = [this] { return QString::fromUtf8(ReadFile("location.txt")); };
        }
    }
    void WriteLocation(const QString &db) { WriteFile("location.txt", db.toUtf8()); }

    QString db1_, db2_, locator_;
    // Declared last and so destroyed first: the hooks on its connections capture the fixture and
    // read locator_, which must still exist while the module is being torn down.
    TDM dm_;
};

TEST_F(QueryRoutinesTest, EveryRoutineFillsItsOwnDataset)
{
    dm_.ExecQuery("SELECT * FROM INVENTORY");
    for (int n = 3; n <= 11; ++n) {
        // Gives neighbouring routines different row counts: 3 yields 1 row, 4 yields 2, 5 yields
        // 3, then 6 yields 1 again. A routine that filled its neighbour's dataset would leave the
        // wrong count in its own.
        const QString q = QString("SELECT * FROM INVENTORY WHERE IDNO <= %1").arg(n % 3 + 1);
        switch (n) {
        case 3: dm_.ExecQuery3(q); break;
        case 4: dm_.ExecQuery4(q); break;
        case 5: dm_.ExecQuery5(q); break;
        case 6: dm_.ExecQuery6(q); break;
        case 7: dm_.ExecQuery7(q); break;
        case 8: dm_.ExecQuery8(q); break;
        case 9: dm_.ExecQuery9(q); break;
        case 10: dm_.ExecQuery10(q); break;
        case 11: dm_.ExecQuery11(q); break;
        }
        EXPECT_EQ(dm_.ClientDataSetByNumber(n)->RecordCount(), n % 3 + 1) << n;
    }
    // Filled before the loop with all three rows and checked after it, to show that the other
    // routines left the first dataset alone.
    EXPECT_EQ(dm_.ClientDataSet1.RecordCount(), 3);
}

TEST_F(QueryRoutinesTest, ARewrittenLocationReachesTheNextQueryOfEveryRoutine)
{
    dm_.ExecQuery("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = 1");
    dm_.ExecQueryTmp("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = 1");
    EXPECT_EQ(dm_.ClientDataSet1.Fields(0).AsString(), "Drill");
    // Nothing is closed here. The connections are still open on the first database, and the next
    // query has to find the new location by itself.
    WriteLocation(db2_);
    dm_.ExecQuery("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = 1");
    dm_.ExecQueryTmp2("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = 1");
    EXPECT_EQ(dm_.ClientDataSet1.Fields(0).AsString(), "Other database");
    EXPECT_EQ(dm_.TmpClientDataSet2.Fields(0).AsString(), "Other database");
    EXPECT_EQ(dm_.DeleteOrUpdateQuery("UPDATE INVENTORY SET ITEM_NAME = ? WHERE IDNO = 1", {"Switched"}), 1);
    WriteLocation(db1_);
    // Three rows can only come from the first database, since the second holds one. The count
    // therefore also shows that the way back works after an update ran on the other side.
    EXPECT_EQ(dm_.GetRecordCount("SELECT * FROM INVENTORY"), 3);
}

TEST_F(QueryRoutinesTest, ALocationRewrittenDuringATransactionScopeReachesTheFirstQueryAfterIt)
{
    DbConnection &c = dm_.SQLQueryConnection1;
    const QString read = "SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = 1";
    EXPECT_EQ(c.QueryValue(read).toString(), "Drill");
    {
        TransactionScope scope(c);
        EXPECT_EQ(c.Execute("UPDATE INVENTORY SET ITEM_NAME = 'Hammer' WHERE IDNO = 1"), 1);
        // The location changes while the transaction is open. Reconnecting now would lose the
        // uncommitted "Hammer", so the switch has to wait until the scope has ended.
        WriteLocation(db2_);
        // The scope's statements stay in its transaction on the database it began on.
        EXPECT_EQ(c.QueryValue(read).toString(), "Hammer");
        EXPECT_EQ(c.Execute("UPDATE INVENTORY SET ITEM_NAME = 'Saw' WHERE IDNO = 1"), 1);
        scope.Commit();
    }
    // The first statement after the scope goes to the second database. Its row is unchanged, and
    // "Saw" is found after switching back, so both updates and the commit stayed on the database
    // where the scope began.
    EXPECT_EQ(c.QueryValue(read).toString(), "Other database");
    WriteLocation(db1_);
    EXPECT_EQ(c.QueryValue(read).toString(), "Saw");
}

TEST_F(QueryRoutinesTest, CloseAllConnectionsLeavesNoAttachmentOpen)
{
    dm_.ExecQuery("SELECT * FROM INVENTORY");
    dm_.ExecQueryTmp("SELECT * FROM INVENTORY");
    dm_.DeleteOrUpdateQuery("UPDATE INVENTORY SET ITEM_NAME = ITEM_NAME");
    dm_.CloseAllConnections();
    for (DbConnection *c : {&dm_.SQLConnection1, &dm_.SQLQueryConnection1, &dm_.TmpSQLConnection, &dm_.BlankSQLConnection})
        EXPECT_FALSE(c->Connected());
    // Connected() reports only what the connection objects believe, so a separate connection asks
    // the engine itself. The query leaves out the probe's own attachment and the engine's system
    // attachments; whatever is left would be one that the module failed to close.
    auto probe = testsupport::ConnectTo(db1_);
    EXPECT_EQ(probe->QueryValue("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                "AND MON$SYSTEM_FLAG = 0")
                  .toInt(),
              0);
    // Rows fetched before stay readable.
    EXPECT_EQ(dm_.TmpClientDataSet.RecordCount(), 3);
    EXPECT_EQ(dm_.TmpClientDataSet.FieldByName("ITEM_NAME").AsString(), "Drill");
}

TEST_F(QueryRoutinesTest, ALocalSortIsDroppedByTheNextQuery)
{
    dm_.ExecQuery5("SELECT * FROM INVENTORY ORDER BY IDNO");
    dm_.ClientDataSet5.SetIndexFieldNames("ITEM_NAME");
    dm_.ClientDataSet5.First();
    EXPECT_EQ(dm_.ClientDataSet5.FieldByName("ITEM_NAME").AsString(), "Anvil");
    // The same query again, but without the local index. Sorted by name the rows would be Anvil,
    // Chisel, Drill; by IDNO they are Drill, Anvil, Chisel, so the order shows whether the sort
    // survived.
    dm_.ExecQuery5("SELECT * FROM INVENTORY ORDER BY IDNO");
    QStringList order;
    for (dm_.ClientDataSet5.First(); !dm_.ClientDataSet5.Eof(); dm_.ClientDataSet5.Next())
        order << dm_.ClientDataSet5.FieldByName("ITEM_NAME").AsString();
    EXPECT_EQ(order, QStringList({"Drill", "Anvil", "Chisel"}));
}

TEST_F(QueryRoutinesTest, CountsNeverRaiseAndQueriesNeverWrite)
{
    WriteLocation(Path() + "missing.fdb");
    EXPECT_EQ(dm_.GetRecordCount(""), 0); // no database is touched: this one does not exist
    EXPECT_FALSE(dm_.TmpSQLConnection.Connected());
    WriteLocation(db1_);
    // GetRecordCount turns a failing query into 0, so its callers cannot tell an error from an
    // empty result. ExecQuery raises DbError for the same text.
    EXPECT_EQ(dm_.GetRecordCount("SELECT * FROM NO_SUCH_TABLE"), 0);
    EXPECT_THROW(dm_.ExecQuery("DELETE FROM INVENTORY"), DbError);
    EXPECT_THROW(dm_.ExecQuery("SELECT * FROM NO_SUCH_TABLE"), DbError);
    // Still three rows: the DELETE passed to ExecQuery was refused and not run before the error
    // was raised.
    EXPECT_EQ(dm_.GetRecordCount("SELECT * FROM INVENTORY"), 3);
}

TEST_F(QueryRoutinesTest, GridModelFollowsTheCursorAndSortsByTypedValue)
{
    DbConnection &c = dm_.SQLQueryConnection1;
    // The key 10 is what separates the two ways of sorting: compared as text it would come between
    // 1 and 2.
    c.Execute("INSERT INTO INVENTORY VALUES (10, 'Saw')");
    dm_.ExecQuery("SELECT * FROM INVENTORY ORDER BY ITEM_NAME");
    DataSetTableModel model(&dm_.ClientDataSet1);
    QTableView view;
    view.setModel(&model);
    // Must follow setModel, which gives the view a new selection model. One fetched earlier would
    // not be the one the view goes on to use.
    model.BindSelection(view.selectionModel());
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "ITEM_NAME");

    // Rows are Anvil, Chisel, Drill, Saw, so Drill is model row 2 and record 3. RecNo counts from
    // 1 and model rows from 0, hence the offset of one here and in the opposite direction below.
    dm_.ClientDataSet1.Locate("ITEM_NAME", {"Drill"});
    EXPECT_EQ(view.selectionModel()->currentIndex().row(), dm_.ClientDataSet1.RecNo() - 1);
    view.selectionModel()->setCurrentIndex(model.index(3, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(dm_.ClientDataSet1.RecNo(), 4);

    // Numbers sort as numbers: 10 after 3, not between 1 and 2.
    model.sort(0, Qt::AscendingOrder);
    QStringList keys;
    for (int r = 0; r < model.rowCount(); ++r)
        keys << model.data(model.index(r, 0)).toString();
    EXPECT_EQ(keys, QStringList({"1", "2", "3", "10"}));
}

} // namespace
