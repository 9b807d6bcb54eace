// Measures the dataset layer against the bare client API on one embedded database:
//  (a) filling a client dataset with every row of a 1,000,000-row table against a cursor loop
//      that only fetches;
//  (b) ApplyUpdates of 10,000 edited rows against the same UPDATEs run as one prepared statement;
//  (c) the memory of a dataset of INVENTORY_NEW rows of typical values: bytes per row against
//      the bytes of the values (by the dataset's own count and by the process's resident size),
//      and its fill against a bare cursor over the same rows;
//  (d) opening a dataset of 100 rows (a page of a table window, a look-up) against a bare cursor
//      over the same rows;
//  (e) a unidirectional read of every INVENTORY_NEW row (each value read as text) against a bare
//      cursor, and the memory it holds.
// Times are medians of repeated runs, since other work may share the machine.
// Usage: dataset_bench [rows] [inventory rows] [parts, e.g. "abcde"] [database file]
// A database file that exists is used as it is (the tables are made only the first time), so
// that a profiler (valgrind --tool=callgrind --toggle-collect=...) can run on the reads alone.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <ctime>
#include <malloc.h>

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/db/fbapi.h"
#include "core/db/fbenv.h"
#include "core/datamodule/schema.h"

using namespace Firebird;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The process's resident memory in bytes.
qint64 ResidentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

// Fetches every row as a program that reads them itself would: one message buffer, and the
// contents of the memos and blobs that are not null.
qint64 BareCursor(DbConnection &conn, const QString &sql, const QVariantList &params = {})
{
    ITransaction *tx = fbapi::StartTransaction(conn.Attachment(), true);
    qint64 rows = 0;
    {
        fbapi::Statement stmt(conn.Attachment(), tx, sql);
        IResultSet *rs = stmt.OpenCursor(tx, params);
        std::vector<unsigned char> buf(stmt.OutputLength());
        std::vector<const fbapi::Column *> blobs;
        for (const fbapi::Column &c : stmt.OutputColumns())
            if (c.IsBlob())
                blobs.push_back(&c);
        fbapi::Status st;
        while (rs->fetchNext(&st, buf.data()) == IStatus::RESULT_OK) {
            for (const fbapi::Column *c : blobs)
                if (!fbapi::IsNull(*c, buf.data()))
                    fbapi::ReadBlob(conn.Attachment(), tx, *reinterpret_cast<const ISC_QUAD *>(buf.data() + c->offset));
            ++rows;
        }
        rs->close(&st);
    }
    fbapi::Commit(tx);
    return rows;
}

void FillDataSet(ClientDataSet &ds, const QString &sql, const QVariantList &params = {}) { ds.Open(sql, params); }

double Ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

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
    return Ms(t);
}

// The process's processor time in ms: unlike the elapsed time it does not grow while other work
// holds the processors.
double CpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Medians {
    double bare = 0, dataset = 0;       // elapsed
    double bareCpu = 0, datasetCpu = 0; // processor time
    double Ratio() const { return dataset / bare; }
    double CpuRatio() const { return datasetCpu / bareCpu; }
};

// Runs bare and then dataset, alternately, runs times each (the argument is the run); the medians
// of their times. Before each dataset run, untimed: releasing the rows of the one before.
Medians Alternate(int runs, const std::function<void(int)> &bare, const std::function<void(int)> &dataset,
                  const std::function<void()> &untimed = {})
{
    std::vector<double> b, d, bc, dc;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        double cpu = CpuMs();
        bare(i);
        b.push_back(Ms(t));
        bc.push_back(CpuMs() - cpu);
        if (untimed)
            untimed();
        t.restart();
        cpu = CpuMs();
        dataset(i);
        d.push_back(Ms(t));
        dc.push_back(CpuMs() - cpu);
    }
    return {Median(b), Median(d), Median(bc), Median(dc)};
}

