#include "core/db/sharedreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/dbprobe.h"
#include "core/db/fbapi.h"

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
    int users = 0;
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
    bool ending = false;  // a write spare left unused, ended on a thread of its own
    bool dropped = false; // no longer wanted: ended as soon as its start returns
    QElapsedTimer idle;   // since its start returned
    // Its thread still needs the attachment.
    bool Busy() const { return starting || ending; }
};

// Only the main thread uses shared transactions; the lock is for a connection closed from another
// thread, which must not find the list half changed, and for the spares' starting threads.
struct Registry {
    std::mutex mutex;
    std::condition_variable started; // a spare's start or end has returned
    std::vector<Shared> shared;
    std::vector<Spare> spares;
    bool endPosted = false;
    bool idleWritesPosted = false; // EndIdleSpareWrites will run
    quint64 serials = 0;
};

Registry &TheRegistry()
{
    // Never destroyed: a spare's starting thread may still report after the program's statics go.
    static Registry *registry = new Registry;
    return *registry;
}

template <class T, class Match>
T *Find(std::vector<T> &list, Match match)
{
    const auto it = std::find_if(list.begin(), list.end(), match);
    return it == list.end() ? nullptr : &*it;
}

// Under the registry's lock. Ending a transaction that only read cannot lose anything, and a
// rollback of one that changed nothing is a commit to the engine; one whose attachment is gone
// is released all the same.
void EndLocked(Registry &r, Shared &s)
{
    fbapi::Rollback(s.tx);
    const quint64 serial = s.serial;
    r.shared.erase(
        std::remove_if(r.shared.begin(), r.shared.end(), [serial](const Shared &x) { return x.serial == serial; }),
        r.shared.end());
}

void EndTurn();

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

// Under the lock.
void StartSpare(Registry &r, const QString &database, DbConnection *conn, Firebird::IAttachment *att,
                bool write = false)
{
    if (Find(r.spares, SpareFor(database, conn, write)))
        return;
    Spare spare;
    spare.database = database;
    spare.conn = conn;
    spare.att = att;
    spare.id = ++r.serials;
    spare.write = write;
    r.spares.push_back(spare);
    // The attachment outlives the start: its connection's close waits for it (EndSharedReadsOf).
    std::thread([&r, id = spare.id, att, write] {
        Firebird::ITransaction *tx = nullptr;
        try {
            tx = fbapi::StartTransaction(att, !write);
        } catch (const DbError &) {
            // The turn that wants it starts its own and meets the fault there.
        }
        // Ended before the lock is let go: a close waiting for the start detaches right after.
        std::lock_guard<std::mutex> lock(r.mutex);
        Spare *s = Find(r.spares, [id](const Spare &x) { return x.id == id; });
        if (s && !s->dropped && tx) {
            s->tx = tx;
            s->starting = false;
            s->idle.start();
        } else {
            fbapi::Rollback(tx);
            if (s)
                r.spares.erase(r.spares.begin() + (s - r.spares.data()));
        }
        r.started.notify_all();
    }).detach();
}

// Under the lock. Spares still starting are ended by their threads, and so are those ending.
template <class Match>
void DropSpares(Registry &r, Match match)
{
    for (size_t i = r.spares.size(); i-- > 0;) {
        Spare &s = r.spares[i];
        if (!match(s))
            continue;
        if (s.Busy()) {
            s.dropped = true;
        } else {
            fbapi::Rollback(s.tx);
            r.spares.erase(r.spares.begin() + i);
        }
    }
}

// The end of the main thread's turn: its shared transactions end, and the next ones start at once
// off the main thread.
void EndTurn()
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (size_t i = r.shared.size(); i-- > 0;) {
        Shared &s = r.shared[i];
        if (s.users > 0) {
            s.endWanted = true;
            continue;
        }
        const QString database = s.database;
        DbConnection *conn = s.conn;
        Firebird::IAttachment *att = s.att;
        EndLocked(r, s);
        StartSpare(r, database, conn, att);
    }
}

