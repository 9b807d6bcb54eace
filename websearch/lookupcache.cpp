#include "websearch/lookupcache.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/ddlnotice.h"
#include "core/db/fbapi.h"
#include "websearch/connectionpool.h"

namespace {

std::atomic<quint64> g_lookupDdlHeard{0};
std::mutex g_readHookMutex;
std::function<void()> g_readHook;

} // namespace

// One database's DDL notice heard on an attachment of this process. The engine answers a listen
// with the event's count at once (not DDL: the count it had), and then at each DDL; every answer
// is listened for again by the next look-up.
class LookupCache::Watch final : public Firebird::IEventCallbackImpl<LookupCache::Watch, Firebird::ThrowStatusWrapper> {
public:
    explicit Watch(const DbConnection &prototype) : key_(ConnectionPool::KeyOf(prototype)), counts_(DdlEventCounts())
    {
        connection_.ConnectionName = prototype.ConnectionName;
        const QMap<QString, QString> params = prototype.Params();
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            connection_.SetParam(it.key(), it.value());
    }
    ~Watch() override { Stop(); }

    // Engine's thread.
    void eventCallbackFunction(unsigned length, const ISC_UCHAR *events) override
    {
        if (length == 0 || !events)
            return; // the listen was cancelled
        bool ddl = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            counts_.assign(events, events + length);
            answered_ = true;
            if (firstAnswerNs_ == 0)
                firstAnswerNs_ = LookupCache::NowNs();
            if (primed_) {
                lastDdlNs_ = LookupCache::NowNs();
                ++generation_;
                ddl = true;
            }
        }
        if (ddl) {
            // The statements the pool keeps on the database let go of its tables before the DDL
            // commits.
            ConnectionPool::Instance().DdlHeard(key_);
            ++g_lookupDdlHeard;
        }
    }
    // The watch lives as long as its cache holds it; the engine's references are not counted.
    void addRef() override {}
    int release() override { return 1; }

    // Listens (again after an answer); false when the database has no notice or cannot be listened
    // to. Callers hold the cache's lock.
    bool Listen()
    {
        std::vector<unsigned char> counts;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (events_ && !answered_)
                return true;
            if (answered_) {
                primed_ = true;
                answered_ = false;
            }
            counts = counts_;
        }
        try {
            if (!checked_) {
                checked_ = true;
                connection_.Open();
                hasNotice_ = connection_
                                 .QueryValue(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ? AND "
                                                            "COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0"),
                                             {QString::fromLatin1(DdlNoticeTrigger)})
                                 .isValid();
                if (!hasNotice_)
                    connection_.Close();
            }
            if (!hasNotice_)
                return false;
            if (!connection_.Connected())
                connection_.Open();
            EndListen();
            fbapi::Status st;
            events_ = connection_.Attachment()->queEvents(&st, this, unsigned(counts.size()), counts.data());
            return true;
        } catch (const Firebird::FbException &) {
        } catch (const DbError &) {
        }
        hasNotice_ = false;
        return false;
    }
    bool Checked() const { return checked_; }
    bool HasNotice() const { return hasNotice_; }
    void SetNotice(bool present)
    {
        checked_ = true;
        hasNotice_ = present;
    }
    // When the engine first answered (NowNs; 0: not yet): DDL after then is heard.
    qint64 FirstAnswerNs()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return firstAnswerNs_;
    }
    quint64 Generation()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return generation_;
    }
    qint64 LastDdlNs()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastDdlNs_;
    }
    void EndListen() { fbapi::CancelEvents(events_); }
    void Stop()
    {
        EndListen();
        try {
            connection_.Close();
        } catch (const DbError &) {
        }
    }

private:
    const QString key_; // the pool's key of the database's attachments
    DbConnection connection_;
    bool checked_ = false, hasNotice_ = false;
    Firebird::IEvents *events_ = nullptr;
    std::mutex mutex_;
    std::vector<unsigned char> counts_;
    bool answered_ = false; // an answer came that was not listened for again yet
    bool primed_ = false;   // the first answer came and was listened for again: later ones are DDL
    qint64 firstAnswerNs_ = 0;
    quint64 generation_ = 0;
    qint64 lastDdlNs_ = 0;
};

LookupCache &LookupCache::Instance()
{
    // Never destroyed: its attachments go with the pool's (ForgetAll), before the engine.
    static LookupCache *cache = new LookupCache;
    return *cache;
}

LookupCache::LookupCache()
{
    ConnectionPool::Instance().AtLetGo([this] { ForgetAll(); });
}

std::shared_ptr<LookupCache::Watch> LookupCache::WatchOf(const DbConnection &connection)
{
    std::shared_ptr<Watch> &w = watches_[ConnectionPool::KeyOf(connection)];
    if (!w)
        w = std::make_shared<Watch>(connection);
    return w;
}

bool LookupCache::Good(const std::shared_ptr<Watch> &watch, qint64 startedNs, qint64 nowNs)
{
    const qint64 heardFrom = watch->FirstAnswerNs();
    return watch->Listen() && HeardAll(heardFrom, watch->LastDdlNs(), startedNs, nowNs);
}

bool LookupCache::HeardAll(qint64 heardFromNs, qint64 ddlNs, qint64 startedNs, qint64 nowNs)
{
    return heardFromNs != 0 && heardFromNs < startedNs && ReadAfterDdl(startedNs, ddlNs, nowNs);
}

