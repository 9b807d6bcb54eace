// A report's query on a real database: the rewritten join selects the right rows, a kits join
// learns its columns from the database, the field list's kinds, a full run on the worker thread
// while the event loop keeps running, and failures (bad SQL, a statement that is no query) that
// say so, reload the field list and change nothing.
#include <QApplication>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sched.h>

#include "core/datamodule/datamod.h"
#include "reports/repstat.h"
#include "reports/model/reportfields.h"
#include "reports/reportrun.h"
#include "support/firebird_server.h"
#include "support/message_recorder.h"
#include "support/sample_library.h"

using testsupport::SampleLibraryTest;

namespace {

class ReportRunTest : public SampleLibraryTest {
protected:
    // The field list as the designer loads it: the one-row run of the query.
    TReportFieldList LoadFieldList(const QString &query)
    {
        ++fieldListLoads;
        return LoadReportFieldList(query, false);
    }

    TReportRun Run(const QString &query, QStringList included)
    {
        TReportRun run;
        run.SQLQuery = query;
        run.Select.IncludedFields = std::move(included);
        run.Select.QueryFields = DM->TmpClientDataSet.FieldNames();
        run.Columns = ProgramTableColumns();
        run.LoadFieldList = [this, query] { LoadFieldList(query); };
        return run;
    }

    QStringList Column(int column)
    {
        QStringList values;
        ClientDataSet &ds = DM->TmpClientDataSet;
        for (ds.First(); !ds.Eof(); ds.Next())
            values << ds.Fields(column).AsString();
        return values;
    }

    // Enough rows that a full run takes the worker a while.
    void AddRecords(int count)
    {
        Sql(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN I = I + 1; "
                    "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE) VALUES (1000 + :I, 'Tool ' || :I, 'BULK'); "
                    "END END")
                .arg(count));
    }

    // The worker connects the report's connection first: it waits there until the test lets it
    // go, so that the test sees the event loop run while the worker holds the dataset.
    void GateTheWorker()
    {
        DbConnection &c = DM->TmpSQLConnection;
        c.Close();
        auto previous = c.BeforeConnect;
        c.BeforeConnect = [this, previous](DbConnection &conn) {
            gate.tryAcquire(1, 30000);
            if (previous)
                previous(conn);
        };
    }

    int fieldListLoads = 0;
    QSemaphore gate;
};

} // namespace

TEST_F(ReportRunTest, AJoinOfCopiesAndRecordsSelectsTheRightRows)
{
    const QString join = "SELECT * FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY A.ID";
    const TReportFieldList fields = LoadFieldList(join);
    // The second IDNO of the join is not offered.
    QStringList names;
    for (const TReportField &f : fields.Fields)
        names << f.Name;
    EXPECT_FALSE(names.contains("IDNO_1"));
    EXPECT_TRUE(names.contains("BARCODE"));

    TReportRun run = Run(join, {"BARCODE", "IDNO_1", "ITEM_NAME"});
    ASSERT_TRUE(RunReportQuery(run));
    ClientDataSet &ds = DM->TmpClientDataSet;
    EXPECT_EQ(ds.FieldNames(), QStringList({"BARCODE", "IDNO_1", "ITEM_NAME"}));
    EXPECT_EQ(Column(0).first(), "I00100");
    EXPECT_EQ(Column(1).first(), "10");
    EXPECT_EQ(Column(2).first(), "Laptop");
    EXPECT_EQ(ds.RecordCount(), Value("SELECT COUNT(*) FROM ITEMS").toInt());
    EXPECT_EQ(fieldListLoads, 1);
}

TEST_F(ReportRunTest, AKitsJoinTakesItsColumnsFromTheDatabase)
{
    const QString kits = "SELECT * FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO JOIN KITS C ON C.KIT_ID=A.KIT_ID";
    LoadFieldList(kits);
    TReportRun run = Run(kits, {"KIT_NAME", "ITEM_NAME", "BARCODE"});
    EXPECT_EQ(PrepareReportQuery(run.SQLQuery, run.Select, run.Columns, false),
              "SELECT C.KIT_NAME, B.ITEM_NAME, A.BARCODE FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO "
              "JOIN KITS C ON C.KIT_ID=A.KIT_ID");
    run.Select.GroupByField = "ITEM_NAME";
    ASSERT_TRUE(RunReportQuery(run));
    EXPECT_EQ(Column(0), QStringList({"Camera kit", "Camera kit", "Camera kit"}));
    EXPECT_EQ(Column(1), QStringList({"Camera", "Lens", "Tripod"}));
}

