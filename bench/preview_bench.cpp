// "Preview Report" of the report designer over desk_bench's library: all 1,000,000 copies in
// "Fields In Columns" (four columns), offscreen. It prints the time to read the rows, to lay out
// the pages and to show the preview, the page count, and the peak memory of the process (VmHWM)
// after each step. One step per run keeps the peaks apart:
//   preview_bench [folder] [preview|pdf|designer [query]] [--copies N]
// (--copies sizes the library as desk_bench's, 1,000,000 by default)
// "preview" shows the whole report in the preview window (its first, middle and last page); "pdf"
// writes the whole report as a PDF file; "designer" opens the report designer on a new report over
// the query (the copies by barcode descending unless given) and prints the time to its fields and
// page 1 and the longest stall of the event loop meanwhile (StallProbe).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

#include "core/datamodule/datamod.h"
#include "core/db/clientdataset.h"
#include "core/values/messages.h"
#include "core/widgets/application.h"
#include "print/pagedpreview.h"
#include "print/reportfiles.h"
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include "print/reportoutput.h"
#include "reports/printform.h"
#include "reports/model/reportfields.h"
#include "reports/repstat.h"
#include "reports/reportprint.h"
#include "reports/reportrun.h"
#include "reports/model/reportsettings.h"
#include "stall_probe.h"
#include "support/bench_database.h"
#include "support/desk_library.h"

namespace {

// The process's peak resident memory in MB (VmHWM of /proc/self/status).
double PeakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    QTextStream in(&f);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine())
        if (line.startsWith(QLatin1String("VmHWM:")))
            return line.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty).section(QLatin1Char(' '), 0, 0).toDouble() / 1024;
    return -1;
}

double Seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

