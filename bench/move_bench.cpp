// Measures "Move Items" of the window of new items over a large staging table, offscreen, on an
// embedded database: 100,000 staging rows (half of them copies of 10,000 existing items by title
// and model number, a tenth with barcodes that copies have already, a tenth without barcode),
// page size 0, "ALL Items" with the progress window; aim: at least 20,000 rows/s. It also times
// the mover and the run alone, without window or progress window, each time on a fresh copy of the
// data, without and with the web search's change log on the inventory (its trigger: aim under 5 %
// slower). On a machine that others load too one pair of runs says little, so the two alternate
// (A B B A ...) and the median of the pairs' ratios is the figure, for the wall time, the
// processor time (the embedded engine works in this process) and the pages written (under forced
// writes each one a write the move waits for; a count the others' load does not sway, the batches
// being of a fixed number of rows there). Then the
// trigger alone: its cost on one write, and that times the log entries the move wrote.
// Usage: move_bench [rows] [folder] [pairs] [--mover-only]
//   folder        keeps the filled source database between runs
//   pairs         runs without and with the change log (7 by default)
//   --mover-only  leaves the window out
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/datamodule/searchlog.h"
#include "core/db/connectionfile.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/db/transaction.h"
#include "core/files/folders.h"
#include "core/widgets/application.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/radiogroup.h"
#include "inventory/libnewform.h"
#include "inventory/model/newitemmover.h"
#include "tablewindow/movetab.h"
#include "support/bench_database.h"
#include "support/table_window_load.h"

namespace {

void Fill(DbConnection &db, int rows)
{
    db.Execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 10000) DO BEGIN "
        "INSERT INTO INVENTORY (IDNO, ITEM_NAME, MODELNR, TYPE) VALUES (:I, 'ITEM ' || :I, 'M' || MOD(:I, 7), 'Tool'); "
        "INSERT INTO ITEMS (ID, IDNO, BARCODE) VALUES (:I, :I, 'C' || :I); I = I + 1; END END"));
    db.Execute(QStringLiteral("SET GENERATOR INVENTORY_GEN TO 10000"));
    db.Execute(QStringLiteral("SET GENERATOR ITEMS_GEN TO 10000"));
    db.Execute(QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE K INTEGER; BEGIN WHILE (I <= %1) DO BEGIN "
                   "K = MOD(I, 10000) + 1; "
                   "INSERT INTO INVENTORY_NEW (ID, ITEM_NAME, MODELNR, TYPE, MANUFACTURER, BARCODE, SERIAL, COPY_NOTES) "
                   "VALUES (:I, IIF(MOD(:I, 2) = 0, 'ITEM ' || :K, 'FRESH ' || :I), IIF(MOD(:I, 2) = 0, 'M' || MOD(:K, 7), "
                   "'F'), 'Tool', 'Brevant', DECODE(MOD(:I, 10), 1, 'C' || :K, 3, '', 'S' || :I), 'SN' || :I, "
                   "'arrived'); I = I + 1; END END")
                   .arg(rows));
    db.Execute(QStringLiteral("SET GENERATOR INV_NEW_GEN TO %1").arg(rows));
}

