// The loans window with paging off ("Display Page Size" 0, a new database's setting) on
// desk_bench's library (1,100,000 loans by default), offscreen: the whole result is read on a
// worker while the window answers. For each opening, from Timer1's refresh (after its 100 ms wait, during which
// the window's worker attaches):
//  - the first screen: until the grid has painted its first rows (aim: at most 50 ms);
//  - the longest main-thread stall while the rows arrive, by a probe ticking every millisecond,
//    with a user scrolling down a screen every 50 ms (aim: at most 100 ms);
//  - the time until the last row has arrived, and the bare client read of the same query on one
//    connection for comparison (no aim);
//  - the main thread's CPU time during the load, in all and per 100,000 rows, and the CPU time of
//    its longest event with what it was: figures that the machine's load does not move much (the
//    stall does), the probe's own ticks included (their cost alone is printed first).
// One more opening without the scrolling user gives the window's own work for the rows.
// Then a title click half a second into a load (the load restarts sorted) and a close during a
// load, each with its longest stall.
// Every main-thread stall over 50 ms is listed with the thread's CPU time, context switches and page
// faults during it and the longest event it held.
// Usage: pagingoff_bench [folder] [rounds] [all|click|close] [copies] [--results FILE]   (the
// folder keeps the library; rounds 3 by default; click or close: only that case, rounds times;
// copies sizes the library as desk_bench's, 1,000,000 by default; --results appends a JSON line an
// opening, bench/results.h)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QMetaEnum>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bench/results.h"
#include "circulation/loansform.h"
#include "core/datamodule/datamod.h"
#include "core/db/clientdataset.h"
#include "core/db/dberror.h"
#include "core/files/folders.h"
#include "tablewindow/gridcontroller.h"
#include "stall_probe.h"
#include "support/bench_database.h"
#include "support/desk_library.h"

namespace {

// Notes when the grid first paints with rows in it.
class FirstRowsPainted : public QObject {
public:
    FirstRowsPainted(QWidget *viewport, const QElapsedTimer &since) : since_(since) { viewport->installEventFilter(this); }
    double Ms = -1;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && Ms < 0 && DM->ClientDataSet1.Active() && DM->ClientDataSet1.RecordCount() > 0)
            Ms = since_.nsecsElapsed() / 1e6;
        return false;
    }

private:
    const QElapsedTimer &since_;
};

// CPU time of the calling thread (ms): the main thread's own work, whatever else the machine runs.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The main thread's events as the window handles them: the CPU time of the longest one, whatever
// else the machine runs, and what it was.
class MeasuredApp : public QApplication {
public:
    using QApplication::QApplication;
    bool Measuring = false;
    double LongestCpuMs = 0;
    QString Longest;
    StallProbe *Probe = nullptr; // told of every event that takes long

    bool notify(QObject *receiver, QEvent *e) override
    {
        if (!Measuring || depth_ > 0)
            return QApplication::notify(receiver, e);
        ++depth_;
        const double start = ThreadCpuMs();
        // The event and its receiver may be gone afterwards.
        const int type = e->type();
        const char *cls = receiver->metaObject()->className();
        QElapsedTimer wall;
        wall.start();
        const bool done = QApplication::notify(receiver, e);
        const double ms = ThreadCpuMs() - start;
        const double wallMs = wall.nsecsElapsed() / 1e6;
        --depth_;
        // The rows held then: a long event at a power of two of them is a container of the grid
        // growing.
        if (Probe && wallMs >= 5)
            Probe->Doing(QStringLiteral("%1 on %2, %3 ms CPU, %4 rows held")
                             .arg(QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)),
                                  QString::fromLatin1(cls))
                             .arg(ms, 0, 'f', 1)
                             .arg(DM && DM->ClientDataSet1.Active() ? DM->ClientDataSet1.RecordCount() : 0),
                         wallMs);
        if (ms > LongestCpuMs) {
            LongestCpuMs = ms;
            Longest = QStringLiteral("%1 on %2")
                          .arg(QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)),
                               QString::fromLatin1(cls));
        }
        return done;
    }

