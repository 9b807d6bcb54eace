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
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ < int(jobs_.size()) && live_ < max_)
        StartThread();
    wake_.notify_one();
}

void WorkerPool::Shutdown()
{
    std::unique_lock<std::mutex> lock(mutex_);
    shutdown_ = true;
    wake_.notify_all();
    ended_.wait(lock, [this] { return live_ == 0; });
}

int WorkerPool::Live()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return live_;
}

void WorkerPool::StartThread()
{
    ++live_;
    std::thread([this] { Work(); }).detach();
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
    --live_;
    ended_.notify_all();
}