TEST_F(ReportRunTest, InventoryFieldKindsAndMarkerBoxes)
{
    const TReportFieldList fields = LoadFieldList("SELECT * FROM INVENTORY");
    QMap<QString, QChar> kinds;
    for (const TReportField &f : fields.Fields)
        kinds.insert(f.Name, f.Kind);
    EXPECT_EQ(kinds.value("IDNO"), 'N');
    EXPECT_EQ(kinds.value("ITEM_NAME"), 'T');
    EXPECT_EQ(kinds.value("NOTES"), 'M');
    EXPECT_EQ(kinds.value("IMAGE"), 'G');
    EXPECT_EQ(fields.Fields.first().Name, "IDNO");
    EXPECT_EQ(fields.GroupBy.first(), "NONE");
    EXPECT_FALSE(fields.GroupBy.contains("NOTES"));
    EXPECT_TRUE(fields.GroupBy.contains("IMAGE"));
    EXPECT_TRUE(fields.ShowPrintMarker);
    EXPECT_FALSE(fields.ShowPrintItemMarker);

    DM->ExecQueryTmp(FieldListQuery("SELECT * FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO"));
    const TReportFieldList joined = BuildReportFieldList(DM->TmpClientDataSet, ReportPictureFields(), false);
    EXPECT_TRUE(joined.ShowPrintMarker);
    EXPECT_TRUE(joined.ShowPrintItemMarker);
    QMap<QString, QChar> joinedKinds;
    for (const TReportField &f : joined.Fields)
        joinedKinds.insert(f.Name, f.Kind);
    EXPECT_EQ(joinedKinds.value("DATE_ADDED"), 'D');
    const TReportFieldList hidden = BuildReportFieldList(DM->TmpClientDataSet, ReportPictureFields(), true);
    EXPECT_FALSE(hidden.ShowPrintMarker);
    EXPECT_FALSE(hidden.ShowPrintItemMarker);
}

// The queries of the field-list comparison: the windows' queries, joins, custom views with
// expressions and aggregates, a view, a union, a common table expression, a ROWS clause and a
// query without rows.
const QStringList kFieldListQueries = {
    "SELECT * FROM INVENTORY ORDER BY IDNO",
    "SELECT * FROM ITEMS ORDER BY BARCODE DESC;",
    "SELECT * FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO ORDER BY B.IDNO",
    "SELECT A.*, B.* FROM ITEMS A LEFT JOIN INVENTORY B ON A.IDNO=B.IDNO WHERE A.LOANED = 'Y' ORDER BY IDNO",
    "SELECT * FROM ITEMS A JOIN INVENTORY B ON A.IDNO=B.IDNO JOIN KITS C ON C.KIT_ID=A.KIT_ID",
    "SELECT TYPE, COUNT(*) AS TOOLS, MAX(ITEM_NAME) FROM INVENTORY GROUP BY TYPE ORDER BY 2 DESC",
    "SELECT IDNO, ITEM_NAME || ' (' || TYPE || ')' AS LABEL, CAST(IDNO AS NUMERIC(12,2)) AS \"VALUE\", "
    "CURRENT_DATE AS TODAY, CURRENT_TIMESTAMP AS NOW_AT, CAST(NULL AS BLOB SUB_TYPE TEXT) AS NOTE, "
    "IDNO > 20 AS LATER, IDNO / 3.0 AS THIRD FROM INVENTORY",
    "SELECT * FROM BORROWERS ORDER BY NAME ROWS 2 TO 3",
    "SELECT * FROM LOAN WHERE 1 = 0",
    "SELECT IDNO, ITEM_NAME FROM INVENTORY UNION ALL SELECT BOR_IDNO, NAME FROM BORROWERS ORDER BY 2",
    "SELECT * FROM TOOLS_OUT ORDER BY BARCODE DESC",
    "WITH T AS (SELECT TYPE, COUNT(*) N FROM INVENTORY GROUP BY TYPE) SELECT * FROM T ORDER BY N DESC",
};