private:
    int depth_ = 0;
};

struct Opening {
    double FirstMs = -1, LoadMs = 0, StallMs = 0, StallAtMs = 0, CpuMs = 0, EventCpuMs = 0;
    QString Event, Stalls;
    int Over50 = 0, Over100 = 0, Rows = 0;
};

// Opens the window, lets a user scroll while the rows arrive; during(w, t) runs on every scroll
// and may act on the window (a title click, a close); the opening ends with the load.
template <class During> Opening Open(During during, bool scrolling = true)
{
    Opening o;
    TLoansForm w(TLoansMode::Loans);
    w.show();
    QCoreApplication::processEvents();
    w.Timer1->stop();
    {
        // Timer1's wait, idle as the program's would be (a loop of processEvents would spin).
        QEventLoop wait;
        QTimer::singleShot(w.Timer1->interval(), &wait, &QEventLoop::quit);
        wait.exec();
    }
    QElapsedTimer t;
    FirstRowsPainted painted(w.DBGrid1->viewport(), t);
    QEventLoop loop;
    QObject::connect(&w, &TTableWindow::LoadEnded, &loop, &QEventLoop::quit);
    QTimer user;
    user.setInterval(50);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QScrollBar *bar = w.DBGrid1->verticalScrollBar();
        bar->setValue(bar->value() + bar->pageStep());
        during(w, t.nsecsElapsed() / 1e6);
    });
    StallProbe probe;
    auto *app = static_cast<MeasuredApp *>(QCoreApplication::instance());
    app->LongestCpuMs = 0;
    app->Probe = &probe;
    app->Measuring = true;
    probe.Start();
    const double cpu = ThreadCpuMs();
    t.start();
    w.Timer1Timer();
    if (scrolling)
        user.start();
    if (w.RowsArriving())
        loop.exec();
    o.LoadMs = t.nsecsElapsed() / 1e6;
    o.CpuMs = ThreadCpuMs() - cpu;
    app->Measuring = false;
    o.EventCpuMs = app->LongestCpuMs;
    o.Event = app->Longest;
    // The rows on screen after the last batch: the first screen is painted at the latest then.
    QCoreApplication::processEvents();
    probe.Stop();
    app->Probe = nullptr;
    user.stop();
    o.FirstMs = painted.Ms;
    o.StallMs = probe.LongestMs();
    o.StallAtMs = probe.LongestAtMs();
    o.Over50 = probe.GapsOver(50);
    o.Over100 = probe.GapsOver(100);
    o.Stalls = probe.StallLines();
    o.Rows = DM->ClientDataSet1.Active() ? DM->ClientDataSet1.RecordCount() : 0;
    if (w.isVisible())
        w.reject();
    return o;
}

