#include "core/values/robustmutex.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <unistd.h>

// Built as a shared library of its own (never into a program's other code): its definitions of
// the C library's functions must come ahead of the C library's in the process.

namespace {

using InitFunction = int (*)(pthread_mutex_t *, const pthread_mutexattr_t *);
using LockFunction = int (*)(pthread_mutex_t *);
using CondInitFunction = int (*)(pthread_cond_t *, const pthread_condattr_t *);
using WaitFunction = int (*)(pthread_cond_t *, pthread_mutex_t *);
using TimedWaitFunction = int (*)(pthread_cond_t *, pthread_mutex_t *, const timespec *);

std::atomic<InitFunction> gInit{nullptr};
std::atomic<LockFunction> gLock{nullptr};
std::atomic<LockFunction> gTryLock{nullptr};
std::atomic<CondInitFunction> gCondInit{nullptr};
std::atomic<WaitFunction> gWait{nullptr};
std::atomic<TimedWaitFunction> gTimedWait{nullptr};
std::atomic<robustmutex::SharedLockHook> gHook{nullptr};
std::atomic<unsigned long> gRecoveries{0};
std::atomic<unsigned long> gReposts{0};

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

// glibc keeps a mutex's kind beside its state: these bits mark a process-shared and a robust one.
constexpr int kProcessSharedBit = 128;
constexpr int kRobustBit = 16;

// What this library made robust carries a mark of its own in the mutex, in the shared memory, so
// that every process of the lock folder knows it, not only the one that made it. glibc's spin
// count is used by adaptive mutexes only when they are not robust, so it is free in these.
constexpr short kMadeRobust = 0x5672;
// The mutex of one of the engine's events (a count, the maker's pid, this mutex, its condition):
// a post that died with it is made again.
constexpr short kEventMutex = 0x5673;

bool ProcessShared(const pthread_mutex_t *mutex) { return (mutex->__data.__kind & kProcessSharedBit) != 0; }

bool MadeRobustHere(const pthread_mutex_t *mutex)
{
    const int kind = __atomic_load_n(&mutex->__data.__kind, __ATOMIC_RELAXED);
    const short mark = __atomic_load_n(&mutex->__data.__spins, __ATOMIC_RELAXED);
    return (kind & (kProcessSharedBit | kRobustBit)) == (kProcessSharedBit | kRobustBit) &&
           (mark == kMadeRobust || mark == kEventMutex);
}

// The engine's event on Unix (Firebird::event_t): the waiter sleeps until the count passes the
// value it read, and a post raises the count and wakes the waiters under the mutex.
struct EngineEvent {
    std::int32_t count;
    int pid;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
};

EngineEvent *EventOf(pthread_mutex_t *mutex)
{
    return reinterpret_cast<EngineEvent *>(reinterpret_cast<char *>(mutex) - offsetof(EngineEvent, mutex));
}

// A holder that died inside the event's post may have died before the count rose or before the
// waiters were woken, and no one may post that event again: the engine marks an owner "signalled"
// before it posts its process's blocking event and sends no second signal while the mark stays.
// So the post is made again. A post too many is harmless: every waiter of the engine checks,
// after each wake-up, what it waits for (the lock manager whether its request is still pending,
// its blocking thread which of its owners are marked, the event manager whether anything is
// pending for it) and sleeps again when nothing is.
void Repost(pthread_mutex_t *mutex)
{
    EngineEvent *event = EventOf(mutex);
    __atomic_add_fetch(&event->count, 1, __ATOMIC_RELAXED);
    ::pthread_cond_broadcast(&event->cond);
    gReposts.fetch_add(1, std::memory_order_relaxed);
}

// A robust mutex whose holder died and which no one has taken on since: the kernel left it with
// no holder and the "owner died" flag.
bool Abandoned(const pthread_mutex_t *mutex)
{
    const unsigned state = static_cast<unsigned>(__atomic_load_n(&mutex->__data.__lock, __ATOMIC_ACQUIRE));
    return (state & FUTEX_OWNER_DIED) != 0 && (state & FUTEX_TID_MASK) == 0;
}

// The shared, writable mappings of the file that holds address ([begin, end) each): the engine
// maps a file's mutex apart from the rest of the file.
struct Mappings {
    static constexpr int kMost = 16;
    std::pair<std::uintptr_t, std::uintptr_t> range[kMost];
    unsigned long fileOffset[kMost] = {};
    int count = 0;
    bool lockTable = false; // the engine's lock table (fb_lock_<database>)
};

Mappings MappingsOfTheFileAround(const void *address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    Mappings found;
    std::FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return found;
    struct Line {
        unsigned long begin = 0, end = 0, offset = 0, inode = 0;
        char perms[8] = {}, device[16] = {};
        bool lockTable = false;
    };
    const auto read = [&](Line &line) {
        char text[4096];
        while (std::fgets(text, sizeof text, maps)) {
            int pathAt = 0;
            if (std::sscanf(text, "%lx-%lx %7s %lx %15s %lu %n", &line.begin, &line.end, line.perms, &line.offset, line.device,
                            &line.inode, &pathAt) == 6) {
                const char *path = text + pathAt;
                const char *slash = std::strrchr(path, '/');
                line.lockTable = std::strncmp(slash ? slash + 1 : path, "fb_lock_", 8) == 0;
                return true;
            }
        }
        return false;
    };
    Line line, file;
    while (read(line)) {
        if (at >= line.begin && at < line.end) {
            file = line;
            break;
        }
    }
    if (file.inode != 0 && file.perms[3] == 's') {
        found.lockTable = file.lockTable;
        std::rewind(maps);
        while (found.count < Mappings::kMost && read(line)) {
            if (line.inode == file.inode && std::strcmp(line.device, file.device) == 0 && line.perms[0] == 'r' &&
                line.perms[1] == 'w' && line.perms[3] == 's') {
                found.fileOffset[found.count] = line.offset;
                found.range[found.count++] = {line.begin, line.end};
            }
        }
    }
    std::fclose(maps);
    return found;
}

void TakeOn(pthread_mutex_t *mutex);

// The mapping of a whole shared file among its mappings: the longest from the file's start, which
// starts with the same header as the page the file's mutex lies in. 0 when there is none.
std::pair<unsigned char *, std::uintptr_t> WholeFile(const Mappings &file, const void *header, std::size_t headerSize)
{
    std::uintptr_t base = 0, mapped = 0;
    for (int i = 0; i < file.count; ++i) {
        const auto [begin, end] = file.range[i];
        if (file.fileOffset[i] == 0 && end - begin > mapped) {
            base = begin;
            mapped = end - begin;
        }
    }
    if (mapped < headerSize || std::memcmp(reinterpret_cast<const void *>(base), header, headerSize) != 0)
        return {nullptr, 0};
    return {reinterpret_cast<unsigned char *>(base), mapped};
}

// The engine's shared files (the lock, event and monitoring tables) start with a header that holds
// the file's kind, its layout's version and the file's mutex, 16 bytes in; their blocks link in
// queues of offsets from the file's start.
struct SharedFileHeader {
    std::uint16_t type, headerVersion, version, reserve;
    std::uint32_t stampDate, stampTime;
    unsigned char mutexArea[64];
};
struct Queue {
    std::int32_t forward, backward;
};
static_assert(sizeof(SharedFileHeader) == 80 && offsetof(SharedFileHeader, mutexArea) == 16);

// The header of the file whose mutex is mutex, when that file is of type (in the layout version
// this library knows): the engine maps a file's mutex apart, from the file's first page, so the
// mutex lies 16 bytes into a page that starts with the header. nullptr for any other mutex.
const SharedFileHeader *HeaderOfTheFileOf(const pthread_mutex_t *mutex, std::uint16_t type, std::uint16_t version)
{
    static const std::uintptr_t pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(mutex);
    if ((at & (pageSize - 1)) != offsetof(SharedFileHeader, mutexArea))
        return nullptr;
    const auto *header = reinterpret_cast<const SharedFileHeader *>(at - offsetof(SharedFileHeader, mutexArea));
    constexpr std::uint16_t kHeaderVersion = 1;
    return header->type == type && header->headerVersion == kHeaderVersion && header->version == version ? header : nullptr;
}

// The block B of a shared file mapped at base (length bytes) whose member, member bytes into it,
// lies at the file's offset at: nullptr when that block would not lie whole inside the file,
// beyond its header (headerSize bytes), at B's alignment.
template <typename B>
B *BlockInFile(unsigned char *base, std::size_t length, std::size_t headerSize, std::int32_t at, std::size_t member)
{
    if (at < 0 || static_cast<std::size_t>(at) < headerSize + member)
        return nullptr;
    const std::size_t start = static_cast<std::size_t>(at) - member;
    if (start % alignof(B) != 0 || start + sizeof(B) > length)
        return nullptr;
    return reinterpret_cast<B *>(base + start);
}

// The engine's lock table (fb_lock_<database>) in Firebird 3.0 (the table's version 146, 64-bit
// Linux): owners (an attachment's or a process's part in the table) with their lock requests,
// locks with the requests granted or waiting, all linked in queues of offsets from the file's
// start. The engine journals the one change of a queue in progress in a block of its own, and a
// process that takes the table's mutex after a death undoes or ends that change, but only when
// the dead one held the table for an owner of its own: the holds of the engine's service work
// (releasing a lock, converting one, the blocking thread) leave nothing it would mend. Nor does it
// look at the work around that change: a lock request is put in its owner's queue before the lock
// it asks for is found or made, and tied to that lock only after it is in the lock's queue; a
// death in between leaves a request whose lock is another's (a freed block's or a block of a lock
// reused since), and the engine's removal of the dead owner then frees that other lock, or writes
// over the table's header: the next program loops for ever in the table or crashes.
namespace locktable {
struct Header {
    SharedFileHeader file;
    std::uint16_t tableType;
    std::int32_t secondary; // the journal's block
    std::int32_t activeOwner; // who holds the table: an owner, -1 for the engine's service work, 0 none
    Queue owners, processes, freeProcesses, freeOwners, freeLocks, freeRequests;
};
struct Journal {
    std::uint8_t type;
    std::int32_t history;
    std::int32_t removeNode;
    std::int32_t insertQueue;
    std::int32_t insertPrior;
};
struct Owner {
    std::uint8_t type, ownerType;
    std::int16_t count;
    std::uint64_t ownerId;
    Queue lhbOwners, processOwners, requests, blocks, pending;
};
struct Request {
    std::uint8_t type, requested, state;
    std::uint16_t flags;
    std::int32_t owner;
    std::int32_t lock;
    std::int64_t data;
    Queue ownRequests, lockRequests, ownBlocks, ownPending;
};
struct Lock {
    std::uint8_t type, state, size, length;
    Queue requests;
};
constexpr std::uint16_t kTableType = 0xFF;
constexpr std::uint16_t kTableVersion = 146;
constexpr std::uint8_t kNothing = 0, kRequestBlock = 2, kLockBlock = 3, kJournalBlock = 5, kOwnerBlock = 6;
constexpr std::uint8_t kNotGranted = 0;
static_assert(offsetof(Header, activeOwner) == 88 && offsetof(Header, freeRequests) == 132);
static_assert(offsetof(Owner, requests) == 32 && offsetof(Request, lock) == 12 && offsetof(Request, ownRequests) == 24 &&
              offsetof(Request, lockRequests) == 32 && offsetof(Lock, requests) == 4);

// The table as the engine sees it, with its queue operations journalled as the engine does, so
// that a death inside this mending leaves what the next holder can end.
class Table {
public:
    Table(unsigned char *base, std::uint32_t length) : base_(base), length_(length) {}

