#pragma once
// How many requests of the web search server work on the database at once. Each session has its
// own attachment, and the embedded engine's SuperClassic attachments share their page locks
// through one lock table: with 64 searches at once they spend their time waiting on each other,
// so throughput falls far below that of 8. The gate lets a few run, as many as the machine has
// cores, and queues the others in arrival order; one that cannot enter within the wait is told
// the server is busy.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

class QueryGate {
public:
    static QueryGate &Instance();

    // Requests that may work on the database at once (at least 1).
    void SetSlots(int count);
    int Slots() const;
    // How long a request waits for its place before it is told the server is busy (ten seconds
    // unless set; at least a millisecond).
    void SetWait(std::chrono::milliseconds wait);
    std::chrono::milliseconds Wait() const;

    // Holds a place for as long as it lives; throws TurnWaitedOut when none frees within the
    // wait. A thread that already holds one passes straight through (a page's queries nest).
    class Slot {
    public:
        Slot();
        ~Slot();
        Slot(const Slot &) = delete;
        Slot &operator=(const Slot &) = delete;
    };

private:
    // A queued request, woken alone when its place comes (one condition for all of them would
    // wake every queued thread at each request's end, tens of thousands of times a second).
    struct Waiter {
        bool granted = false;
        std::condition_variable turn;
    };
    QueryGate();
    static void Grant(Waiter &w);
    bool Enter();
    void Leave();

    mutable std::mutex mutex_;
    std::deque<Waiter *> queue_; // in arrival order; a leaving request hands its place to the first
    int slots_;
    int inUse_ = 0;
    std::chrono::milliseconds wait_ = std::chrono::seconds(10);
};
