#pragma once
// Read-only attachments shared by the sessions of the web search server. A session holds no
// attachment of its own: each query borrows one with the session's connection parameters, runs
// (the rows are fetched into memory) and gives it back. So ten thousand sessions cost no
// attachment, the attachments in use are bounded by the requests let onto the database at once
// (QueryGate), and a kept attachment has its page cache warm. Attachments left idle are closed
// after a while, and at once when the desktop program's backup lock appears.
#include <QDateTime>
#include <QMap>
#include <QString>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/db/dbconnection.h"

namespace Firebird {
class ITransaction;
} // namespace Firebird

// The statements kept prepared on one pooled attachment (Lease::KeptWhile), and the read
// transaction kept with them (Lease::HeldReadsWhile); it ends as the set goes.
struct KeptStatements {
    struct Following {
        std::unique_ptr<PreparedStatement> statement;
        qint64 preparedAt = 0; // the caller's clock, when it was asked for
    };
    KeptStatements() = default;
    KeptStatements(const KeptStatements &) = delete;
    KeptStatements &operator=(const KeptStatements &) = delete;
    ~KeptStatements();
    // Whether anything here holds tables against another attachment's DDL.
    bool HoldsTables() const { return !following.empty() || held; }
    std::map<QString, Following> following;
    Firebird::ITransaction *held = nullptr;
    qint64 heldSince = 0; // the caller's clock, when it was started
    quint64 ddlSeen = 0; // the pool's DdlHeard count of its database when following was last current
};

class ConnectionPool {
public:
    static ConnectionPool &Instance();

    // A borrowed attachment: given back when the lease ends, or closed when Discard was called.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        ~Lease();
        DbConnection *Connection() const { return connection_.get(); }
        // The attachment may be broken (its connection failed) or its engine may hold the columns
        // of a table from before a rename: close it instead of keeping it.
        void Discard() { discard_ = true; }
        bool Discarded() const { return discard_; }
        // A read-only, read-committed transaction of the attachment that the searches borrowing
        // it share for up to SharedReadMs (each sees every commit at each statement, as one of
        // its own would): starting a transaction writes the database's header page, which every
        // other attachment, the desks' too, must then take over. Started when there is none or
        // the one there has served its time; DbError.
        Firebird::ITransaction *SharedReads();
        // Ends it now (work that holds the attachment long).
        void EndSharedReads();
        // When the shared transaction there is now began (SteadyMs); 0 when there is none.
        qint64 SharedReadsSince() const { return reads_ ? readsSince_ : 0; }
        // The oldest transaction that still ran when it began (isc_info_tra_oldest_active); DbError.
        qint64 SharedReadsOldestActive() const;
        // When the engine made the database, as it tells each attachment (isc_info_creation_date;
        // a restore makes the database anew); asked once for each attachment. DbError.
        qint64 DatabaseCreated();
        // The number the database's next transaction gets (isc_info_next_transaction). DbError.
        qint64 NextTransaction();

        // A statement kept prepared on this attachment (the small questions every search asks:
        // the change log's, a detail page's row) while good(when it was prepared) holds, and
        // prepared again (at now) when it no longer does. One that is not good from the start
        // serves this lease alone. A kept statement holds the tables it names against another
        // attachment's DROP: every one goes when DDL is heard of (DdlHeard). Runs join the
        // thread's TransactionScope on Connection(). DbError.
        PreparedStatement &KeptWhile(const QString &sql, qint64 now, const std::function<bool(qint64 prepared)> &good);
        // A read-only, read-committed transaction kept with the attachment's statements (so that a
        // statement kept there runs with no call but its own): such a transaction sees every
        // commit at each statement and holds back neither the engine's garbage collection nor
        // its oldest active transaction, but it holds the tables it has read against a rename or
        // a DROP. So it goes as the kept statements go when DDL is heard of, ends when
        // good(when it began) no longer holds, and is not kept at all while good(now) does not
        // hold (SharedReads serves then). DbError.
        Firebird::ITransaction *HeldReadsWhile(qint64 now, const std::function<bool(qint64 started)> &good);

        // What DatabaseCreated read, and of which attachment (replaced after a connection fault).
        struct Created {
            const void *attachment = nullptr;
            quint64 faults = 0;
            qint64 stamp = 0;
        };

