// Preloaded into a tool ahead of the robust-mutex library (LD_PRELOAD="this library's file
// libvestarel-robustmutex.so"): the tool kills itself with SIGKILL right after its Nth taking of a
// process-shared mutex (N from VESTAREL_DIE_AT_LOCK), so that it dies holding one of the engine's,
// wherever the engine happens to be at that moment.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>

namespace {

using LockFunction = int (*)(pthread_mutex_t *);

std::atomic<long> gTakings{0};

long DieAt()
{
    static const long at = [] {
        const char *text = std::getenv("VESTAREL_DIE_AT_LOCK");
        return text ? std::atol(text) : 0L;
    }();
    return at;
}

int Counted(pthread_mutex_t *mutex, int state)
{
    constexpr int kProcessSharedBit = 128;
    if ((state == 0 || state == EOWNERDEAD) && (mutex->__data.__kind & kProcessSharedBit) != 0 &&
        gTakings.fetch_add(1) + 1 == DieAt())
        std::raise(SIGKILL);
    return state;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t *mutex) noexcept
{
    static const auto next = reinterpret_cast<LockFunction>(::dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return Counted(mutex, next(mutex));
}

__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t *mutex) noexcept
{
    static const auto next = reinterpret_cast<LockFunction>(::dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    return Counted(mutex, next(mutex));
}

} // extern "C"