// Under the lock (held by lock): the database's spare, once its start has returned, and the
// connection whose attachment holds it (the read runs there); null when there is none or its start
// failed.
Firebird::ITransaction *TakeSpare(Registry &r, std::unique_lock<std::mutex> &lock, const QString &database,
                                  DbConnection **conn, Firebird::IAttachment **att, bool write = false)
{
    const auto match = SpareFor(database, *conn, write);
    {
        const dbprobe::StartWait waiting;
        r.started.wait(lock, [&] {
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
    r.spares.erase(r.spares.begin() + (s - r.spares.data()));
    return tx;
}

// Ends the write spares left unused for kSpareWriteMs, each on a thread of its own (the end of a
// read-write transaction writes to the disk as its start did); looks again later while any is left.
void EndIdleSpareWrites();

// Under the lock.
void PostEndIdleSpareWrites(Registry &r)
{
    if (r.idleWritesPosted)
        return;
    r.idleWritesPosted = true;
    QTimer::singleShot(int(kSpareWriteMs), QCoreApplication::instance(), EndIdleSpareWrites);
}

void EndIdleSpareWrites()
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.idleWritesPosted = false;
    bool left = false;
    for (Spare &s : r.spares) {
        if (!s.write || s.dropped || s.ending)
            continue;
        if (s.starting || s.idle.elapsed() < kSpareWriteMs) {
            left = true;
            continue;
        }
        s.ending = true;
        std::thread([&r, id = s.id, tx = s.tx]() mutable {
            fbapi::Rollback(tx); // it changed nothing: the engine commits it
            std::lock_guard<std::mutex> lock(r.mutex);
            if (Spare *x = Find(r.spares, [id](const Spare &y) { return y.id == id; }))
                r.spares.erase(r.spares.begin() + (x - r.spares.data()));
            r.started.notify_all();
        }).detach();
    }
    if (left)
        PostEndIdleSpareWrites(r);
}

} // namespace

void EndSharedReadsTurn()
{
    {
        Registry &r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.endPosted = false;
    }
    EndTurn();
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

Firebird::ITransaction *TakeSpareWrite(DbConnection &connection, Firebird::IAttachment *att)
{
    if (!OnMainThread())
        return nullptr;
    Registry &r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.mutex);
    DbConnection *conn = &connection;
    Firebird::IAttachment *spareAtt = nullptr;
    Firebird::ITransaction *tx = TakeSpare(r, lock, connection.AttachedDatabase(), &conn, &spareAtt, true);
    if (tx && spareAtt != att) {
        fbapi::Rollback(tx); // started on an attachment the connection has let go of since
        tx = nullptr;
    }
    return tx;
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

SharedRead::SharedRead(DbConnection &connection, const QString &sql)
{
    if (!OnMainThread() || !SharesRead(sql))
        return;
    // Attaching may first let go of a dead or outdated attachment, which ends its shared
    // transaction under the lock: so before taking it.
    Firebird::IAttachment *att = connection.Attachment();
    const QString database = connection.AttachedDatabase();
    Registry &r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.mutex);
    Shared *s = Find(r.shared, [&database](const Shared &x) { return x.database == database; });
    if (s && s->users == 0 && s->age.elapsed() > kLongestShareMs) {
        EndLocked(r, *s);
        s = nullptr;
    }
    if (!s) {
        Shared fresh;
        fresh.database = database;
        fresh.tx = TakeSpare(r, lock, database, &fresh.conn, &fresh.att);
        if (!fresh.tx) {
            fresh.conn = &connection;
            fresh.att = att;
            fresh.tx = fbapi::StartTransaction(att, true);
        }
        fresh.age.start();
        fresh.serial = ++r.serials;
        r.shared.push_back(fresh);
        s = &r.shared.back();
        PostEnd(r);
    }
    ++s->users;
    conn_ = s->conn;
    tx_ = s->tx;
    serial_ = s->serial;
}

SharedRead::~SharedRead()
{
    if (!conn_)
        return;
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Shared *s = Find(r.shared, [this](const Shared &x) { return x.serial == serial_; });
    if (!s)
        return; // ended meanwhile with its attachment
    if (--s->users == 0 && s->endWanted)
        EndLocked(r, *s);
}

void EndSharedReads()
{
    if (!OnMainThread())
        return;
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Whatever asked wants no transaction of ours around, an idle one included.
    DropSpares(r, [](const Spare &) { return true; });
    for (size_t i = r.shared.size(); i-- > 0;) {
        Shared &s = r.shared[i];
        if (s.users > 0)
            s.endWanted = true;
        else
            EndLocked(r, s);
    }
}

void EndSharedReadsOf(DbConnection &connection)
{
    Registry &r = TheRegistry();
    std::unique_lock<std::mutex> lock(r.mutex);
    // The attachment goes: a start or end still running on it is waited for.
    const auto ofConnection = [&connection](const Spare &x) { return x.conn == &connection; };
    r.started.wait(lock, [&] {
        return std::none_of(r.spares.begin(), r.spares.end(),
                            [&](const Spare &x) { return ofConnection(x) && x.Busy(); });
    });
    DropSpares(r, ofConnection);
    if (Shared *s = Find(r.shared, [&connection](const Shared &x) { return x.conn == &connection; }))
        EndLocked(r, *s);
}
