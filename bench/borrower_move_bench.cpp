// Measures the move of new borrowers into BORROWERS on an embedded database: 100,000 staging
// borrowers (a tenth with barcodes that borrowers have already, a tenth without barcode) beside
// 20,000 borrowers, moved with "ALL Borrowers" through the move tab of a window over BORROWERS_NEW
// (page size 0, offscreen, with the progress window), and by the mover and the run alone (same
// statements and batches, no window) on a fresh copy of the same data. It prints rows per second
// of both (aim: the window at least half the mover's rate) and the plans of the statements run per
// row (aim: every look-up on an index).
// Usage: borrower_move_bench [rows] [folder]   (a folder keeps the filled source database)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "borrowers/borrowermove.h"
#include "borrowers/patronsnewform.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/widgets/application.h"
#include "core/widgets/radiogroup.h"
#include "tablewindow/movetab.h"
#include "support/bench_database.h"
#include "support/schema_db.h"

namespace {

void Fill(DbConnection &db, int rows)
{
    db.Execute(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 20000) DO BEGIN "
        "INSERT INTO BORROWERS (BOR_IDNO, NAME, ZIP, BARCODE, CITY) VALUES (:I, 'HOLDER ' || :I, '1' || MOD(:I, 90), "
        "'H' || :I, 'Brevant'); I = I + 1; END END"));
    db.Execute(QStringLiteral("SET GENERATOR BORROWERS_GEN TO 20000"));
    db.Execute(QStringLiteral(
                   "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                   "INSERT INTO BORROWERS_NEW (ID, NAME, ZIP, BARCODE, CITY, EMAIL, TYPE) VALUES (:I, 'PATRON ' || :I, "
                   "'2' || MOD(:I, 90), DECODE(MOD(:I, 10), 1, 'H' || (MOD(:I, 20000) + 1), 3, NULL, 'N' || :I), "
                   "'Brevant', 'p' || :I || '@example.org', 'Adult'); I = I + 1; END END")
                   .arg(rows));
    db.Execute(QStringLiteral("SET GENERATOR BORROWERS_NEW_GEN TO %1").arg(rows));
}

double Report(const char *what, const TMoveRunResult &r, double seconds)
{
    const double rate = seconds > 0 ? r.Processed / seconds : 0;
    std::printf("%s: %d rows (%d moved) in %.2f s: %.0f rows/s\n", what, r.Processed, r.Moved(), seconds, rate);
    return rate;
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
    try {
        const QString source = testsupport::BenchDatabase(folder, "borrower_move_bench.fdb",
                                                          QString::number(rows) + " staging borrowers",
                                                          [rows](DbConnection &db) { Fill(db, rows); });
        double windowRate = 0, moverRate = 0;
        // ---- the new borrowers window, "ALL Borrowers" ----
        {
            TDM dm;
            testsupport::AttachBenchDataModule(dm, folder, testsupport::WorkCopy(source, folder, "borrower_move_bench_work.fdb"));
            dm.PageSize = 0;
            dm.IsAdminLoggedIn = true;
            TPatronsNewForm w;
            TMoveTab &move = *w.MoveTab();
            w.show();
            QCoreApplication::processEvents();
            w.Timer1->stop();
            w.Timer1Timer();
            move.RadioGroup2->SetItemIndex(1);
            testsupport::ConfirmNextAction();
            QElapsedTimer t;
            t.start();
            move.BitBtn8->click();
            windowRate = Report("window, ALL Borrowers", move.LastResult, t.nsecsElapsed() / 1e9);
            std::printf("  rows left in the grid %d\n", w.GridData().RecordCount());
            if (move.MoveStatusForm)
                move.MoveStatusForm->BitBtn2->click();
            w.reject();
            dm.CloseAllConnections();
        }
        // ---- the mover and the run alone ----
        {
            TDM dm;
            testsupport::AttachBenchDataModule(dm, folder, testsupport::WorkCopy(source, folder, "borrower_move_bench_work.fdb"));
            dm.ClientDataSet1.Open("SELECT * FROM BORROWERS_NEW ORDER BY NAME, ID");
            QElapsedTimer t;
            t.start();
            TNewBorrowerMover mover(dm.SQLQueryConnection1, dm.ClientDataSet1);
            TMoveRun run(dm.SQLQueryConnection1);
            TGridRowSource all = TGridRowSource::AllRows(dm.ClientDataSet1);
            const TMoveRunResult result = run.Run(all, mover);
            moverRate = Report("mover and run alone", result, t.nsecsElapsed() / 1e9);
            std::printf("plans of the statements run per row:\n");
            for (const QString &sql : mover.Statements())
                std::printf("  %s\n    %s\n", qPrintable(sql),
                            qPrintable(testsupport::QueryPlan(dm.SQLConnection1, sql).simplified()));
            dm.CloseAllConnections();
        }
        std::printf("window / mover: %.2f (aim at least 0.5: %s); load %s\n", moverRate > 0 ? windowRate / moverRate : 0,
                    testsupport::Aim(windowRate >= moverRate / 2), qPrintable(testsupport::LoadAverage()));
        QFile::remove(folder + "borrower_move_bench_work.fdb");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
