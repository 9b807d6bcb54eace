// Measures the loans window over a large library, offscreen, on one embedded database:
// 1,000,000 loans (10% open), 1,000,000 old loans, 200,000 fines, 50,000 reservations, 20,000
// borrowers and 100,000 records, pages of 100 rows.
//  - the plan of each mode's first page in its default order and the time of its count (on the
//    worker, never waited for by the page);
//  - for each of the seven modes, the median of 21 openings from Timer1's refresh until the first
//    page is painted; aim: at most 50 ms;
//  - the fine summary's refresh (its GROUP BY reads every fine; no aim).
// Usage: loans_bench [folder] [--loans N]   (a folder keeps the database between runs; --loans sizes
// the library, 1,000,000 loans by default)
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "circulation/loansform.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/files/folders.h"
#include "core/widgets/application.h"
#include "tablewindow/totalcount.h"
#include "support/bench_database.h"
#include "support/schema_db.h"

namespace {

// Builds a loans database of a chosen size, then opens a fresh window again and again in each mode
// and times its first refresh and paint. LoansLibrary sets the row counts, the file name and the
// contents; main reads the size first, since the file name depends on it. The last window of a
// mode leaves its page query and count query behind, and these give the printed plan and the count
// that CountMs times once the windows are closed. The fine summary is measured last, by switching
// it on and off in a single window.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The library's size: its loans (--loans N, 1,000,000 by default) and, in proportion, as many old
// loans, a fifth as many fines, a fiftieth as many borrowers, a tenth as many records and a
// twentieth as many reservations.
struct LoansLibrary {
    int loans = 1000000;
    // At least 1, because Fill uses this number and that of the records as divisors in MOD. With
    // 50,000 loans there are 1,000 borrowers, 5,000 records, 10,000 fines and 2,500 reservations.
    int Borrowers() const { return std::max(1, loans / 50); }
    int Records() const { return std::max(1, loans / 10); }
    int Fines() const { return loans / 5; }
    int Reservations() const { return loans / 20; }
    // Other sizes get a name of their own, such as loans_bench_50000.fdb, so a folder kept between
    // runs never offers a library of the wrong size.
    QString FileName() const
    {
        return loans == 1000000 ? QStringLiteral("loans_bench.fdb") : QStringLiteral("loans_bench_%1.fdb").arg(loans);
    }
    void Fill(DbConnection &db) const;
};

// Each table is filled by one block that loops inside the engine, which spares a round trip per
// row. Keys run from 1 without gaps, so the later tables can reach an existing borrower or record
// with MOD(...) + 1.
void LoansLibrary::Fill(DbConnection &db) const
{
    const QString borrowers = QString::number(Borrowers()), records = QString::number(Records());
    // The multiplication scatters the names, so that sorting by name differs from key order:
    // borrowers 1, 2 and 3 get the numbers 07919, 15838 and 03746.
    db.Execute(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO BORROWERS (BOR_IDNO, NAME, BARCODE, TYPE, STATUS, EMAIL) VALUES (:I, 'Borrower ' || "
                       "LPAD(CAST(MOD(:I * 7919, 20011) AS VARCHAR(10)), 5, '0'), 'B' || LPAD(CAST(:I AS VARCHAR(10)), 6, "
                       "'0'), 'STAFF', 'Active', 'b' || :I || '@example.org'); I = I + 1; END END")
                   .arg(borrowers));
    db.Execute(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO INVENTORY (IDNO, ITEM_NAME, TYPE, CATEGORY) VALUES (:I, 'Item ' || "
                       "LPAD(CAST(MOD(:I * 7919, 100003) AS VARCHAR(10)), 6, '0'), 'TOOL', 'WORKSHOP'); I = I + 1; END END")
                   .arg(records));
    // Loan dates spread over about three years, one in ten still out.
    const QString loans = QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE D DATE; BEGIN WHILE (I <= %3) DO "
                                  "BEGIN D = DATEADD(-MOD(:I * 37, 1100) DAY TO DATE '2024-03-20'); "
                                  "INSERT INTO %1 (ID, BOR_IDNO, ITEM_ID, ITEM_IDNO, I_BARCODE, B_BARCODE, LOANDATE, LOANTIME, "
                                  "DUEDATE, DUETIME, RETURNDATE, RETURNTIME, NOTES) VALUES (:I, MOD(:I, %4) + 1, :I, "
                                  "MOD(:I, %5) + 1, 'I' || :I, 'B' || (MOD(:I, %4) + 1), :D, '10:00', DATEADD(14 DAY TO "
                                  ":D), '17:00', IIF(%2, NULL, DATEADD(10 DAY TO :D)), '12:00', NULL); I = I + 1; END END");
    // The second argument is the condition under which a loan has no return date. Loan 30 meets
    // it: its date is 1110 mod 1100 = 10 days before 2024-03-20, so it went out on 2024-03-10, is
    // due on 2024-03-24 and is still open. For OLD_LOANS the condition is never true, so all of
    // those are returned. The member needs this-> because the local SQL text has the same name.
    db.Execute(loans.arg("LOAN", "MOD(:I, 10) = 0", QString::number(this->loans), borrowers, records));
    db.Execute(loans.arg("OLD_LOANS", "1 = 0", QString::number(this->loans), borrowers, records));
    // Two rows in three are fines of -1.25 and the third is a payment of 2.50, so the amounts of
    // rows 1 to 3 add up to zero.
    db.Execute(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO FINES (ID, BOR_IDNO, FINEDATE, AMOUNT, WHAT, NOTE) VALUES (:I, MOD(:I * 13, %2) + 1, "
                       "DATEADD(-MOD(:I * 11, 1000) DAY TO DATE '2024-03-20'), IIF(MOD(:I, 3) = 0, 2.5, -1.25), "
                       "IIF(MOD(:I, 3) = 0, 'payment', 'fine'), 'late'); I = I + 1; END END")
                   .arg(QString::number(Fines()), borrowers));
    db.Execute(QString("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                       "INSERT INTO RESERVE (ID, IDNO, BOR_IDNO, RESERVEDON, DAYS, NOTES) VALUES (:I, MOD(:I * 7, %2) + 1, "
                       "MOD(:I * 17, %3) + 1, DATEADD(-MOD(:I, 500) DAY TO DATE '2024-03-20'), 7, 'note'); I = I + 1; "
                       "END END")
                   .arg(QString::number(Reservations()), records, borrowers));
    // The rows above carry explicit keys, which leave the generators behind; each is moved to the
    // highest key written so that the next one drawn is free.
    for (const QString &g : {"BORROWERS_GEN TO " + borrowers, "INVENTORY_GEN TO " + records,
                             "LOAN_GEN TO " + QString::number(this->loans), "OLD_LOANS_GEN TO " + QString::number(this->loans),
                             "FINES_GEN TO " + QString::number(Fines()), "RESERVE_GEN TO " + QString::number(Reservations())})
        db.Execute(QString("SET GENERATOR %1").arg(g));
}

using testsupport::Aim;

const char *Name(TLoansMode m)
{
    switch (m) {
    case TLoansMode::Loans: return "Loans";
    case TLoansMode::OldLoans: return "Old Loans";
    case TLoansMode::Fines: return "Fines";
    case TLoansMode::Reservations: return "Reservations";
    case TLoansMode::ManageLoans: return "Manage Loans";
    case TLoansMode::ManageReservations: return "Manage Reservations";
    case TLoansMode::ManageFines: return "Manage Fines";
    }
    return "";
}

// The count of a query on the worker, as the window runs it.
double CountMs(const QString &sql, qint64 &total)
{
    TWorkerTotalCount counter;
    QEventLoop loop;
    // Connected before the count starts so that its answer cannot be missed. The answer has to
    // arrive while the loop runs, as a quit before exec has no effect. The time therefore includes
    // handing the query over and delivering the signal.
    QObject::connect(&counter, &TTotalCount::Counted, &loop, [&](int, qint64 n) {
        total = n;
        loop.quit();
    });
    QElapsedTimer t;
    t.start();
    counter.Start(1, sql);
    loop.exec();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    LoansLibrary size;
    // Takes the option and its value out of argv before QApplication and BenchFolder see them.
    // With the arguments --loans 50000 data, argc drops from 4 to 2 and data moves to position 1;
    // the closing null pointer moves along. A value that is no number becomes 0 and so is raised
    // to 1000.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--loans") != 0)
            continue;
        size.loans = std::max(1000, std::atoi(argv[i + 1]));
        for (int j = i; j + 2 <= argc; ++j) // the folder stays the first argument
            argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 1, tmp.path());
    try {
        const QString path = testsupport::BenchDatabase(folder, size.FileName(), "the loans library",
                                                        [&size](DbConnection &db) { size.Fill(db); });
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, path);
        dm.PageSize = 100;
        dm.UseFines = true;
        dm.UseBaskets = true;
        for (const char *table : {"LOAN", "OLD_LOANS", "FINES", "RESERVE"}) {
            // A sort order left in a kept folder would otherwise replace the default order whose
            // plan and time are wanted.
            QFile::remove(DbDir + table + QStringLiteral(".sort"));
            std::printf("%s: %lld rows\n", table,
                        dm.SQLConnection1.QueryValue(QString("SELECT COUNT(*) FROM %1").arg(table)).toLongLong());
        }
        std::printf("page size 100\n\n");

