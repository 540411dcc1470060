#include "FindFile.h"

#include "NativePath.h"

#include "Paths.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr qint64 epochDifference = 11644473600LL;
constexpr qint64 ticksPerSecond = 10000000LL;

bool isDotOrDotDot(const QString &name)
{
    return name == u"." || name == u"..";
}

// Splits a search pattern into the directory to read and the mask of the names to keep.
// An empty mask means the pattern names one path.
struct Pattern
{
    QString directory;
    QString mask;
};

Pattern splitPattern(const QString &pattern)
{
    const PathParts<QString> parts = SplitPath(pattern);
    const QString &last = parts.name;
    if (!last.contains(u'*') && !last.contains(u'?'))
        return {pattern, QString()};
    return {parts.folder.isEmpty() ? QStringLiteral(".") : parts.folder,
            last == u"*.*" ? QStringLiteral("*") : last};
}

} // namespace

FileTime FileTime::fromUnix(qint64 seconds, qint64 nanoseconds)
{
    // File systems such as tmpfs keep times far beyond what ticks can count; the product below
    // must not overflow. The last whole second leaves room for the fraction.
    constexpr qint64 lastSecond = std::numeric_limits<qint64>::max() / ticksPerSecond - epochDifference - 1;
    if (seconds < -epochDifference || seconds > lastSecond)
        return FileTime{};
    const qint64 ticks = (seconds + epochDifference) * ticksPerSecond + nanoseconds / 100;
    return FileTime{std::max<qint64>(ticks, 0)};
}

FileTime FileTime::fromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return FileTime{};
    const qint64 ms = dt.toMSecsSinceEpoch();
    // Whole seconds rounded down, so the fraction is never negative.
    const qint64 seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
    return fromUnix(seconds, (ms - seconds * 1000) * 1000000);
}

QDateTime FileTime::toDateTime() const
{
    if (ticks == 0)
        return QDateTime();
    const qint64 ms = ticks / 10000 - epochDifference * 1000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

namespace {

// Fills out from the entry name in the directory dirFd (or a path with AT_FDCWD). Links are
// followed; a link whose target is missing is shown as an empty file. False when the entry
// itself is gone.
bool describe(int dirFd, const char *name, const QString &longName, FindData &out)
{
    out = FindData{};
    out.longName = longName;

    bool dangling = false;
#ifdef STATX_BTIME
    struct statx st;
    if (statx(dirFd, name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS, &st) != 0)
            return false;
        dangling = true;
    }
    const mode_t mode = st.stx_mode;
    out.lastAccessTime = FileTime::fromUnix(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    out.lastWriteTime = FileTime::fromUnix(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    out.creationTime = (st.stx_mask & STATX_BTIME)
                           ? FileTime::fromUnix(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
                           : FileTime::fromUnix(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
    const quint64 size = st.stx_size;
#else
    struct stat st;
    if (fstatat(dirFd, name, &st, 0) != 0) {
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        dangling = true;
    }
    const mode_t mode = st.st_mode;
    out.lastAccessTime = FileTime::fromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    out.lastWriteTime = FileTime::fromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    out.creationTime = FileTime::fromUnix(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    const quint64 size = quint64(st.st_size);
#endif

    quint32 attributes = 0;
    if (dangling) {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    } else {
        if (S_ISDIR(mode))
            attributes |= FILE_ATTRIBUTE_DIRECTORY;
        else if (S_ISREG(mode))
            attributes |= FILE_ATTRIBUTE_ARCHIVE;
        else
            attributes |= FILE_ATTRIBUTE_SYSTEM;
        if (faccessat(dirFd, name, W_OK, AT_EACCESS) != 0 && errno != ENOENT)
            attributes |= FILE_ATTRIBUTE_READONLY;
        if (S_ISREG(mode))
            out.fileSize = size;
    }
    // "." and ".." are not hidden: they stand for folders the user is in, not dot files.
    if (longName.startsWith(u'.') && !isDotOrDotDot(longName))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    out.attributes = attributes;
    return true;
}

struct CloseDir
{
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

// Opens a directory for reading its entries; null when it cannot be.
DirHandle openDirectory(const QString &path)
{
    UniqueFd fd(RetryOnInterrupt(
        [&] { return ::open(EncodePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!fd)
        return nullptr;
    DirHandle dir(::fdopendir(fd.get()));
    if (dir)
        fd.release(); // the handle owns it now
    return dir;
}

} // namespace

struct DirSearch::Impl
{
    DirHandle dir;
    QByteArray mask; // encoded; empty lists every entry
    FindData data;
    bool valid = false;

    bool advance()
    {
        valid = false;
        if (!dir)
            return false;
        while (const dirent *entry = ::readdir(dir.get())) {
            if (!mask.isEmpty() && ::fnmatch(mask.constData(), entry->d_name, 0) != 0)
                continue;
            if (describe(::dirfd(dir.get()), entry->d_name, DecodePath(entry->d_name), data)) {
                valid = true;
                return true;
            }
        }
        dir.reset(); // the search ends here: its handle goes at once, not with the object
        return false;
    }
};

DirSearch::DirSearch(const QString &pattern) : d(std::make_unique<Impl>())
{
    const Pattern p = splitPattern(pattern);
    if (p.mask.isEmpty()) {
        d->valid = FindFirstFile(pattern, d->data);
        return;
    }
    if (p.mask != u"*")
        d->mask = EncodePath(p.mask);
    d->dir = openDirectory(p.directory);
    d->advance();
}

bool DirSearch::next()
{
    return d && d->advance();
}

bool FindFirstFile(const QString &path, FindData &out)
{
    if (path.isEmpty())
        return false;
    // "file/" names no file, but a search for it finds the file, as one for "folder/" finds
    // the folder.
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return describe(AT_FDCWD, EncodePath(clean).constData(), FileNameOf(clean), out);
}

std::optional<FileId> FileIdOf(const QString &path)
{
    struct stat st;
    if (stat(EncodePath(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{quint64(st.st_dev), quint64(st.st_ino)};
}

bool SameFile(const QString &a, const QString &b)
{
    const std::optional<FileId> first = FileIdOf(a);
    return first && first == FileIdOf(b);
}

DirSearch::~DirSearch() = default;
DirSearch::DirSearch(DirSearch &&) noexcept = default;
DirSearch &DirSearch::operator=(DirSearch &&) noexcept = default;

bool DirSearch::valid() const
{
    return d && d->valid;
}

const FindData &DirSearch::data() const
{
    return d->data;
}

} // namespace platform
