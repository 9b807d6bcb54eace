#include "core/db/sharedreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/db/connectionfault.h"
#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/db/fbapi.h"
#include "core/values/beforemessage.h"
#include "core/values/workerpool.h"

namespace {

// Work that reads on and on without an event loop (a batch run from a button, a program without
// one) still lets another attachment's DDL through within about this long after its last read.
constexpr qint64 kLongestShareMs = 250;
// How long a spare write transaction waits for its scope before it ends unused (up to twice this):
// an idle read-write transaction holds back the engine's garbage collection of what others change
// meanwhile, so not for long; long enough for the next copy scanned at the desk.
constexpr qint64 kSpareWriteMs = 5000;

struct Shared {
    QString database;
    DbConnection *conn = nullptr; // whose attachment holds tx
    Firebird::IAttachment *att = nullptr;
    Firebird::ITransaction *tx = nullptr;
    quint64 serial = 0; // tells a transaction begun after this one ended at the same address
    int users = 0;      // reads and holds (SharedReadsHold) using it
    int holds = 0;
    bool endWanted = false; // asked to end while a read was using it
    QElapsedTimer age;
};

// The next turn's transaction, started on a thread of its own as soon as a turn's has ended. With
// the engine's forced writes every start writes the header page to the disk and waits for it; on
// a busy disk (another attachment's large sort spilling to its temporary files, say) that wait
// reached half a second, and on the main thread the window stood still for it. An idle
// transaction that is read-only and read committed has read no table, so it locks nothing
// against another program's metadata change and holds back no garbage collection.
// A write spare is the next write scope's transaction on one connection (StartSpareWrite).
struct Spare {
    QString database;
    DbConnection *conn = nullptr;
    Firebird::IAttachment *att = nullptr;
    Firebird::ITransaction *tx = nullptr;
    quint64 id = 0;
    bool write = false;
    bool starting = true;
    bool ending = false;  // being ended by a spare thread (dropped, or a write spare left unused)
    bool dropped = false; // no longer wanted: ended as soon as its start returns
    QElapsedTimer idle;   // since its start returned
    QElapsedTimer born;   // a write spare: since its transaction first started (see KeepSpareWrite)
    // Its thread still needs the attachment.
    bool Busy() const { return starting || ending; }
};

// The shared transactions and the spares of the main thread. Its lock guards the lists alone: no
// engine call runs under it (a start or an end writes the header page, and a connection closed
// from another thread would wait behind it). The lock is for that close, which must not find the
// lists half changed, and for the spare threads.
struct Registry {
    std::mutex mutex;
    std::condition_variable settled; // an engine call made outside the lock has returned
    std::vector<Shared> shared;
    std::vector<Spare> spares;
    // Ends of transactions on a connection's attachment running outside the lock: its close waits.
    std::vector<std::pair<quint64, const DbConnection *>> ends;
    // Connections whose attachment is being checked (SpareCallsKeptOff): no spare starts on them.
    std::vector<const DbConnection *> checking;
    bool endPosted = false;
    QPointer<QTimer> idleWrites; // runs EndIdleSpareWrites; active while it will
    quint64 serials = 0;
    // The spares' starts and ends, up to four at once beside each other (a read spare, a write
    // spare, an unused one ending); last, so ended before the lists go.
    WorkerPool threads{1, 4};

    void Close();
};

// The registry lives with the application whose main thread it serves: made by the first shared
// read, ended with the application (its transactions ended, its threads joined). Other threads
// only ever close connections through it.
std::mutex g_registryMutex;
std::shared_ptr<Registry> g_registry;

void EndRegistry()
{
    std::shared_ptr<Registry> r;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        r.swap(g_registry);
    }
    if (r)
        r->Close();
}

void EndSharedReadsForBox();

// On the main thread of an application only.
Registry &TheRegistry()
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    if (!g_registry) {
        g_registry = std::make_shared<Registry>();
        qAddPostRoutine(EndRegistry);
        AddBeforeMessage(EndSharedReadsForBox);
    }
    return *g_registry;
}