    Header &Head() { return *reinterpret_cast<Header *>(base_); }

    // The block of type whose member lies at offset at, member bytes into it; nullptr when there is
    // no such block inside the table.
    template <typename B>
    B *Block(std::int32_t at, std::size_t member, std::uint8_t type)
    {
        B *block = BlockInFile<B>(base_, length_, sizeof(Header), at, member);
        return block && block->type == type ? block : nullptr;
    }
    Queue *QueueAt(std::int32_t at)
    {
        if (at <= 0 || at % alignof(Queue) != 0 || static_cast<std::size_t>(at) + sizeof(Queue) > length_)
            return nullptr;
        return reinterpret_cast<Queue *>(base_ + at);
    }
    std::int32_t Offset(const void *p) const
    {
        return static_cast<std::int32_t>(static_cast<const unsigned char *>(p) - base_);
    }
    Journal *TheJournal() { return Block<Journal>(Head().secondary, 0, kJournalBlock); }

    // Ends or undoes the queue change the journal names, as the engine does after a death; false
    // when the queues around it do not look as the journal says.
    bool EndTheJournalledChange()
    {
        Journal *journal = TheJournal();
        if (!journal)
            return false;
        if (journal->removeNode)
            return Remove(journal->removeNode);
        if (journal->insertQueue && journal->insertPrior) {
            Queue *queue = QueueAt(journal->insertQueue), *prior = QueueAt(journal->insertPrior);
            if (!queue || !prior)
                return false;
            queue->backward = journal->insertPrior;
            prior->forward = journal->insertQueue;
            journal->insertQueue = 0;
            journal->insertPrior = 0;
        }
        return true;
    }

