#include "core/db/sharedreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/db/dbconnection.h"
#include "core/db/fbapi.h"

namespace {

// Work that reads on and on without an event loop (a batch run from a button, a program without
// one) still lets another attachment's DDL through within about this long after its last read.
constexpr qint64 kLongestShareMs = 250;

struct Shared {
    QString database;
    DbConnection *conn = nullptr; // whose attachment holds tx
    Firebird::ITransaction *tx = nullptr;
    quint64 serial = 0; // tells a transaction begun after this one ended at the same address
    int users = 0;
    bool endWanted = false; // asked to end while a read was using it
    QElapsedTimer age;
};

// Only the main thread starts and uses shared transactions; the lock is for a connection closed
// from another thread, which must not find the list half changed.
struct Registry {
    std::mutex mutex;
    std::vector<Shared> shared;
    bool endPosted = false;
    quint64 serials = 0;
};

Registry &TheRegistry()
{
    static Registry registry;
    return registry;
}

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

template <class Match>
Shared *Find(Registry &r, Match match)
{
    const auto it = std::find_if(r.shared.begin(), r.shared.end(), match);
    return it == r.shared.end() ? nullptr : &*it;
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

// The end of the turn: a posted call, delivered by whichever event loop runs next, a modal
// dialog's or a processEvents() of long work included.
void PostEnd(Registry &r)
{
    if (r.endPosted)
        return;
    r.endPosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            {
                Registry &reg = TheRegistry();
                std::lock_guard<std::mutex> lock(reg.mutex);
                reg.endPosted = false;
            }
            EndSharedReads();
        },
        Qt::QueuedConnection);
}

} // namespace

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
    std::lock_guard<std::mutex> lock(r.mutex);
    Shared *s = Find(r, [&database](const Shared &x) { return x.database == database; });
    if (s && s->users == 0 && s->age.elapsed() > kLongestShareMs) {
        EndLocked(r, *s);
        s = nullptr;
    }
    if (!s) {
        Shared fresh;
        fresh.database = database;
        fresh.conn = &connection;
        fresh.tx = fbapi::StartTransaction(att, true);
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
    Shared *s = Find(r, [this](const Shared &x) { return x.serial == serial_; });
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
    std::lock_guard<std::mutex> lock(r.mutex);
    if (Shared *s = Find(r, [&connection](const Shared &x) { return x.conn == &connection; }))
        EndLocked(r, *s);
}
