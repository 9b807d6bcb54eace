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
#include <list>
#include <memory>
#include <mutex>

#include "core/db/dbconnection.h"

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
        // The attachment may be broken (its connection failed): close it instead of keeping it.
        void Discard() { discard_ = true; }

    private:
        friend class ConnectionPool;
        std::unique_ptr<DbConnection> connection_;
        QString key_;
        bool discard_ = false;
    };

    // An open attachment with these parameters (those a connection file gave a prototype
    // connection), kept or new; DbError when a new one cannot open.
    Lease Acquire(const DbConnection &prototype);

    // Closes the attachments idle for at least this long (0: all idle ones); returns how many.
    int CloseIdle(int idleSeconds = 0);
    int IdleCount() const;

private:
    struct Idle {
        QString key;
        std::unique_ptr<DbConnection> connection;
        QDateTime since;
    };
    void GiveBack(Lease &lease);

    mutable std::mutex mutex_;
    std::list<Idle> idle_; // the most recently given back first
};