    // The engine's removal of a node from its queue (a half-done one ended).
    bool Remove(std::int32_t at)
    {
        Journal *journal = TheJournal();
        Queue *node = QueueAt(at);
        if (!journal || !node)
            return false;
        Queue *next = QueueAt(node->forward), *prior = QueueAt(node->backward);
        if (!next || !prior || (next->backward != at && next->backward != node->backward) ||
            (prior->forward != at && prior->forward != node->forward))
            return false;
        journal->removeNode = at;
        next->backward = node->backward;
        prior->forward = node->forward;
        journal->removeNode = 0;
        node->forward = node->backward = at;
        return true;
    }

    bool InsertAtTheEnd(std::int32_t queueAt, std::int32_t nodeAt)
    {
        Journal *journal = TheJournal();
        Queue *queue = QueueAt(queueAt), *node = QueueAt(nodeAt);
        if (!journal || !queue || !node || !QueueAt(queue->backward))
            return false;
        journal->insertQueue = queueAt;
        journal->insertPrior = queue->backward;
        node->forward = queueAt;
        node->backward = queue->backward;
        QueueAt(queue->backward)->forward = nodeAt;
        queue->backward = nodeAt;
        journal->insertQueue = 0;
        journal->insertPrior = 0;
        return true;
    }

    // Whether the node at is in a queue: not alone, and its neighbours link to it (a block the engine
    // made afresh holds whatever the file held there before).
    bool InAQueue(std::int32_t at)
    {
        const Queue *node = QueueAt(at);
        if (!node || node->forward == at)
            return false;
        const Queue *next = QueueAt(node->forward), *prior = QueueAt(node->backward);
        return next && prior && next->backward == at && prior->forward == at;
    }

