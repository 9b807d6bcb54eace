// Measures the circulation desk's check-out and check-in on one embedded database of 1,000,000 copies of
// 250,000 records, 100,000 borrowers, a million returned loans, open loans, fines and
// reservations, driving the real desk offscreen in ENTER mode:
//  - each round scans a borrower (not timed), then times from the item barcode's ENTER to the
//    commit of its check-out (the process button pressed at once, so no timer wait is counted);
//    aim: median at most 10 ms, p99 at most 30 ms;
//  - the same copies checked in: from the ENTER of a loaned copy's barcode on the check-in page
//    to the commit of its return (fine, flag, hand-over of a reservation); same aims;
//  - the bare insert-update-commit of a loan on the same database, for comparison;
//  - the exact barcode look-up of a scan alone; aim: median at most 5 ms;
//  - the refresh of a scanned borrower's active loans (the list and the overdue count), with the
//    pages and indexed rows it reads;
//  - the plans of the look-ups on the way, each of which must use an index.
// Usage: desk_bench [rounds] [folder]   (rounds 2000 by default; a folder keeps the database
// between runs, and a database already filled there is used as it is)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "circulation/checkioform.h"
#include "circulation/deskdialogs.h"
#include "circulation/model/deskqueries.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/values/messages.h"
#include "core/values/sqlutil.h"
#include "core/db/transaction.h"
#include "core/widgets/sounds.h"
#include "support/bench_database.h"
#include "support/desk_library.h"
#include "support/schema_db.h"

