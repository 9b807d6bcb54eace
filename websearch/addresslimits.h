#pragma once
// Limits per client address (the connection's peer, never a header a client could set): how many
// new sessions an address may open a minute, and how many failed borrower look-ups it may make
// before the look-up is refused to it. Sessions alone cannot carry such limits, since a client
// that drops its cookie starts a fresh one. Times come from Clock, so tests can set them. An IPv6
// client counts for its /64: one home or phone line gets a whole /64 and could otherwise pick a new
// address for every try.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <mutex>

// The address as the limits count it: an IPv4 address (also one mapped into IPv6) as it is, an
// IPv6 address as its /64 ("2001:db8:1:2::/64"); text that is no address is returned as it is.
QString AddressLimitKey(const QString &address);

// New sessions per address: a bucket of perMinute sessions that refills evenly over a minute.
class NewSessionLimit {
public:
    explicit NewSessionLimit(int perMinute = 60) : perMinute_(perMinute) {}
    void SetPerMinute(int perMinute);
    int PerMinute() const;
    // Takes one session from the address's bucket; false when it is empty. 0 a minute: no limit.
    bool Allow(const QString &address);
    // Drops addresses whose buckets are full again (they cost nothing to recreate).
    void Prune();

private:
    struct Bucket {
        double tokens = 0;
        qint64 atMs = 0;
    };
    double Refill(Bucket &b, qint64 nowMs) const;
    mutable std::mutex mutex_;
    int perMinute_;
    QHash<QString, Bucket> buckets_;
};

// Failed borrower look-ups per address, forgotten 10 minutes after the address's last failure.
class AddressFailures {
public:
    static constexpr int ForgetMinutes = 10;
    explicit AddressFailures(int lockAt = 10) : lockAt_(lockAt) {}
    void SetLockAt(int count);
    int LockAt() const;
    // Counts a failure; returns the address's count.
    int Fail(const QString &address);
    // True once the address has reached the count (0: never locked).
    bool Locked(const QString &address) const;
    int Count(const QString &address) const;
    // Whole minutes, rounded up, until the address's failures are forgotten (0: none counted).
    int MinutesLeft(const QString &address) const;
    void Prune();

private:
    struct Entry {
        int count = 0;
        qint64 lastMs = 0;
    };
    bool Current(const Entry &e, qint64 nowMs) const;
    mutable std::mutex mutex_;
    int lockAt_;
    QHash<QString, Entry> entries_;
};