    // The lock whose queue of requests holds the request's node at: the queue's head is the only
    // node of it that is no request's.
    Lock *LockQueuing(std::int32_t at)
    {
        for (std::uint32_t steps = length_ / sizeof(Queue); steps > 0; --steps) {
            const Queue *node = QueueAt(at);
            if (!node)
                return nullptr;
            at = node->forward;
            if (Lock *lock = Block<Lock>(at, offsetof(Lock, requests), kLockBlock))
                return lock;
            if (!Block<Request>(at, offsetof(Request, lockRequests), kRequestBlock))
                return nullptr;
        }
        return nullptr;
    }

private:
    unsigned char *base_;
    std::uint32_t length_;
};

// After a death inside the table's mutex: the journalled change is ended as the engine would (here
// also for its service work), then each request of the dead owner is made what the engine's
// removal of that owner expects. One in no lock's queue, never granted nor waiting, is taken back
// as the engine takes back a request whose lock it could not make (the lock it was making, in no
// queue yet, is left aside); one in a lock's queue is tied to that lock.
void MendHalfDoneWork(const Mappings &file, const pthread_mutex_t *mutex)
{
    const SharedFileHeader *page = HeaderOfTheFileOf(mutex, kTableType, kTableVersion);
    if (!page)
        return;
    const auto [base, mapped] = WholeFile(file, page, offsetof(SharedFileHeader, mutexArea));
    if (!base || mapped < sizeof(Header))
        return;
    Table table(base, static_cast<std::uint32_t>(mapped));
    const std::int32_t active = table.Head().activeOwner;
    if (active == 0 || !table.EndTheJournalledChange())
        return;
    Owner *owner = active > 0 ? table.Block<Owner>(active, 0, kOwnerBlock) : nullptr;
    if (!owner)
        return;
    const std::int32_t head = table.Offset(&owner->requests);
    for (std::int32_t at = owner->requests.forward, steps = std::int32_t(mapped / sizeof(Request)); at != head && steps > 0; --steps) {
        Request *request = table.Block<Request>(at, offsetof(Request, ownRequests), kRequestBlock);
        if (!request)
            return;
        const std::int32_t next = request->ownRequests.forward;
        const std::int32_t link = table.Offset(&request->lockRequests);
        const bool queued = table.InAQueue(link);
        if (!queued && request->state == kNotGranted && request->flags == 0) {
            if (!table.Remove(at))
                return;
            request->type = kNothing;
            if (!table.InsertAtTheEnd(table.Offset(&table.Head().freeRequests), link))
                return;
        } else if (queued) {
            Lock *lock = table.LockQueuing(link);
            if (!lock)
                return;
            request->lock = table.Offset(lock);
        }
        at = next;
    }
}
} // namespace locktable

// Whether the memory at mutex looks like an event's mutex this library marked: the mark, the kind,
// and a process-shared condition right after it (glibc keeps that attribute in the condition's
// first bit of its waiters' count).
bool LooksLikeAnEventMutex(pthread_mutex_t *mutex)
{
    if (!MadeRobustHere(mutex) || __atomic_load_n(&mutex->__data.__spins, __ATOMIC_RELAXED) != kEventMutex)
        return false;
    const pthread_cond_t &cond = EventOf(mutex)->cond;
    return (__atomic_load_n(&cond.__data.__wrefs, __ATOMIC_RELAXED) & 1U) != 0;
}

// Whether a process that is alive sleeps on the event: its maker's pid names a living process and
// its condition counts waiters (glibc keeps them above the three low bits of its waiters' count).
bool SomeoneAliveWaitsOn(pthread_mutex_t *mutex)
{
    const EngineEvent *event = EventOf(mutex);
    const int pid = __atomic_load_n(&event->pid, __ATOMIC_RELAXED);
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM))
        return false;
    return (__atomic_load_n(&event->cond.__data.__wrefs, __ATOMIC_RELAXED) >> 3) != 0;
}