std::shared_ptr<Registry> CurrentRegistry()
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    return g_registry;
}

// The registry for what only the main thread may end; null on another thread or when there is none.
std::shared_ptr<Registry> MainThreadsRegistry() { return OnMainThread() ? CurrentRegistry() : nullptr; }

template <class T, class Match>
T *Find(std::vector<T> &list, Match match)
{
    const auto it = std::find_if(list.begin(), list.end(), match);
    return it == list.end() ? nullptr : &*it;
}

// Transactions taken out of the lists under the registry's lock and ended as soon as the lock is
// let go (declared before the lock, so ended after it). Ending a transaction that only read cannot
// lose anything, and a rollback of one that changed nothing is a commit to the engine; one whose
// attachment is gone is released all the same.
class Ends {
public:
    explicit Ends(Registry &r) : r_(r) {}
    ~Ends()
    {
        if (items_.empty())
            return;
        for (auto &[tx, id] : items_)
            fbapi::Rollback(tx);
        std::lock_guard<std::mutex> lock(r_.mutex);
        for (auto &[tx, id] : items_)
            r_.ends.erase(std::remove_if(r_.ends.begin(), r_.ends.end(), [id = id](const auto &e) { return e.first == id; }),
                          r_.ends.end());
        r_.settled.notify_all();
    }
    Ends(const Ends &) = delete;
    Ends &operator=(const Ends &) = delete;

    // Under the lock.
    void Add(const DbConnection *conn, Firebird::ITransaction *tx)
    {
        if (!tx)
            return;
        const quint64 id = ++r_.serials;
        r_.ends.emplace_back(id, conn);
        items_.emplace_back(tx, id);
    }

private:
    Registry &r_;
    std::vector<std::pair<Firebird::ITransaction *, quint64>> items_;
};

// Runs change(r, ends, lock) under the registry's lock, when there is a registry; what it takes
// out into ends ends once the lock is let go.
template <class Change>
void Locked(const std::shared_ptr<Registry> &current, Change change)
{
    if (!current)
        return;
    Ends ends(*current);
    std::unique_lock<std::mutex> lock(current->mutex);
    change(*current, ends, lock);
}

// Under the lock.
void EndLocked(Registry &r, Shared &s, Ends &ends)
{
    ends.Add(s.conn, s.tx);
    const quint64 serial = s.serial;
    r.shared.erase(
        std::remove_if(r.shared.begin(), r.shared.end(), [serial](const Shared &x) { return x.serial == serial; }),
        r.shared.end());
}

// The end of the turn: a posted call, delivered by whichever event loop runs next, a modal
// dialog's or a processEvents() of long work included.
void PostEnd(Registry &r)
{
    if (r.endPosted)
        return;
    r.endPosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] { EndSharedReadsTurn(); }, Qt::QueuedConnection);
}

// A read spare serves its database; a write spare its connection.
auto SpareFor(const QString &database, const DbConnection *conn, bool write)
{
    return [&database, conn, write](const Spare &x) {
        return x.write == write && !x.dropped && !x.ending && (write ? x.conn == conn : x.database == database);
    };
}

// Under the lock: the spare's thread ends its transaction and drops it.
void EndSpareOnItsThread(Registry &r, Spare &s)
{
    s.ending = true;
    r.threads.Enqueue([&r, id = s.id, tx = s.tx]() mutable {
        fbapi::Rollback(tx); // it changed nothing: the engine commits it
        std::lock_guard<std::mutex> lock(r.mutex);
        if (Spare *x = Find(r.spares, [id](const Spare &y) { return y.id == id; }))
            r.spares.erase(r.spares.begin() + (x - r.spares.data()));
        r.settled.notify_all();
    });
}

std::function<void(bool)> g_spareStartHook;

