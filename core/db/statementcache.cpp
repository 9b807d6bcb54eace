#include "core/db/statementcache.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>
#include <ibase.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/db/dbconnection.h"
#include "core/db/dberror.h"
#include "core/db/ddlnotice.h"
#include "core/db/fbapi.h"
#include "core/db/sharedreads.h"

namespace {

// Without the DDL notice a statement goes after StatementCache::KeepMs() unused; with it after
// these, and all at once every kRenewMs (ddlnotice.h).
constexpr qint64 kWatchedKeepMs = 10 * 60000;
constexpr qint64 kRenewMs = 60000;

std::atomic<qint64> g_keepMs{StatementCache::kKeepMs};

class Listener;

// What a cache knows of the DDL notice on its attachment (main thread only).
struct Watch {
    Firebird::IAttachment *att = nullptr;
    bool checked = false, found = false;
    Listener *listener = nullptr;       // listening on att
    std::vector<unsigned char> counts;  // the event's counts as last heard on att
    bool primed = false;                // counts hold an answer of the engine's, not the first zeros
    QElapsedTimer firstHeard;           // since the first answer came (it may have been DDL)
};

// Every connection's cache, so that DDL or gbak can free them all; the lock is for connections
// made and destroyed on other threads, whose caches stay empty and hear nothing.
struct StatementRegistry {
    std::mutex mutex;
    std::vector<StatementCache *> caches;
    bool sweepPosted = false; // main thread only, as the rest
    std::unordered_map<const StatementCache *, Watch> watches;
    QElapsedTimer renewed; // since the watched statements last all went
    QElapsedTimer heard;   // since DDL was last heard of
};

StatementRegistry &TheStatementRegistry()
{
    // Never destroyed: a connection of static storage may outlive the program's other statics.
    static StatementRegistry *registry = new StatementRegistry;
    return *registry;
}

// Set while this file frees the kept statements of a cache whose attachment stays: Clear() called
// from anywhere else means the attachment is going, and its listener stops first.
thread_local bool t_attachmentStays = false;

// Set by a listener's thread when DDL is heard of; the main thread's next statement or turn frees
// the kept statements, whichever comes first.
std::atomic<bool> g_ddlHeard{false};

void SweepAll();
void HearDdl();

// Main thread: DDL a listener heard of since the last look is dealt with now.
void HearPendingDdl()
{
    if (g_ddlHeard.exchange(false))
        HearDdl();
}

// A query of "*" follows its tables' columns, which a kept statement does not: it answers with the
// columns it was prepared with, while another program may have added one since. Without word of
// DDL such a statement is prepared afresh each time; COUNT(*) names no column.
bool NamesEveryColumn(const QString &sql)
{
    QString text = sql;
    text.remove(QRegularExpression(QStringLiteral("COUNT\\s*\\(\\s*\\*\\s*\\)"), QRegularExpression::CaseInsensitiveOption));
    return text.contains(QLatin1Char('*'));
}

// The sweep comes when the first kept statement falls due.
void PostSweep(qint64 inMs)
{
    StatementRegistry &r = TheStatementRegistry();
    if (r.sweepPosted)
        return;
    r.sweepPosted = true;
    QTimer::singleShot(int(inMs) + 5, QCoreApplication::instance(), SweepAll);
}


// Called by the engine on a thread of its own, once per listen: it only notes what it heard and
// tells the main thread.
class Listener final : public Firebird::IEventCallbackImpl<Listener, Firebird::ThrowStatusWrapper> {
public:
    void addRef() override { ++refs_; }
    int release() override
    {
        if (--refs_ == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    void eventCallbackFunction(unsigned length, const ISC_UCHAR *events) override
    {
        if (length == 0 || !events)
            return; // the listen was cancelled
        {
            std::lock_guard<std::mutex> lock(mutex_);
            heard_.assign(events, events + length);
            fired_ = true;
        }
        g_ddlHeard = true;
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [] { HearPendingDdl(); },
                Qt::QueuedConnection);
    }

    // Main thread. Listens on att for a count above counts; false when the engine will not.
    bool Listen(Firebird::IAttachment *att, const std::vector<unsigned char> &counts) noexcept
    {
        try {
            fbapi::Status st;
            events_ = att->queEvents(&st, this, unsigned(counts.size()), counts.data());
            return true;
        } catch (const Firebird::FbException &) {
            return false;
        }
    }
    // Main thread: whether the event came, and its counts then.
    bool Heard(std::vector<unsigned char> &counts)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fired_)
            counts = heard_;
        return fired_;
    }
    // Main thread: stops listening and lets go of this listener.
    void End() noexcept
    {
        fbapi::CancelEvents(events_);
        release();
    }

private:
    std::atomic<int> refs_{1};
    std::mutex mutex_;
    std::vector<unsigned char> heard_;
    bool fired_ = false;
    Firebird::IEvents *events_ = nullptr;
};