// Posts an event no dead process holds: its mutex is taken with a bound, so that a holder stopped
// by a signal delays no one for long; such a holder is posting or waiting itself.
void PostLiveEvent(pthread_mutex_t *mutex)
{
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 100 * 1000 * 1000;
    if (until.tv_nsec >= 1000 * 1000 * 1000) {
        until.tv_nsec -= 1000 * 1000 * 1000;
        ++until.tv_sec;
    }
    const int state = ::pthread_mutex_timedlock(mutex, &until);
    if (state == EOWNERDEAD) {
        TakeOn(mutex);
    } else if (state == 0) {
        Repost(mutex);
    } else {
        return;
    }
    ::pthread_mutex_unlock(mutex);
}

// A process that dies inside the engine holds the mutex of the shared file it works in and, when
// it was posting an event of that file, the event's mutex too; whoever takes the file's mutex on
// first finds every event mutex of the file that the dead holder left and takes those on as well,
// before any process can wait on them for ever. In the lock table the dead holder may also have
// died after it marked another process "signalled" and before it took that process's event to
// post it: the engine sends no second signal while the mark stays, so every event of that file
// that a living process sleeps on is posted again, which sets each process's blocking thread to
// look at its owners and clear the mark.
void TakeOnWhatTheDeadLeftBeside(pthread_mutex_t *found)
{
    const bool fileMutex = __atomic_load_n(&found->__data.__spins, __ATOMIC_RELAXED) != kEventMutex;
    const Mappings file = MappingsOfTheFileAround(found);
    if (fileMutex && file.lockTable)
        locktable::MendHalfDoneWork(file, found);
    const LockFunction tryLock = Next(gTryLock, "pthread_mutex_trylock");
    for (int i = 0; i < file.count; ++i) {
        const auto [begin, end] = file.range[i];
        for (std::uintptr_t at = (begin + alignof(pthread_mutex_t) - 1) & ~(alignof(pthread_mutex_t) - 1);
             at + sizeof(pthread_mutex_t) <= end; at += alignof(pthread_mutex_t)) {
            auto *mutex = reinterpret_cast<pthread_mutex_t *>(at);
            if (mutex == found || !LooksLikeAnEventMutex(mutex))
                continue;
            if (Abandoned(mutex)) {
                // Another process may take it on meanwhile: then it is that one's to mend.
                if (const int state = tryLock(mutex); state == EOWNERDEAD) {
                    TakeOn(mutex);
                    ::pthread_mutex_unlock(mutex);
                } else if (state == 0) {
                    ::pthread_mutex_unlock(mutex);
                }
            } else if (fileMutex && file.lockTable && SomeoneAliveWaitsOn(mutex)) {
                PostLiveEvent(mutex);
            }
        }
    }
}

