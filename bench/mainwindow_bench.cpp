// The main window on desk_bench's library (1,000,000 copies), offscreen, with the shipped
// "Startup" statistic: how long it keeps the user waiting while its counters and statistic are
// read (they run on a worker, so the window should be usable at once):
//  - from creating and showing it to the next event handled (aim: at most 1.5 s, the whole
//    start of `vestarel --grab` less its 1 s wait being measured by hand);
//  - a child window closed to the next event handled, for a child that refreshes at once and
//    for the 400 ms window-code timer's refresh (aim: at most 100 ms);
//  - how long the counters and the statistic take to arrive, for comparison.
// Usage: mainwindow_bench [folder] [rounds] [--copies N] [--results FILE]   (the folder keeps the
// library; rounds 5 by default; --copies sizes the library as desk_bench's, 1,000,000 by default;
// --results appends the figures as a JSON line, bench/results.h)
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "admin/adminform.h"
#include "bench/results.h"
#include "core/datamodule/datamod.h"
#include "core/files/folders.h"
#include "core/values/messages.h"
#include "core/widgets/application.h"
#include "core/widgets/childwindows.h"
#include "support/bench_database.h"
#include "support/desk_library.h"

namespace {

// A child that closes as soon as it is shown; it notes when.
class ClosedAtOnce : public QDialog {
public:
    ClosedAtOnce(QWidget *owner, QElapsedTimer *closedAt) : QDialog(owner), closedAt_(closedAt) {}
    int exec() override
    {
        closedAt_->start();
        return QDialog::Rejected;
    }

private:
    QElapsedTimer *closedAt_;
};

// Milliseconds from now until the event loop handles the next event.
double UntilNextEvent(const QElapsedTimer &since)
{
    double ms = -1;
    QTimer::singleShot(0, [&] { ms = since.nsecsElapsed() / 1e6; });
    while (ms < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return ms;
}

// Milliseconds from since until the window has had more refreshes than before.
double UntilRefreshed(const int &refreshes, int before, const QElapsedTimer &since)
{
    while (refreshes <= before)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return since.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    benchresults::Results results("mainwindow_bench", argc, argv);
    const testsupport::DeskLibrary size = testsupport::DeskLibrary::FromArguments(argc, argv);
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 1, tmp.path());
    const int rounds = argc > 2 ? QString(argv[2]).toInt() : 5;
    try {
        const QString library = testsupport::BenchDatabase(folder, size.FileName(), "the desk's library",
                                                           [&size](DbConnection &db) { size.Fill(db); });
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, library);
        QFile::remove(DbDir + "stat.ini");
        QFile::copy(QStringLiteral(VESTAREL_SOURCE_DIR "/core/settings/stat.ini"), DbDir + "stat.ini");
        SetMessageHandler([](MsgKind, const QString &text, int) {
            std::printf("message: %s\n", qPrintable(text));
            return int(MbOK);
        });
        QElapsedTimer closedAt;
        for (ChildWindow w : {ChildWindow::TResetIdForm, ChildWindow::TLibForm})
            RegisterChildWindow(w, [&closedAt](QWidget *owner, const TChildModes &) { return new ClosedAtOnce(owner, &closedAt); });
        std::printf("load average %s\n", qPrintable(testsupport::LoadAverage()));

        std::vector<double> shown, counted, atOnce, timer1, refreshed;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer start;
            start.start();
            auto *form = new TAdminForm();
            int refreshes = 0;
            QObject::connect(form, &TAdminForm::StatisticsRefreshed, [&refreshes] { ++refreshes; });
            form->show();
            shown.push_back(UntilNextEvent(start));
            counted.push_back(UntilRefreshed(refreshes, 0, start));

            // "Reset IDs" refreshes as soon as it closes.
            int before = refreshes;
            form->RunButton(form->ResetIdsBtn);
            atOnce.push_back(UntilNextEvent(closedAt));
            UntilRefreshed(refreshes, before, closedAt);
            // A child's window code runs 400 ms after it closed, and the refresh with it.
            before = refreshes;
            QElapsedTimer fired;
            fired.start();
            form->Timer1Timer();
            timer1.push_back(UntilNextEvent(fired));
            refreshed.push_back(UntilRefreshed(refreshes, before, fired));

            QElapsedTimer closing;
            closing.start();
            form->close();
            delete form;
            if (r == 0)
                std::printf("closing with a refresh running and deleting the window: %.1f ms\n", closing.nsecsElapsed() / 1e6);
        }
        results.Parameter("rounds", rounds);
        results.Parameter("copies", size.copies);
        results.Parameter("engine", "embedded");
        const auto line = [&results](const char *what, const char *key, const std::vector<double> &v, double aim) {
            const testsupport::BenchStats s = testsupport::StatsOf(v);
            results.Figure(QLatin1String(key) + "_p50_ms", s.median);
            results.Figure(QLatin1String(key) + "_max_ms", s.max);
            std::printf("%-58s median %8.1f ms, max %8.1f ms%s%s\n", what, s.median, s.max, aim > 0 ? "  " : "",
                        aim > 0 ? testsupport::Aim(s.max <= aim) : "");
        };
        line("created and shown to the next event handled", "shown", shown, 1500);
        line("created and shown to counters and statistic arrived", "figures_arrived", counted, 0);
        line("child closed (refresh at once) to the next event handled", "child_closed", atOnce, 100);
        line("window-code timer fired to the next event handled", "timer", timer1, 100);
        line("window-code timer fired to counters and statistic arrived", "timer_figures_arrived", refreshed, 0);
        std::printf("counters: %s items, %s copies, %s borrowers, %s out, %s overdue; load average %s\n",
                    qPrintable(QString::number(dm.TotalItemsCnt)), qPrintable(QString::number(dm.TotalCopiesCnt)),
                    qPrintable(QString::number(dm.TotalPatronsCnt)), qPrintable(QString::number(dm.LoanedOutCnt)),
                    qPrintable(QString::number(dm.OverdueCnt)), qPrintable(testsupport::LoadAverage()));
        dm.CloseAllConnections();
        DM = nullptr;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return results.Write() ? 0 : 1;
}
