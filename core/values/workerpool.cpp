#include "core/values/workerpool.h"

#include <algorithm>
#include <chrono>
#include <thread>

WorkerPool::WorkerPool(int minThreads, int maxThreads)
    : min_(std::max(1, minThreads)), max_(std::max(min_, maxThreads))
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < min_; ++i)
        StartThread();
}

WorkerPool::~WorkerPool() { Shutdown(); }

void WorkerPool::Enqueue(std::function<void()> job)
{
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        if (idle_ < int(jobs_.size()) && live_ < max_)
            StartThread();
        ended = TakeEnded();
    }
    // Woken after the lock is let go: a worker woken while it is held would wake only to wait
    // for it.
    wake_.notify_one();
    for (std::thread &thread : ended)
        thread.join();
}

bool WorkerPool::EnqueueIfIdle(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Threads woken for jobs still queued count as idle until they take them.
        if (shutdown_ || idle_ <= int(jobs_.size()))
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

// A thread that has told it is leaving still runs its exit (its thread-local data, its stack): an
// owner that went on at once, to the program's end among others, would meet it half gone.
void WorkerPool::Shutdown()
{
    std::vector<std::thread> ended;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        shutdown_ = true;
        wake_.notify_all();
        ended_.wait(lock, [this] { return live_ == 0; });
        ended = TakeEnded();
    }
    for (std::thread &thread : ended)
        thread.join();
}

std::vector<std::thread> WorkerPool::TakeEnded()
{
    std::vector<std::thread> ended;
    ended.swap(ended_threads_);
    return ended;
}

int WorkerPool::Live()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

void WorkerPool::StartThread()
{
    ++live_;
    running_.emplace_back([this] { Work(); });
}

void WorkerPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        const bool woken = wake_.wait_for(lock, std::chrono::seconds(30), [this] { return !jobs_.empty() || shutdown_; });
        --idle_;
        if (jobs_.empty()) {
            if (shutdown_ || (!woken && live_ > min_))
                break;
            continue;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
    const auto self = std::find_if(running_.begin(), running_.end(),
                                   [](const std::thread &thread) { return thread.get_id() == std::this_thread::get_id(); });
    if (self != running_.end()) {
        ended_threads_.push_back(std::move(*self));
        running_.erase(self);
    }
    --live_;
    ended_.notify_all();
}
