// Measures the table window over a large staging table, offscreen, on one embedded database:
//  - the plan and time of the first page in the default order (title, key);
//  - the median of 21 first loads of the window of new items, from the start of its first
//    DisplayPage until the window is painted (Timer1's 100 ms wait not counted), with the real
//    whole-result count running beside it; aim: at most 50 ms;
//  - DisplayPage against the same SQL fetched by the client API alone (fbapi::ReadOnlyQuery,
//    blobs read), medians on page 1 and page 1,000; aim: at most 1.2;
//  - the time of the whole-result count, and DisplayPage's median with counts running beside it;
//  - the process's resident memory after page 1 and after 200 more pages; aim: at most 5 MB more.
// Usage: tablewindow_bench [rows] [folder]   (rows 1000000 by default; a folder keeps the database
// between runs, and a database already filled there is used as it is)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/widgets/application.h"
#include "inventory/libnewform.h"
#include "tablewindow/totalcount.h"
#include "support/bench_database.h"
#include "support/schema_db.h"
#include "support/table_window_load.h"

namespace {

// No count at all: DisplayPage alone.
class NoCount : public TTotalCount {
public:
    void Start(int, const QString &) override {}
    void Stop() override {}
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ResidentMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void Fill(DbConnection &db, int rows)
{
    // Titles out of key order (a multiplicative scatter), ten tool words, a note on every tenth row.
    db.Execute(QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE W VARCHAR(20); BEGIN "
                   "WHILE (I <= %1) DO BEGIN "
                   "W = DECODE(MOD(I, 10), 0, 'Drill', 1, 'Saw', 2, 'Ladder', 3, 'Wrench', 4, 'Hammer', "
                   "5, 'Caliper', 6, 'Grinder', 7, 'Clamp', 8, 'Level', 'Torch'); "
                   "INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER, MODEL, MODELNR, BARCODE, "
                   "STORAGE, SUPPLIER, NOTES) VALUES (:I, :W || ' ' || LPAD(CAST(MOD(:I * 7919, 1000003) AS "
                   "VARCHAR(10)), 7, '0'), 'Tool', 'Workshop', 'Brevant', 'M-' || MOD(:I, 997), 'N' || MOD(:I, 89), "
                   "'T' || :I, 'Shelf ' || MOD(:I, 40), 'Supplier ' || MOD(:I, 12), "
                   "IIF(MOD(:I, 10) = 0, 'Checked on arrival, manual in the box.', NULL)); "
                   "I = I + 1; END END")
                   .arg(rows));
    db.Execute(QStringLiteral("SET GENERATOR INV_NEW_GEN TO %1").arg(rows));
}

double DisplayPageMs(TTableWindow &w, int page)
{
    w.Pager.GoToPage(QString::number(page));
    QElapsedTimer t;
    t.start();
    w.DisplayPage();
    return t.nsecsElapsed() / 1e6;
}

using testsupport::Aim;

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 2, tmp.path());
    try {
        const QString path = testsupport::BenchDatabase(folder, "tablewindow_bench.fdb",
                                                        QString::number(rows) + " staging rows",
                                                        [rows](DbConnection &db) { Fill(db, rows); });
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, path);
        QFile::remove(DbDir + "INVENTORY_NEW.sort");
        dm.PageSize = 100;
        const qint64 total = dm.SQLConnection1.QueryValue("SELECT COUNT(*) FROM INVENTORY_NEW").toLongLong();
        std::printf("INVENTORY_NEW: %lld rows, page size 100\n\n", total);

        const QString firstPage = "SELECT * FROM INVENTORY_NEW ORDER BY ITEM_NAME, ID ROWS 1 TO 100";
        std::printf("first page in the default order:\n  %s\n  plan: %s\n", qPrintable(firstPage),
                    qPrintable(testsupport::QueryPlan(dm.SQLConnection1, firstPage)));
        testsupport::RawQueryMs(dm.SQLConnection1, firstPage); // warm
        std::printf("  fetched alone in %.2f ms\n", testsupport::RawQueryMs(dm.SQLConnection1, firstPage));
        const auto top = dm.SQLConnection1.QueryRows("SELECT ID, ITEM_NAME FROM INVENTORY_NEW ORDER BY ITEM_NAME, ID ROWS 1 TO 3");
        for (const auto &r : top)
            std::printf("  %s  %s\n", qPrintable(r.value(0).toString()), qPrintable(r.value(1).toString()));

        // ---- first loads, with the real count beside them ----
        std::vector<double> loads;
        for (int i = 0; i < 22; ++i) {
            TLibNewForm w;
            const double ms = testsupport::FirstLoadMs(w);
            if (i > 0) // the first one warms the caches
                loads.push_back(ms);
            w.reject();
        }
        const double firstLoad = Median(loads);
        std::printf("\nfirst load, DisplayPage to painted, median of 21: %.2f ms (aim 50 ms: %s)\n", firstLoad,
                    Aim(firstLoad <= 50));

        // ---- DisplayPage against the client API alone ----
        TLibNewForm w;
        w.SetTotalCount(std::make_unique<NoCount>());
        w.show();
        QCoreApplication::processEvents();
        w.Timer1->stop();
        w.Timer1Timer();
        for (int page : {1, 1000}) {
            std::vector<double> shown, raw;
            DisplayPageMs(w, page);
            const QString sql = w.FOldQuery;
            testsupport::RawQueryMs(dm.SQLConnection1, sql);
            for (int i = 0; i < 21; ++i) {
                raw.push_back(testsupport::RawQueryMs(dm.SQLConnection1, sql));
                shown.push_back(DisplayPageMs(w, page));
            }
            const double ratio = Median(shown) / Median(raw);
            std::printf("page %d (%s): DisplayPage %.2f ms, client API alone %.2f ms, ratio %.2f (aim 1.2: %s)\n",
                        page, qPrintable(sql.mid(sql.indexOf(" ROWS "))), Median(shown), Median(raw), ratio,
                        Aim(ratio <= 1.2));
        }

        // ---- the count, and pages while counts run ----
        {
            TWorkerTotalCount counter;
            qint64 counted = -1;
            QEventLoop loop;
            QObject::connect(&counter, &TTotalCount::Counted, &loop, [&](int, qint64 n) {
                counted = n;
                loop.quit();
            });
            std::vector<double> counts;
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer t;
                t.start();
                counter.Start(i + 1, w.CountQuery());
                loop.exec();
                counts.push_back(t.nsecsElapsed() / 1e6);
            }
            std::printf("\nwhole-result count on the worker: %lld rows, median of 5 %.1f ms\n", counted, Median(counts));

            std::vector<double> alone, beside;
            for (int i = 0; i < 21; ++i)
                alone.push_back(DisplayPageMs(w, 1));
            int ticket = 100;
            QObject::disconnect(&counter, nullptr, &loop, nullptr);
            for (int i = 0; i < 21; ++i) {
                counter.Start(++ticket, "SELECT COUNT(*) FROM INVENTORY_NEW");
                QThread::msleep(2); // the count is under way
                beside.push_back(DisplayPageMs(w, 1));
            }
            counter.Stop();
            std::printf("DisplayPage page 1: %.2f ms alone, %.2f ms with a count running\n", Median(alone), Median(beside));
        }

        // ---- memory over 200 pages ----
        DisplayPageMs(w, 1);
        QCoreApplication::processEvents();
        const double page1 = ResidentMb();
        for (int page = 2; page <= 201; ++page) {
            w.BitBtn3Click();
            QCoreApplication::processEvents();
        }
        const double after = ResidentMb();
        std::printf("\nresident memory: %.1f MB after page 1, %.1f MB after 200 more pages (+%.1f MB; aim 5 MB: %s)\n",
                    page1, after, after - page1, Aim(after - page1 <= 5));
        std::printf("counter on page 201: %s\n", qPrintable(w.RecNoLabel->text()));
        w.reject();
        dm.CloseAllConnections();
        DM = nullptr;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