bool LookupCache::ReadAfterDdl(qint64 startedNs, qint64 ddlNs, qint64 nowNs)
{
    if (ddlNs == 0)
        return true;
    // Read after the DDL had settled, and, when soon after it, for at most a minute after it (a DDL
    // committed long after its statement).
    return startedNs > ddlNs + kSettleNs && (startedNs > ddlNs + kRenewNs || nowNs < ddlNs + kRenewNs);
}

qint64 LookupCache::NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString LookupCache::EntryKey(const DbConnection &database, const DbConnection &blank, const QString &table)
{
    return ConnectionPool::KeyOf(database) + ConnectionPool::KeyOf(blank) + table.toUpper();
}

std::shared_ptr<const SessionLookups> LookupCache::Find(const DbConnection &database, const DbConnection &blank,
                                                        const QString &table, qint64 *startedNs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(EntryKey(database, blank, table));
    if (it == entries_.end())
        return nullptr;
    const qint64 now = LookupCache::NowNs();
    const Entry &e = it->second;
    if (!Good(e.database, e.startedNs, now) || !Good(e.blank, e.startedNs, now)) {
        entries_.erase(it);
        return nullptr;
    }
    ++hits_;
    if (startedNs)
        *startedNs = e.startedNs;
    return e.lookups;
}

void LookupCache::Keep(const DbConnection &database, const DbConnection &blank, const QString &table, qint64 startedNs,
                       const SessionLookups &lookups)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Entry e{WatchOf(database), WatchOf(blank), startedNs, nullptr};
    // Listened to (and answered) before the reads began: a DDL during them would be heard.
    const qint64 now = LookupCache::NowNs();
    const bool databaseGood = Good(e.database, startedNs, now);
    if (!Good(e.blank, startedNs, now) || !databaseGood)
        return;
    e.lookups = std::make_shared<SessionLookups>(lookups);
    entries_[EntryKey(database, blank, table)] = std::move(e);
}

LookupCache::ReadTurn::~ReadTurn()
{
    if (!cache_)
        return;
    {
        std::lock_guard<std::mutex> lock(cache_->mutex_);
        cache_->reading_.erase(key_);
    }
    cache_->readDone_.notify_all();
}

bool LookupCache::TakeReadTurn(const DbConnection &database, const DbConnection &blank, const QString &table,
                               ReadTurn &turn)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const QString key = EntryKey(database, blank, table);
        if (reading_.count(key))
            return false;
        // What is read now would not be kept (a database without the notice, one not answered yet,
        // DDL just heard): each session reads for itself, as they all would. (Looked at without
        // listening: the first session's reads tell whether there is a notice to listen for.)
        const qint64 now = NowNs();
        const auto answered = [&](const DbConnection &c) {
            const auto it = watches_.find(ConnectionPool::KeyOf(c));
            if (it == watches_.end())
                return false;
            return HeardAll(it->second->FirstAnswerNs(), it->second->LastDdlNs(), now, now);
        };
        if (!answered(database) || !answered(blank))
            return true;
        reading_.insert(key);
        turn.cache_ = this;
        turn.key_ = key;
    }
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_readHookMutex);
        hook = g_readHook;
    }
    if (hook)
        hook();
    return true;
}

void LookupCache::WaitForRead(const DbConnection &database, const DbConnection &blank, const QString &table)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const QString key = EntryKey(database, blank, table);
    ++waiting_;
    readDone_.wait(lock, [&] { return !reading_.count(key); });
    --waiting_;
}

void LookupCache::SetReadHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_readHookMutex);
    g_readHook = std::move(hook);
}

bool LookupCache::StillGood(const DbConnection &database, qint64 startedNs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Good(WatchOf(database), startedNs, NowNs());
}

bool LookupCache::StatementGood(const DbConnection &database, qint64 preparedNs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<Watch> watch = WatchOf(database);
    if (watch->Checked() && !watch->HasNotice())
        return true;
    return Good(watch, preparedNs, NowNs());
}

bool LookupCache::DdlSince(const DbConnection &database, qint64 startedNs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<Watch> watch = WatchOf(database);
    if (!watch->Listen())
        return false;
    return !ReadAfterDdl(startedNs, watch->LastDdlNs(), NowNs());
}

bool LookupCache::NoticeKnown(const DbConnection &database)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return WatchOf(database)->Checked();
}

void LookupCache::NoteNotice(const DbConnection &database, bool present)
{
    std::lock_guard<std::mutex> lock(mutex_);
    WatchOf(database)->SetNotice(present);
}

void LookupCache::Forget(const DbConnection &database)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const QString key = ConnectionPool::KeyOf(database);
    for (auto it = entries_.begin(); it != entries_.end();)
        it = it->first.startsWith(key) ? entries_.erase(it) : std::next(it);
}

void LookupCache::ForgetAll()
{
    std::map<QString, std::shared_ptr<Watch>> watches;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.clear();
        watches.swap(watches_);
    }
    watches.clear(); // each stops listening and closes its attachment
}

int LookupCache::Listening()
{
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    for (auto &[k, w] : watches_)
        n += w->FirstAnswerNs() != 0 ? 1 : 0;
    return n;
}

quint64 LookupCache::DdlHeard() { return g_lookupDdlHeard; }
