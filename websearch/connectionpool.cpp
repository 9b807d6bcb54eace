#include "websearch/connectionpool.h"

#include <QCryptographicHash>
#include <vector>

namespace {

// The parameters as one text (a digest: the password is among them).
QString KeyOf(const DbConnection &c)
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

} // namespace

ConnectionPool &ConnectionPool::Instance()
{
    static ConnectionPool pool;
    return pool;
}

ConnectionPool::Lease::Lease(Lease &&other) noexcept
    : connection_(std::move(other.connection_)), key_(std::move(other.key_)), discard_(other.discard_)
{
}

ConnectionPool::Lease &ConnectionPool::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        if (connection_)
            ConnectionPool::Instance().GiveBack(*this);
        connection_ = std::move(other.connection_);
        key_ = std::move(other.key_);
        discard_ = other.discard_;
    }
    return *this;
}

ConnectionPool::Lease::~Lease()
{
    if (connection_)
        ConnectionPool::Instance().GiveBack(*this);
}

ConnectionPool::Lease ConnectionPool::Acquire(const DbConnection &prototype)
{
    Lease lease;
    lease.key_ = KeyOf(prototype);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if (it->key == lease.key_) {
                lease.connection_ = std::move(it->connection);
                idle_.erase(it);
                return lease;
            }
        }
    }
    auto connection = std::make_unique<DbConnection>(prototype.ConnectionName);
    const QMap<QString, QString> params = prototype.Params();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        connection->SetParam(it.key(), it.value());
    connection->Open(); // DbError goes to the caller
    lease.connection_ = std::move(connection);
    return lease;
}

void ConnectionPool::GiveBack(Lease &lease)
{
    std::unique_ptr<DbConnection> connection = std::move(lease.connection_);
    if (lease.discard_ || !connection->Connected())
        return; // closed as it goes
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_front(Idle{lease.key_, std::move(connection), QDateTime::currentDateTimeUtc()});
}

int ConnectionPool::CloseIdle(int idleSeconds)
{
    std::vector<std::unique_ptr<DbConnection>> closing; // detached outside the lock
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (auto it = idle_.begin(); it != idle_.end();) {
            if (it->since.secsTo(now) >= idleSeconds) {
                closing.push_back(std::move(it->connection));
                it = idle_.erase(it);
            } else {
                ++it;
            }
        }
    }
    return int(closing.size());
}

int ConnectionPool::IdleCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(idle_.size());
}
