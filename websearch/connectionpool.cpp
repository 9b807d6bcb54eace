/*
 * Lends database attachments to callers and takes them back for reuse, together with their
 * prepared statements and read transactions. Acquire looks for an idle attachment with the same
 * parameters or opens a new one; when the lease is destroyed or overwritten, GiveBack returns the
 * attachment to the front of the idle list. One mutex guards that list, the DDL counts and the
 * reaper's state. A background thread, started on demand, ends shared reads that have reached
 * their age limit and drops statements outdated by DDL. Slow work on attachments mostly happens
 * after they are taken off the list and the mutex is released.
 */
#include "websearch/connectionpool.h"

#include <QCryptographicHash>
#include <atomic>
#include <chrono>
#include <vector>

#include "core/db/dberror.h"
#include "core/db/fbapi.h"

namespace {

} // namespace

// QMap iterates in key order, so equal parameters give equal keys whatever order they were set in.
// The separator bytes keep neighbouring texts apart: without them the name "ab" with value "c"
// would hash like "a" with "bc".
QString ConnectionPool::KeyOf(const DbConnection &c)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QMap<QString, QString> params = c.Params();
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        hash.addData(it.key().toUtf8());
        hash.addData(QByteArrayView("\x01", 1));
        hash.addData(it.value().toUtf8());
        hash.addData(QByteArrayView("\x02", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

namespace {

// Ends the transaction and leaves tx null.
void EndRead(Firebird::ITransaction *&tx)
{
    try {
        fbapi::Commit(tx); // nothing written: the cheaper end
    } catch (const DbError &) {
        fbapi::Rollback(tx);
    }
}

void EndReads(std::vector<Firebird::ITransaction *> &reads)
{
    for (Firebird::ITransaction *&tx : reads)
        EndRead(tx);
    reads.clear();
}

} // namespace

// Statements are freed first, then the held transaction. Both need the attachment still open, so
// whoever owns the two must destroy this object before the connection.
KeptStatements::~KeptStatements()
{
    following.clear();
    EndRead(held); // before its attachment goes, as the statements
}

namespace {

// The age limit in milliseconds is read afresh at each check, so a change also applies to
// transactions already open. Relaxed order is enough because no other data is published through
// it.
std::atomic<qint64> g_sharedReadMs{250};

} // namespace

qint64 ConnectionPool::SharedReadMs() { return g_sharedReadMs.load(std::memory_order_relaxed); }

void ConnectionPool::SetSharedReadMs(qint64 ms) { g_sharedReadMs.store(ms, std::memory_order_relaxed); }

// Reads of one lease share a transaction until it reaches the age limit. With 250 ms and a start
// at 1000, a call at 1249 gets the same one and a call at 1250 a new one. The age travels with the
// attachment through the pool, so a fresh lease may begin with a partly used transaction. A
// pointer from an earlier call must not be kept, since a later call may end it.
Firebird::ITransaction *ConnectionPool::Lease::SharedReads()
{
    if (reads_ && SteadyMs() - readsSince_ >= SharedReadMs())
        EndSharedReads();
    if (!reads_) {
        reads_ = fbapi::StartTransaction(connection_->Attachment(), true);
        readsSince_ = SteadyMs();
    }
    return reads_;
}

qint64 ConnectionPool::Lease::SharedReadsOldestActive() const
{
    if (!reads_)
        throw DbError(QStringLiteral("No shared read transaction"));
    return fbapi::TransactionInfo(reads_, isc_info_tra_oldest_active);
}

qint64 ConnectionPool::Lease::DatabaseCreated()
{
    Firebird::IAttachment *att = connection_->Attachment();
    const quint64 faults = fbapi::ConnectionFaultCount();
    // The answer is remembered per attachment, and asked for again once the connection fault count
    // has moved. A stamp of 0 means that nothing has been read yet.
    if (created_.stamp != 0 && created_.attachment == att && created_.faults == faults)
        return created_.stamp;
    const QByteArray answer = fbapi::DatabaseInfo(att, isc_info_creation_date);
    if (answer.size() != 8)
        throw DbError(QStringLiteral("The engine did not tell when the database was made"));
    // The engine's day and time of day, four bytes each.
    const auto *bytes = reinterpret_cast<const unsigned char *>(answer.constData());
    // The day fills the upper 32 bits and the time of day the lower: day 60000 and time 5 give
    // 60000 * 2^32 + 5. The mask stops a sign-extended low half from overwriting the day.
    created_ = {att, faults, (isc_portable_integer(bytes, 4) << 32) | (isc_portable_integer(bytes + 4, 4) & 0xffffffff)};
    return created_.stamp;
}

qint64 ConnectionPool::Lease::NextTransaction()
{
    return fbapi::DatabaseInfoNumber(connection_->Attachment(), isc_info_next_transaction);
}

void ConnectionPool::Lease::EndSharedReads()
{
    EndRead(reads_);
}

// Transaction ages use the steady clock, which a change of the system time does not move. It
// cannot be compared with the UTC times in the idle entries.
qint64 ConnectionPool::SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ConnectionPool &ConnectionPool::Instance()
{
    static ConnectionPool pool;
    return pool;
}

ConnectionPool::~ConnectionPool()
{
    {
        // Set under the mutex, so the reaper either sees it before it sleeps or is woken by the
        // notification. The join comes after the unlock because the reaper needs the mutex to
        // leave its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    readsLeft_.notify_all();
    if (reaper_.joinable())
        reaper_.join();
}

// The caller holds mutex_. What was kept is outdated when the DDL count for its key differs from
// the count noted with it; a key with no DDL heard of has no entry and is never stale.
bool ConnectionPool::FollowingStale(const QString &key, const KeptStatements *kept) const
{
    if (!kept || !kept->HoldsTables())
        return false;
    const auto it = ddlHeard_.find(key);
    return it != ddlHeard_.end() && it->second != kept->ddlSeen;
}

// Raising the count marks what is kept under this key as outdated. Idle attachments are cleaned by
// the reaper; leased ones are left alone here and compared in GiveBack. The dropsDue_ flag keeps
// the request alive if the reaper is busy when the notification comes.
void ConnectionPool::DdlHeard(const QString &key)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++ddlHeard_[key];
        if (stopping_)
            return;
        dropsDue_ = true;
        if (!reaper_.joinable())
            reaper_ = std::thread([this] { EndIdleReads(); });
    }
    readsLeft_.notify_one();
}

// Body of the reaper thread. It holds the mutex except while waiting or working on detached
// attachments, and decides everything anew on each round, so a spurious or early wake-up does no
// harm. Outdated statements are handled before ageing transactions.
void ConnectionPool::EndIdleReads()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (dropsDue_) {
            dropsDue_ = false;
            // As with the transactions below, the attachments leave the pool meanwhile.
            std::list<Idle> dropping;
            for (auto it = idle_.begin(); it != idle_.end();) {
                // The successor is taken before the splice, because afterwards the iterator walks
                // the other list.
                const auto next = std::next(it);
                if (FollowingStale(it->key, it->kept.get()))
                    dropping.splice(dropping.end(), idle_, it);
                it = next;
            }
            if (dropping.empty())
                continue;
            std::vector<std::map<QString, KeptStatements::Following>> stale;
            std::vector<Firebird::ITransaction *> held;
            for (Idle &i : dropping) {
                stale.push_back(std::move(i.kept->following));
                i.kept->following.clear();
                if (i.kept->held)
                    held.push_back(std::exchange(i.kept->held, nullptr));
                // Noted before the mutex is released: DDL heard of during the clean-up raises the
                // count past this value and sets dropsDue_ again, so the next round finds the
                // attachment once it is back.
                i.kept->ddlSeen = ddlHeard_[i.key];
            }
            const quint64 closings = closings_;
            lock.unlock();
            stale.clear(); // each statement freed on its attachment, which no one else holds now
            EndReads(held);
            lock.lock();
            // CloseIdle cannot see attachments that are off the list, so a changed count tells
            // that it ran meanwhile. They are then closed here instead of returning, with the
            // mutex released.
            if (closings_ == closings) {
                PutBack(dropping);
            } else {
                lock.unlock();
                dropping.clear();
                lock.lock();
            }
            continue;
        }
        qint64 oldest = -1;
        for (const Idle &i : idle_)
            if (i.reads && (oldest < 0 || i.readsSince < oldest))
                oldest = i.readsSince;
        if (oldest < 0) {
            // Zero tells GiveBack that no deadline is set, so the next attachment returned with an
            // open transaction must wake this thread.
            reapAt_ = 0;
            readsLeft_.wait(lock);
            continue;
        }
        // With a limit of 250 and the oldest start at 1000, the deadline is 1250; at 1100 the
        // thread waits 150 ms, or less if notified.
        reapAt_ = oldest + SharedReadMs();
        const qint64 waitMs = reapAt_ - SteadyMs();
        if (waitMs > 0) {
            readsLeft_.wait_for(lock, std::chrono::milliseconds(waitMs));
            continue;
        }
        // The attachments leave the pool while their transactions end, so that nothing closes
        // them meanwhile.
        std::list<Idle> ending;
        for (auto it = idle_.begin(); it != idle_.end();) {
            const auto next = std::next(it);
            if (it->reads && SteadyMs() - it->readsSince >= SharedReadMs())
                ending.splice(ending.end(), idle_, it);
            it = next;
        }
        const quint64 closings = closings_;
        lock.unlock();
        for (Idle &i : ending)
            EndRead(i.reads);
        lock.lock();
        if (closings_ == closings) {
            PutBack(ending);
        } else { // CloseIdle ran meanwhile (a backup begins, the server stops): these go too
            lock.unlock();
            ending.clear();
            lock.lock();
        }
    }
}