// Under the lock.
void StartSpare(Registry &r, const QString &database, DbConnection *conn, Firebird::IAttachment *att,
                bool write = false)
{
    if (Find(r.spares, SpareFor(database, conn, write)) ||
        std::find(r.checking.begin(), r.checking.end(), conn) != r.checking.end())
        return;
    Spare spare;
    spare.database = database;
    spare.conn = conn;
    spare.att = att;
    spare.id = ++r.serials;
    spare.write = write;
    r.spares.push_back(spare);
    // The attachment outlives the start: its connection's close waits for it (EndSharedReadsOf).
    r.threads.Enqueue([&r, id = spare.id, att, write] {
        Firebird::ITransaction *tx = nullptr;
        if (g_spareStartHook)
            g_spareStartHook(true);
        try {
            tx = fbapi::StartTransaction(att, !write);
        } catch (const DbError &) {
            // The turn that wants it starts its own and meets the fault there.
        }
        if (g_spareStartHook)
            g_spareStartHook(false);
        std::lock_guard<std::mutex> lock(r.mutex);
        // Still listed: nothing drops a spare while its start runs, only marks it.
        Spare *s = Find(r.spares, [id](const Spare &x) { return x.id == id; });
        s->starting = false;
        if (!s->dropped && tx) {
            s->tx = tx;
            s->idle.start();
            s->born.start();
        } else if (tx) {
            s->tx = tx;
            EndSpareOnItsThread(r, *s);
        } else {
            r.spares.erase(r.spares.begin() + (s - r.spares.data()));
        }
        r.settled.notify_all();
    });
}

// Under the lock. A transaction already started on att becomes conn's spare (born: when it first
// started); false where conn has such a spare already or its attachment is being checked.
bool KeepStartedSpare(Registry &r, const QString &database, DbConnection *conn, Firebird::IAttachment *att,
                      Firebird::ITransaction *tx, bool write, const QElapsedTimer &born = {})
{
    if (Find(r.spares, SpareFor(database, conn, write)) ||
        std::find(r.checking.begin(), r.checking.end(), conn) != r.checking.end())
        return false;
    Spare spare;
    spare.database = database;
    spare.conn = conn;
    spare.att = att;
    spare.tx = tx;
    spare.id = ++r.serials;
    spare.write = write;
    spare.starting = false;
    spare.idle.start();
    spare.born = born;
    r.spares.push_back(spare);
    return true;
}

// Under the lock. Through a server the turn's transaction holds no lock on what it read, and a
// read-only, read-committed one holds back no garbage collection: it stays as the next turn's
// spare, which sees every commit made meanwhile as a new one would, instead of being ended and
// another started (two round trips to the server). With the embedded engine, or where a spare is
// there already or may not start, it ends as before; false then.
bool KeepAsSpare(Registry &r, Shared &s)
{
    if (ServerOfLocation(s.database).isEmpty() || !KeepStartedSpare(r, s.database, s.conn, s.att, s.tx, false))
        return false;
    const quint64 serial = s.serial;
    r.shared.erase(
        std::remove_if(r.shared.begin(), r.shared.end(), [serial](const Shared &x) { return x.serial == serial; }),
        r.shared.end());
    return true;
}

// Under the lock. Spares still starting are ended by their threads, and so are those ending.
template <class Match>
void DropSpares(Registry &r, Match match, Ends &ends)
{
    for (size_t i = r.spares.size(); i-- > 0;) {
        Spare &s = r.spares[i];
        if (!match(s))
            continue;
        if (s.Busy()) {
            s.dropped = true;
        } else {
            ends.Add(s.conn, s.tx);
            r.spares.erase(r.spares.begin() + i);
        }
    }
}

// Under the lock. The turn's shared transactions end, those a read still uses once it is done, and
// the next ones start at once off the main thread. A modal box ends the held ones too (boxShown):
// a person may take minutes to answer it, and with the embedded engine the tables read stay
// locked against another program's DROP for as long.
void EndTurnLocked(Registry &r, bool boxShown, Ends &ends)
{
    for (size_t i = r.shared.size(); i-- > 0;) {
        Shared &s = r.shared[i];
        if (s.users > (boxShown ? s.holds : 0)) {
            s.endWanted = true;
            continue;
        }
        const QString database = s.database;
        DbConnection *conn = s.conn;
        Firebird::IAttachment *att = s.att;
        if (!boxShown && KeepAsSpare(r, s))
            continue;
        EndLocked(r, s, ends);
        StartSpare(r, database, conn, att);
    }
}

