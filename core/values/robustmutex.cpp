#include "core/values/robustmutex.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>

// Built as a shared library of its own (never into a program's other code): its three
// definitions of the C library's functions must come ahead of the C library's in the process.

namespace {

using InitFunction = int (*)(pthread_mutex_t *, const pthread_mutexattr_t *);
using LockFunction = int (*)(pthread_mutex_t *);
using WaitFunction = int (*)(pthread_cond_t *, pthread_mutex_t *);
using TimedWaitFunction = int (*)(pthread_cond_t *, pthread_mutex_t *, const timespec *);

std::atomic<InitFunction> gInit{nullptr};
std::atomic<LockFunction> gLock{nullptr};
std::atomic<LockFunction> gTryLock{nullptr};
std::atomic<WaitFunction> gWait{nullptr};
std::atomic<TimedWaitFunction> gTimedWait{nullptr};
std::atomic<robustmutex::SharedLockHook> gHook{nullptr};
std::atomic<unsigned long> gRecoveries{0};

// The C library's own function of that name (the next definition after this library's).
template <typename F>
F Next(std::atomic<F> &slot, const char *name)
{
    F f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

// glibc keeps a mutex's kind beside its state; this bit marks a process-shared one.
constexpr int kProcessSharedBit = 128;

bool ProcessShared(const pthread_mutex_t *mutex) { return (mutex->__data.__kind & kProcessSharedBit) != 0; }

// What a lock answered: a holder that died leaves the mutex to this thread, which takes it on.
int Taken(pthread_mutex_t *mutex, int state)
{
    if (state == EOWNERDEAD) {
        ::pthread_mutex_consistent(mutex);
        gRecoveries.fetch_add(1, std::memory_order_relaxed);
        state = 0;
    }
    if (state == 0) {
        if (const robustmutex::SharedLockHook hook = gHook.load(std::memory_order_acquire); hook && ProcessShared(mutex))
            hook(mutex);
    }
    return state;
}

// Before the first lock of the process that needs them, where it can.
__attribute__((constructor)) void ResolveTheLibrarysOwn()
{
    Next(gInit, "pthread_mutex_init");
    Next(gLock, "pthread_mutex_lock");
    Next(gTryLock, "pthread_mutex_trylock");
    Next(gWait, "pthread_cond_wait");
    Next(gTimedWait, "pthread_cond_timedwait");
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int pthread_mutex_init(pthread_mutex_t *mutex, const pthread_mutexattr_t *attr) noexcept
{
    const InitFunction init = Next(gInit, "pthread_mutex_init");
    int shared = PTHREAD_PROCESS_PRIVATE;
    if (!attr || ::pthread_mutexattr_getpshared(attr, &shared) != 0 || shared != PTHREAD_PROCESS_SHARED)
        return init(mutex, attr);
    pthread_mutexattr_t robust = *attr;
    ::pthread_mutexattr_setrobust(&robust, PTHREAD_MUTEX_ROBUST);
    return init(mutex, &robust);
}

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t *mutex) noexcept
{
    return Taken(mutex, Next(gLock, "pthread_mutex_lock")(mutex));
}

__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t *mutex) noexcept
{
    return Taken(mutex, Next(gTryLock, "pthread_mutex_trylock")(mutex));
}

// A wait on a condition takes its mutex again before it returns, and finds its holder dead as a
// lock does: the mutex is taken over, and the caller, which checks its condition after every
// wake-up, sees a wake-up.
__attribute__((visibility("default"))) int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex)
{
    return Taken(mutex, Next(gWait, "pthread_cond_wait")(cond, mutex));
}

__attribute__((visibility("default"))) int pthread_cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                                                  const timespec *until)
{
    return Taken(mutex, Next(gTimedWait, "pthread_cond_timedwait")(cond, mutex, until));
}

// This library's own definitions, whatever the process's lookup finds first.
__attribute__((visibility("hidden"), nonnull(1), alias("pthread_mutex_init"))) int RobustMutexInit(
    pthread_mutex_t *mutex, const pthread_mutexattr_t *attr) noexcept;
__attribute__((visibility("hidden"), nonnull(1), alias("pthread_mutex_lock"))) int RobustMutexLock(pthread_mutex_t *mutex) noexcept;

} // extern "C"

namespace robustmutex {

bool Active()
{
    return ::dlsym(RTLD_DEFAULT, "pthread_mutex_init") == reinterpret_cast<void *>(&RobustMutexInit) &&
           ::dlsym(RTLD_DEFAULT, "pthread_mutex_lock") == reinterpret_cast<void *>(&RobustMutexLock);
}

const char *LibraryPath()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void *>(&Active), &info) == 0 || !info.dli_fname)
        return "";
    return info.dli_fname;
}

void SetSharedLockHook(SharedLockHook hook) { gHook.store(hook, std::memory_order_release); }

unsigned long OwnerDeadRecoveries() { return gRecoveries.load(std::memory_order_relaxed); }

} // namespace robustmutex