void StopListening(Watch &w) noexcept
{
    if (w.listener)
        std::exchange(w.listener, nullptr)->End();
}

// Whether the database has the notice, active, looked at in tx. Once per attachment (and after
// DDL), as part of keeping statements on it: not one of the statements the probe counts.
bool NoticeIn(Firebird::IAttachment *att, Firebird::ITransaction *tx) noexcept
{
    const QByteArray sql = QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = '%1' AND "
                                          "COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0")
                               .arg(QLatin1String(DdlNoticeTrigger))
                               .toUtf8();
    Firebird::IResultSet *rs = nullptr;
    try {
        fbapi::Status st;
        rs = att->openCursor(&st, tx, 0, sql.constData(), 3, nullptr, nullptr, nullptr, nullptr, 0);
        Firebird::IMessageMetadata *meta = rs->getMetadata(&st);
        std::vector<unsigned char> row(meta->getMessageLength(&st));
        meta->release();
        const bool found = rs->fetchNext(&st, row.data()) == Firebird::IStatus::RESULT_OK;
        rs->close(&st);
        return found;
    } catch (const Firebird::FbException &) {
        if (rs)
            rs->release();
        return false;
    }
}

// Frees the cache's kept statements; its attachment stays, and so does its listener.
void FreeKept(StatementCache *c) noexcept
{
    t_attachmentStays = true;
    c->Clear();
    t_attachmentStays = false;
}

// Main thread: whether the statements a cache keeps on att are freed when DDL is heard of. The
// notice is looked for once per attachment, again after DDL (it may have been made or dropped),
// and listened for while it is there.
bool Watches(const StatementCache *cache, Firebird::IAttachment *att, Firebird::ITransaction *tx) noexcept
{
    StatementRegistry &r = TheStatementRegistry();
    Watch *found = nullptr;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        found = &r.watches[cache]; // stays where it is until the cache goes
    }
    Watch &w = *found;
    if (att != w.att) {
        StopListening(w);
        w = Watch{};
        w.att = att;
    }
    if (!w.checked) {
        w.checked = true;
        w.found = false;
        w.found = NoticeIn(att, tx);
        if (!w.found) {
            StopListening(w);
        } else if (!w.listener) {
            if (w.counts.empty())
                w.counts = DdlEventCounts();
            w.listener = new Listener;
            if (!w.listener->Listen(att, w.counts)) {
                StopListening(w);
                w.found = false;
            }
        }
    }
    return w.found && w.listener;
}

// Main thread: the cache listens on att.
bool Watched(const StatementCache *cache, Firebird::IAttachment *att)
{
    StatementRegistry &r = TheStatementRegistry();
    const auto it = r.watches.find(cache);
    return it != r.watches.end() && it->second.att == att && it->second.listener;
}

// Main thread: DDL may have been heard of so lately that the cache keeps nothing yet: the event
// comes before the DDL's commit asks for its tables, and a statement prepared again meanwhile
// must not stand in the commit's way.
bool JustHeard(const StatementCache *cache)
{
    StatementRegistry &r = TheStatementRegistry();
    if (r.heard.isValid() && r.heard.elapsed() < StatementCache::KeepMs())
        return true;
    const auto it = r.watches.find(cache);
    return it != r.watches.end() && it->second.firstHeard.isValid() &&
           it->second.firstHeard.elapsed() < StatementCache::KeepMs();
}

