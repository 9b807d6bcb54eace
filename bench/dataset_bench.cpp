// Measures the dataset layer against the bare client API on one embedded database:
//  (a) filling a client dataset with every row of a 1,000,000-row table against a cursor loop
//      that only fetches;
//  (b) ApplyUpdates of 10,000 edited rows against the same UPDATEs run as one prepared statement.
// Usage: dataset_bench [rows]   (prints times and the two ratios last)
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "core/datamod.h"
#include "core/dbconnection.h"
#include "core/fbapi.h"
#include "core/fbenv.h"

using namespace Firebird;

namespace {

double BareCursorMs(DbConnection &conn, const QString &sql, qint64 &rows)
{
    QElapsedTimer t;
    t.start();
    ITransaction *tx = fbapi::StartTransaction(conn.Attachment(), true);
    fbapi::Statement stmt(conn.Attachment(), tx, sql);
    IResultSet *rs = stmt.OpenCursor(tx, {});
    std::vector<unsigned char> buf(stmt.OutputLength());
    fbapi::Status st;
    rows = 0;
    while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK)
        ++rows;
    rs->close(&st);
    fbapi::Commit(tx);
    return t.nsecsElapsed() / 1e6;
}

double PreparedUpdatesMs(DbConnection &conn, int count)
{
    QElapsedTimer t;
    t.start();
    ITransaction *tx = fbapi::StartTransaction(conn.Attachment(), false);
    {
        fbapi::Statement stmt(conn.Attachment(), tx, "UPDATE BENCH SET NAME = ? WHERE ID = ?");
        for (int id = 1; id <= count; ++id)
            stmt.Execute(tx, {QString("prepared %1").arg(id), id});
    }
    fbapi::Commit(tx);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    const int edits = std::min(10000, rows);
    QTemporaryDir tmp;
    fbenv::PrepareEmbeddedEngine(tmp.path() + "/firebird");
    const QString path = tmp.path() + "/bench.fdb";
    try {
        DbConnection::CreateDatabase(path, "SYSDBA", {}, false);
        DbConnection conn("bench");
        conn.SetParam("Database", path);
        conn.ExecuteScript("CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
                           "QTY INTEGER, PRICE NUMERIC(15,2), DAY_ DATE, LOANED VARCHAR(1));");
        QElapsedTimer fill;
        fill.start();
        conn.Execute(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                             "INSERT INTO BENCH VALUES (:I, 'Item number ' || :I, MOD(:I, 97), :I / 7.0, "
                             "DATEADD(MOD(:I, 3650) DAY TO DATE '2000-01-01'), 'N'); I = I + 1; END END")
                         .arg(rows));
        std::printf("filled %d rows in %.0f ms\n", rows, fill.nsecsElapsed() / 1e6);

        TDM dm;
        dm.SQLConnection1.BeforeConnect = nullptr; // the bench names its database itself
        dm.SQLConnection1.SetParam("Database", path);
        const QString all = "SELECT * FROM BENCH";
        qint64 bareRows = 0;
        // Warm the page cache once so that both sides read from memory.
        BareCursorMs(conn, all, bareRows);
        const double bare = BareCursorMs(conn, all, bareRows);
        // The dataset runs on its own attachment: warm that one too.
        dm.ExecQuery(all);
        dm.ClientDataSet1.Close(); // releasing the previous rows is not part of the fetch
        QElapsedTimer t;
        t.start();
        dm.ExecQuery(all);
        const double dataset = t.nsecsElapsed() / 1e6;
        qint64 r2 = 0;
        const double bareOnDm = BareCursorMs(dm.SQLConnection1, all, r2);
        std::printf("    bare cursor on the data module's attachment: %.0f ms\n", bareOnDm);
        std::printf("(a) bare cursor: %lld rows in %.0f ms; ExecQuery: %d rows in %.0f ms\n", bareRows, bare,
                    dm.ClientDataSet1.RecordCount(), dataset);

        dm.ExecQuery(QString("SELECT * FROM BENCH WHERE ID <= %1 ORDER BY ID").arg(edits));
        ClientDataSet &ds = dm.ClientDataSet1;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ds.Edit();
            ds.FieldByName("NAME").SetAsString("edited " + ds.FieldByName("ID").AsString());
            ds.Post();
        }
        t.restart();
        const int failed = ds.ApplyUpdates(0);
        const double apply = t.nsecsElapsed() / 1e6;
        const double prepared = PreparedUpdatesMs(conn, edits);
        std::printf("(b) ApplyUpdates of %d rows: %.0f ms (%d failed); prepared UPDATEs: %.0f ms\n", edits, apply,
                    failed, prepared);
        dm.CloseAllConnections();
        conn.Close();
        std::printf("ratio (a) ExecQuery / bare cursor: %.2f (aim: at most 1.3)\n", dataset / bare);
        std::printf("ratio (b) ApplyUpdates / prepared: %.2f (aim: at most 1.5)\n", apply / prepared);
    } catch (const DbError &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
