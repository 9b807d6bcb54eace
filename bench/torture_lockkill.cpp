// The torture run's death inside the engine's shared memory: preloaded after the project's mutex
// library (LD_PRELOAD="<its library> <this one>"), it counts the process's locks of
// process-shared mutexes and, at the Nth, kills the process while it still holds that mutex: a
// timer's signal, sent to the holding thread after a random delay, ends it wherever it is in its
// hold, and should the holder release the mutex (or wait on a condition with it) before then,
// SIGKILL comes right there, before the release.
// So the death lands at a random point of the hold, not only right after the lock.
//
// TORTURE_LOCK_KILL="N DELAY_US NOTE_FILE": the Nth lock, the longest delay (microseconds; the
// delay is drawn from 0 to it), and a file where a line says where the kill came (the run tells
// a death inside a mutex from any other by it). Without the variable nothing is counted.
// The setting is one death: the children of the process inherit it and count for themselves (a
// user whose engine work is a child's, as the backup's is gbak's, dies in that child), and a
// process started once the note is written counts nothing.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*LockFunction)(pthread_mutex_t *);
typedef int (*WaitFunction)(pthread_cond_t *, pthread_mutex_t *);
typedef int (*TimedWaitFunction)(pthread_cond_t *, pthread_mutex_t *, const timespec *);

static LockFunction gLock, gTryLock, gUnlock;
static WaitFunction gWait;
static TimedWaitFunction gTimedWait;

static long gTarget;          // 0: nothing is counted
static long gDelayUs;         // the delay drawn for this process
static char gNote[512];
static std::atomic<long> gCount;
static std::atomic<pthread_mutex_t *> gArmed; // the mutex held at the Nth lock
static pthread_t gArmedThread;

static int TimerSignal() { return SIGRTMIN + 7; }

// glibc keeps the process-shared attribute in the mutex itself.
enum { kProcessSharedBit = 128 };

static int ProcessShared(const pthread_mutex_t *m) { return (m->__data.__kind & kProcessSharedBit) != 0; }

static std::atomic<bool> gDying;

static void Die(const char *where)
{
    // The timer's signal, which comes to the holder's thread, must not cut short a death begun
    // there: its own death would come before the note, and the run would take the death for
    // one outside a mutex.
    sigset_t timer;
    sigemptyset(&timer);
    sigaddset(&timer, TimerSignal());
    pthread_sigmask(SIG_BLOCK, &timer, nullptr);
    // Any other caller waits for the first one's end: one note, one death.
    if (gDying.exchange(true)) {
        for (;;)
            pause();
    }
    char line[160];
    const int n = snprintf(line, sizeof line, "killed holding a shared mutex: lock %ld, %s\n", gTarget, where);
    const int fd = open(gNote, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (n > 0 && write(fd, line, (size_t)n) < 0) {
            // the kill matters more than the note
        }
        close(fd);
    }
    kill(getpid(), SIGKILL);
}

// The timer's signal interrupts the holder wherever it is in its hold.
static void OnTimer(int) { Die("inside the hold"); }

static void *Next(const char *name)
{
    void *f = dlsym(RTLD_NEXT, name);
    if (!f)
        abort();
    return f;
}

// Looked up at the first call: another library's start may lock before this one's has run.
template <typename F> static F Found(F &f, const char *name)
{
    if (!f)
        f = reinterpret_cast<F>(Next(name));
    return f;
}

__attribute__((constructor)) static void Start(void)
{
    const char *setting = getenv("TORTURE_LOCK_KILL");
    long target = 0, delay = 0;
    char note[sizeof gNote] = "";
    if (!setting || sscanf(setting, "%ld %ld %511s", &target, &delay, note) != 3 || target <= 0)
        return;
    if (access(note, F_OK) == 0)
        return; // the death of this setting came already
    strcpy(gNote, note);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    srand((unsigned)(now.tv_nsec ^ getpid()));
    gDelayUs = delay > 0 ? rand() % (delay + 1) : 0;
    struct sigaction action {};
    action.sa_handler = OnTimer;
    sigemptyset(&action.sa_mask);
    if (sigaction(TimerSignal(), &action, nullptr) == 0)
        gTarget = target;
}

static int Counted(pthread_mutex_t *m, int result)
{
    if (gTarget == 0 || (result != 0 && result != EOWNERDEAD) || !ProcessShared(m))
        return result;
    if (gCount.fetch_add(1) + 1 == gTarget) {
        gArmedThread = pthread_self();
        gArmed.store(m);
        // A timer whose signal goes to this thread, the holder, after the drawn delay.
        sigevent event{};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = TimerSignal();
        event._sigev_un._tid = gettid();
        timer_t timer;
        const itimerspec when{{0, 0}, {gDelayUs / 1000000, (gDelayUs % 1000000) * 1000 + 1}};
        if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0)
            timer_settime(timer, 0, &when, nullptr);
    }
    return result;
}

// The holder lets go of the armed mutex before the delay ran out: the death comes first.
static void BeforeRelease(pthread_mutex_t *m, const char *where)
{
    if (gArmed.load() == m && pthread_equal(gArmedThread, pthread_self()))
        Die(where);
}

extern "C" {

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t *m) noexcept { return Counted(m, Found(gLock, "pthread_mutex_lock")(m)); }

__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t *m) noexcept { return Counted(m, Found(gTryLock, "pthread_mutex_trylock")(m)); }

__attribute__((visibility("default"))) int pthread_mutex_unlock(pthread_mutex_t *m) noexcept
{
    BeforeRelease(m, "at its release");
    return Found(gUnlock, "pthread_mutex_unlock")(m);
}

__attribute__((visibility("default"))) int pthread_cond_wait(pthread_cond_t *c, pthread_mutex_t *m)
{
    BeforeRelease(m, "before a wait that releases it");
    return Found(gWait, "pthread_cond_wait")(c, m);
}

__attribute__((visibility("default"))) int pthread_cond_timedwait(pthread_cond_t *c, pthread_mutex_t *m,
                                                                  const timespec *t)
{
    BeforeRelease(m, "before a wait that releases it");
    return Found(gTimedWait, "pthread_cond_timedwait")(c, m, t);
}

} // extern "C"