class FieldListTest : public ReportRunTest {
protected:
    void SetUp() override
    {
        ReportRunTest::SetUp();
        Sql("CREATE VIEW TOOLS_OUT (IDNO, ITEM_NAME, BARCODE, \"VALUE\") AS SELECT B.IDNO, B.ITEM_NAME, "
            "A.BARCODE, B.IDNO * 1.5 FROM ITEMS A JOIN INVENTORY B ON A.IDNO = B.IDNO");
    }

    // Field by field the list (names, kinds, Group By, marker boxes) and the dataset's columns are
    // those of the one-row run of each query; the dataset holds no row afterwards.
    void ExpectTheOneRowRunsLists()
    {
        ClientDataSet &ds = DM->TmpClientDataSet;
        const auto listed = [](const TReportFieldList &list) {
            QStringList out;
            for (const TReportField &f : list.Fields)
                out << f.Name + ":" + f.Kind;
            out << "GroupBy " + list.GroupBy.join(",");
            out << QString("markers %1 %2").arg(list.ShowPrintMarker).arg(list.ShowPrintItemMarker);
            return out;
        };
        const auto columns = [&ds] {
            QStringList out;
            for (int i = 0; i < ds.FieldCount(); ++i) {
                const FieldDef &d = ds.Def(i);
                out << QString("%1 %2.%3 kind %4 size %5 scale %6 type %7/%8 length %9 charset %10")
                           .arg(d.name, d.table, d.origin)
                           .arg(int(d.kind))
                           .arg(d.size)
                           .arg(d.scale)
                           .arg(d.type)
                           .arg(d.subType)
                           .arg(d.length)
                           .arg(d.charset);
            }
            return out;
        };
        for (const QString &query : kFieldListQueries) {
            SCOPED_TRACE(query.toStdString());
            DM->ExecQueryTmp(FieldListQuery(query));
            const QStringList oneRowList = listed(BuildReportFieldList(ds, ReportPictureFields(), false));
            const QStringList oneRowColumns = columns();
            ASSERT_FALSE(oneRowColumns.isEmpty());

            EXPECT_EQ(listed(LoadFieldList(query)), oneRowList);
            EXPECT_EQ(columns(), oneRowColumns);
            EXPECT_TRUE(ds.Active());
            EXPECT_EQ(ds.RecordCount(), 0);
        }
    }
};

// The field list learns the columns without running the query, and they are the one-row run's.
TEST_F(FieldListTest, TheOneRowRunsListWithoutRunningTheQuery)
{
    ExpectTheOneRowRunsLists();
    // A statement that is no query is refused as before, and changes nothing.
    const int loans = Value("SELECT COUNT(*) FROM LOAN").toInt();
    EXPECT_THROW(LoadFieldList("DELETE FROM LOAN"), DbError);
    EXPECT_THROW(LoadFieldList("SELECT * FROM NO_SUCH_TABLE"), DbError);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOAN").toInt(), loans);
}

// The same through a Firebird server, whose engine describes the columns to the client.
TEST_F(FieldListTest, TheOneRowRunsListThroughAServer)
{
    testsupport::ServerOwnedFolder srv;
    ASSERT_TRUE(srv.Valid()) << testsupport::FirebirdServerError().toStdString();
    DM->CloseAllConnections();
    own_->Close();
    const QString served = srv.Path() + "served.fdb";
    ASSERT_TRUE(QFile::copy(db_, served));
    QFile(served).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                                 QFile::ReadOther | QFile::WriteOther);
    testsupport::PointAt(DM->TmpSQLConnection, testsupport::ServerLocation(served));
    EXPECT_TRUE(DM->TmpSQLConnection
                    .QueryValue("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                                "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION")
                    .toString()
                    .startsWith("TCP"));
    ExpectTheOneRowRunsLists();
    DM->TmpSQLConnection.Close();
}

