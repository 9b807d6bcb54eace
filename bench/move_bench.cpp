// Measures "Move Items" of the window of new items over a large staging table, offscreen, on an
// embedded database: 100,000 staging rows (half of them copies of 10,000 existing items by title
// and model number, a tenth with barcodes that copies have already, a tenth without barcode),
// page size 0, "ALL Items" with the progress window; aim: at least 20,000 rows/s. It also times
// the mover and the run alone, without window or progress window, on a fresh copy of the data, and
// that once more with the web search's change log on the inventory (its trigger: aim under 5 %
// slower).
// Usage: move_bench [rows] [folder]   (a folder keeps the filled source database between runs)
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "core/db/connectionfile.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/files/folders.h"
#include "core/widgets/confirmform.h"
#include "core/widgets/radiogroup.h"
#include "inventory/libnewform.h"
#include "inventory/model/newitemmover.h"
#include "tablewindow/movetab.h"
#include "support/bench_database.h"
#include "websearch/changelog.h"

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

// A fresh copy of the filled source to move from.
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
    const int rows = argc > 1 ? QString(argv[1]).toInt() : 100000;
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 2, tmp.path());
    try {
        const QString source = testsupport::BenchDatabase(folder, "move_bench.fdb",
                                                          QString::number(rows) + " staging rows",
                                                          [rows](DbConnection &db) { Fill(db, rows); });
        // ---- the window, "ALL Items" with the progress window ----
        {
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
            TMoveTab &move = *w.Module<TMoveTab>();
            move.RadioGroup2->SetItemIndex(1);
            testsupport::ConfirmNextAction();
            QElapsedTimer t;
            t.start();
            move.BitBtn8->click();
            const double s = t.nsecsElapsed() / 1e9;
            Report("window, ALL Items", move.LastResult.Moved(), move.LastResult.Processed, s);
            std::printf("  new items %s, new copies %s, new barcodes %s, rows left in the grid %d\n",
                        qPrintable(move.MoveStatusForm->L8->text()), qPrintable(move.MoveStatusForm->L9->text()),
                        qPrintable(move.MoveStatusForm->L7->text()), w.GridData().RecordCount());
            move.MoveStatusForm->BitBtn2->click();
            w.reject();
            dm.CloseAllConnections();
        }
        // ---- the mover and the run alone, without and with the web search's change log ----
        const auto moveAlone = [&](bool searchLog) {
            TDM dm;
            testsupport::AttachBenchDataModule(dm, folder, testsupport::WorkCopy(source, folder, "move_bench_work.fdb"));
            WatchConnectionFile(dm);
            if (searchLog)
                changelog::Ensure(dm.SQLQueryConnection1, QStringLiteral("INVENTORY"), QStringLiteral("IDNO"));
            dm.ClientDataSet1.Open("SELECT * FROM INVENTORY_NEW");
            QElapsedTimer t;
            t.start();
            TNewItemMover mover(dm.SQLQueryConnection1, TIfItemExists::AddAnotherCopy,
                                [&dm] { return dm.ClientDataSet1.Fields(0).Value(); });
            TMoveRun run(dm.SQLQueryConnection1);
            TGridRowSource all = TGridRowSource::AllRows(dm.ClientDataSet1);
            const TMoveRunResult r = run.Run(all, mover);
            const double seconds = t.nsecsElapsed() / 1e9;
            Report(searchLog ? "mover and run alone, with the search change log" : "mover and run alone", r.Moved(),
                   r.Processed, seconds);
            dm.CloseAllConnections();
            return seconds;
        };
        const double plain = moveAlone(false);
        const double logged = moveAlone(true);
        std::printf("  the search change log's trigger: %+.1f %% (aim under 5 %%: %s)\n", (logged / plain - 1) * 100,
                    logged < plain * 1.05 ? "met" : "MISSED");
        QFile::remove(folder + "move_bench_work.fdb");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