const char *kTypicalInventory = R"SQL(
EXECUTE BLOCK AS
DECLARE I INTEGER = 1;
DECLARE B INTEGER;
BEGIN
  WHILE (I <= %1) DO BEGIN
    B = MOD(I, 4);
    INSERT INTO INVENTORY_NEW (ID, DATE_ADDED, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER, MODEL, MODELNR, ISBN,
      AUTHOR, STORAGE, SUPPLIER, NOTES, IMAGE, PRINT, CUSTOM1, BARCODE, LOANED, PRINT_ITEM, CALL, SERIAL,
      ITEM_NOTES, CONSUMABLE, TOTAL_QTY, IN_QTY, OUT_QTY, MISSING, AUDIT, MAINT_LAST, MAINT_NEXT, MAINT_TYPE,
      MAINT_CAL, FAILED)
    VALUES (:I, DATEADD(MOD(:I, 3650) DAY TO DATE '2012-01-01'),
      DECODE(:B, 0, 'Die Geschichte der Mathematik in zwölf Kapiteln, Band ' || MOD(:I, 12),
                 1, 'Cordless drill 18 V with two batteries ' || MOD(:I, 97),
                 2, 'Laptop 14" ' || MOD(:I, 13) || ' GB', 'Projector cable HDMI 5 m'),
      DECODE(:B, 0, 'Book', 1, 'Tool', 2, 'Computer', 'Cable'),
      DECODE(:B, 0, 'History of science', 1, 'Power tools', 2, 'Laptops', 'Accessories'),
      IIF(:B = 0, NULL, 'Maker ' || MOD(:I, 50)), IIF(:B = 0, NULL, 'Model ' || MOD(:I, 500)),
      IIF(:B = 0, NULL, 'M-' || MOD(:I, 9000)), IIF(:B = 0, '978' || LPAD(MOD(:I, 10000000), 10, '0'), NULL),
      IIF(:B = 0, 'Müller, Jürgen', NULL), 'Shelf ' || MOD(:I, 40) || ', room ' || MOD(:I, 7),
      'Supplier ' || MOD(:I, 20), IIF(MOD(:I, 100) = 0, 'Returned with a scratch on the lid; checked ' || :I, NULL),
      IIF(MOD(:I, 10) = 0, 'images/' || :I || '.jpg', NULL), 'Y', 'Dept ' || MOD(:I, 7), LPAD(:I, 8, '0'),
      IIF(MOD(:I, 5) = 0, 'Y', 'N'), 'N', IIF(:B = 0, 'QA ' || MOD(:I, 1000) || '.B' || MOD(:I, 9), NULL),
      IIF(:B = 0, NULL, 'SN' || (:I * 7919)), IIF(MOD(:I, 20) = 0, 'Handle with care', NULL), 'N', 1,
      IIF(MOD(:I, 5) = 0, 0, 1), IIF(MOD(:I, 5) = 0, 1, 0), 'N', 'N',
      IIF(:B = 1, DATE '2024-03-01', NULL), IIF(:B = 1, DATE '2025-03-01', NULL), IIF(:B = 1, 2, NULL), 'N', 'N');
    I = I + 1;
  END
END
)SQL";

// The bytes of the values of a table's rows: texts, memos and blobs by their stored bytes, other
// values by their binary size; nulls take nothing.
qint64 ValueBytes(DbConnection &conn, ClientDataSet &ds, const QString &table)
{
    ds.Open(QString("SELECT FIRST 1 * FROM %1").arg(table));
    QStringList terms;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const FieldDef &d = ds.Def(i);
        const QString name = '"' + d.origin + '"';
        int size = 0;
        switch (d.kind) {
        case FieldKind::Text:
        case FieldKind::Memo:
        case FieldKind::Blob:
            terms << QString("COALESCE(OCTET_LENGTH(%1), 0)").arg(name);
            continue;
        case FieldKind::Boolean:
            size = 1;
            break;
        case FieldKind::SmallInt:
            size = 2;
            break;
        case FieldKind::Integer:
        case FieldKind::Float:
        case FieldKind::Date:
        case FieldKind::Time:
            size = 4;
            break;
        default:
            size = d.kind == FieldKind::Numeric ? int(d.length) : 8;
            break;
        }
        terms << QString("IIF(%1 IS NULL, 0, %2)").arg(name).arg(size);
    }
    ds.Close();
    return conn.QueryValue(QString("SELECT SUM(%1) FROM %2").arg(terms.join(" + "), table)).toLongLong();
}

