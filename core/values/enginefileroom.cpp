// Part of the library vestarel-robustmutex (core/values/robustmutex.h), which every program links
// and a tool of one's own preloads. The embedded engine maps its shared files in the lock folder
// (fb_lock_*, fb_event_*, fb12_monitor_*, fb12_trace, fb_user_mapping) and sizes them with
// ftruncate, which leaves a file of holes: a page is only given when a process first touches it.
// On a full disk that touch kills the process with SIGBUS, and not only the one that grew the
// file: every program of the lock folder maps it. Here such a file gets every page of its new
// size when it is sized, so whoever touches it later finds the room there; when the disk has no
// room the file is sized as before.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TruncateFunction = int (*)(int, off64_t);

// The C library's own function of that name (the next definition after this library's).
TruncateFunction Next(const char *name) { return reinterpret_cast<TruncateFunction>(::dlsym(RTLD_NEXT, name)); }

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

// Gives an engine file growing to length every page of its new size; false when it is no such
// file, it does not grow, or the disk has no room.
bool Allocated(int fd, off64_t length)
{
    struct stat64 st {};
    return length > 0 && ::fstat64(fd, &st) == 0 && S_ISREG(st.st_mode) && length > st.st_size &&
           IsEngineSharedFile(fd) && ::posix_fallocate64(fd, st.st_size, length - st.st_size) == 0;
}

} // namespace

extern "C" {

// The engine calls the 64-bit name; both are the same function on this platform's C library.
__attribute__((visibility("default"))) int ftruncate64(int fd, off64_t length) noexcept
{
    static const TruncateFunction next = Next("ftruncate64");
    return Allocated(fd, length) ? 0 : next(fd, length);
}

__attribute__((visibility("default"))) int ftruncate(int fd, off_t length) noexcept
{
    static const TruncateFunction next = Next("ftruncate");
    return Allocated(fd, length) ? 0 : next(fd, length);
}

} // extern "C"
