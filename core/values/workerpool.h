#pragma once
// Worker threads (the web search server's for whole requests, the shared reads' for the
// transactions they start ahead): starts one when a job arrives and none is free, up to the
// maximum; a thread idle for half a minute ends while more than the minimum are left. Its owner
// ends them all (Shutdown, or its destruction).
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    WorkerPool(int minThreads, int maxThreads);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void Enqueue(std::function<void()> job);
    // Queues the job only when an idle thread will take it at once; false, and nothing queued,
    // when none is idle (or the pool is shutting down).
    bool EnqueueIfIdle(std::function<void()> job);
    // Runs the jobs still queued, then joins every thread: none is still ending when it returns.
    void Shutdown();
    // The threads running now.
    int Live();

private:
    void StartThread();
    void Work();
    // The threads that have left their work, to be joined outside the lock.
    std::vector<std::thread> TakeEnded();

    const int min_;
    const int max_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> jobs_;
    std::list<std::thread> running_;
    // A thread that leaves its work puts its own handle here; the next start or Shutdown joins it.
    std::vector<std::thread> ended_threads_;
    int live_ = 0;
    int idle_ = 0;
    bool shutdown_ = false;
};
