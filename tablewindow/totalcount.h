#pragma once
// The whole-result count of a table window ("row/total" in the record counter). Counting a large
// table takes far longer than its first page, so the page never waits: the count runs on a worker
// thread with a connection of its own and answers later. Each request carries a ticket; the window
// keeps only the answer to its latest ticket. Tests put a stand-in in its place that answers when
// told to.
#include <QObject>
#include <QString>

#include "core/datamodule/dbworker.h"

class TTotalCount : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Counts sql (a SELECT COUNT(*)) under this ticket; an older request still running is given up.
    virtual void Start(int ticket, const QString &sql) = 0;
    // Gives up every request; no answer comes afterwards. Returns when nothing runs any more.
    virtual void Stop() = 0;

signals:
    // The answer to a request.
    void Counted(int ticket, qint64 total);
    // The count failed; failure tells why (a lost connection or a statement the database refused).
    void CountFailed(int ticket, const TDbFailure &failure);
};

// The counter of the program: one worker (core/datamodule/dbworker.h) per window, its connection made on the
// first request with the parameters the data module's grid connection would use then. A new
// request cancels the running statement instead of waiting for it; so does Stop, which the window
// calls when it closes.
class TWorkerTotalCount : public TTotalCount {
    Q_OBJECT
public:
    explicit TWorkerTotalCount(QObject *parent = nullptr);
    ~TWorkerTotalCount() override;

    void Start(int ticket, const QString &sql) override;
    void Stop() override;

private:
    TDbWorker worker_;
    bool stopped_ = false; // the window has closed: no more work
};
