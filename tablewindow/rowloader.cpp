/*
 * Reads a query on a worker thread and emits its rows in batches under the load's ticket. The
 * wanted ticket is shared by both threads: Start sets it, Stop sets it to -1, and the reading loop
 * ends once it differs from its own.
 */
#include "tablewindow/rowloader.h"

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"

TRowLoader::TRowLoader(QObject *parent)
    : QObject(parent), worker_(QStringLiteral("rows")), wanted_(std::make_shared<std::atomic<int>>(-1))
{
    // Both types cross threads as signal arguments, and a queued connection carries only
    // registered types.
    qRegisterMetaType<std::shared_ptr<RowBatch>>();
    qRegisterMetaType<TDbFailure>();
}

TRowLoader::~TRowLoader() { Stop(); }

void TRowLoader::Start(int ticket, const QString &sql)
{
    wanted_->store(ticket);
    const std::shared_ptr<std::atomic<int>> wanted = wanted_;
    // The batches are sent from the worker thread; they reach the window through its event loop.
    worker_.Start(
        GridConnectionParams(),
        [this, ticket, sql, wanted, firstRows = FirstRows, batchRows = BatchRows, batchMs = BatchMs](DbConnection &conn) {
            RowFeed feed(conn, sql);
            // A load given up stops within a few rows, without waiting for the engine's cancel.
            const auto current = [&wanted, ticket] { return wanted->load() == ticket; };
            bool first = true;
            while (current()) {
                auto batch = std::make_shared<RowBatch>(first ? feed.Next(firstRows, 0, current)
                                                              : feed.Next(batchRows, batchMs, current));
                const bool last = batch->Last;
                // Checked again because the load may have been given up during the read; its batch
                // is then dropped.
                if (wanted->load() != ticket)
                    return;
                emit Arrived(ticket, std::move(batch), first);
                first = false;
                if (last)
                    return;
            }
        },
        [this, ticket](const TDbFailure *failure) {
            if (failure)
                emit Failed(ticket, *failure);
        });
}

void TRowLoader::Attach(const QString &sql)
{
    worker_.Start(
        GridConnectionParams(),
        [sql](DbConnection &conn) {
            try {
                conn.Prepare(sql);
            } catch (const DbError &) {
            }
        },
        nullptr);
}

void TRowLoader::Stop()
{
    // The ticket changes first so that the loop gives up. Waiting matters to the destructor, since
    // the job emits through this object.
    wanted_->store(-1);
    worker_.Stop();
    worker_.WaitIdle();
}