// The engine's event table (fb_event_<database>): the events that programs listen for, and each
// listening process with its sessions. Its layout in Firebird 3.0 (the table's version 4) on
// 64-bit Linux: the shared file's header with its mutex 16 bytes in, the table's length and its
// lists; every block found by an offset from the file's start.
namespace eventtable {
struct Header {
    SharedFileHeader file;
    std::uint32_t length;
    Queue events;
    Queue processes;
};
struct Block {
    std::uint32_t length;
    std::uint8_t type;
};
struct Process {
    Block block;
    Queue processes;
    Queue sessions;
    std::int32_t pid;
};
struct Session {
    Block block;
    Queue sessions;
    Queue requests;
    std::int32_t interests;
    std::uint16_t flags;
};
constexpr std::uint16_t kTableType = 0xFD;
constexpr std::uint16_t kTableVersion = 4;
constexpr std::uint8_t kProcessBlock = 3;
constexpr std::uint8_t kSessionBlock = 7;
constexpr std::uint16_t kDelivering = 1;
static_assert(offsetof(Header, length) == 80 && offsetof(Header, processes) == 92);
static_assert(offsetof(Process, pid) == 24 && offsetof(Session, flags) == 28);

// The block of type whose queue at queueInBlock lies at the table's offset queueAt; nullptr when
// the offset does not lead to such a block inside the table's length.
template <typename B>
B *BlockAt(unsigned char *table, std::uint32_t length, std::int32_t queueAt, std::size_t queueInBlock, std::uint8_t type)
{
    B *block = BlockInFile<B>(table, length, sizeof(Header), queueAt, queueInBlock);
    return block && block->block.type == type ? block : nullptr;
}

bool Gone(int pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// A process that dies while its event thread delivers an event to one of its sessions (the
// program's own code runs then, outside the table's mutex) leaves that session marked
// "delivering" for good. The engine's removal of a dead process waits for the mark to go: it
// sleeps 100 ms and looks again, without end; and every process that starts listening first
// removes the processes that are gone. So after such a death each program that opens a
// database and listens, and each one started afterwards, waits there for ever. The one who takes
// the table's mutex clears the mark of every session whose process is gone, which no one else
// can; the engine's removal then goes on as after any other death. Any other mutex is left alone.
void MendDeliveriesOfTheDead(const pthread_mutex_t *mutex)
{
    const SharedFileHeader *header = HeaderOfTheFileOf(mutex, kTableType, kTableVersion);
    if (!header)
        return;
    const auto [table, mapped] = WholeFile(MappingsOfTheFileAround(mutex), header, offsetof(SharedFileHeader, mutexArea));
    if (!table || mapped < sizeof(Header))
        return;
    const auto *whole = reinterpret_cast<const Header *>(table);
    const auto length = static_cast<std::uint32_t>(std::min<std::uintptr_t>(whole->length, mapped));
    // A list that goes round without reaching its head is not followed further.
    std::uint32_t steps = length / sizeof(Block);
    const std::int32_t processes = offsetof(Header, processes);
    for (std::int32_t at = whole->processes.forward; at != processes && steps > 0; --steps) {
        auto *process = BlockAt<Process>(table, length, at, offsetof(Process, processes), kProcessBlock);
        if (!process)
            return;
        const auto sessions = static_cast<std::int32_t>(reinterpret_cast<unsigned char *>(&process->sessions) - table);
        for (std::int32_t next = process->sessions.forward; next != sessions && steps > 0; --steps) {
            auto *session = BlockAt<Session>(table, length, next, offsetof(Session, sessions), kSessionBlock);
            if (!session)
                return;
            if ((session->flags & kDelivering) != 0 && Gone(process->pid))
                session->flags = static_cast<std::uint16_t>(session->flags & ~kDelivering);
            next = session->sessions.forward;
        }
        at = process->processes.forward;
    }
}
} // namespace eventtable

// This thread holds the mutex, which it found with its holder dead.
void TakeOn(pthread_mutex_t *mutex)
{
    ::pthread_mutex_consistent(mutex);
    gRecoveries.fetch_add(1, std::memory_order_relaxed);
    if (__atomic_load_n(&mutex->__data.__spins, __ATOMIC_RELAXED) == kEventMutex)
        Repost(mutex);
}

// The process-shared mutex this thread took last through this library.
thread_local const pthread_mutex_t *tLastTaken = nullptr;

// What a lock answered: a holder that died leaves a mutex of this library's to this thread, which
// takes it on; the owner-died answer of anyone else's robust mutex is the caller's.
int Taken(pthread_mutex_t *mutex, int state)
{
    if (state == EOWNERDEAD && MadeRobustHere(mutex)) {
        TakeOn(mutex);
        TakeOnWhatTheDeadLeftBeside(mutex);
        state = 0;
    }
    if (state == 0 && ProcessShared(mutex)) {
        eventtable::MendDeliveriesOfTheDead(mutex);
        tLastTaken = mutex;
        if (const robustmutex::SharedLockHook hook = gHook.load(std::memory_order_acquire))
            hook(mutex);
    }
    return state;
}

// The last mutex this thread made robust: the engine makes an event's condition right after its
// mutex, beside it.
thread_local pthread_mutex_t *tLastMadeRobust = nullptr;

// Whether the event that would hold mutex has this process's pid (the engine sets it before it
// makes the mutex), read only where the memory before the mutex is mapped.
bool MadeByThisProcessAsAnEvent(pthread_mutex_t *mutex)
{
    const int *pid = &EventOf(mutex)->pid;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const auto page = reinterpret_cast<std::uintptr_t>(pid) & ~static_cast<std::uintptr_t>(pageSize - 1);
    unsigned char resident = 0;
    if (::mincore(reinterpret_cast<void *>(page), 1, &resident) != 0)
        return false;
    return *pid == ::getpid();
}

// When a timed wait found its mutex's holder dead, whether its time had passed (by the clock the
// condition was made with: glibc keeps a bit for the monotonic one beside its waiters' count).
bool TimePassed(const pthread_cond_t *cond, const timespec *until)
{
    constexpr unsigned kMonotonicBit = 2;
    timespec now{};
    ::clock_gettime((cond->__data.__wrefs & kMonotonicBit) ? CLOCK_MONOTONIC : CLOCK_REALTIME, &now);
    return now.tv_sec > until->tv_sec || (now.tv_sec == until->tv_sec && now.tv_nsec >= until->tv_nsec);
}

// Before the first lock of the process that needs them, where it can.
__attribute__((constructor)) void ResolveTheLibrarysOwn()
{
    Next(gInit, "pthread_mutex_init");
    Next(gLock, "pthread_mutex_lock");
    Next(gTryLock, "pthread_mutex_trylock");
    Next(gCondInit, "pthread_cond_init");
    Next(gWait, "pthread_cond_wait");
    Next(gTimedWait, "pthread_cond_timedwait");
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int pthread_mutex_init(pthread_mutex_t *mutex, const pthread_mutexattr_t *attr) noexcept
{
    const InitFunction init = Next(gInit, "pthread_mutex_init");
    int shared = PTHREAD_PROCESS_PRIVATE;
    int robust = PTHREAD_MUTEX_STALLED;
    if (!attr || ::pthread_mutexattr_getpshared(attr, &shared) != 0 || shared != PTHREAD_PROCESS_SHARED ||
        ::pthread_mutexattr_getrobust(attr, &robust) != 0 || robust == PTHREAD_MUTEX_ROBUST)
        return init(mutex, attr);
    pthread_mutexattr_t made = *attr;
    ::pthread_mutexattr_setrobust(&made, PTHREAD_MUTEX_ROBUST);
    const int state = init(mutex, &made);
    if (state == 0) {
        __atomic_store_n(&mutex->__data.__spins, kMadeRobust, __ATOMIC_RELEASE);
        tLastMadeRobust = mutex;
    }
    return state;
}

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t *mutex) noexcept
{
    return Taken(mutex, Next(gLock, "pthread_mutex_lock")(mutex));
}

__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t *mutex) noexcept
{
    return Taken(mutex, Next(gTryLock, "pthread_mutex_trylock")(mutex));
}

