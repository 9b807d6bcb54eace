/*
 * Counts the places taken in inUse_ and queues further threads, all under one mutex. Slot calls
 * Enter and Leave only for a thread's outermost Slot, which t_held tracks. A leaving thread
 * normally hands its place to the front waiter, so newcomers cannot overtake.
 */
#include "websearch/querygate.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "websearch/webapp.h"

namespace {

thread_local int t_held = 0;

} // namespace

QueryGate &QueryGate::Instance()
{
    static QueryGate gate;
    return gate;
}

// hardware_concurrency may return 0 when the count is unknown.
QueryGate::QueryGate() : slots_(std::max(2, int(std::thread::hardware_concurrency()))) {}

void QueryGate::SetSlots(int count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    slots_ = std::max(1, count);
    while (inUse_ < slots_ && !queue_.empty()) {
        Grant(*queue_.front());
        queue_.pop_front();
        ++inUse_;
    }
}

int QueryGate::Slots() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_;
}

void QueryGate::SetWait(std::chrono::milliseconds wait)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wait_ = std::max(wait, std::chrono::milliseconds(1));
}

std::chrono::milliseconds QueryGate::Wait() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return wait_;
}

// Under the mutex, which the waiter needs back before it can leave Enter: it is still there.
void QueryGate::Grant(Waiter &w)
{
    w.granted = true;
    w.turn.notify_one();
}

bool QueryGate::Enter()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (queue_.empty() && inUse_ < slots_) {
        ++inUse_;
        return true;
    }
    Waiter me;
    queue_.push_back(&me);
    const auto until = std::chrono::steady_clock::now() + wait_;
    me.turn.wait_until(lock, until, [&] { return me.granted; });
    // The waiter lives on this stack, so its pointer must leave the queue before returning; a
    // granted one was already popped.
    if (!me.granted)
        queue_.erase(std::find(queue_.begin(), queue_.end(), &me));
    return me.granted;
}

void QueryGate::Leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // After a cut from 8 slots to 4 with 8 running, the first four to leave only lower inUse_;
    // from then on places pass on again.
    if (!queue_.empty() && inUse_ <= slots_) {
        Grant(*queue_.front()); // the place passes on; inUse_ stays
        queue_.pop_front();
    } else {
        --inUse_;
    }
}

QueryGate::Slot::Slot()
{
    if (t_held++ > 0)
        return;
    if (!QueryGate::Instance().Enter()) {
        // The destructor does not run when the constructor throws, so the count is undone here.
        t_held = 0;
        throw TurnWaitedOut(
            QStringLiteral("no turn on the database within the wait (%1 requests at a time)").arg(QueryGate::Instance().Slots()));
    }
}

QueryGate::Slot::~Slot()
{
    if (--t_held == 0)
        QueryGate::Instance().Leave();
}