// The listeners that heard the event stop, and the next statement kept on their attachment looks
// for the notice again and listens from the counts heard, so that only a later DDL is heard. An
// attachment's first listen starts from zero counts, which the engine answers at once with the
// counts so far, DDL or not: that answer frees only the statements its own cache kept before it
// came (the engine's thread may bring it after the listener's first statements were kept), and
// that cache keeps none for a while (the answer may have been DDL after all, the first since the
// engine started). Any later answer is DDL, and every kept statement goes.
void HearDdl()
{
    StatementRegistry &r = TheStatementRegistry();
    std::vector<Listener *> ended;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        bool ddl = false;
        for (StatementCache *c : r.caches) {
            const auto it = r.watches.find(c);
            if (it == r.watches.end())
                continue;
            Watch &w = it->second;
            if (!w.listener || !w.listener->Heard(w.counts))
                continue;
            ended.push_back(std::exchange(w.listener, nullptr));
            w.checked = false;
            if (w.primed) {
                ddl = true;
            } else {
                FreeKept(c);
                w.firstHeard.start();
            }
            w.primed = true;
        }
        if (ddl) {
            r.heard.start();
            for (StatementCache *c : r.caches) {
                FreeKept(c);
                const auto it = r.watches.find(c);
                if (it != r.watches.end())
                    it->second.checked = false;
            }
        }
    }
    for (Listener *l : ended)
        l->End();
}

void SweepAll()
{
    StatementRegistry &r = TheStatementRegistry();
    r.sweepPosted = false;
    qint64 next = -1;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        // The watched statements all go at once now and then, so that a DDL waiting to commit
        // finds none of them in its way; each is prepared again at its next use.
        if (r.renewed.isValid() && r.renewed.elapsed() >= kRenewMs) {
            r.renewed.invalidate();
            for (StatementCache *c : r.caches)
                if (r.watches.count(c) > 0)
                    FreeKept(c);
        }
        for (StatementCache *c : r.caches) {
            const qint64 due = c->Sweep();
            if (due >= 0 && (next < 0 || due < next))
                next = due;
        }
        if (r.renewed.isValid() && next >= 0)
            next = std::min(next, std::max<qint64>(0, kRenewMs - r.renewed.elapsed()));
    }
    if (next >= 0)
        PostSweep(next);
}

// Main thread: every kept statement as if left unused ms longer goes when its keeping time is past.
qint64 g_agedMs = 0;

} // namespace

StatementCache::StatementCache()
{
    StatementRegistry &r = TheStatementRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.caches.push_back(this);
}

StatementCache::~StatementCache()
{
    Clear();
    StatementRegistry &r = TheStatementRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.caches.erase(std::remove(r.caches.begin(), r.caches.end(), this), r.caches.end());
}

void StatementCache::Clear() noexcept
{
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (it->second.inUse) {
            it->second.doomed = true; // its lease frees it
            ++it;
        } else {
            it = kept_.erase(it);
        }
    }
    if (t_attachmentStays)
        return;
    // The attachment is going: its listener stops before it does (only the main thread's caches
    // listen, and only the main thread ends them).
    StatementRegistry &r = TheStatementRegistry();
    Watch ended;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        const auto it = r.watches.find(this);
        if (it == r.watches.end())
            return;
        ended = std::move(it->second);
        r.watches.erase(it);
    }
    StopListening(ended);
}

qint64 StatementCache::KeepMs()
{
    return g_keepMs.load();
}

void StatementCache::SetKeepMs(qint64 ms)
{
    g_keepMs.store(ms);
    // A sweep posted under a longer keeping time would come after what is kept from now on falls
    // due: one more comes when that does.
    if (OnMainThread() && TheStatementRegistry().sweepPosted)
        QTimer::singleShot(int(ms) + 5, QCoreApplication::instance(), SweepAll);
}

qint64 StatementCache::Sweep() noexcept
{
    qint64 next = -1;
    for (auto it = kept_.begin(); it != kept_.end();) {
        const qint64 keep = OnMainThread() && Watched(this, it->second.att) ? kWatchedKeepMs : KeepMs();
        // One in use is looked at again a whole keeping time on.
        const qint64 left = it->second.inUse ? keep : keep - it->second.unused.elapsed() - g_agedMs;
        if (left <= 0) {
            it = kept_.erase(it);
            continue;
        }
        if (next < 0 || left < next)
            next = left;
        ++it;
    }
    return next;
}

void StatementCache::DropOldestFree() noexcept
{
    auto oldest = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (!it->second.inUse && (oldest == kept_.end() || it->second.unused.elapsed() > oldest->second.unused.elapsed()))
            oldest = it;
    if (oldest != kept_.end())
        kept_.erase(oldest);
}

void ReleaseCachedStatements()
{
    if (!OnMainThread())
        return;
    StatementRegistry &r = TheStatementRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (StatementCache *c : r.caches)
        FreeKept(c);
}