__attribute__((visibility("default"))) int pthread_cond_init(pthread_cond_t *cond, const pthread_condattr_t *attr) noexcept
{
    const int state = Next(gCondInit, "pthread_cond_init")(cond, attr);
    int shared = PTHREAD_PROCESS_PRIVATE;
    pthread_mutex_t *mutex = tLastMadeRobust;
    tLastMadeRobust = nullptr;
    if (state == 0 && mutex && reinterpret_cast<void *>(mutex + 1) == reinterpret_cast<void *>(cond) && attr &&
        ::pthread_condattr_getpshared(attr, &shared) == 0 && shared == PTHREAD_PROCESS_SHARED &&
        MadeByThisProcessAsAnEvent(mutex))
        __atomic_store_n(&mutex->__data.__spins, kEventMutex, __ATOMIC_RELEASE);
    return state;
}

// A wait on a condition takes its mutex again before it returns, and finds its holder dead as a
// lock does: the mutex is taken on, and the caller, which checks its condition after every
// wake-up, sees a wake-up, or a time-out when its time had passed.
__attribute__((visibility("default"))) int pthread_cond_wait(pthread_cond_t *cond, pthread_mutex_t *mutex)
{
    return Taken(mutex, Next(gWait, "pthread_cond_wait")(cond, mutex));
}

