// Part of the library vestarel-robustmutex (core/values/robustmutex.h), which every program links
// and a tool of one's own preloads. The embedded engine maps its shared files in the lock folder
// (fb_lock_*, fb_event_*, fb12_monitor_*, fb12_trace, fb_user_mapping) and sizes them with
// ftruncate, which leaves a file of holes: a page is only given when a process first touches it.
// On a full disk that touch kills the process with SIGBUS, and not only the one that grew the
// file: every program of the lock folder maps it. Here such a file gets every page of its new
// size when it is sized, so whoever touches it later finds the room there.
//
// When the disk has not the room, the file keeps its size and the engine's own mapping of the
// larger size is refused: the engine ignores what its ftruncate answers but not a failed mmap, so
// a table that cannot grow becomes the engine's own error ("lock manager out of room", a
// monitoring snapshot not written) in the process that needed the room, and no process of the
// lock folder is ever told of pages that are not there.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using TruncateFunction = int (*)(int, off64_t);
using MapFunction = void *(*)(void *, size_t, int, int, int, off64_t);

// The C library's own function of that name (the next definition after this library's).
template <typename Function> Function Next(const char *name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The engine's shared files are named "fb_" or "fb12_" and something.
bool IsEngineSharedFile(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const char *slash = std::strrchr(path, '/');
    return std::strncmp(slash ? slash + 1 : path, "fb", 2) == 0;
}

// The size of a regular file that is one of the engine's and shorter than length; -1 otherwise.
off64_t ShorterEngineFile(int fd, off64_t length)
{
    struct stat64 st {};
    if (length <= 0 || ::fstat64(fd, &st) != 0 || !S_ISREG(st.st_mode) || length <= st.st_size ||
        !IsEngineSharedFile(fd))
        return -1;
    return st.st_size;
}

enum class Growth { NotOurs, Given, NoRoom };

// Gives an engine file growing to length every page of its new size; NoRoom (errno set, the file
// as it was) when the disk cannot give them.
Growth Grow(int fd, off64_t length)
{
    const off64_t size = ShorterEngineFile(fd, length);
    if (size < 0)
        return Growth::NotOurs;
    int error;
    do
        error = ::posix_fallocate64(fd, size, length - size);
    while (error == EINTR);
    if (error == 0)
        return Growth::Given;
    // A partial allocation may have moved the end: the file keeps the size it had.
    struct stat64 st {};
    if (::fstat64(fd, &st) == 0 && st.st_size > size)
        Next<TruncateFunction>("ftruncate64")(fd, size);
    errno = error;
    return Growth::NoRoom;
}

// Whether a shared writable mapping of an engine file up to end reaches past the file's end by
// more than its disk has free: the pages there could not be given when touched.
bool MappingWithoutRoom(int fd, int flags, int prot, off64_t end)
{
    if (fd < 0 || !(flags & MAP_SHARED) || !(prot & PROT_WRITE))
        return false;
    const off64_t size = ShorterEngineFile(fd, end);
    if (size < 0)
        return false;
    struct statvfs64 fs {};
    if (::fstatvfs64(fd, &fs) != 0)
        return false;
    return off64_t(fs.f_bavail) * off64_t(fs.f_frsize) < end - size;
}

int Truncate(TruncateFunction next, int fd, off64_t length)
{
    switch (Grow(fd, length)) {
    case Growth::Given:
        return 0;
    case Growth::NoRoom:
        return -1;
    case Growth::NotOurs:
        break;
    }
    return next(fd, length);
}

void *Map(MapFunction next, void *address, size_t length, int prot, int flags, int fd, off64_t offset)
{
    if (MappingWithoutRoom(fd, flags, prot, offset + off64_t(length))) {
        errno = ENOSPC;
        return MAP_FAILED;
    }
    return next(address, length, prot, flags, fd, offset);
}

} // namespace

extern "C" {

// The engine calls the 64-bit names; each pair is the same function on this platform's C library.
__attribute__((visibility("default"))) int ftruncate64(int fd, off64_t length) noexcept
{
    static const auto next = Next<TruncateFunction>("ftruncate64");
    return Truncate(next, fd, length);
}

__attribute__((visibility("default"))) int ftruncate(int fd, off_t length) noexcept
{
    static const auto next = Next<TruncateFunction>("ftruncate");
    return Truncate(next, fd, length);
}

__attribute__((visibility("default"))) void *mmap64(void *address, size_t length, int prot, int flags, int fd,
                                                    off64_t offset) noexcept
{
    static const auto next = Next<MapFunction>("mmap64");
    return Map(next, address, length, prot, flags, fd, offset);
}

__attribute__((visibility("default"))) void *mmap(void *address, size_t length, int prot, int flags, int fd,
                                                  off_t offset) noexcept
{
    static const auto next = Next<MapFunction>("mmap");
    return Map(next, address, length, prot, flags, fd, offset);
}

} // extern "C"
