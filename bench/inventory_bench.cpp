// Measures the inventory's look-ups on one embedded database of many items and copies:
//  - the item editor's barcode check (one exact, bound look-up of ITEMS by barcode), on barcodes
//    that copies carry and on barcodes none carries; aim: at most 5 ms each;
//  - the item editor's duplicate-title look-up of INVENTORY by title, likewise;
//  - the inventory window offscreen: medians of 21 first pages after a warm-up at each level,
//    from the start of DisplayPage until painted (aim: at most 50 ms), the first side-pane refresh
//    apart; the barcode "contains" search against the same SQL run by the client API alone (aim:
//    at most 1.2 times); the page with a whole-result count in flight, and the count's time.
// Each measure is one entry of kMeasures: a later measure over the same database adds an entry.
// Usage: inventory_bench [copies] [folder]   (copies 1000000 by default, one item per ten
// copies; a folder keeps the database between runs, and a database already filled there is used
// as it is)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/widgets/application.h"
#include "inventory/libform.h"
#include "tablewindow/searchpanel.h"
#include "tablewindow/totalcount.h"
#include "items/editnewlibform.h"
#include "support/bench_database.h"
#include "support/schema_db.h"
#include "support/table_window_load.h"

namespace {

struct Stats {
    double median = 0, p95 = 0, max = 0;
};

Stats StatsOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

using testsupport::Aim;

// Items with ten copies each; barcodes "I" and the copy's key padded to eight digits.
void Fill(DbConnection &db, int copies)
{
    const int items = std::max(1, copies / 10);
    db.Execute(QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                   "WHILE (I <= %1) DO BEGIN "
                   "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, CATEGORY, MANUFACTURER) VALUES (:I, "
                   "DECODE(MOD(:I, 5), 0, 'Drill', 1, 'Saw', 2, 'Ladder', 3, 'Wrench', 'Hammer') || ' ' || "
                   "LPAD(CAST(MOD(:I * 7919, 1000003) AS VARCHAR(10)), 7, '0'), 'Tool', 'Workshop', 'Brevant'); "
                   "I = I + 1; END END")
                   .arg(items));
    db.Execute(QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
                   "WHILE (I <= %1) DO BEGIN "
                   "INSERT INTO ITEMS (ID, IDNO, BARCODE, LOANED, PRINT_ITEM) VALUES (:I, MOD(:I - 1, %2) + 1, "
                   "'I' || LPAD(CAST(:I AS VARCHAR(10)), 8, '0'), 'N', ''); "
                   "I = I + 1; END END")
                   .arg(copies)
                   .arg(items));
    db.Execute(QStringLiteral("SET GENERATOR INVENTORY_GEN TO %1").arg(items));
    db.Execute(QStringLiteral("SET GENERATOR ITEMS_GEN TO %1").arg(copies));
}

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Elapsed and processor time of each look-up (the processor time of the process, the embedded
// engine's threads included, tells the cost apart from waiting on a busy machine).
struct Timings {
    std::vector<double> elapsed, cpu;
};

// Times one look-up per value; the first run of each kind warms the caches.
Timings Time(const QStringList &values, const std::function<void(const QString &)> &lookUp)
{
    lookUp(values.first());
    Timings t;
    for (const QString &v : values) {
        QElapsedTimer e;
        const double cpu0 = CpuMs();
        e.start();
        lookUp(v);
        t.elapsed.push_back(e.nsecsElapsed() / 1e6);
        t.cpu.push_back(CpuMs() - cpu0);
    }
    return t;
}

void Report(const char *what, const Timings &t, double aimMs)
{
    const Stats s = StatsOf(t.elapsed), c = StatsOf(t.cpu);
    std::printf("  %-24s %zu look-ups: elapsed median %.3f ms, p95 %.3f ms, max %.3f ms (aim %.0f ms: %s)\n"
                "  %-24s processor median %.3f ms, p95 %.3f ms, max %.3f ms\n",
                what, t.elapsed.size(), s.median, s.p95, s.max, aimMs, Aim(s.max <= aimMs), "", c.median, c.p95,
                c.max);
}

struct Bench {
    TDM &dm;
    int copies = 0;
    int items = 0;
};

void BarcodeCheck(Bench &b)
{
    const QString sql = "SELECT ID FROM ITEMS WHERE BARCODE = ?";
    std::printf("barcode check of the item editor:\n  %s\n  plan: %s\n", qPrintable(sql),
                qPrintable(testsupport::QueryPlan(b.dm.SQLConnection1, "SELECT ID FROM ITEMS WHERE BARCODE = 'x'")));
    QStringList carried, free;
    for (int i = 0; i < 200; ++i) {
        const int key = 1 + int(QRandomGenerator::global()->bounded(b.copies));
        carried << QStringLiteral("I%1").arg(key, 8, 10, QChar('0'));
        free << QStringLiteral("N%1").arg(key, 8, 10, QChar('0'));
    }
    int found = 0;
    const auto check = [&](const QString &code) { found += TEditNewLibForm::CopiesWithBarcode(code); };
    Report("barcodes copies carry", Time(carried, check), 5);
    Report("barcodes none carries", Time(free, check), 5);
    std::printf("  (%d copies found)\n", found);
}

void TitleLookUp(Bench &b)
{
    std::printf("duplicate-title look-up of the item editor:\n  plan: %s\n",
                qPrintable(testsupport::QueryPlan(b.dm.SQLConnection1,
                                                  "SELECT * FROM INVENTORY WHERE ITEM_NAME = 'x'")));
    QStringList titles;
    for (int i = 0; i < 200; ++i) {
        const int key = 1 + int(QRandomGenerator::global()->bounded(b.items));
        titles << b.dm.SQLConnection1.QueryValue("SELECT ITEM_NAME FROM INVENTORY WHERE IDNO = ?", {key}).toString();
    }
    const auto lookUp = [&](const QString &title) {
        b.dm.ExecQueryTmp2("SELECT * FROM INVENTORY WHERE ITEM_NAME = ?", {title});
        b.dm.TmpClientDataSet2.Close();
    };
    Report("titles of items", Time(titles, lookUp), 5);
}

// No count at all: the page alone.
class NoCount : public TTotalCount {
public:
    void Start(int, const QString &) override {}
    void Stop() override {}
};

double Median(std::vector<double> v) { return StatsOf(std::move(v)).median; }

// One page load of the window, from the start of DisplayPage until painted.
double PageMs(TLibForm &w)
{
    QElapsedTimer t;
    t.start();
    w.GoToFirstPage();
    w.RefreshWithNewQuery();
    w.repaint();
    return t.nsecsElapsed() / 1e6;
}

void InventoryWindow(Bench &b)
{
    b.dm.PageSize = 100;
    for (const char *f : {"INVENTORY.sort", "INVENTORY2.sort", "LIB_GRIDFIELDS.txt", "LIB_GRIDFIELDS2.txt"})
        QFile::remove(DbDir + f);
    std::printf("inventory window, page size 100:\n");

    // ---- first loads at each copy (how it opens), with the real count beside them ----
    std::vector<double> loads, panes;
    QString firstSql;
    for (int i = 0; i < 22; ++i) {
        TLibForm w;
        const double ms = testsupport::FirstLoadMs(w);
        QElapsedTimer t;
        t.start();
        w.GridTimerTimer();
        const double pane = t.nsecsElapsed() / 1e6;
        if (i > 0) { // the first one warms the caches
            loads.push_back(ms);
            panes.push_back(pane);
        }
        firstSql = w.FOldQuery;
        w.reject();
    }
    std::printf("  each copy: %s\n  plan: %s\n", qPrintable(firstSql),
                qPrintable(testsupport::QueryPlan(b.dm.SQLConnection1, firstSql)));
    std::printf("  first load at each copy, DisplayPage to painted, median of 21: %.2f ms (aim 50 ms: %s)\n",
                Median(loads), Aim(Median(loads) <= 50));
    std::printf("  side panes refreshed for the first row: median %.2f ms\n", Median(panes));

    TLibForm w;
    w.SetTotalCount(std::make_unique<NoCount>());
    w.show();
    QCoreApplication::processEvents();
    w.Timer1->stop();
    w.Timer1Timer();

    // ---- the record level ----
    w.ItemsWithCopiesCB->setChecked(false);
    std::vector<double> records;
    PageMs(w);
    for (int i = 0; i < 21; ++i)
        records.push_back(PageMs(w));
    std::printf("  records: %s\n  plan: %s\n", qPrintable(w.FOldQuery),
                qPrintable(testsupport::QueryPlan(b.dm.SQLConnection1, w.FOldQuery)));
    std::printf("  page 1 of the records, median of 21: %.2f ms (aim 50 ms: %s)\n", Median(records),
                Aim(Median(records) <= 50));
    w.ItemsWithCopiesCB->setChecked(true);

    // ---- the barcode "contains" search against its SQL alone ----
    auto *search = w.Module<TSearchPanel>();
    search->FieldFindCB->setCurrentText(b.dm.ItemBarcodeField);
    search->FindCB->setEditText(QStringLiteral("0012345"));
    PageMs(w);
    const QString sql = w.FOldQuery;
    testsupport::RawQueryMs(b.dm.SQLConnection1, sql);
    std::vector<double> shown, raw;
    for (int i = 0; i < 21; ++i) {
        raw.push_back(testsupport::RawQueryMs(b.dm.SQLConnection1, sql));
        shown.push_back(PageMs(w));
    }
    const double ratio = Median(shown) / Median(raw);
    std::printf("  barcode contains: %s\n  plan: %s\n", qPrintable(sql),
                qPrintable(testsupport::QueryPlan(b.dm.SQLConnection1, sql)));
    std::printf("  window %.2f ms, client API alone %.2f ms, ratio %.2f (aim 1.2: %s); %d rows\n", Median(shown),
                Median(raw), ratio, Aim(ratio <= 1.2), int(b.dm.ClientDataSet1.RecordCount()));
    search->FindCB->setEditText(QString());

    // ---- the page with a count in flight ----
    TWorkerTotalCount counter;
    qint64 counted = -1;
    {
        QEventLoop loop;
        QObject::connect(&counter, &TTotalCount::Counted, &loop, [&](int, qint64 n) {
            counted = n;
            loop.quit();
        });
        PageMs(w);
        QElapsedTimer t;
        t.start();
        counter.Start(1, w.CountQuery());
        loop.exec();
        std::printf("  whole-result count at each copy on the worker: %lld rows in %.1f ms\n", counted,
                    t.nsecsElapsed() / 1e6);
        QObject::disconnect(&counter, nullptr, &loop, nullptr);
    }
    std::vector<double> alone, beside;
    for (int i = 0; i < 21; ++i)
        alone.push_back(PageMs(w));
    for (int i = 0; i < 21; ++i) {
        counter.Start(i + 2, w.CountQuery());
        QThread::msleep(2); // the count is under way
        beside.push_back(PageMs(w));
    }
    counter.Stop();
    std::printf("  page 1 at each copy: %.2f ms alone, %.2f ms with a count in flight (ratio %.2f)\n", Median(alone),
                Median(beside), Median(beside) / Median(alone));
    w.reject();
}

const std::vector<std::pair<const char *, std::function<void(Bench &)>>> kMeasures = {
    {"barcode check", BarcodeCheck},
    {"title look-up", TitleLookUp},
    {"inventory window", InventoryWindow},
};

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    const int copies = argc > 1 ? QString(argv[1]).toInt() : 1000000;
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 2, tmp.path());
    try {
        const QString path = testsupport::BenchDatabase(folder, "inventory_bench.fdb",
                                                        QString::number(copies) + " copies",
                                                        [copies](DbConnection &db) { Fill(db, copies); });
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, path);
        Bench b{dm};
        b.copies = dm.SQLConnection1.QueryValue("SELECT COUNT(*) FROM ITEMS").toInt();
        b.items = dm.SQLConnection1.QueryValue("SELECT COUNT(*) FROM INVENTORY").toInt();
        QFile load("/proc/loadavg");
        const QByteArray loadavg = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
        std::printf("INVENTORY: %d items, ITEMS: %d copies; load average %s\n\n", b.items, b.copies,
                    loadavg.constData());
        for (const auto &[name, measure] : kMeasures) {
            measure(b);
            std::printf("\n");
        }
        dm.CloseAllConnections();
        DM = nullptr;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