__attribute__((visibility("default"))) int pthread_cond_timedwait(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                                                  const timespec *until)
{
    const int state = Next(gTimedWait, "pthread_cond_timedwait")(cond, mutex, until);
    // glibc answers the holder's death and forgets that the time ran out.
    const bool timedOut = state == ETIMEDOUT || (state == EOWNERDEAD && MadeRobustHere(mutex) && TimePassed(cond, until));
    const int taken = Taken(mutex, state);
    return taken == 0 && timedOut ? ETIMEDOUT : taken;
}

} // extern "C"

namespace robustmutex {

// A mutex made and taken once through the definitions the process's lookup finds, as the engine's
// calls find them: what comes first may be another library's that passes the call on (a sanitizer's
// interceptor), so whether this library's definitions were reached is seen in the mutex it made and
// took, not in whose address the lookup answered.
bool Active()
{
    static const bool reached = [] {
        const auto init = reinterpret_cast<InitFunction>(::dlsym(RTLD_DEFAULT, "pthread_mutex_init"));
        const auto lock = reinterpret_cast<LockFunction>(::dlsym(RTLD_DEFAULT, "pthread_mutex_lock"));
        if (!init || !lock)
            return false;
        pthread_mutexattr_t attr;
        ::pthread_mutexattr_init(&attr);
        ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutex_t probe;
        const int made = init(&probe, &attr);
        ::pthread_mutexattr_destroy(&attr);
        if (made != 0)
            return false;
        const bool madeRobust = MadeRobustHere(&probe);
        tLastTaken = nullptr;
        bool takenHere = false;
        if (lock(&probe) == 0) {
            takenHere = tLastTaken == &probe;
            ::pthread_mutex_unlock(&probe);
        }
        ::pthread_mutex_destroy(&probe);
        return madeRobust && takenHere;
    }();
    return reached;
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

unsigned long EventReposts() { return gReposts.load(std::memory_order_relaxed); }

} // namespace robustmutex