KeptStatements &ConnectionPool::Lease::Kept()
{
    if (!kept_)
        kept_ = std::make_unique<KeptStatements>();
    // The count is renewed only while nothing is held. Renewing it later would make older
    // statements pass for current. This takes the pool's mutex, so it must not be called with that
    // mutex held.
    if (!kept_->HoldsTables()) {
        // What it holds from now on is current as of the DDL heard of so far.
        ConnectionPool &pool = ConnectionPool::Instance();
        std::lock_guard<std::mutex> lock(pool.mutex_);
        const auto heard = pool.ddlHeard_.find(key_);
        kept_->ddlSeen = heard == pool.ddlHeard_.end() ? 0 : heard->second;
    }
    return *kept_;
}

// The predicate tells whether something begun at a given time is still usable. If it accepts times
// from 200 on, a transaction held since 100 is ended; a call with now = 150 falls back to the
// shared reads, and one with now = 250 starts a new held transaction. Unlike the shared one, that
// transaction has no age limit.
Firebird::ITransaction *ConnectionPool::Lease::HeldReadsWhile(qint64 now, const std::function<bool(qint64 started)> &good)
{
    if (kept_ && kept_->held && !good(kept_->heldSince))
        EndRead(kept_->held); // DDL heard of since it began
    if (!good(now))
        return SharedReads();
    KeptStatements &kept = Kept();
    if (!kept.held) {
        kept.held = fbapi::StartTransaction(connection_->Attachment(), true);
        kept.heldSince = now;
    }
    return kept.held;
}