bool OpenDesigner(const QString &query)
{
    TPrintForm form;
    form.Caller.SQLQuery0 = query;
    form.Caller.ReportCategory = QStringLiteral("INVENTORY");
    form.Caller.TempReportFile = QString::fromLatin1(kNewReport);
    form.SetClientDataSet(&DM->TmpClientDataSet);
    QElapsedTimer since;
    bool statusShown = false;
    QTimer status;
    status.setInterval(10);
    QObject::connect(&status, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            statusShown = statusShown || (qobject_cast<TRepStatForm *>(w) && w->isVisible());
    });
    StallProbe stalls;
    since.start();
    stalls.Start();
    status.start();
    form.show();
    // The designer takes input again once it has its fields and page 1.
    while (!form.isEnabled() || form.isHidden())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    stalls.Stop();
    status.stop();
    std::printf("designer over \"%s\": fields and page 1 in %.1f s (%d fields, %d page); status window %s; "
                "longest gap between two turns of the event loop %.0f ms (from %.0f ms on), %d gaps over 100 ms; "
                "peak %.0f MB\n",
                qPrintable(query), Seconds(since), int(form.Settings.AllFields.size()), form.PreviewDoc.PageCount(),
                statusShown ? "shown" : "NOT SHOWN", stalls.LongestMs(), stalls.LongestAtMs(), stalls.GapsOver(100),
                PeakMb());
    std::printf("load average %s\n", qPrintable(testsupport::LoadAverage()));
    return !form.Settings.AllFields.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    testsupport::UseOffscreenPlatform();
    const testsupport::DeskLibrary size = testsupport::DeskLibrary::FromArguments(argc, argv);
    QApplication app(argc, argv);
    UseOnePaintingHelper();
    QTemporaryDir tmp;
    const QString folder = testsupport::BenchFolder(argc, argv, 1, tmp.path());
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("preview");
    try {
        const QString library = testsupport::BenchDatabase(folder, size.FileName(), "the desk's library",
                                                           [&size](DbConnection &db) { size.Fill(db); });
        TDM dm;
        testsupport::AttachBenchDataModule(dm, folder, library);
        SetMessageHandler([](MsgKind, const QString &text, int) {
            std::printf("message: %s\n", qPrintable(text));
            return int(MbOK);
        });
        std::printf("load average %s; attached: peak %.0f MB\n", qPrintable(testsupport::LoadAverage()), PeakMb());

        if (mode == QLatin1String("designer")) {
            const bool opened = OpenDesigner(argc > 3 ? QString::fromLocal8Bit(argv[3])
                                                      : QStringLiteral("SELECT * FROM ITEMS ORDER BY BARCODE DESC"));
            dm.CloseAllConnections();
            DM = nullptr;
            return opened ? 0 : 1;
        }
        const QString query = QStringLiteral("SELECT * FROM ITEMS ORDER BY ID");
        TReportSettings s;
        s.LoadFields(LoadReportFieldList(query, false));
        for (const char *f : {"ID", "IDNO", "BARCODE", "LOANED"}) {
            s.SelectField(s.FieldIndex(QString::fromLatin1(f)));
            s.IncludeSelected();
        }
        s.SetLayout(TReportLayout::Columns);
        s.SetPageSize(TReportPageSize::Letter);

        QElapsedTimer t;
        t.start();
        TReportRun run;
        run.SQLQuery = query;
        run.Select.IncludedFields = s.Included;
        for (const TReportField &f : std::as_const(s.AllFields))
            run.Select.QueryFields << f.Name;
        run.Columns = ProgramTableColumns();
        if (!RunReportQuery(run))
            return 1;
        std::printf("rows read: %d in %.1f s; peak %.0f MB\n", DM->TmpClientDataSet.RecordCount(), Seconds(t), PeakMb());

        t.restart();
        bool ok = false;
        TReportPrint print(s.TakeOver(), DM->TmpClientDataSet);
        if (mode == QLatin1String("pdf")) {
            const QString pdf = folder + QStringLiteral("preview_bench.pdf");
            const auto save = [&](const ReportDocument &doc) {
                std::printf("laid out: %d pages in %.1f s; peak %.0f MB\n", doc.PageCount(), Seconds(t), PeakMb());
                t.restart();
                ok = SaveReportFile(doc, pdf);
            };
            SetPreviewRunner([&](QPrintPreviewDialog &, const ReportDocument &doc) { save(doc); });
            SetPagedPreviewRunner([&](ReportPagedPreview &, const ReportDocument &doc) { save(doc); });
            print.Preview();
            std::printf("PDF written (%s) in %.1f s: %.0f MB; peak %.0f MB\n", ok ? "ok" : "FAILED", Seconds(t),
                        QFileInfo(pdf).size() / 1048576.0, PeakMb());
            QFile::remove(pdf);
        } else {
            SetPreviewRunner([&](QPrintPreviewDialog &dialog, const ReportDocument &doc) {
                std::printf("laid out: %d pages in %.1f s; peak %.0f MB\n", doc.PageCount(), Seconds(t), PeakMb());
                t.restart();
                dialog.show();
                QCoreApplication::processEvents();
                ok = true;
                dialog.close();
            });
            SetPagedPreviewRunner([&](ReportPagedPreview &dialog, const ReportDocument &doc) {
                std::printf("laid out: %d pages in %.1f s; peak %.0f MB\n", doc.PageCount(), Seconds(t), PeakMb());
                t.restart();
                dialog.show();
                QCoreApplication::processEvents();
                dialog.ShowPage(doc.PageCount() / 2);
                dialog.LastAction->trigger();
                QCoreApplication::processEvents();
                ok = dialog.CurrentPage() == doc.PageCount();
                dialog.close();
            });
            print.Preview();
            std::printf("preview shown (first, middle and last page) in %.1f s; peak %.0f MB\n", Seconds(t), PeakMb());
        }
        std::printf("load average %s\n", qPrintable(testsupport::LoadAverage()));
        dm.CloseAllConnections();
        DM = nullptr;
        return ok ? 0 : 1;
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.Message()));
        return 1;
    }
}