    private:
        friend class ConnectionPool;
        // Makes the kept set when there is none; when it holds nothing yet, what it will hold
        // is current as of the DDL heard of so far.
        KeptStatements &Kept();
        std::unique_ptr<DbConnection> connection_;
        std::unique_ptr<KeptStatements> kept_; // after connection_: goes before it
        std::vector<std::unique_ptr<PreparedStatement>> once_; // KeptWhile's, for this lease alone
        Created created_;
        QString key_;
        bool discard_ = false;
        Firebird::ITransaction *reads_ = nullptr;
        qint64 readsSince_ = 0; // steady milliseconds
    };

    // How long a shared read transaction serves. The tables it has read stay locked against a
    // rename or a DROP until it ends; it ends after this time, that of an idle attachment on a
    // thread of the pool's own, so that a server no one searches holds nothing for longer.
    // (Ending them whenever no attachment is borrowed would start a transaction every other
    // search: between requests the pool empties hundreds of times a second.)
    static qint64 SharedReadMs();
    // Sets that time (250 ms unless set).
    static void SetSharedReadMs(qint64 ms);
    // The clock the pool's times are on (milliseconds, steady).
    static qint64 SteadyMs();

    // An open attachment with these parameters (those a connection file gave a prototype
    // connection), kept or new (always new with Attach::New); DbError when a new one cannot open.
    enum class Attach { KeptOrNew, New };
    Lease Acquire(const DbConnection &prototype, Attach attach = Attach::KeptOrNew);

    // A connection's parameters as one text (a digest: the password is among them).
    static QString KeyOf(const DbConnection &connection);

    // Closes the attachments idle for at least this long (0: all idle ones); returns how many.
    int CloseIdle(int idleSeconds = 0);
    // Runs f whenever every idle attachment is closed (CloseIdle(0): a backup begins, the server
    // stops), so that attachments kept elsewhere for the pool's users go too.
    void AtLetGo(std::function<void()> f);
    // DDL was heard of on the database of these parameters (KeyOf; from any thread, the engine's
    // included): the statements kept while good (Lease::KeptWhile) on its idle attachments go at
    // once on the pool's own thread, since a statement holds the tables it names against a DROP
    // waiting to commit; those of attachments in use go when they are given back.
    void DdlHeard(const QString &key);
    int IdleCount() const;

    ~ConnectionPool();

private:
    ConnectionPool() = default;
    struct Idle {
        QString key;
        std::unique_ptr<DbConnection> connection;
        std::unique_ptr<KeptStatements> kept; // after connection: goes before it
        QDateTime since;
        Firebird::ITransaction *reads = nullptr;
        qint64 readsSince = 0;
        Lease::Created created;
    };
    void GiveBack(Lease &lease);
    // Takes out of the idle attachments, under the lock, the shared transactions that have served
    // their time, to be ended outside it.
    std::vector<Firebird::ITransaction *> TakeStaleReads();
    // Under the lock: returns attachments taken out for a while to where they stood among the
    // idle ones, most recently given back first, so that the next request takes the attachment
    // the last one gave back (its statements prepared, its read transaction kept) rather than
    // one left idle longer.
    void PutBack(std::list<Idle> &attachments);
    // The reaper's loop: ends the idle attachments' shared transactions as they serve their time.
    void EndIdleReads();
    // Under the lock: whether a kept statement set's following statements are older than DDL heard
    // of on its database.
    bool FollowingStale(const QString &key, const KeptStatements *kept) const;

    mutable std::mutex mutex_;
    std::list<Idle> idle_; // the most recently given back first
    std::condition_variable readsLeft_; // an idle attachment was given back with a transaction
    std::thread reaper_;                // started with the first such attachment
    qint64 reapAt_ = 0;                 // when the reaper wakes next (steady ms; 0: when woken)
    quint64 closings_ = 0;              // calls of CloseIdle so far
    bool stopping_ = false;
    std::map<QString, quint64> ddlHeard_; // by key: how many times DDL was heard of
    bool dropsDue_ = false;               // the reaper has idle attachments' statements to free
    std::vector<std::function<void()>> atLetGo_;
};
