#pragma once
// A thread with a database connection of its own for work a window must not wait for: whole-result
// counts, the main window's counters and statistic. One job runs at a time; a newer job cancels
// the job running (IAttachment::cancelOperation, repeated until it has ended) instead of queueing
// behind it, and a job that was superseded or stopped never answers. The connection is made on the first job with the
// parameters the caller passes, again when they change, and again after it was lost. When an
// action needs the database to itself (LetGoOfAttachments) the connection is closed and the job
// running is cancelled; that job runs again, and any job asked for meanwhile runs, once the
// action has ended.
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

#include "core/db/attachmentholders.h"

class DbConnection;
class DbError;
class QThread;

// Why a job failed: the engine's text, and whether the connection rather than the statement failed.
struct TDbFailure {
    QString Message;
    bool ConnectionFault = false;
    // The database could not be opened at all (a missing file, say), with the way to it working.
    bool Unopened = false;
    QString Location; // the "Database" parameter the worker connected with
};
TDbFailure FailureOf(const DbError &error, const QString &location);

class TDbWorker : private AttachmentHolder {
public:
    // Runs on the worker thread; may throw DbError. It may run twice for one Start when a cancel
    // meant for the job before reached it.
    using Job = std::function<void(DbConnection &)>;
    // Runs on the worker thread once the job has ended, unless it was superseded or stopped;
    // failure is null when the job succeeded.
    using Answer = std::function<void(const TDbFailure *failure)>;

    explicit TDbWorker(QString connectionName);
    // Stops and waits for the thread, which ends as soon as its statement is cancelled.
    ~TDbWorker() override;
    TDbWorker(const TDbWorker &) = delete;
    TDbWorker &operator=(const TDbWorker &) = delete;

    // params: the connection's parameters, read on the caller's thread (the data module's
    // before-connect handler never runs on the worker).
    void Start(const QMap<QString, QString> &params, Job job, Answer answer);
    // Gives up the job waiting and cancels the one running; neither answers. Returns at once.
    void Stop();
    // Waits until no job runs (after Stop: until the cancelled statement has ended).
    void WaitIdle();
    // A job runs or waits to run.
    bool Busy() const;

private:
    void LetGo() override;
    void Resume() override;
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_, canceller_;
};

// The parameters the data module's grid connection would connect with now (its before-connect
// handler runs here, on the caller's thread); empty without a data module.
QMap<QString, QString> GridConnectionParams();
