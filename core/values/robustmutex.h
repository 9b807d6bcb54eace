#pragma once
// The embedded engine guards each lock table (and its event and monitoring tables) with a mutex
// in the shared file that every process of the lock folder maps. Debian's Firebird 3.0.11 makes
// that mutex without the robust attribute, so a process that dies holding it (SIGKILL, the
// out-of-memory killer, a crash) leaves every other process of the lock folder waiting on it for
// ever. The library vestarel-robustmutex, which every program links and which a child engine
// (gbak) or a tool of one's own gets through LD_PRELOAD, takes the place of the C library's
// pthread_mutex_init, pthread_mutex_lock, pthread_mutex_trylock, pthread_cond_wait and
// pthread_cond_timedwait in the process:
//  - a process-shared mutex is made robust, so the kernel hands it on when its holder dies;
//  - a lock (or a wait's taking of the mutex again) that finds its holder dead marks it consistent
//    and reports it taken, as the engine
//    built with robust mutexes does: the lock manager notices the dead holder itself (the half-done
//    change it left in the table is undone when the table is next taken, the dead owner's locks are
//    freed at the next scan for dead processes) and goes on.
// Process-private mutexes go to the C library unchanged.
#include <pthread.h>

namespace robustmutex {

// True when this process's mutexes go through the library (it is linked or preloaded ahead of
// the C library); false when another definition came first.
bool Active();

// The library's file, for LD_PRELOAD of the child processes that run the engine; "" when unknown.
const char *LibraryPath();

// For tests: called after every successful lock of a process-shared mutex by this process, in
// the locking thread, while it holds the mutex. nullptr (the default) calls nothing.
using SharedLockHook = void (*)(pthread_mutex_t *mutex);
void SetSharedLockHook(SharedLockHook hook);

// How many times this process found a process-shared mutex whose holder had died and took it on.
unsigned long OwnerDeadRecoveries();

} // namespace robustmutex