PreparedStatement &ConnectionPool::Lease::KeptWhile(const QString &sql, qint64 now,
                                                   const std::function<bool(qint64 prepared)> &good)
{
    if (!kept_)
        kept_ = std::make_unique<KeptStatements>();
    const auto it = kept_->following.find(sql);
    if (it != kept_->following.end()) {
        if (good(it->second.preparedAt))
            return *it->second.statement;
        kept_->following.erase(it); // DDL heard of since it was prepared
    }
    auto stmt = std::make_unique<PreparedStatement>(*connection_, sql);
    // Asked after the preparing, so the predicate can take into account what was heard of during
    // it. A refused statement still serves this lease, but goes into once_, which GiveBack clears;
    // the reference must not outlive the lease.
    if (!good(now)) {
        once_.push_back(std::move(stmt));
        return *once_.back();
    }
    KeptStatements::Following &f = Kept().following[sql];
    f.statement = std::move(stmt);
    f.preparedAt = now;
    return *f.statement;
}

// The raw transaction pointer has to be nulled by hand, or two leases would own it. The source is
// left without a connection, which makes its destructor do nothing.
ConnectionPool::Lease::Lease(Lease &&other) noexcept
    : connection_(std::move(other.connection_)), kept_(std::move(other.kept_)), once_(std::move(other.once_)),
      key_(std::move(other.key_)),
      discard_(other.discard_),
      reads_(std::exchange(other.reads_, nullptr)), readsSince_(other.readsSince_)
{
    created_ = other.created_;
}