void PartInventory(DbConnection &conn, int runs)
{
    const QString all = "SELECT * FROM INVENTORY_NEW";
    ClientDataSet ds("inventory");
    ds.SetConnection(&conn);
    const qint64 values = ValueBytes(conn, ds, "INVENTORY_NEW");
    BareCursor(conn, all); // the engine's page cache is filled once, before the measurements
    malloc_trim(0);
    const qint64 before = ResidentBytes();
    QElapsedTimer t;
    t.start();
    FillDataSet(ds, all);
    const double once = Ms(t);
    const qint64 resident = ResidentBytes() - before;
    const double n = std::max(1, ds.RecordCount());
    std::printf("(c) %d INVENTORY_NEW rows in %.0f ms: values %.1f bytes a row; dataset %.1f bytes a row by its "
                "count (%.2f x the values), %.1f by resident size (%.2f x)\n",
                ds.RecordCount(), once, values / n, ds.RowBytes() / n, ds.RowBytes() / double(values), resident / n,
                resident / double(values));
    std::printf("    (the engine's message for one row: %u bytes)\n", [&] {
        ITransaction *tx = fbapi::StartTransaction(conn.Attachment(), true);
        unsigned len = fbapi::Statement(conn.Attachment(), tx, all).OutputLength();
        fbapi::Rollback(tx);
        return len;
    }());
    qint64 bareRows = 0;
    const Medians m = Alternate(
        runs, [&](int) { bareRows = BareCursor(conn, all); }, [&](int) { FillDataSet(ds, all); },
        [&] { ds.Close(); });
    std::printf("(c) bare cursor: %lld rows in %.0f ms; dataset: %d rows in %.0f ms (medians of %d)\n", bareRows,
                m.bare, ds.RecordCount(), m.dataset, runs);
    std::printf("ratio (c) dataset / bare cursor over INVENTORY_NEW: %.2f elapsed, %.2f processor time\n", m.Ratio(),
                m.CpuRatio());
}

void PartSmall(DbConnection &conn, int inventoryRows, int runs)
{
    const QString page = "SELECT * FROM INVENTORY_NEW WHERE ID BETWEEN ? AND ?";
    ClientDataSet ds("page");
    ds.SetConnection(&conn);
    const int pages = std::max(1, inventoryRows / 100);
    auto params = [&](int run) {
        const int from = (run * 7919) % pages * 100 + 1;
        return QVariantList{from, from + 99};
    };
    qint64 rows = 0;
    const Medians m = Alternate(
        runs, [&](int run) { rows = BareCursor(conn, page, params(run)); },
        [&](int run) { FillDataSet(ds, page, params(run)); });
    std::printf("(d) page of %lld rows: bare cursor %.3f ms, dataset %.3f ms (medians of %d)\n", rows, m.bare,
                m.dataset, runs);
    std::printf("ratio (d) dataset / bare cursor, 100 rows: %.2f elapsed, %.2f processor time (aim: at most 1.3)\n",
                m.Ratio(), m.CpuRatio());
}

