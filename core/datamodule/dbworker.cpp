#include "core/datamodule/dbworker.h"

#include <QThread>
#include <condition_variable>
#include <ibase.h>
#include <mutex>

#include "core/db/connectionfault.h"
#include "core/datamodule/datamod.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"

TDbFailure FailureOf(const DbError &error, const QString &location)
{
    TDbFailure failure;
    failure.Message = error.Message();
    failure.ConnectionFault = IsConnectionFault(error);
    failure.Location = location;
    return failure;
}

struct TDbWorker::State {
    QString Name;
    mutable std::mutex Mutex;
    std::condition_variable Wake, Idle;
    bool Quit = false;
    // The job waiting to run; Serial numbers every Start and Stop, so that a job knows whether
    // it is still the one wanted.
    bool HasJob = false;
    QMap<QString, QString> Params;
    Job NextJob;
    Answer NextAnswer;
    quint64 Serial = 0;
    bool Running = false;
    // The job running, kept so that a hold can put it back to run again afterwards, and the
    // serial it was taken with (a job superseded or stopped since is not put back).
    Job RunningJob;
    Answer RunningAnswer;
    QMap<QString, QString> RunningParams;
    quint64 TakenSerial = 0;
    // While held, no job starts and the connection is closed; Attached tells whether the
    // worker's connection is open (the holder waits until it is not).
    bool Held = false;
    bool Attached = false;
    DbConnection *Cancellable = nullptr; // set only while the job runs on it
    quint64 RunningSerial = 0;           // the serial of that job
    // The canceller cancels a job that is no longer wanted until it has ended: the engine drops
    // a cancel that meets no statement running (the layer's own clean-up may take it), so one
    // cancel alone could let the job's next statement run to its end.
    std::condition_variable Stale;
    bool Ended = false;

    bool JobStale() const { return Cancellable && RunningSerial != Serial; }
    void Run();
    void CancelWhileStale();
};

void TDbWorker::State::CancelWhileStale()
{
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
        Stale.wait(lock, [this] { return Ended || JobStale(); });
        if (Ended)
            return;
        Cancellable->CancelOperation();
        Stale.wait_for(lock, std::chrono::milliseconds(50), [this] { return Ended; });
    }
}

void TDbWorker::State::Run()
{
    std::unique_ptr<DbConnection> conn;
    QMap<QString, QString> openParams;
    const auto closeConnection = [&conn] {
        if (!conn)
            return;
        try {
            conn->Close();
        } catch (const DbError &) {
        }
        conn.reset();
    };
    for (;;) {
        Job job;
        Answer answer;
        QMap<QString, QString> params;
        quint64 serial = 0;
        {
            std::unique_lock<std::mutex> lock(Mutex);
            Running = false;
            RunningJob = nullptr;
            RunningAnswer = nullptr;
            Attached = conn != nullptr;
            Idle.notify_all();
            Wake.wait(lock, [this] { return Quit || (Held && Attached) || (HasJob && !Held); });
            if (Quit)
                break;
            if (Held) {
                lock.unlock();
                closeConnection();
                continue;
            }
            job = std::move(NextJob);
            answer = std::move(NextAnswer);
            params = Params;
            serial = Serial;
            HasJob = false;
            Running = true;
            RunningJob = job;
            RunningAnswer = answer;
            RunningParams = params;
            TakenSerial = serial;
        }
        auto current = [&] {
            std::lock_guard<std::mutex> lock(Mutex);
            return serial == Serial && !Quit;
        };
        std::unique_ptr<TDbFailure> failure;
        bool opening = false;
        try {
            if (!conn || openParams != params || !conn->Connected()) {
                opening = true;
                closeConnection();
                conn = std::make_unique<DbConnection>(Name);
                for (auto it = params.begin(); it != params.end(); ++it)
                    conn->SetParam(it.key(), it.value());
                openParams = params;
                conn->Open();
                opening = false;
            }
            {
                std::lock_guard<std::mutex> lock(Mutex);
                if (serial != Serial || Quit)
                    continue;
                Cancellable = conn.get();
                RunningSerial = serial;
                Stale.notify_all();
            }
            for (int attempt = 0;; ++attempt) {
                try {
                    job(*conn);
                    break;
                } catch (const DbError &e) {
                    // A cancel meant for the job before may reach this one: one more try then.
                    if (e.GdsCode() != isc_cancelled || attempt > 0 || !current())
                        throw;
                }
            }
        } catch (const DbError &e) {
            failure = std::make_unique<TDbFailure>(FailureOf(e, params.value(QStringLiteral("database"))));
            failure->Unopened = opening && !failure->ConnectionFault;
        }
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Cancellable = nullptr;
        }
        // A lost connection, or one that never opened, is attached again by the next job.
        if (failure && (failure->ConnectionFault || opening))
            closeConnection();
        if (current() && answer)
            answer(failure.get());
    }
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Cancellable = nullptr;
        Running = false;
        Ended = true;
        Idle.notify_all();
        Stale.notify_all();
    }
    closeConnection();
}