void AgeCachedStatements(qint64 ms)
{
    if (!OnMainThread())
        return;
    StatementRegistry &r = TheStatementRegistry();
    g_agedMs = ms;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (StatementCache *c : r.caches)
            c->Sweep();
    }
    g_agedMs = 0;
}

int DdlListenersAnswered()
{
    if (!OnMainThread())
        return 0;
    HearPendingDdl();
    StatementRegistry &r = TheStatementRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    int n = 0;
    for (const auto &w : r.watches)
        n += w.second.primed ? 1 : 0;
    return n;
}

std::vector<unsigned char> DdlEventCounts()
{
    const QByteArray name(DdlEvent);
    std::vector<unsigned char> epb(size_t(2 + name.size() + 4), 0);
    epb[0] = 1;
    epb[1] = static_cast<unsigned char>(name.size());
    for (qsizetype i = 0; i < name.size(); ++i)
        epb[size_t(2 + i)] = static_cast<unsigned char>(name[i]);
    return epb;
}

void UpgradeDdlNotice(DbConnection &c)
{
    try {
        if (c.QueryValue(QStringLiteral("SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?"),
                         {QString::fromLatin1(DdlNoticeTrigger)})
                .isValid())
            return;
        // Posted from a transaction of its own, the event reaches the listeners at once, while the
        // DDL's own transaction may still wait for their statements to let go.
        c.Execute(QStringLiteral("CREATE TRIGGER %1 ACTIVE BEFORE ANY DDL STATEMENT POSITION 32000 AS BEGIN "
                                 "IN AUTONOMOUS TRANSACTION DO POST_EVENT '%2'; END")
                      .arg(QLatin1String(DdlNoticeTrigger), QLatin1String(DdlEvent)));
        // Looked for again by every attachment that looked before (a notice dropped by another
        // program is heard of, as the DDL it is).
        if (OnMainThread()) {
            StatementRegistry &r = TheStatementRegistry();
            std::lock_guard<std::mutex> lock(r.mutex);
            for (auto &w : r.watches)
                w.second.checked = false;
        }
    } catch (const DbError &) {
        // A user who may not make DDL triggers: statements are kept for a short while unused.
    }
}

StatementLease::StatementLease(StatementCache *cache, Firebird::IAttachment *att, Firebird::ITransaction *tx,
                               const QString &sql)
    : cache_(cache && OnMainThread() ? cache : nullptr), sql_(sql), att_(att)
{
    if (cache_) {
        HearPendingDdl();
        const auto it = cache_->kept_.find(sql);
        if (it != cache_->kept_.end() && !it->second.inUse && !it->second.doomed && it->second.att == att) {
            entry_ = &it->second;
            entry_->inUse = true;
            stmt_ = entry_->stmt.get();
            return;
        }
    }
    own_ = std::make_unique<fbapi::Statement>(att, tx, sql);
    stmt_ = own_.get();
    if (cache_)
        Watches(cache_, att, tx); // whether it may be kept longer, looked at in tx
}

StatementLease::~StatementLease()
{
    if (entry_) {
        entry_->inUse = false;
        entry_->unused.start();
        if (entry_->doomed || !succeeded_) {
            // Find it again by its text: the entry's address is all the lease holds.
            const auto it = cache_->kept_.find(sql_);
            if (it != cache_->kept_.end() && &it->second == entry_)
                cache_->kept_.erase(it);
        }
        return;
    }
    // A statement that changes metadata is never kept: it runs once, and the tables it names
    // change under it.
    if (!cache_ || !succeeded_ || !own_ || own_->Type() == isc_info_sql_stmt_ddl)
        return;
    const bool watched = Watched(cache_, att_);
    if (!watched && NamesEveryColumn(sql_))
        return;
    StatementRegistry &r = TheStatementRegistry();
    if (watched && JustHeard(cache_))
        return;
    if (cache_->kept_.count(sql_) > 0)
        return; // the kept one was in use: this second one goes
    if (cache_->kept_.size() >= StatementCache::kMaxKept)
        cache_->DropOldestFree();
    StatementCache::Entry &e = cache_->kept_[sql_];
    e.stmt = std::move(own_);
    e.att = att_;
    e.unused.start();
    if (watched && !r.renewed.isValid())
        r.renewed.start();
    PostSweep(StatementCache::KeepMs());
}