void PartForward(DbConnection &conn, int runs)
{
    const QString all = "SELECT * FROM INVENTORY_NEW";
    ClientDataSet ds("forward");
    ds.SetConnection(&conn);
    ds.Unidirectional = true;
    qint64 rows = 0, held = 0, resident = 0;
    int read = 0;
    const Medians m = Alternate(
        runs, [&](int) { rows = BareCursor(conn, all); },
        [&](int) {
            const qint64 before = ResidentBytes();
            for (ds.Open(all); !ds.Eof(); ds.Next()) {
                for (int c = 0; c < ds.FieldCount(); ++c)
                    ds.TextAt(0, c);
                held = std::max(held, ds.RowBytes());
            }
            read = ds.RecNo();
            resident = std::max(resident, ResidentBytes() - before);
        },
        [&] {
            ds.Close();
            malloc_trim(0);
        });
    std::printf("(e) bare cursor: %lld rows in %.0f ms; unidirectional read of every value as text: %d rows in "
                "%.0f ms (medians of %d); at most %lld bytes of rows held, resident size grew by %lld KB\n",
                rows, m.bare, read, m.dataset, runs, held, resident / 1024);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    const int inventoryRows = argc > 2 ? QString(argv[2]).toInt() : 1000000;
    const QString parts = argc > 3 ? QString(argv[3]) : QString("abcde");
    const int edits = std::min(10000, rows);
    QTemporaryDir tmp;
    fbenv::PrepareEmbeddedEngine(tmp.path() + "/firebird");
    const QString path = argc > 4 ? QString(argv[4]) : tmp.path() + "/bench.fdb";
    try {
        const bool make = !QFile::exists(path);
        if (make)
            DbConnection::CreateDatabase(path, "SYSDBA", {}, false);
        DbConnection conn("bench");
        conn.SetParam("Database", path);
        if (make) {
            conn.ExecuteScript(TemplateDdl());
            conn.ExecuteScript("CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
                               "QTY INTEGER, PRICE NUMERIC(15,2), DAY_ DATE, LOANED VARCHAR(1));");
            QElapsedTimer fill;
            fill.start();
            conn.Execute(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                 "INSERT INTO BENCH VALUES (:I, 'Item number ' || :I, MOD(:I, 97), :I / 7.0, "
                                 "DATEADD(MOD(:I, 3650) DAY TO DATE '2000-01-01'), 'N'); I = I + 1; END END")
                             .arg(rows));
            conn.Execute(QString(kTypicalInventory).arg(inventoryRows));
            std::printf("filled %d and %d rows in %.0f ms\n", rows, inventoryRows, Ms(fill));
        }

        const int runs = 7;
        if (parts.contains('a')) {
            TDM dm;
            dm.SQLConnection1.BeforeConnect = nullptr; // the bench names its database itself
            dm.SQLConnection1.SetParam("Database", path);
            const QString all = "SELECT * FROM BENCH";
            // Warm the page cache and both attachments once so that every run reads from memory.
            BareCursor(conn, all);
            dm.ExecQuery(all);
            qint64 bareRows = 0;
            const Medians m = Alternate(
                runs, [&](int) { bareRows = BareCursor(dm.SQLConnection1, all); }, [&](int) { dm.ExecQuery(all); },
                [&] { dm.ClientDataSet1.Close(); });
            std::printf("(a) bare cursor: %lld rows in %.0f ms; ExecQuery: %d rows in %.0f ms (medians of %d)\n",
                        bareRows, m.bare, dm.ClientDataSet1.RecordCount(), m.dataset, runs);
            std::printf("    dataset %.1f bytes a row by its count\n",
                        dm.ClientDataSet1.RowBytes() / double(std::max(1, dm.ClientDataSet1.RecordCount())));
            std::printf("ratio (a) ExecQuery / bare cursor: %.2f elapsed, %.2f processor time (aim: at most 1.3)\n",
                        m.Ratio(), m.CpuRatio());

            if (parts.contains('b')) {
                dm.ExecQuery(QString("SELECT * FROM BENCH WHERE ID <= %1 ORDER BY ID").arg(edits));
                ClientDataSet &ds = dm.ClientDataSet1;
                for (ds.First(); !ds.Eof(); ds.Next()) {
                    ds.Edit();
                    ds.FieldByName("NAME").SetAsString("edited " + ds.FieldByName("ID").AsString());
                    ds.Post();
                }
                QElapsedTimer t;
                t.start();
                const int failed = ds.ApplyUpdates(0);
                const double apply = Ms(t);
                const double prepared = PreparedUpdatesMs(conn, edits);
                std::printf("(b) ApplyUpdates of %d rows: %.0f ms (%d failed); prepared UPDATEs: %.0f ms\n", edits,
                            apply, failed, prepared);
                std::printf("ratio (b) ApplyUpdates / prepared: %.2f (aim: at most 1.5)\n", apply / prepared);
            }
            dm.CloseAllConnections();
        }
        if (parts.contains('c'))
            PartInventory(conn, 3);
        if (parts.contains('d'))
            PartSmall(conn, inventoryRows, 301);
        if (parts.contains('e'))
            PartForward(conn, 3);
        conn.Close();
    } catch (const DbError &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
