/*
 * Reads the main window's figures and start messages on two workers and reports the answers as
 * signals. A request passes its queries to a worker, which runs them on its own connection and
 * puts the result in a shared holder; the completion function then emits the result or the failure
 * with the caller's ticket. The tickets are only passed through here, so telling a late answer
 * from the latest is left to the receiver.
 */
#include "admin/model/mainfigures.h"

#include <QCoreApplication>
#include <QThread>

#include "core/db/clientdataset.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"

TFigures ReadFigures(DbConnection &conn, const TFiguresRequest &request)
{
    TFigures figures;
    // This stays outside the try block: without the counts there is nothing to show, so their
    // failure ends the whole reading.
    figures.Counts = ReadCounts(conn, request.Counters);
    if (request.StatisticSql.isEmpty())
        return figures;
    try {
        // The last reference may be dropped on either thread, for instance when an answer is
        // discarded. A QObject must not be deleted from a foreign thread while its own may be
        // using it, so in that case deleteLater leaves the deletion to the owner's event loop.
        figures.Statistic = std::shared_ptr<ClientDataSet>(ReadStatistic(conn, request.StatisticSql).release(),
                                                           [](ClientDataSet *d) {
                                                               // Freed by the thread it belongs to.
                                                               if (d->thread() == QThread::currentThread())
                                                                   delete d;
                                                               else
                                                                   d->deleteLater();
                                                           });
    } catch (const DbError &e) {
        figures.StatisticFailed = true;
        figures.StatisticFailure = FailureOf(e, conn.Param(QStringLiteral("Database")));
    }
    return figures;
}

TWorkerMainFigures::TWorkerMainFigures(QObject *parent)
    : TMainFigures(parent), refresh_(QStringLiteral("statistics")), messages_(QStringLiteral("messages"))
{
}

// Both workers are told to stop before the members are destroyed one after the other, so the
// second is already cancelled while the first one ends.
TWorkerMainFigures::~TWorkerMainFigures() { Stop(); }

void TWorkerMainFigures::StartRefresh(int ticket, const TFiguresRequest &request)
{
    // Both functions below hold this object: the first fills it and the second reads it. Shared
    // ownership keeps it alive however long the worker runs after this method has returned.
    auto figures = std::make_shared<TFigures>();
    refresh_.Start(
        GridConnectionParams(),
        [request, figures](DbConnection &conn) {
            *figures = ReadFigures(conn, request);
            // The window's thread shows and sorts the statistic from now on.
            if (figures->Statistic)
                figures->Statistic->moveToThread(QCoreApplication::instance()->thread());
        },
        [this, ticket, figures](const TDbFailure *failure) {
            if (failure)
                emit RefreshFailed(ticket, *failure);
            else
                emit Refreshed(ticket, *figures);
        });
}

void TWorkerMainFigures::StartMessages(int ticket, const TStartMessageQueries &queries)
{
    // The text needs no change of thread, unlike the statistic's dataset, because a QString
    // belongs to none.
    auto text = std::make_shared<QString>();
    messages_.Start(
        GridConnectionParams(), [queries, text](DbConnection &conn) { *text = ReadStartMessages(conn, queries); },
        [this, ticket, text](const TDbFailure *failure) {
            if (failure)
                emit MessagesFailed(ticket, *failure);
            else
                emit MessagesRead(ticket, *text);
        });
}

void TWorkerMainFigures::Stop()
{
    refresh_.Stop();
    messages_.Stop();
}

TMainFiguresFactory &MainFiguresFactory()
{
    // The factory is returned by reference, so assigning to it changes what later calls use;
    // sources already made are not affected.
    static TMainFiguresFactory factory = [] { return std::make_unique<TWorkerMainFigures>(); };
    return factory;
}
