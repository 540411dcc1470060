/*
 * Opens, measures, copies and flushes the files that a join reads and writes. Sources are looked
 * up relative to a folder handle that FolderHandles keeps while names share a folder.
 * MeasureSource checks a file with statx and faccessat without opening it; SourceFile opens it and
 * records its stamp. CopyRange first lets copy_file_range move the bytes, then falls back to pread
 * and pwrite for whatever is left. CloneRange and CanShareBlocks share blocks through
 * FICLONERANGE. Writeback paces an output's writeout through sync_file_range, and FreeSpace reads
 * statvfs.
 */
#include "FileIO.h"

#include "FolderWalk.h"
#include "NativePath.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <fcntl.h>
#ifdef Q_OS_LINUX
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// 1 MiB is the largest buffer copyRangeByReadWrite allocates; a smaller count gets a buffer of
// exactly its size.
constexpr qint64 kBufferSize = 1 << 20;

} // namespace

// ---------------------------------------------------------------------------------------------

FileStamp StampOf(const struct stat &st)
{
    // Seconds and nanoseconds are folded into one count, so 2 s and 500 ns give 2000000500.
    return {.device = quint64(st.st_dev),
            .inode = quint64(st.st_ino),
            .size = qint64(st.st_size),
            .modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::pair<int, const char *> FolderHandles::Resolve(const QByteArray &native)
{
    const qsizetype slash = native.lastIndexOf('/');
    // A name with no slash, or one that ends in a slash, is resolved as given; for example "/a/b"
    // splits into the folder "/a/" and the name "b".
    if (slash < 0 || slash + 1 == native.size())
        return {AT_FDCWD, native.constData()};
    const QByteArrayView folder(native.constData(), slash + 1);
    // The handle is reused while consecutive names share the same folder prefix; a different
    // folder replaces it, and UniqueFd closes the old one.
    if (!m_fd || folder != QByteArrayView(m_folder)) {
        m_folder = folder.toByteArray();
        m_fd = UniqueFd(
            RetryOnInterrupt([&] { return ::open(m_folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    }
    // If the folder cannot be opened, the full path goes to the caller's system call, which then
    // reports its own error.
    if (!m_fd)
        return {AT_FDCWD, native.constData()};
    return {m_fd.get(), native.constData() + slash + 1};
}

bool SourceFile::open(const QString &path, FolderHandles *folders)
{
    close();
    m_error = 0;
    if (path.isEmpty())
        return false;
    const QByteArray native = EncodePath(path);
    // Non-blocking, so a pipe cannot stall the open. The flag may stay: it has no effect on the
    // reads of a regular file, and a join of many small files saves a call per file.
    const std::pair<int, const char *> where =
        folders ? folders->Resolve(native) : std::pair{AT_FDCWD, native.constData()};
    UniqueFd fd(RetryOnInterrupt(
        [&] { return ::openat(where.first, where.second, O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
    struct stat st;
    // errno is taken at once, and it covers both a failed open and a failed fstat; fd then closes
    // on return.
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        m_error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = NotARegularFile;
        return false;
    }
    // Only a regular file replaces the state that close() cleared, so a failed open leaves the
    // object closed.
    m_fd = std::move(fd);
    m_openedSize = st.st_size;
    m_device = st.st_dev;
    m_stamp = StampOf(st);
    return true;
}

void SourceFile::close()
{
    m_fd.reset();
    m_openedSize = -1;
    m_device = 0;
    m_stamp = {};
}

bool MeasureSource(const QString &path, SourceInfo &info, FolderHandles *folders)
{
    info = {};
    if (path.isEmpty())
        return false;
    const QByteArray native = EncodePath(path);
    // One call for a file of this user that its owner's bits let read, which ACLs never
    // change: a join of many small files is mostly these calls.
    const auto [at, name] = folders ? folders->Resolve(native) : std::pair{AT_FDCWD, native.constData()};
    struct statx st;
    if (::statx(at, name, AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE, &st) !=
        0) {
        info.error = errno;
        return false;
    }
    if (!S_ISREG(st.stx_mode)) {
        info.error = NotARegularFile;
        return false;
    }
    // Anyone else's rights are checked as an open checks them: as the file-system user, with ACLs.
    // The user is read once: should it change later, a file it no longer may read fails to open
    // at the copy, before anything is put in place.
    static const uid_t user = FileSystemUser();
    // For example, a file this user owns with mode 0640 passes here, while mode 0040 or another
    // owner goes on to faccessat.
    const bool ownReadable = st.stx_uid == user && (st.stx_mode & S_IRUSR);
    if (!ownReadable && ::faccessat(at, name, R_OK, AT_EACCESS) != 0) {
        info.error = errno;
        return false;
    }
    info.size = qint64(st.stx_size);
    // statx gives the device as major and minor numbers; makedev joins them into the dev_t form
    // that st_dev holds, so the result compares with SourceFile::device().
    info.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    return true;
}

bool ReadWholeFile(const QString &path, QByteArray &content, qint64 maxSize)
{
    SourceFile source;
    // The size limit is checked against the size at open, before any memory is allocated.
    if (!source.open(path) || source.openedSize() > maxSize)
        return false;
    // The buffer is sized at open: a file that has grown since is read only up to that size, and
    // one that has shrunk is cut to what was read.
    QByteArray bytes(source.openedSize(), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = RetryOnInterrupt(
            [&] { return ::read(source.handle(), bytes.data() + got, size_t(bytes.size() - got)); });
        if (n < 0)
            return false;
        if (n == 0)
            break; // shrunk meanwhile
        got += n;
    }
    bytes.truncate(got);
    content = std::move(bytes);
    return true;
}

bool HasSharedBlocks(int fd)
{
    // Each ioctl has room for 64 extents; a file with more is mapped over several rounds.
    constexpr unsigned kExtents = 64;
    std::vector<std::byte> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    quint64 from = 0;
    for (;;) {
        // The buffer is zeroed every round, so nothing from the last answer is sent back to the
        // kernel.
        std::fill(buffer.begin(), buffer.end(), std::byte{0});
        map->fm_start = from;
        map->fm_length = FIEMAP_MAX_OFFSET - from;
        map->fm_extent_count = kExtents;
        // A failed ioctl (a file system without FIEMAP) or a range with no extents counts as not
        // shared.
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            return false;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent &extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                return true;
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return false;
            // The next round starts after the last extent seen; an extent at 0 of 4096 bytes moves
            // from to 4096.
            from = extent.fe_logical + extent.fe_length;
        }
    }
}

UniqueFd OpenAt(int folder, const QByteArray &name, int flags, mode_t mode)
{
    return UniqueFd(
        RetryOnInterrupt([&] { return ::openat(folder, name.constData(), flags | O_CLOEXEC, mode); }));
}

bool SyncFolder(int folder)
{
    // fsync refuses an O_PATH handle, so "." is reopened readable through folder first.
    const UniqueFd readable = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY);
    return readable && ::fsync(readable.get()) == 0;
}

bool WriteAll(int fd, const char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t w = RetryOnInterrupt([&] { return ::write(fd, data + done, size_t(size - done)); });
        // A write of 0 bytes would loop forever, so it ends the loop as a failure.
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

bool WriteAllAt(int fd, const char *data, qint64 size, qint64 at)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t w =
            RetryOnInterrupt([&] { return ::pwrite(fd, data + done, size_t(size - done), at + done); });
        if (w <= 0) {
            // A write that makes no progress leaves errno unset, so ENOSPC is supplied.
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        done += w;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

namespace {

CopyResult copyRangeByReadWrite(int in, qint64 inOffset, int out, qint64 outOffset, qint64 count)
{
    CopyResult result;
    std::vector<char> buffer(size_t(std::min(count, kBufferSize)));
    while (result.copied < count) {
        const size_t want = size_t(std::min<qint64>(count - result.copied, qint64(buffer.size())));
        const ssize_t got =
            RetryOnInterrupt([&] { return ::pread(in, buffer.data(), want, inOffset + result.copied); });
        if (got < 0) {
            result.status = CopyStatus::ReadError;
            result.error = errno;
            return result;
        }
        // The source has ended: copied stays short of count and status stays Ok.
        if (got == 0)
            break;
        // Both sides use explicit offsets advanced by the bytes already copied, so neither file's
        // position moves.
        if (!WriteAllAt(out, buffer.data(), got, outOffset + result.copied)) {
            result.status = CopyStatus::WriteError;
            result.error = errno;
            return result;
        }
        result.copied += got;
    }
    return result;
}

} // namespace

CopyResult CopyRange(int in, qint64 inOffset, int out, qint64 outOffset, qint64 count)
{
    CopyResult result;
    if (count <= 0)
        return result;
#ifdef Q_OS_LINUX
    while (result.copied < count) {
        // from and to are fresh copies on every call; the loop advances by result.copied and
        // ignores how the kernel moved them. Each call asks for at most 1 GiB.
        const ssize_t n = RetryOnInterrupt([&] {
            loff_t from = inOffset + result.copied;
            loff_t to = outOffset + result.copied;
            return ::copy_file_range(in, &from, out, &to,
                                     size_t(std::min<qint64>(count - result.copied, 1 << 30)), 0);
        });
        if (n > 0) {
            result.copied += n;
            continue;
        }
        if (n == 0)
            return result; // the source ended
        // These errors mean the output is full or too large, and a plain copy would fail the same
        // way, so they end the copy.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
            result.status = CopyStatus::WriteError;
            result.error = errno;
            return result;
        }
        // Refused between these files (EXDEV, EOPNOTSUPP, ...), or an error the plain path
        // names precisely.
        break;
    }
    // Whatever the kernel left goes to the plain copy from where it stopped, including everything
    // when the very first call was refused.
    if (result.copied >= count)
        return result;
#endif
    const CopyResult rest = copyRangeByReadWrite(in, inOffset + result.copied, out, outOffset + result.copied,
                                                 count - result.copied);
    // The fallback's status and errno take the place of Ok, and its bytes add to those the kernel
    // copied.
    result.status = rest.status;
    result.error = rest.error;
    result.copied += rest.copied;
    return result;
}

bool CloneRange(int sourceFd, qint64 from, int outputFd, qint64 to, qint64 count)
{
#ifdef Q_OS_LINUX
    if (count <= 0 || from < 0 || to < 0)
        return false;
    struct stat before;
    // The size before the clone is the one restored if the clone fails.
    if (::fstat(outputFd, &before) != 0)
        return false;
    // A length of 0 would mean "to the source's end", whatever that is by now.
    const struct file_clone_range range = {sourceFd, quint64(from), quint64(count), quint64(to)};
    if (RetryOnInterrupt([&] { return ::ioctl(outputFd, FICLONERANGE, &range); }) == 0)
        return true;
    // A clone that failed half-way may have grown the output.
    const int saved = errno;
    struct stat after;
    // Only an output that grew is cut back, to its size before the clone.
    if (::fstat(outputFd, &after) == 0 && after.st_size > before.st_size)
        RetryOnInterrupt([&] { return ::ftruncate(outputFd, before.st_size); });
    errno = saved;
    return false;
#else
    Q_UNUSED(sourceFd);
    Q_UNUSED(from);
    Q_UNUSED(outputFd);
    Q_UNUSED(to);
    Q_UNUSED(count);
    return false;
#endif
}

bool CanShareBlocks(int sourceFd, int outputFd)
{
#ifdef Q_OS_LINUX
    // Nothing from the source's end: the kernel checks that both files are on one file system
    // that shares blocks (another one answers EXDEV, one that cannot EOPNOTSUPP), then has
    // nothing to do.
    struct stat source, output;
    if (::fstat(sourceFd, &source) != 0 || ::fstat(outputFd, &output) != 0)
        return false;
    const struct file_clone_range range = {sourceFd, quint64(source.st_size), 0, quint64(output.st_size)};
    return RetryOnInterrupt([&] { return ::ioctl(outputFd, FICLONERANGE, &range); }) == 0;
#else
    Q_UNUSED(sourceFd);
    Q_UNUSED(outputFd);
    return false;
#endif
}

qint64 BlockSize(int fd)
{
    struct statvfs s;
    if (::fstatvfs(fd, &s) != 0)
        return 0;
    return qint64(s.f_bsize);
}

void StartWriteback(int fd, qint64 offset, qint64 length)
{
#ifdef Q_OS_LINUX
    ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

void WaitWriteback(int fd, qint64 offset, qint64 length)
{
#ifdef Q_OS_LINUX
    ::sync_file_range(fd, offset, length,
                      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
#else
    Q_UNUSED(fd);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

namespace {
// Outputs go to the disk in 8 MiB segments.
constexpr qint64 kSegment = qint64(8) << 20;
constexpr qint64 kLag = 4;
} // namespace

void Writeback::reset(int fd)
{
    m_fd = fd;
    m_written = m_started = 0;
}

void Writeback::wrote(qint64 bytes)
{
    m_written += bytes;
    // Only whole segments are handed over; a remainder under 8 MiB waits for more writes or for
    // shared().
    while (m_written - m_started >= kSegment) {
        StartWriteback(m_fd, m_started, kSegment);
        m_started += kSegment;
        // Trace: once the fourth segment (24 to 32 MiB) is started, m_started is 32 MiB and
        // settled is 0, so the first segment is waited on; after the fifth, the second.
        const qint64 settled = m_started - kLag * kSegment;
        if (settled >= 0)
            WaitWriteback(m_fd, settled, kSegment);
    }
}

void Writeback::shared(qint64 bytes)
{
    // Written bytes not yet handed over are started now, since m_started is about to jump past the
    // shared range, which needs no writeout.
    if (m_written > m_started)
        StartWriteback(m_fd, m_started, m_written - m_started);
    m_written += bytes;
    m_started = m_written;
}

void IgnoreFileSizeLimitSignal()
{
#ifdef SIGXFSZ
    ::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool CopyFromStart(int in, int out)
{
    // The copy lands at the output's current position, while the input is read from offset 0
    // whatever its own position.
    const off_t to = ::lseek(out, 0, SEEK_CUR);
    if (to < 0)
        return false;
    qint64 done = 0;
    for (;;) {
        // Steps of 1 GiB go on until one copies nothing, which is the input's end; a 1.5 GiB file
        // takes a full step, a 0.5 GiB step and one of 0 bytes.
        const CopyResult r = CopyRange(in, done, out, to + done, qint64(1) << 30);
        done += r.copied;
        if (r.status != CopyStatus::Ok) {
            // errno is taken from the failing step, so the caller sees that step's reason.
            errno = r.error;
            return false;
        }
        if (r.copied == 0)
            return ::lseek(out, to + done, SEEK_SET) >= 0;
    }
}

namespace {

qint64 freeBytes(const struct statvfs &s)
{
    if (s.f_blocks == 0)
        return -1;
    qint64 bytes;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize; a product too
    // large for qint64 is clamped to the largest value rather than wrapping.
    if (__builtin_mul_overflow(qint64(s.f_bavail), qint64(s.f_frsize), &bytes))
        return std::numeric_limits<qint64>::max();
    return bytes;
}

} // namespace

qint64 FreeSpace(const QString &path)
{
    struct statvfs s;
    if (path.isEmpty() || ::statvfs(EncodePath(path).constData(), &s) != 0)
        return -1;
    return freeBytes(s);
}

qint64 FreeSpace(int fd)
{
    struct statvfs s;
    if (::fstatvfs(fd, &s) != 0)
        return -1;
    return freeBytes(s);
}

} // namespace platform