void EndSharedReadsForBox()
{
    Locked(MainThreadsRegistry(), [](Registry &r, Ends &ends, auto &) { EndTurnLocked(r, true, ends); });
}

// Under the lock (held by lock): the database's spare, once its start has returned, and the
// connection whose attachment holds it (the read runs there); null when there is none or its start
// failed.
Firebird::ITransaction *TakeSpare(Registry &r, std::unique_lock<std::mutex> &lock, const QString &database,
                                  DbConnection **conn, Firebird::IAttachment **att, bool write = false,
                                  QElapsedTimer *born = nullptr)
{
    const auto match = SpareFor(database, *conn, write);
    {
        const dbprobe::StartWait waiting;
        r.settled.wait(lock, [&] {
            const Spare *s = Find(r.spares, match);
            return !s || !s->starting;
        });
    }
    Spare *s = Find(r.spares, match);
    if (!s)
        return nullptr;
    Firebird::ITransaction *tx = s->tx;
    *conn = s->conn;
    *att = s->att;
    if (born)
        *born = s->born;
    r.spares.erase(r.spares.begin() + (s - r.spares.data()));
    return tx;
}

// Settable by tests (SetSpareWriteMs, SetLongestShareMs); the constants above unless set.
std::atomic<qint64> g_spareWriteMs{kSpareWriteMs};
std::atomic<qint64> g_longestShareMs{kLongestShareMs};

// Ends the write spares left unused for g_spareWriteMs, each on a spare thread (the end of a
// read-write transaction writes to the disk as its start did); looks again later while any is left.
void EndIdleSpareWrites();

// Under the lock.
void PostEndIdleSpareWrites(Registry &r)
{
    if (!r.idleWrites) {
        r.idleWrites = new QTimer(QCoreApplication::instance());
        r.idleWrites->setSingleShot(true);
        QObject::connect(r.idleWrites, &QTimer::timeout, EndIdleSpareWrites);
    }
    if (!r.idleWrites->isActive())
        r.idleWrites->start(int(g_spareWriteMs));
}

void EndIdleSpareWrites()
{
    const std::shared_ptr<Registry> current = CurrentRegistry();
    if (!current)
        return;
    Registry &r = *current;
    std::lock_guard<std::mutex> lock(r.mutex);
    bool left = false;
    for (Spare &s : r.spares) {
        if (!s.write || s.dropped || s.ending)
            continue;
        if (s.starting || s.idle.elapsed() < g_spareWriteMs) {
            left = true;
            continue;
        }
        EndSpareOnItsThread(r, s);
    }
    if (left)
        PostEndIdleSpareWrites(r);
}

void Registry::Close()
{
    {
        Ends ends(*this);
        std::lock_guard<std::mutex> lock(mutex);
        DropSpares(*this, [](const Spare &) { return true; }, ends);
        for (size_t i = shared.size(); i-- > 0;)
            EndLocked(*this, shared[i], ends);
    }
    // The spares still starting end on their threads, which then end.
    threads.Shutdown();
}

} // namespace

void EndSharedReadsTurn()
{
    Locked(CurrentRegistry(), [](Registry &r, Ends &ends, auto &) {
        r.endPosted = false;
        EndTurnLocked(r, false, ends);
    });
}

void StartSpareWrite(DbConnection &connection, Firebird::IAttachment *att)
{
    if (!OnMainThread() || !att || !connection.Connected())
        return;
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    StartSpare(r, connection.AttachedDatabase(), &connection, att, true);
    PostEndIdleSpareWrites(r);
}

void SetSpareWriteMs(qint64 ms)
{
    g_spareWriteMs = ms;
    // A look already due comes the new time from now.
    if (const std::shared_ptr<Registry> r = MainThreadsRegistry()) {
        std::lock_guard<std::mutex> lock(r->mutex);
        if (r->idleWrites && r->idleWrites->isActive())
            r->idleWrites->start(int(ms));
    }
}

