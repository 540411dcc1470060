/*
 * Opens sources and measures them, stages output in a hidden temporary file beside the destination
 * and then renames it over that destination, and copies bytes between descriptors. The copy tries
 * copy_file_range on Linux and falls back to plain reads and writes, continuing from where the
 * kernel copy stopped. Free space and the resolution of links are also answered here.
 */
#include "FileIO.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The most one read and write pass moves: 1 MiB. A smaller count gets a buffer of just that size.
constexpr qint64 kBufferSize = 1 << 20;

bool retryable(ssize_t r)
{
    // Only a call interrupted by a signal is repeated. Any other failure ends the copy.
    return r < 0 && errno == EINTR;
}

} // namespace

// ---------------------------------------------------------------------------------------------

SourceFile::~SourceFile()
{
    close();
}

bool SourceFile::open(const QString &path)
{
    // Any earlier descriptor is closed first, so a failed open leaves the object closed (m_fd -1).
    close();
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        // Non-blocking only for the open itself, so a pipe cannot stall us here.
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    // The open is retried only on EINTR. Any other failure returns false with errno set by open.
    if (fd < 0)
        return false;
    struct stat st;
    // A folder, device or pipe opened without blocking is closed again here, so only a regular
    // file is ever kept.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor is kept only after every check passed and O_NONBLOCK was cleared.
    m_fd = fd;
    return true;
}

void SourceFile::close()
{
    // -1 marks a closed object, so a second close does nothing.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

qint64 SourceFile::size() const
{
    struct stat st;
    // The size is read anew on each call: -1 when closed or when fstat fails.
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return st.st_size;
}

// ---------------------------------------------------------------------------------------------

StagedOutput::StagedOutput() = default;
StagedOutput::~StagedOutput() = default;

bool StagedOutput::open(const QString &destination)
{
    // Any earlier staged file is dropped first. QTemporaryFile removes its file on destruction
    // unless told otherwise.
    cancel();
    if (destination.isEmpty())
        return false;
    // The destination is replaced at the end of its chain of links, not at the link itself.
    m_target = ResolveLinks(destination);
    const QFileInfo target(m_target);
    if (target.isDir())
        return false;
    // The temporary file is hidden beside the target in the same folder, so the later rename stays
    // within one file system. For example, /data/out.iso is staged as /data/.out.iso.XXXXXX, with
    // the Xs made unique.
    auto file = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                                 target.fileName() + QStringLiteral(".XXXXXX"));
    if (!file->open())
        return false;
    m_file = std::move(file);
    return true;
}

bool StagedOutput::isOpen() const
{
    return m_file && m_file->isOpen();
}

int StagedOutput::handle() const
{
    return m_file ? m_file->handle() : -1;
}

bool StagedOutput::commit()
{
    if (!isOpen())
        return false;
    const int fd = m_file->handle();
    // The new content keeps the destination's permission bits; a new file gets the usual ones.
    struct stat st;
    const QByteArray target = QFile::encodeName(m_target);
    mode_t mode;
    if (::stat(target.constData(), &st) == 0) {
        // Keeps the permission bits and the set-user-ID, set-group-ID and sticky bits of the file
        // being replaced.
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so the old mask is put straight back. With a mask
        // of 022 the mode becomes 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The data reaches the disk before the rename, so the name never points at content that is
    // still unwritten.
    if (::fchmod(fd, mode) != 0 || ::fdatasync(fd) != 0)
        return false;
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(m_file->fileName()).toStdString()),
                            std::filesystem::path(target.toStdString()), ec);
    // On failure the temporary file stays open, and cancel or the destructor removes it.
    if (ec)
        return false;
    // After the rename the temporary name no longer exists, so the object must not try to remove
    // it.
    m_file->setAutoRemove(false);
    m_file->close();
    m_file.reset();
    // Make the rename itself durable.
    const QByteArray dir = QFile::encodeName(QFileInfo(m_target).absolutePath());
    // Failing to sync the folder does not undo a rename that already happened, so true is still
    // returned.
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void StagedOutput::cancel()
{
    m_file.reset();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Copies until count bytes are written or the source ends. A write that lands only in part
// continues from where it stopped.
CopyResult copyByReadWrite(int in, int out, qint64 count)
{
    CopyResult result;
    std::vector<char> buffer(size_t(std::min(count, kBufferSize)));
    while (result.copied < count) {
        const size_t want = size_t(std::min<qint64>(count - result.copied, qint64(buffer.size())));
        ssize_t got;
        do {
            got = ::read(in, buffer.data(), want);
        } while (retryable(got));
        if (got < 0) {
            result.status = CopyStatus::ReadError;
            return result;
        }
        // The source ended early: status stays Ok and copied is short.
        if (got == 0)
            break;
        ssize_t done = 0;
        while (done < got) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(got - done));
            if (retryable(w))
                continue;
            // A write of 0 bytes counts as a failure, so this loop cannot spin forever.
            if (w <= 0) {
                result.status = CopyStatus::WriteError;
                return result;
            }
            done += w;
        }
        result.copied += got;
    }
    return result;
}

} // namespace

CopyResult CopyBytes(int sourceFd, int outputFd, qint64 count)
{
    CopyResult result;
    if (count <= 0)
        return result;
#ifdef Q_OS_LINUX
    // Each kernel copy moves at most 1 GiB. With null offsets it advances both file positions, so
    // the fallback below carries on from there.
    while (result.copied < count) {
        const ssize_t n = ::copy_file_range(sourceFd, nullptr, outputFd, nullptr,
                                            size_t(std::min<qint64>(count - result.copied, 1 << 30)), 0);
        if (n > 0) {
            result.copied += n;
            continue;
        }
        if (n == 0)
            return result; // the source ended
        if (errno == EINTR)
            continue;
        // The output has no room, and plain writes would fail the same way.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) {
            result.status = CopyStatus::WriteError;
            return result;
        }
        // Not supported between these files, or an error the plain path will name precisely.
        break;
    }
    if (result.copied >= count)
        return result;
#endif
    // Copies only the bytes still missing. For example, with count 10 and 4 bytes copied by the
    // kernel, 6 are left to copy here.
    const CopyResult rest = copyByReadWrite(sourceFd, outputFd, count - result.copied);
    result.status = rest.status;
    result.copied += rest.copied;
    return result;
}

// Offset 0 with length 0 covers the whole file through its end. On other systems this does
// nothing.
void StartWriteback(int fd)
{
#ifdef Q_OS_LINUX
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(fd);
#endif
}

bool CopyFromStart(int in, int out)
{
    // Rewinds the input first, so its earlier position does not matter.
    if (::lseek(in, 0, SEEK_SET) != 0)
        return false;
    for (;;) {
        // Repeats 1 GiB copies until one moves nothing. For example, a 2.5 GiB file takes passes
        // of 1, 1, 0.5 and 0 GiB, then returns true.
        const CopyResult r = CopyBytes(in, out, qint64(1) << 30);
        if (r.status != CopyStatus::Ok)
            return false;
        if (r.copied == 0)
            return true;
    }
}

qint64 FreeSpace(const QString &path)
{
    QStorageInfo storage(path);
    if (!storage.isValid())
        return -1;
    // This is the space available to this user, which can be less than the space the file system
    // has free.
    return storage.bytesAvailable();
}

// Returns an absolute path. symLinkTarget gives the absolute target of each link in turn.
QString ResolveLinks(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // Bounded, so a loop of links cannot hang us.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString next = info.symLinkTarget();
        if (next.isEmpty())
            return current;
        current = next;
    }
    return current;
}

} // namespace platform