ConnectionPool::Lease &ConnectionPool::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        // The attachment held so far goes back to the pool before its members are overwritten;
        // otherwise its open transaction would be lost.
        if (connection_)
            ConnectionPool::Instance().GiveBack(*this);
        connection_ = std::move(other.connection_);
        kept_ = std::move(other.kept_);
        once_ = std::move(other.once_);
        key_ = std::move(other.key_);
        discard_ = other.discard_;
        reads_ = std::exchange(other.reads_, nullptr);
        readsSince_ = other.readsSince_;
        created_ = other.created_;
    }
    return *this;
}

ConnectionPool::Lease::~Lease()
{
    if (connection_)
        ConnectionPool::Instance().GiveBack(*this);
}

ConnectionPool::Lease ConnectionPool::Acquire(const DbConnection &prototype, Attach attach)
{
    Lease lease;
    lease.key_ = KeyOf(prototype);
    std::vector<Firebird::ITransaction *> stale;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stale = TakeStaleReads();
        // The list runs from newest to oldest, so the most recently returned match is reused and
        // the others go on ageing towards CloseIdle. Any other attach mode skips the search and
        // opens a new attachment.
        for (auto it = idle_.begin(); attach == Attach::KeptOrNew && it != idle_.end(); ++it) {
            if (it->key == lease.key_) {
                lease.connection_ = std::move(it->connection);
                lease.kept_ = std::move(it->kept);
                lease.reads_ = it->reads;
                lease.readsSince_ = it->readsSince;
                lease.created_ = it->created;
                idle_.erase(it);
                break;
            }
        }
    }
    // Ended before Open, which may throw: the vector holds bare pointers and would not end them
    // itself.
    EndReads(stale);
    if (lease.connection_)
        return lease;
    auto connection = std::make_unique<DbConnection>(prototype.ConnectionName);
    const QMap<QString, QString> params = prototype.Params();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        connection->SetParam(it.key(), it.value());
    connection->Open(); // DbError goes to the caller
    lease.connection_ = std::move(connection);
    return lease;
}