TDbWorker::TDbWorker(QString connectionName) : state_(std::make_shared<State>())
{
    state_->Name = std::move(connectionName);
    RegisterAttachmentHolder(this);
}

TDbWorker::~TDbWorker()
{
    UnregisterAttachmentHolder(this);
    {
        std::lock_guard<std::mutex> lock(state_->Mutex);
        state_->Quit = true;
        ++state_->Serial;
        state_->HasJob = false;
        state_->Stale.notify_all();
    }
    state_->Wake.notify_all();
    if (thread_)
        thread_->wait();
    if (canceller_)
        canceller_->wait();
}

void TDbWorker::Start(const QMap<QString, QString> &params, Job job, Answer answer)
{
    {
        std::lock_guard<std::mutex> lock(state_->Mutex);
        ++state_->Serial;
        state_->Params = params;
        state_->NextJob = std::move(job);
        state_->NextAnswer = std::move(answer);
        state_->HasJob = true;
        state_->Stale.notify_all();
    }
    if (!thread_) {
        std::shared_ptr<State> state = state_;
        thread_.reset(QThread::create([state] { state->Run(); }));
        thread_->start();
        canceller_.reset(QThread::create([state] { state->CancelWhileStale(); }));
        canceller_->start();
    }
    state_->Wake.notify_one();
}

void TDbWorker::Stop()
{
    std::lock_guard<std::mutex> lock(state_->Mutex);
    ++state_->Serial;
    state_->HasJob = false;
    state_->NextJob = nullptr;
    state_->NextAnswer = nullptr;
    state_->Stale.notify_all();
}

void TDbWorker::WaitIdle()
{
    std::unique_lock<std::mutex> lock(state_->Mutex);
    state_->Idle.wait(lock, [this] { return !state_->Running && !state_->HasJob; });
}

bool TDbWorker::Busy() const
{
    std::lock_guard<std::mutex> lock(state_->Mutex);
    return state_->Running || state_->HasJob;
}

void TDbWorker::LetGo()
{
    std::unique_lock<std::mutex> lock(state_->Mutex);
    state_->Held = true;
    if (state_->Running && state_->RunningJob && state_->TakenSerial == state_->Serial && !state_->HasJob) {
        // The job running is given up for now and asked again: it runs once the hold ends.
        state_->NextJob = state_->RunningJob;
        state_->NextAnswer = state_->RunningAnswer;
        state_->Params = state_->RunningParams;
        state_->HasJob = true;
    }
    ++state_->Serial;
    state_->Stale.notify_all();
    state_->Wake.notify_all();
    state_->Idle.wait(lock, [this] { return state_->Ended || (!state_->Running && !state_->Attached); });
}

void TDbWorker::Resume()
{
    {
        std::lock_guard<std::mutex> lock(state_->Mutex);
        state_->Held = false;
    }
    state_->Wake.notify_all();
}

QMap<QString, QString> GridConnectionParams()
{
    if (!DM)
        return {};
    DbConnection probe(DM->SQLConnection1.ConnectionName);
    const QMap<QString, QString> current = DM->SQLConnection1.Params();
    for (auto it = current.begin(); it != current.end(); ++it)
        probe.SetParam(it.key(), it.value());
    if (DM->SQLConnection1.BeforeConnect)
        DM->SQLConnection1.BeforeConnect(probe);
    return probe.Params();
}