        const TLoansMode modes[] = {TLoansMode::Loans,       TLoansMode::OldLoans,           TLoansMode::Fines,
                                    TLoansMode::Reservations, TLoansMode::ManageLoans,       TLoansMode::ManageReservations,
                                    TLoansMode::ManageFines};
        for (TLoansMode mode : modes) {
            std::vector<double> loads;
            QString query, count;
            for (int i = 0; i < 22; ++i) {
                TLoansForm w(mode);
                w.show();
                QCoreApplication::processEvents();
                // The timer is stopped and its handler called directly, so that the refresh
                // happens once and inside the measured span. Showing the window and handling its
                // first events stay outside it.
                w.Timer1->stop();
                QElapsedTimer t;
                t.start();
                w.Timer1Timer();
                // Paints at once, where update would only queue the painting for the event loop
                // and leave it out of the time.
                w.repaint();
                const double ms = t.nsecsElapsed() / 1e6;
                if (i > 0) // the first one warms the caches
                    loads.push_back(ms);
                // Read while the window is still open; the texts of the last opening are the ones
                // used below.
                query = w.FOldQuery;
                count = w.CountQuery();
                w.reject();
            }
            qint64 total = 0;
            const double countMs = CountMs(count, total);
            const double median = Median(loads);
            std::printf("%s\n  %s\n  plan: %s\n  first page, Timer1 to painted, median of 21: %.2f ms (aim 50 ms: %s)\n"
                        "  count on the worker: %lld rows in %.0f ms\n\n",
                        Name(mode), qPrintable(query), qPrintable(testsupport::QueryPlan(dm.SQLConnection1, query)),
                        median, Aim(median <= 50), total, countMs);
        }