// Everything that belongs to the lease alone is settled first, while no other thread can reach the
// attachment. Once it is in the idle list, another Acquire may take it at once, so nothing here
// touches it after that.
void ConnectionPool::GiveBack(Lease &lease)
{
    lease.once_.clear();
    std::map<QString, KeptStatements::Following> outdated;
    Firebird::ITransaction *outdatedReads = nullptr;
    if (lease.kept_ && lease.kept_->HoldsTables()) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (FollowingStale(lease.key_, lease.kept_.get())) {
            outdated.swap(lease.kept_->following);
            outdatedReads = std::exchange(lease.kept_->held, nullptr);
            lease.kept_->ddlSeen = ddlHeard_[lease.key_];
        }
    }
    outdated.clear(); // while the attachment is still this lease's
    EndRead(outdatedReads);
    std::unique_ptr<DbConnection> connection = std::move(lease.connection_);
    std::unique_ptr<KeptStatements> kept = std::move(lease.kept_);
    std::vector<Firebird::ITransaction *> stale;
    // A transaction does not go back with an attachment that is discarded, disconnected or at the
    // age limit; it is ended below, before the connection is reset.
    if (lease.reads_ && (lease.discard_ || !connection->Connected() || SteadyMs() - lease.readsSince_ >= SharedReadMs()))
        stale.push_back(std::exchange(lease.reads_, nullptr));
    bool wakeReaper = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!lease.discard_ && connection->Connected()) {
            // The reaper sleeps until the oldest idle transaction has served: woken only when
            // this one must end before that.
            wakeReaper = lease.reads_ && (reapAt_ == 0 || lease.readsSince_ + SharedReadMs() < reapAt_);
            idle_.push_front(Idle{lease.key_, std::move(connection), std::move(kept), QDateTime::currentDateTimeUtc(),
                                  std::exchange(lease.reads_, nullptr), lease.readsSince_, lease.created_});
            if (wakeReaper && !reaper_.joinable() && !stopping_)
                reaper_ = std::thread([this] { EndIdleReads(); });
        }
        const std::vector<Firebird::ITransaction *> more = TakeStaleReads();
        stale.insert(stale.end(), more.begin(), more.end());
    }
    if (wakeReaper)
        readsLeft_.notify_one();
    EndReads(stale);
    kept.reset(); // its statements before their attachment
    connection.reset(); // a discarded one is closed as it goes
}

// The caller holds mutex_. Each entry returns to its place by the time it was given back, so the
// list stays newest first and the idle time counted by CloseIdle is not restarted: 10:03 goes
// between 10:05 and 10:01.
void ConnectionPool::PutBack(std::list<Idle> &attachments)
{
    while (!attachments.empty()) {
        auto at = idle_.begin();
        while (at != idle_.end() && at->since > attachments.front().since)
            ++at;
        idle_.splice(at, attachments, attachments.begin());
    }
}

// The caller holds mutex_ and must end the returned transactions after releasing it. The entries
// stay in the list without a transaction.
std::vector<Firebird::ITransaction *> ConnectionPool::TakeStaleReads()
{
    std::vector<Firebird::ITransaction *> stale;
    const qint64 now = SteadyMs();
    for (Idle &i : idle_)
        if (i.reads && now - i.readsSince >= SharedReadMs())
            stale.push_back(std::exchange(i.reads, nullptr));
    return stale;
}

int ConnectionPool::CloseIdle(int idleSeconds)
{
    std::list<Idle> closing; // detached outside the lock, each one's statements before it
    std::vector<std::function<void()>> letGo;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Raised whatever the idle time asked for, so attachments the reaper has in hand are
        // closed too; they are not part of the returned number.
        ++closings_;
        if (idleSeconds == 0)
            letGo = atLetGo_;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (auto it = idle_.begin(); it != idle_.end();) {
            if (it->since.secsTo(now) >= idleSeconds) {
                EndRead(it->reads); // before its attachment goes
                const auto next = std::next(it);
                closing.splice(closing.end(), idle_, it);
                it = next;
            } else {
                ++it;
            }
        }
    }
    // Run on a copy with the mutex released, so a callback may itself use the pool. The
    // attachments in the closing list are detached after this, when the function returns.
    for (const auto &f : letGo)
        f();
    return int(closing.size());
}

// The function is called on each CloseIdle(0) from then on, in order of registration, so whatever
// it captures must remain valid that long.
void ConnectionPool::AtLetGo(std::function<void()> f)
{
    std::lock_guard<std::mutex> lock(mutex_);
    atLetGo_.push_back(std::move(f));
}

// Leaves out leased attachments and those the reaper has taken off the list for the moment.
int ConnectionPool::IdleCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(idle_.size());
}