qint64 SpareWriteMs() { return g_spareWriteMs; }

void SetLongestShareMs(qint64 ms) { g_longestShareMs = ms; }

qint64 LongestShareMs() { return g_longestShareMs; }

Firebird::ITransaction *TakeSpareWrite(DbConnection &connection, Firebird::IAttachment *att, QElapsedTimer *born)
{
    if (!OnMainThread())
        return nullptr;
    Registry &r = TheRegistry();
    Ends ends(r);
    std::unique_lock<std::mutex> lock(r.mutex);
    DbConnection *conn = &connection;
    Firebird::IAttachment *spareAtt = nullptr;
    Firebird::ITransaction *tx = TakeSpare(r, lock, connection.AttachedDatabase(), &conn, &spareAtt, true, born);
    if (tx && spareAtt != att) {
        ends.Add(conn, tx); // started on an attachment the connection has let go of since
        tx = nullptr;
    }
    return tx;
}

bool RetainsCommits(DbConnection &connection, const QElapsedTimer &born)
{
    return OnMainThread() && born.isValid() && born.elapsed() < g_spareWriteMs &&
           !ServerOfLocation(connection.AttachedDatabase()).isEmpty();
}

bool KeepSpareWrite(DbConnection &connection, Firebird::IAttachment *att, Firebird::ITransaction *tx,
                    const QElapsedTimer &born)
{
    if (!OnMainThread() || !att || !tx || !connection.Connected() || connection.Attachment() != att)
        return false;
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!KeepStartedSpare(r, connection.AttachedDatabase(), &connection, att, tx, true, born))
        return false;
    PostEndIdleSpareWrites(r);
    return true;
}

int SharedReadsThreads()
{
    const std::shared_ptr<Registry> r = CurrentRegistry();
    return r ? r->threads.Live() : 0;
}

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool SharesRead(const QString &sql)
{
    static const char *const kOwnAttachment[] = {"MON$", "CURRENT_CONNECTION", "CURRENT_TRANSACTION",
                                                 "RDB$GET_CONTEXT", "RDB$SET_CONTEXT"};
    for (const char *word : kOwnAttachment)
        if (sql.contains(QLatin1String(word), Qt::CaseInsensitive))
            return false;
    return true;
}

SharedRead::SharedRead(DbConnection &connection, const QString &sql, bool hold) : hold_(hold)
{
    if (!OnMainThread() || !SharesRead(sql))
        return;
    // Attaching may first let go of a dead or outdated attachment, which ends its shared
    // transaction: so before taking it.
    Firebird::IAttachment *att = connection.Attachment();
    const QString database = connection.AttachedDatabase();
    Registry &r = TheRegistry();
    Ends ends(r);
    std::unique_lock<std::mutex> lock(r.mutex);
    // The transaction of the database may live on another connection's attachment, which no
    // check has looked at since a connection fault met elsewhere (a worker met a restarted
    // server): the read would meet the lost server there, so the read's own attachment, just
    // checked, serves instead. One a read still uses is joined; the reads fail together.
    Shared *s = Find(r.shared, [&database](const Shared &x) { return x.database == database; });
    if (s && s->users == 0 && (s->age.elapsed() > g_longestShareMs || !s->conn->CheckedSinceLastFault())) {
        EndLocked(r, *s, ends);
        s = nullptr;
    }
    if (!s) {
        Shared fresh;
        fresh.database = database;
        fresh.tx = TakeSpare(r, lock, database, &fresh.conn, &fresh.att);
        if (fresh.tx && !fresh.conn->CheckedSinceLastFault()) {
            ends.Add(fresh.conn, fresh.tx);
            fresh.tx = nullptr;
        }
        if (!fresh.tx) {
            fresh.conn = &connection;
            fresh.att = att;
            // Outside the lock; a close of the connection meanwhile waits for the start.
            const quint64 start = ++r.serials;
            r.ends.emplace_back(start, &connection);
            const auto started = [&] {
                r.ends.erase(std::remove_if(r.ends.begin(), r.ends.end(), [start](const auto &e) { return e.first == start; }),
                             r.ends.end());
                r.settled.notify_all();
            };
            lock.unlock();
            try {
                fresh.tx = fbapi::StartTransaction(att, true);
            } catch (...) {
                lock.lock();
                started();
                throw;
            }
            lock.lock();
            started();
        }
        fresh.age.start();
        fresh.serial = ++r.serials;
        r.shared.push_back(fresh);
        s = &r.shared.back();
        PostEnd(r);
    }
    ++s->users;
    if (hold_)
        ++s->holds;
    conn_ = s->conn;
    tx_ = s->tx;
    serial_ = s->serial;
}

