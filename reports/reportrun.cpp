#include "reports/reportrun.h"

#include <QScopeGuard>
#include <optional>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/db/querythread.h"
#include "core/widgets/ownedwindows.h"
#include "reports/repstat.h"

const char *const kReportNotCreated = "ERROR! Report could not be created.\rIf your database is very large we suggest\r"
                                      "using a Filter to select a smaller number of records.";

namespace {

// A query that ends within this shows no status window and runs no event loop: opening a
// designer over a small table neither flickers nor lets other events in while it opens. The wait
// holds the event loop, and a longer query adds the showing of the status window to it: together
// they stay well under the tenth of a second a user notices.
constexpr int kQuietMs = 50;

} // namespace

// The worker owns the report's dataset and its connection until it has finished; meanwhile the
// progress window counts the time and the event loop keeps the program alive. The designer takes
// no input until then: each of its commands would read or refill the dataset under the worker.
void FillReportDataSet(const QString &query, QWidget *owner, bool columnsOnly)
{
    ClientDataSet &ds = DM->TmpClientDataSet;
    // No signal of the worker thread may reach a control: they are sent once it has finished.
    ds.DisableControls();
    const auto enable = qScopeGuard([&ds] { ds.EnableControls(); });
    TMyThread1 worker(query, &ds);
    worker.ColumnsOnly = columnsOnly;
    TRepStatForm *status = new TRepStatForm(owner);
    const auto freeStatus = qScopeGuard([status] { delete status; });
    QObject::connect(status, &TRepStatForm::CancelRequested, &worker, [&worker] { worker.Cancel(); });
    std::optional<StatusOverDisabledOwner> hold;
    worker.StartAndWait(kQuietMs, [&] { hold.emplace(owner, status); });
    if (worker.Cancelled())
        throw TReportQueryCancelled();
    if (!worker.ErrorText().isEmpty())
        throw DbError(worker.ErrorText());
}

bool RunReportQuery(const TReportRun &run, bool *cancelled)
{
    ClientDataSet &ds = DM->TmpClientDataSet;
    if (cancelled)
        *cancelled = false;
    if (run.SQLQuery.isEmpty())
        return false;
    ds.DisableControls();
    const auto enable = qScopeGuard([&ds] { ds.EnableControls(); });
    try {
        FillReportDataSet(PrepareReportQuery(run.SQLQuery, run.Select, run.Columns, run.QuickPreview), run.Owner);
        return true;
    } catch (const TReportQueryCancelled &) {
        if (cancelled)
            *cancelled = true;
        return false;
    } catch (const std::exception &) {
        ShowMessage(MsgKind::Error, run.ErrorText.isEmpty() ? QString::fromLatin1(kReportNotCreated) : run.ErrorText, MbOK);
        if (run.LoadFieldList)
            run.LoadFieldList();
        return false;
    }
}

TTableColumnsLookup ProgramTableColumns()
{
    return [](const QString &table) -> QStringList {
        try {
            return DM->SQLConnection1.TableColumns(table);
        } catch (const std::exception &) {
            return {};
        }
    };
}

TReportFieldList LoadReportFieldList(const QString &query, bool hidePrintMarkers, QWidget *owner)
{
    if (!query.isEmpty()) {
        DM->TmpClientDataSet.SetIndexName(QString());
        // The columns are all the list needs: the statement is prepared, never run, so a query
        // the engine would sort or compute row by row costs nothing here.
        FillReportDataSet(FieldListQuery(query), owner, true);
        DM->TmpClientDataSet.First();
    }
    return BuildReportFieldList(DM->TmpClientDataSet, ReportPictureFields(), hidePrintMarkers);
}
