// A fault at the Nth call that changes the disk, for the crash harness (scripts/crash-harness):
// preloaded into "didezo join" (LD_PRELOAD), it counts, across all threads, the calls that
// create, write, cut, flush, link, rename, remove or change the attributes of a file (writes to
// standard input, output and error aside), and at call number DIDEZO_FAULT_AT:
//   DIDEZO_FAULT=kill   ends the process with SIGKILL before the call;
//   DIDEZO_FAULT=eio    fails the call with EIO;
//   DIDEZO_FAULT=cut    cuts the power of the file system at DIDEZO_FAULT_MOUNT (the ext4
//                       shutdown ioctl without a journal flush), then ends as kill does;
//   DIDEZO_FAULT=cutafter  makes the call, then cuts as cut does;
//   DIDEZO_FAULT=hup    sends the process SIGHUP (a closed terminal) before the call.
// DIDEZO_FAULT_LOG names a file that gets one line per call counted ("N name"), to learn how
// many calls a join makes. strace counts calls per thread and cannot aim at the worker's.

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
#ifndef EXT4_GOING_FLAGS_NOLOGFLUSH
#define EXT4_GOING_FLAGS_NOLOGFLUSH 0x2
#endif

namespace {

std::atomic<long> g_calls{0};

enum class Fault { None, Kill, Eio, Cut, CutAfter, Hup };

struct Settings
{
    Fault fault = Fault::None;
    long at = 0;
    const char *mount = nullptr;
    int log = -1;
};

const Settings &settings()
{
    static const Settings s = [] {
        Settings s;
        const char *fault = std::getenv("DIDEZO_FAULT");
        const char *at = std::getenv("DIDEZO_FAULT_AT");
        if (fault && at) {
            s.at = std::atol(at);
            if (std::strcmp(fault, "kill") == 0)
                s.fault = Fault::Kill;
            else if (std::strcmp(fault, "eio") == 0)
                s.fault = Fault::Eio;
            else if (std::strcmp(fault, "cut") == 0)
                s.fault = Fault::Cut;
            else if (std::strcmp(fault, "cutafter") == 0)
                s.fault = Fault::CutAfter;
            else if (std::strcmp(fault, "hup") == 0)
                s.fault = Fault::Hup;
        }
        s.mount = std::getenv("DIDEZO_FAULT_MOUNT");
        if (const char *log = std::getenv("DIDEZO_FAULT_LOG"))
            s.log =
                int(::syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
        return s;
    }();
    return s;
}

// The shim's own writes, past its wrappers.
void rawWrite(int fd, const char *text, size_t size)
{
    ::syscall(SYS_write, fd, text, size);
}

void cutPower()
{
    const Settings &s = settings();
    if (s.mount) {
        const int fd = int(::syscall(SYS_openat, AT_FDCWD, s.mount, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        __u32 flags = EXT4_GOING_FLAGS_NOLOGFLUSH;
        if (fd < 0 || ::ioctl(fd, EXT4_IOC_SHUTDOWN, &flags) != 0) {
            static const char message[] = "fault_shim: the power cut failed\n";
            rawWrite(2, message, sizeof message - 1);
        }
    }
    ::kill(::getpid(), SIGKILL);
}

// Counts one call; true when it is to fail with EIO. May not return (kill, cut).
bool counted(const char *name)
{
    const Settings &s = settings();
    const long n = ++g_calls;
    if (s.log >= 0) {
        char line[128];
        const int length = std::snprintf(line, sizeof line, "%ld %s\n", n, name);
        rawWrite(s.log, line, size_t(length));
    }
    if (n != s.at)
        return false;
    switch (s.fault) {
    case Fault::Kill:
        ::kill(::getpid(), SIGKILL);
        return false;
    case Fault::Cut:
        cutPower();
        return false;
    case Fault::Eio:
        return true;
    case Fault::Hup:
        ::kill(::getpid(), SIGHUP);
        return false;
    case Fault::CutAfter:
    case Fault::None:
        break;
    }
    return false;
}

// After the call: the cut that follows it.
void after()
{
    const Settings &s = settings();
    if (s.fault == Fault::CutAfter && g_calls == s.at)
        cutPower();
}

bool isRegularFile(int fd)
{
    struct stat st;
    return fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

template <typename T> T next(const char *name)
{
    return reinterpret_cast<T>(::dlsym(RTLD_NEXT, name));
}

// One wrapped call: counted, maybe failed, made, maybe followed by a cut.
template <typename Call> auto around(const char *name, bool changes, Call call) -> decltype(call())
{
    if (changes && counted(name)) {
        errno = EIO;
        return -1;
    }
    const auto result = call();
    if (changes) {
        const int saved = errno;
        after();
        errno = saved;
    }
    return result;
}

bool createsOrCuts(int flags)
{
    return (flags & (O_CREAT | O_TRUNC)) || (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

#define FORWARD(ret, name, params, args, changes)                                                            \
    extern "C" ret name params                                                                               \
    {                                                                                                        \
        static const auto real = next<ret(*) params>(#name);                                                 \
        return around(#name, changes, [&] { return real args; });                                            \
    }

// The open calls take a mode only with O_CREAT or O_TMPFILE; the 64 forms count as the plain ones.
#define SHIM_OPEN_MODE(flags)                                                                                \
    mode_t mode = 0;                                                                                         \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                   \
        va_list args;                                                                                        \
        va_start(args, flags);                                                                               \
        mode = va_arg(args, mode_t);                                                                         \
        va_end(args);                                                                                        \
    }
#define SHIM_OPENAT(name, counted)                                                                           \
    extern "C" int name(int dir, const char *path, int flags, ...)                                           \
    {                                                                                                        \
        static const auto real = next<int (*)(int, const char *, int, ...)>(#name);                          \
        SHIM_OPEN_MODE(flags)                                                                                \
        return around(counted, createsOrCuts(flags), [&] { return real(dir, path, flags, mode); });          \
    }
#define SHIM_OPEN(name, counted)                                                                             \
    extern "C" int name(const char *path, int flags, ...)                                                    \
    {                                                                                                        \
        static const auto real = next<int (*)(const char *, int, ...)>(#name);                               \
        SHIM_OPEN_MODE(flags)                                                                                \
        return around(counted, createsOrCuts(flags), [&] { return real(path, flags, mode); });               \
    }

SHIM_OPENAT(openat, "openat")
SHIM_OPENAT(openat64, "openat")
SHIM_OPEN(open, "open")
SHIM_OPEN(open64, "open")

extern "C" int ioctl(int fd, unsigned long request, ...)
{
    static const auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    return around("ioctl", request == FS_IOC_SETFLAGS, [&] { return real(fd, request, argument); });
}

FORWARD(ssize_t, write, (int fd, const void *data, size_t size), (fd, data, size), isRegularFile(fd))
FORWARD(ssize_t, pwrite, (int fd, const void *data, size_t size, off_t at), (fd, data, size, at),
        isRegularFile(fd))
FORWARD(ssize_t, pwrite64, (int fd, const void *data, size_t size, off_t at), (fd, data, size, at),
        isRegularFile(fd))
FORWARD(ssize_t, writev, (int fd, const struct iovec *v, int n), (fd, v, n), isRegularFile(fd))
FORWARD(ssize_t, copy_file_range, (int in, off_t *inAt, int out, off_t *outAt, size_t size, unsigned flags),
        (in, inAt, out, outAt, size, flags), true)
FORWARD(int, ftruncate, (int fd, off_t size), (fd, size), true)
FORWARD(int, ftruncate64, (int fd, off_t size), (fd, size), true)
FORWARD(int, fallocate, (int fd, int mode, off_t at, off_t size), (fd, mode, at, size), true)
FORWARD(int, fallocate64, (int fd, int mode, off_t at, off_t size), (fd, mode, at, size), true)
FORWARD(int, fsync, (int fd), (fd), true)
FORWARD(int, fdatasync, (int fd), (fd), true)
FORWARD(int, linkat, (int a, const char *from, int b, const char *to, int flags), (a, from, b, to, flags),
        true)
FORWARD(int, renameat, (int a, const char *from, int b, const char *to), (a, from, b, to), true)
FORWARD(int, renameat2, (int a, const char *from, int b, const char *to, unsigned flags),
        (a, from, b, to, flags), true)
FORWARD(int, rename, (const char *from, const char *to), (from, to), true)
FORWARD(int, unlinkat, (int dir, const char *path, int flags), (dir, path, flags), true)
FORWARD(int, unlink, (const char *path), (path), true)
FORWARD(int, mkdirat, (int dir, const char *path, mode_t mode), (dir, path, mode), true)
FORWARD(int, mkdir, (const char *path, mode_t mode), (path, mode), true)
FORWARD(int, fchmod, (int fd, mode_t mode), (fd, mode), true)
FORWARD(int, fchown, (int fd, uid_t user, gid_t group), (fd, user, group), true)
FORWARD(int, fsetxattr, (int fd, const char *name, const void *value, size_t size, int flags),
        (fd, name, value, size, flags), true)
FORWARD(int, fremovexattr, (int fd, const char *name), (fd, name), true)
