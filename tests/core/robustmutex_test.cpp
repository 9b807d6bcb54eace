// The robust-mutex library in a process of its own making, on mutexes in a shared file as the
// engine makes them: a child process takes them and dies (the kernel hands them on), and this one
// finds what the library made of that.
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/values/robustmutex.h"
#include "support/temp_dir.h"

namespace {

// An event as the engine makes one: a count, the maker's pid, its mutex and its condition.
struct Event {
    int count;
    int pid;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

// What the test puts in the shared file: a mutex of the file (as the lock table's) and an event.
struct SharedFile {
    pthread_mutex_t mutex;
    Event event;
};

class RobustMutexTest : public testsupport::TempDirTest {
protected:
    void SetUp() override
    {
        const QByteArray path = QFile::encodeName(Path() + "fb_lock_shared");
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 65536), 0);
        void *at = ::mmap(nullptr, 65536, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        ASSERT_NE(at, MAP_FAILED);
        shared_ = static_cast<SharedFile *>(at);
    }
    void TearDown() override
    {
        if (shared_)
            ::munmap(shared_, 65536);
    }

    // As the engine does: process-shared, without the robust attribute unless asked.
    static void MakeMutex(pthread_mutex_t *mutex, bool robust = false)
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        if (robust)
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        ASSERT_EQ(pthread_mutex_init(mutex, &attr), 0);
        pthread_mutexattr_destroy(&attr);
    }
    static void MakeEvent(Event *event)
    {
        event->count = 0;
        event->pid = ::getpid();
        MakeMutex(&event->mutex);
        pthread_condattr_t attr;
        pthread_condattr_init(&attr);
        pthread_condattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        ASSERT_EQ(pthread_cond_init(&event->cond, &attr), 0);
        pthread_condattr_destroy(&attr);
    }

    // A child that takes the mutexes, one after the other, and dies holding them.
    static pid_t DieHolding(std::initializer_list<pthread_mutex_t *> mutexes)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            for (pthread_mutex_t *mutex : mutexes)
                pthread_mutex_lock(mutex);
            ::_exit(0);
        }
        return child;
    }
    static void Reap(pid_t child)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }

    SharedFile *shared_ = nullptr;
};

// The library takes on the mutexes it made robust; one that its maker made robust is the maker's
// to mend, and its lock says so.
TEST_F(RobustMutexTest, ALockTakesOnOnlyWhatTheLibraryMadeRobust)
{
    struct Case {
        bool madeRobustByItsMaker;
        int answer;
    };
    for (const Case &c : {Case{false, 0}, Case{true, EOWNERDEAD}}) {
        SCOPED_TRACE(c.madeRobustByItsMaker);
        MakeMutex(&shared_->mutex, c.madeRobustByItsMaker);
        Reap(DieHolding({&shared_->mutex}));
        EXPECT_EQ(pthread_mutex_lock(&shared_->mutex), c.answer);
        if (c.answer == EOWNERDEAD)
            pthread_mutex_consistent(&shared_->mutex);
        EXPECT_EQ(pthread_mutex_unlock(&shared_->mutex), 0);
        EXPECT_EQ(pthread_mutex_lock(&shared_->mutex), 0) << "the mutex was left in a state of its own";
        pthread_mutex_unlock(&shared_->mutex);
        pthread_mutex_destroy(&shared_->mutex);
    }
}

// A waiter sleeps on an event, and a process dies holding the file's mutex: either with the
// event's too, as a post does before it raises the count, or alone, as the engine's lock manager
// does after it marked another process "signalled" and before it takes that process's event to
// post it (the engine sends no second signal while the mark stays). Whoever takes the file's mutex
// next makes the post: the waiter wakes (without it, it sleeps for ever).
TEST_F(RobustMutexTest, APostThatDiedWithItsPosterIsMadeAgain)
{
    for (const bool eventHeld : {true, false}) {
        SCOPED_TRACE(eventHeld ? "the event's mutex held too" : "the file's mutex alone");
        MakeMutex(&shared_->mutex);
        MakeEvent(&shared_->event);
        Event &event = shared_->event;

        std::atomic<bool> waiting{false}, woken{false};
        std::thread waiter([&] {
            pthread_mutex_lock(&event.mutex);
            const int value = event.count + 1;
            waiting = true;
            while (event.count < value)
                pthread_cond_wait(&event.cond, &event.mutex);
            pthread_mutex_unlock(&event.mutex);
            woken = true;
        });
        // The event's mutex is free only once the waiter sleeps on the condition.
        while (!waiting)
            std::this_thread::yield();
        pthread_mutex_lock(&event.mutex);
        pthread_mutex_unlock(&event.mutex);

        const unsigned long reposts = robustmutex::EventReposts();
        if (eventHeld)
            Reap(DieHolding({&shared_->mutex, &event.mutex}));
        else
            Reap(DieHolding({&shared_->mutex}));
        ASSERT_EQ(pthread_mutex_lock(&shared_->mutex), 0);
        pthread_mutex_unlock(&shared_->mutex);
        EXPECT_EQ(robustmutex::EventReposts(), reposts + 1);

        // The bound only ends a failing run: a lost post is for ever.
        QElapsedTimer clock;
        clock.start();
        while (!woken && clock.elapsed() < 20000)
            QThread::msleep(10);
        if (!woken) {
            pthread_mutex_lock(&event.mutex);
            ++event.count;
            pthread_cond_broadcast(&event.cond);
            pthread_mutex_unlock(&event.mutex);
        }
        waiter.join();
        EXPECT_TRUE(woken.load());

        // A file's mutex taken with its holder alive posts nothing.
        pthread_mutex_lock(&shared_->mutex);
        pthread_mutex_unlock(&shared_->mutex);
        EXPECT_EQ(robustmutex::EventReposts(), reposts + 1);
        pthread_mutex_destroy(&shared_->mutex);
    }
}

// A timed wait whose time ran out while a process that took its mutex died holding it: the
// mutex is taken on and the wait says it timed out. The child must take the mutex between the
// wait's start and its end; where it could not (a busy machine), the try is made again with more
// time.
TEST_F(RobustMutexTest, ATimedWaitThatFoundTheHolderDeadSaysItTimedOut)
{
    bool tried = false;
    for (int ms = 100; !tried && ms <= 12800; ms *= 2) {
        MakeEvent(&shared_->event);
        Event &event = shared_->event;
        pthread_mutex_lock(&event.mutex);
        const pid_t child = DieHolding({&event.mutex});
        // The child sleeps on the mutex once the kernel knows of a waiter.
        while (!(static_cast<unsigned>(__atomic_load_n(&event.mutex.__data.__lock, __ATOMIC_ACQUIRE)) & FUTEX_WAITERS))
            std::this_thread::yield();
        const unsigned long recoveries = robustmutex::OwnerDeadRecoveries();
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += (ms % 1000) * 1000000L;
        until.tv_sec += ms / 1000 + until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;
        EXPECT_EQ(pthread_cond_timedwait(&event.cond, &event.mutex, &until), ETIMEDOUT);
        tried = robustmutex::OwnerDeadRecoveries() > recoveries;
        pthread_mutex_unlock(&event.mutex);
        Reap(child);
        pthread_cond_destroy(&event.cond);
        pthread_mutex_destroy(&event.mutex);
    }
    EXPECT_TRUE(tried) << "the child never took the mutex during the wait";
}

} // namespace