namespace {

using testsupport::kDeskBorrowers;
using testsupport::kDeskCopies;

using testsupport::Aim;
using testsupport::StatsOf;

// Pages fetched and rows read through an index by the attachment so far.
struct ReadCounts {
    double pages = 0, indexedRows = 0;
};
ReadCounts ReadsSoFar(DbConnection &conn)
{
    const QList<QVariantList> rows = conn.QueryRows(
        "SELECT I.MON$PAGE_FETCHES, R.MON$RECORD_IDX_READS FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I ON "
        "I.MON$STAT_ID=A.MON$STAT_ID JOIN MON$RECORD_STATS R ON R.MON$STAT_ID=A.MON$STAT_ID "
        "WHERE A.MON$ATTACHMENT_ID=CURRENT_CONNECTION");
    return rows.isEmpty() ? ReadCounts{} : ReadCounts{rows[0].value(0).toDouble(), rows[0].value(1).toDouble()};
}

void PressEnter(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The look-ups a scan and a check-out make, with literal values for the plan only.
void PrintPlans(TDM &dm)
{
    const QString borrower = QStringLiteral("4711"), copy = QStringLiteral("500001"), record = QStringLiteral("1234");
    const QStringList sqls = {
        deskqueries::BorrowerByBarcode({}).sql.replace('?', "'B0004711'"),
        deskqueries::ItemByBarcode({}, false).sql.replace('?', "'I00500001'"),
        deskqueries::AvailableCopies({}).sql.replace('?', record),
        deskqueries::CopiesOf({}).sql.replace('?', record),
        QStringLiteral("SELECT BOR_IDNO FROM LOAN WHERE ITEM_ID=%1 AND RETURNDATE IS NULL").arg(copy),
        QStringLiteral("SELECT LOANED FROM ITEMS WHERE ID=%1").arg(copy),
        dm.GetLoanQuery(borrower),
        QStringLiteral("SELECT COUNT(*) FROM LOAN WHERE BOR_IDNO=%1 AND %2 AND DUEDATE<CURRENT_DATE")
            .arg(borrower, IsNullWithoutIndex(QStringLiteral("RETURNDATE"))),
        dm.GetLoanHistoryQuery(borrower),
        dm.GetFineQuery(borrower),
        QStringLiteral("SELECT SUM(AMOUNT) FROM FINES WHERE BOR_IDNO=%1").arg(borrower),
        dm.GetReservationQuery(borrower),
        QStringLiteral("SELECT ID FROM LOAN WHERE BOR_IDNO=%1 AND ITEM_ID=%2 AND RETURNDATE IS NULL").arg(borrower, copy),
        QStringLiteral("SELECT ID, BOR_IDNO, RESERVEDON, AVAILABLEFROM, RESERVEDUNTIL, DAYS, NOTES FROM RESERVE "
                       "WHERE IDNO=%1 AND KIT_ID IS NULL ORDER BY RESERVEDON, ID")
            .arg(record),
        QStringLiteral("SELECT B.ITEM_NAME, C.NAME, A.ID FROM RESERVE A JOIN INVENTORY B ON A.IDNO=B.IDNO JOIN BORROWERS C "
                       "ON A.BOR_IDNO=C.BOR_IDNO WHERE A.IDNO=%1 ORDER BY A.ID DESC")
            .arg(record),
    };
    std::printf("plans of the look-ups on the way:\n");
    for (const QString &sql : sqls)
        std::printf("  %s\n", qPrintable(testsupport::QueryPlan(dm.SQLConnection1, sql)));
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? QString(argv[1]).toInt() : 2000;
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 2, tmp.path());
    try {
        const QString path = testsupport::BenchDatabase(folder, "desk_bench.fdb", "the desk's library",
                                                        testsupport::FillDeskLibrary);
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, path);
        dm.UseFines = true;
        dm.ScanMode = 1;
        dm.DefaultDueDatePeriod = 14;
        dm.PatronBarcodePrefix = "B";
        dm.ItemBarcodePrefix = "I";
        dm.UseMaintenance = dm.UseCalibration = false;
        SetMessageHandler([](MsgKind, const QString &, int) { return int(MbOK); });
        SetSoundHandler([](const QString &) {});
        DeskDialogs answers;
        answers.Override = [](const QString &) { return true; };
        answers.InfoBox = [](const QString &, const QString &) { return 1; };
        answers.CheckOutWarning = [](const QString &, const QString &) { return 0; };
        answers.Reservations = [](TReserveRequest &r) { r.Choice = 1; }; // lend and leave them
        SetDeskDialogs(answers);

        std::printf("ITEMS: %s copies, LOAN: %s rows; load average %s\n\n",
                    qPrintable(dm.SQLConnection1.QueryValue("SELECT COUNT(*) FROM ITEMS").toString()),
                    qPrintable(dm.SQLConnection1.QueryValue("SELECT COUNT(*) FROM LOAN").toString()),
                    qPrintable(testsupport::LoadAverage()));
        PrintPlans(dm);

        // Copies lent by no run yet: each run lends copies in key order after the last one still
        // out (its check-outs come back, its bare loans stay), also in a kept database.
        const int firstCopy =
            dm.SQLConnection1.QueryValue("SELECT MAX(ITEM_ID) FROM LOAN WHERE RETURNDATE IS NULL").toInt() + 1;
        if (firstCopy + 2 * rounds > kDeskCopies) {
            std::fprintf(stderr, "the database has no %d copies left to lend\n", 2 * rounds);
            return 1;
        }
        TCheckIOForm desk;
        desk.InitOp = 0;
        desk.show();
        QCoreApplication::processEvents();
        // Each round scans its borrower (not timed), then times from the ENTER on its copy to the
        // commit of the processing.
        const auto deskRounds = [&](QLineEdit *edit, const char *what, const char *doneWord,
                                    const std::function<bool()> &done) {
            std::vector<double> times;
            int count = 0;
            for (int r = 0; r < rounds; ++r) {
                edit->setText(QStringLiteral("B%1").arg(1 + (r * 37) % kDeskBorrowers, 7, 10, QChar('0')));
                PressEnter(edit);
                edit->setText(QStringLiteral("I%1").arg(firstCopy + r, 8, 10, QChar('0')));
                QElapsedTimer t;
                t.start();
                PressEnter(edit);
                desk.BitBtn1->click();
                times.push_back(t.nsecsElapsed() / 1e6);
                count += done();
                desk.Timer3->stop();
            }
            const testsupport::BenchStats s = StatsOf(times);
            std::printf("%s at the desk, %d rounds (%d %s): median %.2f ms, p99 %.2f ms, max %.2f ms "
                        "(aim 10 / 30 ms: %s / %s)\n",
                        what, rounds, count, doneWord, s.median, s.p99, s.max, Aim(s.median <= 10), Aim(s.p99 <= 30));
        };
        std::printf("\n");
        deskRounds(desk.BarcodeOutEd, "check-out", "written", [&] { return desk.I_IsLoaned == QLatin1String("Y"); });
        // The same copies back.
        desk.TopPg->setCurrentIndex(1);
        QCoreApplication::processEvents();
        deskRounds(desk.BarcodeInEd, "check-in", "returned",
                   [&] { return desk.ItemStatusL->text() == QLatin1String("Checked In"); });

        // The active-loans refresh alone, for the borrowers of the rounds (each scanned first, not
        // timed); the monitoring reads around it are not counted.
        {
            desk.TopPg->setCurrentIndex(0);
            QCoreApplication::processEvents();
            std::vector<double> times;
            ReadCounts reads;
            for (int r = 0; r < rounds; ++r) {
                desk.BarcodeOutEd->setText(QStringLiteral("B%1").arg(1 + (r * 37) % kDeskBorrowers, 7, 10, QChar('0')));
                PressEnter(desk.BarcodeOutEd);
                const ReadCounts before = ReadsSoFar(dm.SQLConnection1);
                QElapsedTimer t;
                t.start();
                desk.RefreshActiveLoans();
                times.push_back(t.nsecsElapsed() / 1e6);
                const ReadCounts after = ReadsSoFar(dm.SQLConnection1);
                reads.pages += after.pages - before.pages;
                reads.indexedRows += after.indexedRows - before.indexedRows;
            }
            const testsupport::BenchStats s = StatsOf(times);
            std::printf("active-loans refresh (list and overdue count), %d: median %.3f ms, p99 %.3f ms; per refresh "
                        "%.0f page fetches, %.1f rows read by index\n",
                        rounds, s.median, s.p99, reads.pages / rounds, reads.indexedRows / rounds);
        }

        std::vector<double> lookUp;
        // The exact barcode look-up of a scan alone.
        for (int r = 0; r < rounds; ++r) {
            const DeskQuery q = deskqueries::ItemByBarcode(
                QStringLiteral("I%1").arg(1 + (r * 7919) % kDeskCopies, 8, 10, QChar('0')), false);
            QElapsedTimer t;
            t.start();
            dm.ExecQuery(q.sql, q.params);
            lookUp.push_back(t.nsecsElapsed() / 1e6);
        }
        const testsupport::BenchStats l = StatsOf(lookUp);
        std::printf("barcode look-up of a scan, %d: median %.3f ms, p99 %.3f ms (aim 5 ms: %s)\n", rounds, l.median,
                    l.p99, Aim(l.median <= 5));

        // The bare insert-update-commit on the same database.
        std::vector<double> bare;
        const int bareFirst = firstCopy + rounds;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            TransactionScope scope(dm.SQLQueryConnection1);
            dm.SQLQueryConnection1.Execute("UPDATE ITEMS SET LOANED='Y' WHERE ID=? AND COALESCE(LOANED, '')=?",
                                           {bareFirst + r, QStringLiteral("N")});
            dm.SQLQueryConnection1.Execute(
                "INSERT INTO LOAN (ID, ITEM_ID, ITEM_IDNO, BOR_IDNO, LOANDATE, DUEDATE) VALUES (0, ?, 1, 1, CURRENT_DATE, "
                "CURRENT_DATE)",
                {bareFirst + r});
            scope.Commit();
            bare.push_back(t.nsecsElapsed() / 1e6);
        }
        const testsupport::BenchStats b = StatsOf(bare);
        std::printf("bare update-insert-commit, %d: median %.3f ms, p99 %.3f ms\n", rounds, b.median, b.p99);
        desk.close();
        dm.CloseAllConnections();
        DM = nullptr;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