TEST_F(ReportRunTest, TheWorkerFillsWhileTheEventLoopRunsAndNoSignalLeavesItsThread)
{
    AddRecords(2000);
    const QString all = "SELECT * FROM INVENTORY ORDER BY IDNO";
    LoadFieldList(all);
    TReportRun run = Run(all, {"IDNO", "ITEM_NAME"});

    ClientDataSet &ds = DM->TmpClientDataSet;
    QThread *main = QThread::currentThread();
    int foreignSignals = 0, ticks = 0, statusWindows = 0;
    QObject guard;
    auto check = [&] {
        if (QThread::currentThread() != main)
            ++foreignSignals;
    };
    QObject::connect(&ds, &ClientDataSet::layoutReset, &guard, check, Qt::DirectConnection);
    QObject::connect(&ds, &ClientDataSet::afterScroll, &guard, check, Qt::DirectConnection);
    QObject::connect(&ds, &ClientDataSet::recordChanged, &guard, check, Qt::DirectConnection);
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<TRepStatForm *>(w) && w->isVisible())
                ++statusWindows;
        }
        if (++ticks == 5)
            gate.release();
    });
    GateTheWorker();
    timer.start();
    ASSERT_TRUE(RunReportQuery(run));
    timer.stop();

    EXPECT_EQ(ds.RecordCount(), 2000 + Value("SELECT COUNT(*) FROM INVENTORY WHERE IDNO < 1000").toInt());
    EXPECT_EQ(ds.FieldNames(), QStringList({"IDNO", "ITEM_NAME"}));
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(foreignSignals, 0);
    EXPECT_GE(ticks, 5);
    EXPECT_GE(statusWindows, 5);
    // The progress window is gone with the worker.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TRepStatForm *>(w), nullptr);
}

// The user waits for the worker: on a busy machine Linux's idle class would run it only when a
// core had nothing else to do, so it runs in the caller's class.
TEST_F(ReportRunTest, TheWorkerIsNotInTheIdleSchedulingClass)
{
    DbConnection &c = DM->TmpSQLConnection;
    c.Close();
    int policy = -1;
    const auto previous = c.BeforeConnect;
    c.BeforeConnect = [&policy, previous](DbConnection &conn) {
        policy = sched_getscheduler(0);
        if (previous)
            previous(conn);
    };
    LoadFieldList("SELECT * FROM INVENTORY");
    c.BeforeConnect = previous;
    EXPECT_EQ(policy, sched_getscheduler(0));
    EXPECT_NE(policy, SCHED_IDLE);
}

TEST_F(ReportRunTest, BadSqlInTheWorkerSaysSoAndReloadsTheFieldList)
{
    testsupport::MessageRecorder messages;
    LoadFieldList("SELECT * FROM INVENTORY");
    TReportRun run = Run("SELECT * FROM NO_SUCH_TABLE", {"ITEM_NAME"});
    run.LoadFieldList = [this] { LoadFieldList("SELECT * FROM INVENTORY"); };
    EXPECT_FALSE(RunReportQuery(run));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], QString::fromLatin1(kReportNotCreated));
    EXPECT_EQ(messages.kinds[0], MsgKind::Error);
    EXPECT_EQ(fieldListLoads, 2);
    EXPECT_FALSE(DM->TmpClientDataSet.ControlsDisabled());

    // The quick preview runs directly and fails the same way.
    run.QuickPreview = true;
    EXPECT_FALSE(RunReportQuery(run));
    EXPECT_EQ(messages.texts.size(), 2);
    EXPECT_EQ(fieldListLoads, 3);
}

TEST_F(ReportRunTest, AStatementAsTheCallersQueryIsRefusedAndEveryRowStays)
{
    testsupport::MessageRecorder messages;
    const int before = Value("SELECT COUNT(*) FROM INVENTORY").toInt();
    ASSERT_GT(before, 0);
    for (bool quick : {false, true}) {
        TReportRun run = Run("DELETE FROM INVENTORY", {"ITEM_NAME"});
        run.LoadFieldList = nullptr;
        run.QuickPreview = quick;
        EXPECT_FALSE(RunReportQuery(run));
    }
    EXPECT_EQ(messages.texts.size(), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM INVENTORY").toInt(), before);
}

TEST_F(ReportRunTest, TheProgressWindowOverASampleDatabase)
{
    AddRecords(2000);
    const QString all = "SELECT * FROM INVENTORY ORDER BY ITEM_NAME";
    LoadFieldList(all);
    TReportRun run = Run(all, {"ITEM_NAME"});
    QImage shot;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<TRepStatForm *>(w);
            if (form && form->isVisible() && shot.isNull()) {
                EXPECT_EQ(form->windowTitle(), "Preparing Database...");
                EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
                EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
                shot = form->grab().toImage();
                gate.release();
            }
        }
    });
    GateTheWorker();
    timer.start();
    ASSERT_TRUE(RunReportQuery(run));
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(ScreenshotDir() + "repstat.png"));
}
