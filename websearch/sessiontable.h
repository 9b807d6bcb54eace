#pragma once
// The open web sessions by id, kept in the order of their last request, so that the one idle
// longest, the ones past the time-out and the ones due to give back what they hold are found at
// the front without looking at the others: a full table costs a new session what a table with
// room costs. Times are milliseconds since the epoch (UTC), never local date-times, which go
// through the time zone at every comparison. Every call holds the table's lock for a bounded
// number of sessions, so that a request's look-up never waits behind a long walk.
#include <QHash> // std::hash of QString
#include <QString>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class WebSession;

class SessionTable {
public:
    // Most sessions a sweep takes out under one hold of the lock.
    static constexpr int kBatch = 256;

    // The session with the id, marked as used now (moved to the back, no longer given back); null
    // when there is none. One idle for idleMs or longer is taken out instead and handed to
    // *expired, to be destroyed after the lock is let go.
    std::shared_ptr<WebSession> Touch(const QString &id, qint64 nowMs, qint64 idleMs,
                                      std::shared_ptr<WebSession> *expired);
    std::shared_ptr<WebSession> Find(const QString &id) const;
    int Count() const;
    // Adds a new session, used now.
    void Insert(const std::shared_ptr<WebSession> &session, qint64 nowMs);

    // Takes out up to kBatch sessions idle for idleMs or longer (the caller asks again while it
    // gets a full batch).
    std::vector<std::shared_ptr<WebSession>> TakeExpired(qint64 nowMs, qint64 idleMs);
    // Takes out the session idle longest that is not serving a request (its lock is free); null
    // when every session is serving one. *idleMsOut: how long it was idle.
    std::shared_ptr<WebSession> TakeLongestIdle(qint64 nowMs, qint64 *idleMsOut);

    // Up to kBatch sessions idle for afterMs or longer that have not given back what they hold,
    // longest idle first, each with the time of its last request as seen now.
    struct Due {
        std::shared_ptr<WebSession> session;
        qint64 lastAccessMs = 0;
    };
    std::vector<Due> DueForRelease(qint64 nowMs, qint64 afterMs) const;
    // The session has given back what it holds; unless a request came since lastAccessMs, it
    // leaves the sessions due for release until its next request.
    void MarkReleased(const std::shared_ptr<WebSession> &session, qint64 lastAccessMs);

    // Sessions looked at by the calls above since the table was made (a measure of their cost
    // that tests read, since a time would depend on the machine).
    qint64 Visited() const { return visited_.load(); }

private:
    using Order = std::list<WebSession *>;
    // Takes the session out of its order and of the index; the caller holds the lock.
    std::shared_ptr<WebSession> Remove(WebSession *session);
    void Visit(qint64 n = 1) const { visited_.fetch_add(n, std::memory_order_relaxed); }

    mutable std::mutex mutex_;
    std::unordered_map<QString, std::shared_ptr<WebSession>> byId_;
    // Each session is in one of the two, in the order of its last request: active_ holds those
    // that hold what their pages opened, released_ those that gave it back while idle.
    Order active_;
    Order released_;
    mutable std::atomic<qint64> visited_{0};
};
