#pragma once
// The whole result of a table window with paging off, read on a worker thread with a connection
// of its own (core/datamodule/dbworker.h), so that the window never waits for it: the first
// screen of rows comes in a small batch of its own, the rest in batches of a quarter second's
// reading, each handed to the window through its event loop (each batch costs the window a
// layout and a repaint of its grid, and the grid's share of that grows with the rows it holds,
// so a few large batches hold the window's thread far less than many small ones). Each load carries a
// ticket; a new load or Stop gives up the one running (its statement is cancelled) and nothing of
// it arrives afterwards.
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "core/datamodule/dbworker.h"
#include "core/db/rowfeed.h"

class TRowLoader : public QObject {
    Q_OBJECT
public:
    explicit TRowLoader(QObject *parent = nullptr);
    ~TRowLoader() override;

    // Reads sql under this ticket; a load still running is given up.
    void Start(int ticket, const QString &sql);
    // Gives up the load running; returns once its statement has ended.
    void Stop();
    // Makes the worker's connection now and prepares sql on it (at once, not waited for), so that
    // the first load waits neither for the attachment nor for its tables' descriptions; an error
    // is left for the load to tell.
    void Attach(const QString &sql);

    // Rows of the first batch (about a screen), then the reading time and the most rows of each
    // later batch; a load takes the values it was started with.
    int FirstRows = 100;
    int BatchMs = 250;
    int BatchRows = 100000;

signals:
    // A batch of the load of that ticket. first: the load (re)starts with it, so the rows held
    // so far are dropped; batch->Last: no more follow.
    void Arrived(int ticket, std::shared_ptr<RowBatch> batch, bool first);
    void Failed(int ticket, const TDbFailure &failure);

private:
    TDbWorker worker_;
    // The ticket whose batches are still wanted; the worker stops reading when it changes.
    std::shared_ptr<std::atomic<int>> wanted_;
};
