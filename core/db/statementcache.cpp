#include "core/db/statementcache.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>
#include <ibase.h>
#include <algorithm>
#include <mutex>
#include <vector>

#include "core/db/fbapi.h"
#include "core/db/sharedreads.h"

namespace {

// Every connection's cache, so that DDL or gbak can free them all; the lock is for connections
// made and destroyed on other threads, whose caches stay empty.
struct Registry {
    std::mutex mutex;
    std::vector<StatementCache *> caches;
    bool sweepPosted = false; // main thread only
};

Registry &TheRegistry()
{
    // Never destroyed: a connection of static storage may outlive the program's other statics.
    static Registry *registry = new Registry;
    return *registry;
}

void SweepAll();

// A query of "*" follows its tables' columns, which a kept statement does not: it answers with the
// columns it was prepared with, while another program may have added one since. Such a statement
// is prepared afresh each time; COUNT(*) names no column.
bool NamesEveryColumn(const QString &sql)
{
    QString text = sql;
    text.remove(QRegularExpression(QStringLiteral("COUNT\\s*\\(\\s*\\*\\s*\\)"), QRegularExpression::CaseInsensitiveOption));
    return text.contains(QLatin1Char('*'));
}

// The sweep comes when the first kept statement falls due.
void PostSweep(qint64 inMs)
{
    Registry &r = TheRegistry();
    if (r.sweepPosted)
        return;
    r.sweepPosted = true;
    QTimer::singleShot(int(inMs) + 5, QCoreApplication::instance(), SweepAll);
}

void SweepAll()
{
    Registry &r = TheRegistry();
    r.sweepPosted = false;
    qint64 next = -1;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        for (StatementCache *c : r.caches) {
            const qint64 due = c->Sweep();
            if (due >= 0 && (next < 0 || due < next))
                next = due;
        }
    }
    if (next >= 0)
        PostSweep(next);
}

} // namespace

StatementCache::StatementCache()
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.caches.push_back(this);
}

StatementCache::~StatementCache()
{
    Clear();
    Registry &r = TheRegistry();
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
}

qint64 StatementCache::Sweep() noexcept
{
    qint64 next = -1;
    for (auto it = kept_.begin(); it != kept_.end();) {
        // One in use is looked at again a whole keeping time on.
        const qint64 left = it->second.inUse ? kKeepMs : kKeepMs - it->second.unused.elapsed();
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
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (StatementCache *c : r.caches)
        c->Clear();
}

StatementLease::StatementLease(StatementCache *cache, Firebird::IAttachment *att, Firebird::ITransaction *tx,
                               const QString &sql)
    : cache_(cache && OnMainThread() ? cache : nullptr), sql_(sql), att_(att)
{
    if (cache_) {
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
    if (!cache_ || !succeeded_ || !own_ || own_->Type() == isc_info_sql_stmt_ddl || NamesEveryColumn(sql_))
        return;
    if (cache_->kept_.count(sql_) > 0)
        return; // the kept one was in use: this second one goes
    if (cache_->kept_.size() >= StatementCache::kMaxKept)
        cache_->DropOldestFree();
    StatementCache::Entry &e = cache_->kept_[sql_];
    e.stmt = std::move(own_);
    e.att = att_;
    e.unused.start();
    PostSweep(StatementCache::kKeepMs);
}