SharedRead::~SharedRead()
{
    if (!conn_)
        return;
    Locked(CurrentRegistry(), [this](Registry &r, Ends &ends, auto &) {
        Shared *s = Find(r.shared, [this](const Shared &x) { return x.serial == serial_; });
        if (!s)
            return; // ended meanwhile with its attachment, or by a box
        if (hold_)
            --s->holds;
        if (--s->users == 0 && s->endWanted)
            EndLocked(r, *s, ends);
    });
}

SharedReadsHold::SharedReadsHold(DbConnection &connection) : read_(connection, QString(), true) {}

void EndSharedReads()
{
    Locked(MainThreadsRegistry(), [](Registry &r, Ends &ends, auto &) {
        // Whatever asked wants no transaction of ours around, an idle one included.
        DropSpares(r, [](const Spare &) { return true; }, ends);
        for (size_t i = r.shared.size(); i-- > 0;) {
            Shared &s = r.shared[i];
            if (s.users > s.holds)
                s.endWanted = true;
            else
                EndLocked(r, s, ends);
        }
    });
}

namespace {

// Under the lock (held by lock): waits until no start or end of a spare or shared transaction runs
// on the connection's attachment.
void WaitForCallsOn(Registry &r, std::unique_lock<std::mutex> &lock, const DbConnection &connection)
{
    r.settled.wait(lock, [&] {
        return std::none_of(r.spares.begin(), r.spares.end(),
                            [&](const Spare &x) { return x.conn == &connection && x.Busy(); }) &&
               std::none_of(r.ends.begin(), r.ends.end(), [&](const auto &e) { return e.second == &connection; });
    });
}

} // namespace

SpareCallsKeptOff::SpareCallsKeptOff(const DbConnection &connection)
    : registry_(CurrentRegistry()), connection_(&connection)
{
    if (!registry_)
        return;
    Registry &r = *std::static_pointer_cast<Registry>(registry_);
    std::unique_lock<std::mutex> lock(r.mutex);
    r.checking.push_back(connection_);
    if (callsWaitedForHook)
        callsWaitedForHook(connection);
    WaitForCallsOn(r, lock, connection);
}

SpareCallsKeptOff::~SpareCallsKeptOff()
{
    if (!registry_)
        return;
    Registry &r = *std::static_pointer_cast<Registry>(registry_);
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = std::find(r.checking.begin(), r.checking.end(), connection_);
    if (it != r.checking.end())
        r.checking.erase(it);
}

std::function<void(const DbConnection &)> SpareCallsKeptOff::callsWaitedForHook;

void SetSpareStartHook(std::function<void(bool before)> hook) { g_spareStartHook = std::move(hook); }

void EndSharedReadsOf(DbConnection &connection)
{
    Locked(CurrentRegistry(), [&connection](Registry &r, Ends &ends, std::unique_lock<std::mutex> &lock) {
        // The attachment goes: a start or end still running on it is waited for.
        const auto ofConnection = [&connection](const Spare &x) { return x.conn == &connection; };
        WaitForCallsOn(r, lock, connection);
        DropSpares(r, ofConnection, ends);
        if (Shared *s = Find(r.shared, [&connection](const Shared &x) { return x.conn == &connection; }))
            EndLocked(r, *s, ends);
    });
}
