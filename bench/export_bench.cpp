// The export's text writer over 1,000,000 rows of six columns whose values hold commas and quotes:
// "Commas", "Quotes" and UTF-8, read by a unidirectional dataset from an embedded database.
// Prints the time, the rows per second over the whole export and how much the resident size grew
// while it ran (sampled every 10 ms through the progress call).
// Usage: export_bench [rows] [database file]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/fbenv.h"
#include "reports/model/exportwriter.h"

namespace {

qint64 ResidentBytes()
{
    // The second field of statm is the resident size in pages, counted here as 4096 bytes each:
    // 2560 pages give 10,485,760 bytes. An unreadable file gives 0.
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLongLong() * 4096 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Counts only when the database is created below; an existing file is exported with the rows
    // it already holds.
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    QTemporaryDir tmp;
    fbenv::PrepareEmbeddedEngine(tmp.path() + "/firebird");
    const QString path = argc > 2 ? QString(argv[2]) : tmp.path() + "/export.fdb";
    try {
        // Asked before CreateDatabase, since afterwards the file would exist and the table would
        // never be filled. A path given by the caller outlives the run and is reused, while the
        // default one goes with the temporary directory.
        const bool make = !QFile::exists(path);
        if (make)
            DbConnection::CreateDatabase(path, "SYSDBA", {}, false);
        DbConnection conn("bench");
        conn.SetParam("Database", path);
        if (make) {
            conn.ExecuteScript("CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(60), "
                               "AUTHOR VARCHAR(40), QTY INTEGER, PRICE NUMERIC(15,2), DAY_ DATE);");
            QElapsedTimer fill;
            fill.start();
            // The loop runs inside the engine, so filling takes one statement instead of one per
            // row. Row 100 gets the title 'Title, "part" 100', the author "O'Brien, J." and the
            // quantity 3 (100 mod 97).
            conn.Execute(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                 "INSERT INTO BENCH VALUES (:I, 'Title, \"part\" ' || :I, 'O''Brien, J.', "
                                 "MOD(:I, 97), :I / 7.0, DATEADD(MOD(:I, 3650) DAY TO DATE '2000-01-01')); "
                                 "I = I + 1; END END")
                             .arg(rows));
            std::printf("filled %d rows in %lld ms\n", rows, fill.elapsed());
        }
        ClientDataSet ds("export");
        ds.SetConnection(&conn);
        ds.Unidirectional = true;
        TExportTextSettings s;
        s.Header = true;
        s.Separator = u',';
        // The author's apostrophe is the delimiter itself and its comma the separator, so every
        // row makes the writer deal with both inside a value.
        s.Delimiter = u'\'';
        s.Utf8 = true;
        const QString file = tmp.path() + "/export.txt";
        // Taken before the dataset opens, so memory used by the query counts as growth too.
        const qint64 before = ResidentBytes();
        qint64 peak = before;
        QElapsedTimer clock;
        // Started before Open, so the time covers running the query as well as writing the file.
        clock.start();
        ds.Open("SELECT * FROM BENCH");
        const TExportResult r = WriteExportText(
            ds, {"ID", "TITLE", "AUTHOR", "QTY", "PRICE", "DAY_"}, s, file,
            [&](qint64) {
                peak = std::max(peak, ResidentBytes());
                return true;
            },
            10);
        // At least 1 ms, as the rate below divides by it: 1,000,000 rows in 4000 ms are 250,000
        // rows/s.
        const qint64 ms = std::max<qint64>(1, clock.elapsed());
        // One more sample catches growth since the last progress call.
        peak = std::max(peak, ResidentBytes());
        if (!r.Finished()) {
            std::printf("export failed: %s\n", qPrintable(r.Error));
            return 1;
        }
        std::printf("exported %lld rows (%lld bytes) in %lld ms: %.0f rows/s (aim: at least 200,000); "
                    "resident size grew by %lld KB at most (aim: at most 16 MB)\n",
                    r.Rows, QFileInfo(file).size(), ms, r.Rows * 1000.0 / ms, (peak - before) / 1024);
    } catch (const DbError &e) {
        std::printf("error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
