// The worker pool's end: when Shutdown returns, its threads have ended whole, their thread-local
// data gone too, so that what follows (the program's end, with the leak checker's scan of every
// thread) never meets one of them half way out.
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "core/values/workerpool.h"

namespace {

std::atomic<bool> gShutdownReturned{false};
std::atomic<int> gThreadsEnded{0};

// Made by a job in its worker thread; ends with the thread, after the thread has left the pool's
// work. It holds its thread's end back a while (a bounded poll) unless Shutdown has returned:
// what a busy machine does to a thread at that point.
struct LateEnd {
    ~LateEnd()
    {
        for (int i = 0; i < 200 && !gShutdownReturned.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gThreadsEnded.fetch_add(1);
    }
};

TEST(WorkerPoolTest, ShutdownReturnsOnceEveryThreadHasEndedWhole)
{
    gShutdownReturned = false;
    gThreadsEnded = 0;
    WorkerPool pool(1, 1);
    std::atomic<bool> ran{false};
    pool.Enqueue([&] {
        thread_local LateEnd lateEnd;
        (void)lateEnd;
        ran = true;
    });
    pool.Shutdown();
    const int endedWhenReturned = gThreadsEnded.load();
    gShutdownReturned = true;
    EXPECT_TRUE(ran);
    EXPECT_EQ(endedWhenReturned, 1);
}

// A thread idle past its time ends by itself; the next start joins it, and Shutdown the rest.
TEST(WorkerPoolTest, JobsRunOnEveryThreadUpToTheMostAndAllEnd)
{
    WorkerPool pool(1, 3);
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i)
        pool.Enqueue([&] { done.fetch_add(1); });
    pool.Shutdown();
    EXPECT_EQ(done.load(), 20);
    EXPECT_EQ(pool.Live(), 0);
}

} // namespace