// Prints an opening's figures and writes them as a line of the results.
void Print(const char *what, const Opening &o, benchresults::Results &results)
{
    std::printf("%s: %d rows in %.0f ms; first screen %.1f ms (aim 50 ms: %s); longest stall %.1f ms at %.0f ms "
                "(aim 100 ms: %s); stalls over 50 ms: %d, over 100 ms: %d; main thread CPU %.0f ms, %.1f ms per 100,000 rows; longest event %.1f ms CPU (%s)\n",
                what, o.Rows, o.LoadMs, o.FirstMs, testsupport::Aim(o.FirstMs >= 0 && o.FirstMs <= 50), o.StallMs,
                o.StallAtMs, testsupport::Aim(o.StallMs <= 100), o.Over50, o.Over100, o.CpuMs,
                o.Rows > 0 ? o.CpuMs * 1e5 / o.Rows : 0.0, o.EventCpuMs, qPrintable(o.Event));
    std::fputs(qPrintable(o.Stalls), stdout);
    results.Parameter("case", QString::fromUtf8(what));
    results.Parameter("rows", o.Rows);
    results.Figure("first_screen_ms", o.FirstMs);
    results.Figure("longest_stall_ms", o.StallMs);
    results.Figure("stalls_over_100_ms", o.Over100);
    results.Figure("load_ms", o.LoadMs);
    results.Figure("main_thread_cpu_ms_per_100000_rows", o.Rows > 0 ? o.CpuMs * 1e5 / o.Rows : 0.0);
    results.Write();
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    benchresults::Results results("pagingoff_bench", argc, argv);
    MeasuredApp app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 1, tmp.path());
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 3;
    const QString which = argc > 3 ? QString(argv[3]) : QStringLiteral("all");
    if (which != QLatin1String("all") && which != QLatin1String("click") && which != QLatin1String("close")) {
        std::fprintf(stderr, "usage: pagingoff_bench [folder] [rounds] [all|click|close] [copies]\n");
        return 2;
    }
    testsupport::DeskLibrary size;
    if (argc > 4)
        size.copies = QString(argv[4]).toInt();
    try {
        const QString library = testsupport::BenchDatabase(folder, size.FileName(), "the desk's library",
                                                           [&size](DbConnection &db) { size.Fill(db); });
        results.Parameter("copies", size.copies);
        results.Parameter("engine", "embedded");
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, library);
        dm.PageSize = 0;
        QFile::remove(DbDir + QStringLiteral("LOAN.sort"));
        std::printf("LOAN: %lld rows; paging off; load average %s\n",
                    dm.SQLConnection1.QueryValue(QStringLiteral("SELECT COUNT(*) FROM LOAN")).toLongLong(),
                    qPrintable(testsupport::LoadAverage()));

        {
            StallProbe probe;
            QEventLoop idle;
            QTimer::singleShot(1000, &idle, &QEventLoop::quit);
            probe.Start();
            const double cpu = ThreadCpuMs();
            idle.exec();
            probe.Stop();
            std::printf("the probe alone: %.0f ms CPU a second\n", ThreadCpuMs() - cpu);
        }

        const bool all = which == QLatin1String("all");
        if (all) {
            QString query;
            for (int i = 0; i < rounds; ++i) {
                const Opening o = Open([](TTableWindow &, double) {});
                Print(qPrintable(QStringLiteral("opening %1").arg(i + 1)), o, results);
            }
            // The window's own work for the rows, without the repaints of a user's scrolling.
            Print("opening without scrolling", Open([](TTableWindow &, double) {}, false), results);
            {
                TLoansForm w(TLoansMode::Loans);
                query = w.BuildQuery();
            }
            std::printf("bare client read of %s: %.0f ms\n", qPrintable(query),
                        testsupport::RawQueryMs(dm.SQLConnection1, query));
        }

        for (int i = 0; i < (which == QLatin1String("click") ? rounds : all ? 1 : 0); ++i) {
            bool clicked = false;
            const Opening sorted = Open([&clicked](TTableWindow &w, double ms) {
                if (clicked || ms < 500)
                    return;
                clicked = true;
                const int column = w.Grid->ColumnOfField(DM->LibTitleField);
                w.DBGrid1TitleClick(column >= 0 ? column : 1);
            });
            Print("title click at 0.5 s, the load restarted sorted", sorted, results);
            std::printf("load average %s\n", qPrintable(testsupport::LoadAverage()));
        }

        for (int i = 0; i < (which == QLatin1String("close") ? rounds : all ? 1 : 0); ++i) {
            double closeMs = 0;
            const Opening closed = Open([&closeMs](TTableWindow &w, double ms) {
                if (closeMs > 0 || ms < 500)
                    return;
                QElapsedTimer t;
                t.start();
                w.reject();
                closeMs = t.nsecsElapsed() / 1e6;
            });
            std::printf("closed at 0.5 s: the close took %.1f ms; longest stall %.1f ms (aim 100 ms: %s)\n", closeMs,
                        closed.StallMs, testsupport::Aim(closed.StallMs <= 100));
            std::fputs(qPrintable(closed.Stalls), stdout);
        }
        std::printf("load average %s\n", qPrintable(testsupport::LoadAverage()));
        dm.CloseAllConnections();
        DM = nullptr;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