// Pages the attachment has written so far.
qint64 PagesWritten(DbConnection &c)
{
    return c.QueryValue(QStringLiteral("SELECT I.MON$PAGE_WRITES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I "
                                       "ON I.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
        .toLongLong();
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Report(const char *what, int moved, int processed, double seconds)
{
    const double rate = seconds > 0 ? processed / seconds : 0;
    std::printf("%s: %d rows (%d moved) in %.2f s: %.0f rows/s (aim 20000: %s)\n", what, processed, moved, seconds, rate,
                rate >= 20000 ? "met" : "MISSED");
}

// The data module's connections look at the connection file before each statement, as the
// program's do (the bench's attachment leaves that out).
void WatchConnectionFile(TDM &dm)
{
    for (DbConnection *c : {&dm.SQLConnection1, &dm.SQLQueryConnection1})
        c->ParamsKey = [] { return ConnectionFileKey(DbDir, DbIniName); };
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 100000;
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 2, tmp.path());
    bool pairsGiven = false;
    const int pairsArg = argc > 3 ? QString(argv[3]).toInt(&pairsGiven) : 0;
    const int pairs = pairsGiven ? std::max(1, pairsArg) : 7;
    const bool moverOnly = app.arguments().contains(QStringLiteral("--mover-only"));
    try {
        const QString source = testsupport::BenchDatabase(folder, "move_bench.fdb",
                                                          QString::number(rows) + " staging rows",
                                                          [rows](DbConnection &db) { Fill(db, rows); });
        // ---- the window, "ALL Items" with the progress window ----
        if (!moverOnly) {
            TDM dm;
            testsupport::AttachBenchDataModule(dm, folder, testsupport::WorkCopy(source, folder, "move_bench_work.fdb"));
            WatchConnectionFile(dm);
            dm.PageSize = 0;
            dm.IsAdminLoggedIn = true;
            TLibNewForm w;
            w.show();
            QCoreApplication::processEvents();
            w.Timer1->stop();
            w.Timer1Timer();
            // With paging off the rows arrive on a worker; the move is timed once they are shown.
            testsupport::WaitForRows(w);
            TMoveTab &move = *w.Module<TMoveTab>();
            move.RadioGroup2->SetItemIndex(1);
            testsupport::ConfirmNextAction();
            QElapsedTimer t;
            t.start();
            move.BitBtn8->click();
            const double s = t.nsecsElapsed() / 1e9;
            Report("window, ALL Items", move.LastResult.Moved(), move.LastResult.Processed, s);
            if (move.MoveStatusForm) {
                std::printf("  new items %s, new copies %s, new barcodes %s, rows left in the grid %d\n",
                            qPrintable(move.MoveStatusForm->L8->text()), qPrintable(move.MoveStatusForm->L9->text()),
                            qPrintable(move.MoveStatusForm->L7->text()), w.GridData().RecordCount());
                move.MoveStatusForm->BitBtn2->click();
            } else {
                std::printf("  no progress window: the window moved nothing\n");
            }
            std::fflush(stdout);
            w.reject();
            dm.CloseAllConnections();
        }
        // ---- the mover and the run alone, without and with the web search's change log ----
        // Besides the wall time, the process's processor time: the embedded engine works in this
        // process, and its time is what the trigger adds, far less swayed by the others' load.
        struct Times {
            double wall = 0, cpu = 0;
            qint64 logged = 0; // entries the move left in the change log
            qint64 writes = 0; // pages the attachment wrote: what the disk is asked for, whatever its load
        };
        // The source once more with the change log in place, as the desktop program's opening
        // makes it: its making is no part of a move.
        const QString loggedSource = folder + "move_bench_logged.fdb";
        {
            TDM dm;
            testsupport::AttachBenchDataModule(dm, folder, testsupport::WorkCopy(source, folder, "move_bench_logged.fdb"));
            searchlog::UpgradeSearchLog(dm.SQLQueryConnection1);
            dm.CloseAllConnections();
        }
        const auto moveAlone = [&](bool searchLog) {
            TDM dm;
            testsupport::AttachBenchDataModule(dm, folder,
                                               testsupport::WorkCopy(searchLog ? loggedSource : source, folder, "move_bench_work.fdb"));
            WatchConnectionFile(dm);
            dm.ClientDataSet1.Open("SELECT * FROM INVENTORY_NEW");
            const qint64 writesBefore = PagesWritten(dm.SQLQueryConnection1);
            const double cpuBefore = ProcessCpuSeconds();
            QElapsedTimer t;
            t.start();
            TNewItemMover mover(dm.SQLQueryConnection1, TIfItemExists::AddAnotherCopy,
                                [&dm] { return dm.ClientDataSet1.Fields(0).Value(); });
            TMoveRun run(dm.SQLQueryConnection1);
            // Batches of BatchRows alone: a batch cut by its time commits as often as the load
            // makes the run slow, and each commit writes pages of its own; both sides commit alike.
            run.BatchMs = 24 * 3600 * 1000;
            TGridRowSource all = TGridRowSource::AllRows(dm.ClientDataSet1);
            const TMoveRunResult r = run.Run(all, mover);
            Times times{t.nsecsElapsed() / 1e9, ProcessCpuSeconds() - cpuBefore};
            times.writes = PagesWritten(dm.SQLQueryConnection1) - writesBefore;
            if (searchLog)
                times.logged = dm.SQLQueryConnection1.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ") +
                                                                 QLatin1String(searchlog::Table)).toLongLong();
            Report(searchLog ? "mover and run alone, with the search change log" : "mover and run alone", r.Moved(),
                   r.Processed, times.wall);
            std::printf("  processor time %.2f s, %lld pages written\n", times.cpu, times.writes);
            std::fflush(stdout);
            dm.CloseAllConnections();
            return times;
        };
        std::printf("load average before the pairs: %s\n", qPrintable(testsupport::LoadAverage()));
        std::vector<double> wallRatios, cpuRatios, plainCpu, loggedCpu, plainWrites, loggedWrites;
        qint64 logEntries = 0;
        for (int i = 0; i < pairs; ++i) {
            // A B, then B A: a load that grows or falls during a pair weighs on both sides alike.
            const bool loggedFirst = i % 2 == 1;
            const Times first = moveAlone(loggedFirst);
            const Times second = moveAlone(!loggedFirst);
            const Times plain = loggedFirst ? second : first, logged = loggedFirst ? first : second;
            wallRatios.push_back(logged.wall / plain.wall);
            cpuRatios.push_back(logged.cpu / plain.cpu);
            plainCpu.push_back(plain.cpu);
            loggedCpu.push_back(logged.cpu);
            logEntries = logged.logged;
            plainWrites.push_back(double(plain.writes));
            loggedWrites.push_back(double(logged.writes));
            std::printf("  pair %d: wall %+.1f %%, processor %+.1f %%; load average %s\n", i + 1,
                        (wallRatios.back() - 1) * 100, (cpuRatios.back() - 1) * 100, qPrintable(testsupport::LoadAverage()));
            std::fflush(stdout);
        }
        const auto spread = [](const std::vector<double> &ratios) {
            const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            return QString::asprintf("median %+.1f %%, pairs %+.1f to %+.1f %%", (testsupport::StatsOf(ratios).median - 1) * 100,
                                     (*low - 1) * 100, (*high - 1) * 100);
        };
        const double cpuRatio = testsupport::StatsOf(cpuRatios).median;
        const double perRow = (testsupport::StatsOf(loggedCpu).median - testsupport::StatsOf(plainCpu).median) / rows * 1e6;
        std::printf("the search change log's trigger over %d pairs of %d rows:\n"
                    "  wall time      %s\n"
                    "  processor time %s (median %.2f s without, %.2f s with: %.1f us a row)\n"
                    "  pages written  median %.0f without, %.0f with (%+.1f %%)\n"
                    "  aim under 5 %%: processor time %s, pages written %s\n",
                    pairs, rows, qPrintable(spread(wallRatios)), qPrintable(spread(cpuRatios)),
                    testsupport::StatsOf(plainCpu).median, testsupport::StatsOf(loggedCpu).median, perRow,
                    testsupport::StatsOf(plainWrites).median, testsupport::StatsOf(loggedWrites).median,
                    (testsupport::StatsOf(loggedWrites).median / std::max(1.0, testsupport::StatsOf(plainWrites).median) - 1) * 100,
                    testsupport::Aim(cpuRatio < 1.05),
                    testsupport::Aim(testsupport::StatsOf(loggedWrites).median < 1.05 * testsupport::StatsOf(plainWrites).median));
        // ---- the trigger alone: the same writes of every item, its trigger off and on in turn ----
        {
            TDM dm;
            testsupport::AttachBenchDataModule(dm, folder, testsupport::WorkCopy(source, folder, "move_bench_work.fdb"));
            DbConnection &c = dm.SQLQueryConnection1;
            searchlog::UpgradeSearchLog(c);
            const QString trigger = c.QueryValue(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS "
                                                                "WHERE RDB$RELATION_NAME = 'INVENTORY' AND "
                                                                "RDB$TRIGGER_NAME STARTING WITH 'SEARCH_LOG'")).toString();
            const int items = c.QueryValue(QStringLiteral("SELECT COUNT(*) FROM INVENTORY")).toInt();
            const auto writeAll = [&](bool on) {
                c.Execute(QStringLiteral("ALTER TRIGGER ") + trigger + (on ? QStringLiteral(" ACTIVE") : QStringLiteral(" INACTIVE")));
                TransactionScope tx(c);
                const double before = ProcessCpuSeconds();
                c.Execute(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                                         "UPDATE INVENTORY SET TYPE = TYPE WHERE IDNO = :I; I = I + 1; END END")
                              .arg(items));
                const double seconds = ProcessCpuSeconds() - before;
                tx.Rollback();
                return seconds / items * 1e6;
            };
            writeAll(true); // the pages in the cache
            std::vector<double> off, on, added;
            for (int i = 0; i < 2 * pairs; ++i) {
                const bool onFirst = i % 2 == 1;
                const double first = writeAll(onFirst), second = writeAll(!onFirst);
                off.push_back(onFirst ? second : first);
                on.push_back(onFirst ? first : second);
                added.push_back(on.back() - off.back());
            }
            const double perWrite = testsupport::StatsOf(added).median;
            std::printf("the trigger alone, %d updates of every item, %d times off and on in turn: %.1f us an update "
                        "without, %.1f us with: %.1f us a write (aim under 1 ms: %s)\n",
                        items, 2 * pairs, testsupport::StatsOf(off).median, testsupport::StatsOf(on).median, perWrite,
                        testsupport::Aim(perWrite < 1000));
            const double plain = testsupport::StatsOf(plainCpu).median;
            std::printf("  the move wrote %lld log entries (%.2f a row): by the trigger's cost a write, %+.1f %% of the "
                        "move's processor time\n",
                        logEntries, double(logEntries) / rows, plain > 0 ? logEntries * perWrite / 1e6 / plain * 100 : 0.0);
            dm.CloseAllConnections();
        }
        std::printf("load average after: %s\n", qPrintable(testsupport::LoadAverage()));
        QFile::remove(folder + "move_bench_work.fdb");
        QFile::remove(loggedSource);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