        // The fine summary.
        {
            TLoansForm w(TLoansMode::ManageFines);
            w.show();
            QCoreApplication::processEvents();
            w.Timer1->stop();
            w.Timer1Timer();
            std::vector<double> times;
            for (int i = 0; i < 5; ++i) {
                // Changing the box from code emits no clicked signal, so the handler is called by
                // hand.
                w.FineSummaryCB->setChecked(true);
                QElapsedTimer t;
                t.start();
                w.FineSummaryCBClick();
                w.repaint();
                times.push_back(t.nsecsElapsed() / 1e6);
                // Back to the plain list outside the clock, so that the next round again measures
                // the switch to the summary.
                w.FineSummaryCB->setChecked(false);
                w.FineSummaryCBClick();
            }
            qint64 total = 0;
            // Ticked once more because the loop ends with the summary off, and the queries read
            // below must be the summary's.
            w.FineSummaryCB->setChecked(true);
            w.FineSummaryCBClick();
            const double countMs = CountMs(w.CountQuery(), total);
            std::printf("Fine summary\n  %s\n  refresh, median of 5: %.0f ms (no aim)\n  count on the worker: %lld "
                        "borrowers in %.0f ms\n",
                        qPrintable(w.FOldQuery), Median(times), total, countMs);
            w.reject();
        }
        dm.CloseAllConnections();
        // Clears the global pointer before dm is destroyed at the end of this block.
        DM = nullptr;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
