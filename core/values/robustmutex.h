#pragma once
// The embedded engine guards each lock table (and its event and monitoring tables) with a mutex
// in the shared file that every process of the lock folder maps. Debian's Firebird 3.0.11 makes
// that mutex without the robust attribute, so a process that dies holding it (SIGKILL, the
// out-of-memory killer, a crash) leaves every other process of the lock folder waiting on it for
// ever. The library vestarel-robustmutex, which every program links and which a child engine
// (gbak) or a tool of one's own gets through LD_PRELOAD, takes the place of the C library's
// pthread_mutex_init, pthread_mutex_lock, pthread_mutex_trylock, pthread_cond_init,
// pthread_cond_wait and pthread_cond_timedwait in the process:
//  - a process-shared mutex made without the robust attribute is made robust and marked as this
//    library's (in the mutex itself, so every process of the lock folder sees the mark), and so
//    is an event of the engine (a count, a mutex and a condition that the engine's waiters check);
//  - a lock (or a wait's taking of the mutex again) that finds the holder of a marked mutex dead
//    marks it consistent and reports it taken, as the engine built with robust mutexes does: the
//    lock manager notices the dead holder itself (the half-done change of a queue it left in the
//    table is undone when the table is next taken, the dead owner's locks are freed at the next
//    scan for dead processes) and goes on. The holder may have died inside an event's post,
//    which the engine would never make again, so the post is made again, and the shared file's
//    other event mutexes that the dead holder left are taken on at once, not when someone next
//    locks them (a waiter sleeps on the condition, not on the mutex);
//  - whoever takes a lock table's mutex from a dead holder ends the queue change the engine
//    journalled (also where the engine would not: the holds of its service work) and makes each
//    lock request the dead owner left half made what the engine's removal of that owner expects;
//  - whoever takes an event table's mutex clears what a process that died while it was being
//    delivered an event left marked, which would keep every program that listens afterwards
//    waiting for ever;
//  - anyone else's robust mutex gets the C library's answers unchanged, and a timed wait whose
//    time ran out says so even when it found the holder dead.
// Process-private mutexes go to the C library unchanged.
#include <pthread.h>

namespace robustmutex {

// True when this process's mutexes go through the library (it is linked or preloaded ahead of
// the C library, maybe behind a library that passes the calls on); false when they never reach it.
bool Active();

// The library's file, for LD_PRELOAD of the child processes that run the engine; "" when unknown.
const char *LibraryPath();

// For tests: called after every successful lock of a process-shared mutex by this process, in
// the locking thread, while it holds the mutex. nullptr (the default) calls nothing.
using SharedLockHook = void (*)(pthread_mutex_t *mutex);
void SetSharedLockHook(SharedLockHook hook);

// How many times this process found a process-shared mutex whose holder had died and took it on.
unsigned long OwnerDeadRecoveries();

// How many events' posts this process made again for a holder that died with the event's mutex.
unsigned long EventReposts();

} // namespace robustmutex
