#include "reports/reportrun.h"

#include <QScopeGuard>

#include "core/db/clientdataset.h"
#include "core/datamodule/datamod.h"
#include "core/values/messages.h"
#include "core/db/querythread.h"
#include "core/widgets/ownedwindows.h"
#include "reports/repstat.h"

const char *const kReportNotCreated = "ERROR! Report could not be created.\rIf your database is very large we suggest\r"
                                      "using a Filter to select a smaller number of records.";

namespace {

// The worker owns the report's dataset and its connection until it has finished; meanwhile the
// progress window counts the time and the event loop keeps the program alive. The designer takes
// no input until then: each of its commands would read or refill the dataset under the worker.
bool RunOnWorker(const QString &query, ClientDataSet &ds, QWidget *owner)
{
    TRepStatForm *status = new TRepStatForm(owner);
    const auto freeStatus = qScopeGuard([status] { delete status; });
    const StatusOverDisabledOwner hold(owner, status);
    TMyThread1 worker(query, &ds);
    worker.StartAndWait();
    if (!worker.ErrorText().isEmpty())
        throw DbError(worker.ErrorText());
    return ds.Active();
}

} // namespace

bool RunReportQuery(const TReportRun &run)
{
    ClientDataSet &ds = DM->TmpClientDataSet;
    if (run.SQLQuery.isEmpty())
        return false;
    ds.DisableControls();
    const auto enable = qScopeGuard([&ds] { ds.EnableControls(); });
    try {
        const QString query = PrepareReportQuery(run.SQLQuery, run.Select, run.Columns, run.QuickPreview);
        if (run.QuickPreview)
            DM->ExecQueryTmp(query);
        else
            RunOnWorker(query, ds, run.Owner);
        return true;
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
