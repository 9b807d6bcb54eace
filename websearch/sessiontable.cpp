#include "websearch/sessiontable.h"

#include "websearch/webapp.h"

std::shared_ptr<WebSession> SessionTable::Touch(const QString &id, qint64 nowMs, qint64 idleMs,
                                                std::shared_ptr<WebSession> *expired)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byId_.find(id);
    if (it == byId_.end())
        return nullptr;
    WebSession *s = it->second.get();
    Visit();
    if (nowMs - s->lastAccessMs_ >= idleMs) {
        *expired = Remove(s);
        return nullptr;
    }
    s->lastAccessMs_ = nowMs;
    active_.splice(active_.end(), s->released_ ? released_ : active_, s->place_);
    s->released_ = false;
    return it->second;
}

std::shared_ptr<WebSession> SessionTable::Find(const QString &id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

int SessionTable::Count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(byId_.size());
}

void SessionTable::Insert(const std::shared_ptr<WebSession> &session, qint64 nowMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    session->lastAccessMs_ = nowMs;
    session->released_ = false;
    session->place_ = active_.insert(active_.end(), session.get());
    byId_[session->id_] = session;
}

std::shared_ptr<WebSession> SessionTable::Remove(WebSession *session)
{
    (session->released_ ? released_ : active_).erase(session->place_);
    const auto it = byId_.find(session->id_);
    std::shared_ptr<WebSession> taken = std::move(it->second);
    byId_.erase(it);
    return taken;
}

std::vector<std::shared_ptr<WebSession>> SessionTable::TakeExpired(qint64 nowMs, qint64 idleMs)
{
    std::vector<std::shared_ptr<WebSession>> taken;
    std::lock_guard<std::mutex> lock(mutex_);
    // Each order holds its longest idle at the front: the first one that is not past the time-out
    // ends the look in that order.
    for (Order *order : {&released_, &active_}) {
        while (!order->empty() && int(taken.size()) < kBatch) {
            Visit();
            WebSession *s = order->front();
            if (nowMs - s->lastAccessMs_ < idleMs)
                break;
            taken.push_back(Remove(s));
        }
    }
    return taken;
}

std::shared_ptr<WebSession> SessionTable::TakeLongestIdle(qint64 nowMs, qint64 *idleMsOut)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Both orders from the front at once, the one used longer ago first; a session whose request
    // is running is passed over (it is not idle, however long ago it asked), so the look goes no
    // further than the requests running at this moment.
    Order::iterator a = released_.begin(), b = active_.begin();
    while (a != released_.end() || b != active_.end()) {
        const bool fromReleased = b == active_.end() ||
                                  (a != released_.end() && (*a)->lastAccessMs_ <= (*b)->lastAccessMs_);
        Order::iterator &at = fromReleased ? a : b;
        WebSession *s = *at;
        Visit();
        std::unique_lock<std::mutex> busy(s->lock_, std::try_to_lock);
        if (!busy.owns_lock()) {
            ++at;
            continue;
        }
        busy.unlock();
        *idleMsOut = nowMs - s->lastAccessMs_;
        return Remove(s);
    }
    return nullptr;
}

std::vector<SessionTable::Due> SessionTable::DueForRelease(qint64 nowMs, qint64 afterMs) const
{
    std::vector<Due> due;
    std::lock_guard<std::mutex> lock(mutex_);
    for (WebSession *s : active_) {
        Visit();
        if (nowMs - s->lastAccessMs_ < afterMs || int(due.size()) >= kBatch)
            break;
        due.push_back({byId_.at(s->id_), s->lastAccessMs_});
    }
    return due;
}

void SessionTable::MarkReleased(const std::shared_ptr<WebSession> &session, qint64 lastAccessMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    WebSession *s = session.get();
    if (s->released_ || s->lastAccessMs_ != lastAccessMs || !byId_.count(s->id_))
        return; // asked again since, or gone
    // Sessions are given back longest idle first, so the place is almost always the end.
    auto at = released_.end();
    while (at != released_.begin() && (*std::prev(at))->lastAccessMs_ > s->lastAccessMs_) {
        Visit();
        --at;
    }
    released_.splice(at, active_, s->place_);
    s->released_ = true;
}
