#include "OutputFile.h"

#include "FileIO.h"
#include "FolderWalk.h"
#include "InterruptedWrites.h"
#include "NativePath.h"
#include "Paths.h"
#include "SignalGuard.h"
#include "UniqueFd.h"

#include <QByteArrayList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif
#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace platform {

namespace {

UniqueFd duplicate(int fd)
{
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// Where the kernel has an open file, or empty when it cannot tell (no /proc).
QByteArray realPath(int fd)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(procPath(fd).constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer || buffer[0] != '/')
        return {};
    return QByteArray(buffer, n);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An extended attribute's list or value as read(buffer, size) gives it, which like the calls
// for attributes gives the size wanted when size is 0. Asked again when it grew between the
// two calls; nothing when it cannot be read.
template <typename Read> std::optional<QByteArray> readXattr(Read read)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = read(nullptr, size_t(0));
        if (size < 0)
            return std::nullopt;
        QByteArray bytes(size, Qt::Uninitialized);
        const ssize_t got = read(bytes.data(), size_t(size));
        if (got >= 0) {
            bytes.truncate(got);
            return bytes;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

QByteArrayList xattrNames(int fd)
{
    const std::optional<QByteArray> list =
        readXattr([&](char *into, size_t size) { return ::flistxattr(fd, into, size); });
    if (!list)
        return {};
    QByteArrayList names = list->split('\0');
    names.removeAll(QByteArray());
    return names;
}

std::optional<QByteArray> xattrValue(int fd, const QByteArray &name)
{
    return readXattr([&](char *into, size_t size) { return ::fgetxattr(fd, name.constData(), into, size); });
}

// Gives to the extended attributes of from, ACLs among them (system.posix_acl_access), and
// drops those it got from its folder that from lacks. File capabilities never pass: a join is
// new content, and a plain write drops them too. Attributes this user may not set (other
// namespaces, security labels; trusted.* for anyone but root) are left as they are.
void copyXattrs(int from, int to)
{
    static const QByteArray capabilities = "security.capability";
    QByteArrayList wanted = xattrNames(from);
    wanted.removeAll(capabilities);
    for (const QByteArray &name : xattrNames(to))
        if (!wanted.contains(name))
            ::fremovexattr(to, name.constData());
    for (const QByteArray &name : wanted) {
        if (const std::optional<QByteArray> value = xattrValue(from, name))
            ::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0);
    }
}

// Gives to the inode flags of from that a file's owner may set (chattr +d, +A, +c, +C, +s, +u,
// +S, +t, +m): set while to is still empty, since some (+C) take only then. Immutable and
// append-only cannot be on a file that is written.
void copyInodeFlags(int from, int to)
{
    constexpr int kCopied = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                            FS_NOATIME_FL | FS_NOTAIL_FL | FS_NOCOW_FL | FS_NOCOMP_FL;
    int wanted = 0, has = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &wanted) != 0 || ::ioctl(to, FS_IOC_GETFLAGS, &has) != 0)
        return;
    const int flags = (has & ~kCopied) | (wanted & kCopied);
    if (flags != has)
        ::ioctl(to, FS_IOC_SETFLAGS, &flags);
}

std::optional<struct statx> statxOf(int fd, unsigned mask)
{
    struct statx st;
    if (::statx(fd, "", AT_EMPTY_PATH, mask, &st) != 0)
        return std::nullopt;
    return st;
}

// Whether entries in folder can be added but never removed or renamed (chattr +a).
bool isAppendOnly(int folder)
{
    const std::optional<struct statx> st = statxOf(folder, STATX_BASIC_STATS);
    return st && (st->stx_attributes_mask & STATX_ATTR_APPEND) && (st->stx_attributes & STATX_ATTR_APPEND);
}

// Whether file is mounted on its own inside folder (mount --bind): a rename over it fails.
bool isMountPoint(int file, int folder)
{
    const std::optional<struct statx> f = statxOf(file, STATX_BASIC_STATS | STATX_MNT_ID);
    const std::optional<struct statx> d = statxOf(folder, STATX_BASIC_STATS | STATX_MNT_ID);
    if (!f || !d)
        return false;
    if (f->stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return f->stx_attributes & STATX_ATTR_MOUNT_ROOT;
    if ((f->stx_mask & STATX_MNT_ID) && (d->stx_mask & STATX_MNT_ID))
        return f->stx_mnt_id != d->stx_mnt_id;
    return f->stx_dev_major != d->stx_dev_major || f->stx_dev_minor != d->stx_dev_minor;
}

// Locks a staging file just made under name in folder, and makes sure the name is still its:
// a join that removes stale staging files may have taken it for one in between.
bool lockAsOwn(int file, int folder, const QByteArray &name)
{
    if (::flock(file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    struct stat mine, there;
    return ::fstat(file, &mine) == 0 &&
           ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, there);
}

// Removes from folder, in one look at it, what joins that died before their end left there: the
// staging files of this user that no running join holds (their lock went with the process), and
// kept joins whose record is gone.
void removeLeftovers(int folder, OrphanedJoins &orphans)
{
    UniqueFd readable = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY);
    if (!readable)
        return;
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(readable.get()), ::closedir);
    if (!dir)
        return;
    const int dirFd = readable.release();
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (!IsStagingName(name)) {
            orphans.RemoveIfOrphaned(dirFd, name);
            continue;
        }
        const UniqueFd file = OpenAt(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        struct stat st, there;
        if (file && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == FileSystemUser() &&
            ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, there))
            ::unlinkat(dirFd, name.constData(), 0);
    }
}

// The bytes a file of size bytes takes on the file system of fd, counted high: its blocks and
// what the file system may need to find them (indirect blocks, extent trees).
qint64 blocksFor(int fd, qint64 bytes)
{
    struct statvfs s;
    qint64 block = 4096;
    if (::fstatvfs(fd, &s) == 0 && (s.f_frsize > 0 || s.f_bsize > 0))
        block = qint64(s.f_frsize > 0 ? s.f_frsize : s.f_bsize);
    const qint64 blocks = bytes / block + 1;
    // One block of pointers per block/4 data blocks (ext2's indirect blocks), doubled for the
    // blocks that point at those, and a few for the file's own records.
    const qint64 pointers = std::max<qint64>(block / 4, 1);
    const qint64 meta = 2 * (blocks / pointers + 1) + 4;
    qint64 total;
    if (__builtin_mul_overflow(blocks + meta, block, &total))
        return std::numeric_limits<qint64>::max();
    return total;
}

enum class StagingKind { Any, Named, Unnamed };

} // namespace

struct OutputFile::Staging
{
    Mode mode = Mode::Closed;
    UniqueFd target;            // the existing destination, open for writing (Replace, InPlace)
    UniqueFd folder;            // the folder the join is linked into (Create, Replace)
    QByteArray finalName;       // its name there
    UniqueFd staged;            // the new content
    UniqueFd stagingFolder;     // where staged was made
    QByteArray stagingPath;     // that folder's path (InPlace)
    QByteArray stagedName;      // staged's name there, while it has one
    UniqueFd destinationFolder; // the folder the destination is in, when known
    // InPlace: the file's real path, the folder for the record, and the room reserved.
    QByteArray targetPath;
    UniqueFd recordFolder;
    qint64 reservedEnd = 0;
    int error = 0;

    ~Staging()
    {
        releaseReservation();
        dropStaged();
    }

    // The destination exists as found (an O_PATH descriptor of what name in folder leads to).
    bool openExisting(int found, int folderFd, const QByteArray &name, int follow,
                      const OutputOptions &options, const QByteArray &absolute)
    {
        struct stat st;
        if (::fstat(found, &st) != 0) {
            error = errno;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = NotARegularFile;
            return false;
        }
        // Where the kernel found it: the folder and the name a rename would replace.
        UniqueFd realFolder;
        const QByteArray real = realPath(found);
        const auto [realFolderPath, realName] = SplitPath(real);
        if (!realName.isEmpty()) {
            realFolder = OpenAt(AT_FDCWD, realFolderPath, O_PATH | O_DIRECTORY);
            struct stat there;
            if (realFolder &&
                (::fstatat(realFolder.get(), realName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                 !sameFile(st, there)))
                realFolder.reset();
        }
        if (!openTarget(st, realFolder ? realFolder.get() : folderFd, realFolder ? realName : name,
                        realFolder ? O_NOFOLLOW : follow))
            return false;
        targetPath = realFolder ? real : absolute;

        // A rename keeps the file what it was only for the user's own file with no other name,
        // in a folder the user may write to (creating the staged file there proves it) and may
        // remove names from, when it is no mount point and the new file can have its group.
        const bool appendOnly = realFolder && isAppendOnly(realFolder.get());
        if (realFolder && !appendOnly && st.st_nlink == 1 && st.st_uid == FileSystemUser() &&
            !isMountPoint(target.get(), realFolder.get()) &&
            stage(realFolder.get(), 0600, options.namedStaging ? StagingKind::Named : StagingKind::Any)) {
            struct stat stagedStat;
            if (::fstat(staged.get(), &stagedStat) == 0 &&
                (stagedStat.st_gid == st.st_gid || ::fchown(staged.get(), uid_t(-1), st.st_gid) == 0)) {
                copyInodeFlags(target.get(), staged.get());
                mode = Mode::Replace;
                folder = std::move(realFolder);
                finalName = realName;
                destinationFolder = duplicate(folder.get());
                return true;
            }
            dropStaged();
        }
        destinationFolder = std::move(realFolder);
        return openInPlace(options, appendOnly);
    }

    // Opens the file found (st) as name in folder for writing, as a plain write opens it: the
    // permission it needs and the kernel's rule for an open that may create (O_CREAT) a file in
    // a sticky folder (fs.protected_regular) are checked on this very file.
    bool openTarget(const struct stat &st, int in, const QByteArray &name, int follow)
    {
        target = OpenAt(in, name, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | follow, 0);
        struct stat opened;
        if (!target || ::fstat(target.get(), &opened) != 0)
            return false;
        if (sameFile(st, opened))
            return true; // the non-blocking flag has no effect on a regular file
        // It went meanwhile, and the open made an empty file of mode 0 in its place: away with it.
        if ((follow & O_NOFOLLOW) && opened.st_size == 0 && opened.st_nlink == 1 &&
            opened.st_uid == FileSystemUser() && (opened.st_mode & 07777) == 0)
            ::unlinkat(in, name.constData(), 0);
        target.reset();
        return false;
    }

    // The join is written into the file at the end: staged beside it where its folder may be
    // written, else in the unfinished folder, which also takes the record.
    bool openInPlace(const OutputOptions &options, bool appendOnly)
    {
        recordFolder = OpenUnfinishedFolder(true);
        if (!recordFolder) {
            error = errno;
            return false;
        }
        const StagingKind kind = options.namedStaging ? StagingKind::Named : StagingKind::Any;
        if (destinationFolder && !appendOnly && stage(destinationFolder.get(), 0600, kind)) {
            stagingPath = SplitPath(targetPath).folder;
        } else if (stage(recordFolder.get(), 0600, kind)) {
            stagingPath = EncodePath(UnfinishedFolder()) + '/';
        } else {
            return false;
        }
        mode = Mode::InPlace;
        return true;
    }

    // Nothing exists as name in folder, or a link there leads to nothing.
    bool openNew(UniqueFd into, QByteArray name, bool named)
    {
        struct stat link;
        if (::fstatat(into.get(), name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISLNK(link.st_mode))
                return false; // it appeared meanwhile
            // A link to a missing file: the kernel creates that file, as for a plain write,
            // with all its rules for links. The file lives only for an instant; the join takes
            // its place at the end.
            const UniqueFd probe = OpenAt(into.get(), name, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK, 0600);
            struct stat created, there;
            if (!probe || ::fstat(probe.get(), &created) != 0 || !S_ISREG(created.st_mode))
                return false;
            const auto [realFolderPath, realName] = SplitPath(realPath(probe.get()));
            if (realName.isEmpty())
                return false;
            UniqueFd realFolder = OpenAt(AT_FDCWD, realFolderPath, O_PATH | O_DIRECTORY);
            if (!realFolder ||
                ::fstatat(realFolder.get(), realName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                !sameFile(created, there))
                return false;
            // Anything but the empty file just made is somebody's: leave it alone.
            if (created.st_size != 0 || created.st_nlink != 1 || created.st_uid != FileSystemUser())
                return false;
            ::unlinkat(realFolder.get(), realName.constData(), 0);
            into = std::move(realFolder);
            name = realName;
        } else if (errno != ENOENT) {
            return false;
        }
        // In an append-only folder a named staging file could never go again: only an unnamed one.
        const StagingKind kind =
            isAppendOnly(into.get()) ? StagingKind::Unnamed : (named ? StagingKind::Named : StagingKind::Any);
        // The kernel gives the new file the permissions of a plain create (umask, default ACL).
        if (!stage(into.get(), 0666, kind))
            return false;
        mode = Mode::Create;
        folder = std::move(into);
        finalName = name;
        destinationFolder = duplicate(folder.get());
        return true;
    }

    // Starts the staging file in folder, locked. It must be linkable into folder at the end:
    // an unnamed file is used where the file system has them and /proc can name it, a named one
    // elsewhere.
    bool stage(int into, mode_t perms, StagingKind kind)
    {
        if (kind != StagingKind::Named && !realPath(into).isEmpty()) {
            staged = OpenAt(into, ".", O_TMPFILE | O_RDWR, perms);
            if (staged) {
                ::flock(staged.get(), LOCK_EX | LOCK_NB);
                stagingFolder = duplicate(into);
                return true;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return false;
        }
        if (kind == StagingKind::Unnamed)
            return false;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = StagingName(RandomId());
            UniqueFd file = OpenAt(into, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, perms);
            if (!file && errno == EEXIST)
                continue;
            if (!file)
                return false;
            if (!lockAsOwn(file.get(), into, name))
                continue;
            staged = std::move(file);
            stagingFolder = duplicate(into);
            stagedName = name;
            return true;
        }
        return false;
    }

    void dropStaged()
    {
        if (!stagedName.isEmpty())
            ::unlinkat(stagingFolder.get(), stagedName.constData(), 0);
        stagedName.clear();
        staged.reset();
    }

    // Reserves room for bytes in the file written in place; error tells why it cannot be. What
    // a failed attempt took beyond the file's end goes with releaseReservation().
    bool reserve(qint64 bytes)
    {
        reservedEnd = std::max(reservedEnd, bytes);
        if (bytes <= 0 ||
            RetryOnInterrupt([&] { return ::fallocate(target.get(), FALLOC_FL_KEEP_SIZE, 0, bytes); }) == 0)
            return true;
        error = (errno == ENOSPC || errno == EDQUOT) ? 0 : errno;
        return false;
    }

    // Whether the file system of the file written in place can reserve room at all. Nothing is
    // held: room held during the copy would stay hidden beyond the file's end after a crash.
    bool canReserve()
    {
        const bool ok = reserve(1) || error == 0;
        releaseReservation();
        return ok;
    }

    // Whether writing into the file copies its blocks: on btrfs (unless chattr +C) and wherever
    // the file shares blocks with another, an overwrite takes new room for every byte, and a
    // reservation (fallocate) does not hold it.
    bool writesCopyBlocks() const
    {
        struct statfs fs;
        if (::fstatfs(target.get(), &fs) == 0 && fs.f_type == BTRFS_SUPER_MAGIC) {
            int flags = 0;
            return ::ioctl(target.get(), FS_IOC_GETFLAGS, &flags) != 0 || !(flags & FS_NOCOW_FL);
        }
        return HasSharedBlocks(target.get());
    }

    // The room a write of bytes into the file takes on its disk beyond what it holds.
    qint64 inPlaceNeed(qint64 bytes) const
    {
        struct stat st;
        if (::fstat(target.get(), &st) != 0)
            return blocksFor(target.get(), bytes);
        if (writesCopyBlocks())
            return blocksFor(target.get(), bytes);
        return std::max<qint64>(blocksFor(target.get(), bytes) - qint64(st.st_blocks) * 512, 0);
    }

    // Gives back the room reserved beyond the file's end.
    void releaseReservation()
    {
        struct stat st;
        if (mode != Mode::InPlace || reservedEnd == 0 || !target || ::fstat(target.get(), &st) != 0)
            return;
        const qint64 block = std::max<qint64>(st.st_blksize, 512);
        const qint64 from = (qint64(st.st_size) + block - 1) / block * block;
        if (reservedEnd > from)
            ::fallocate(target.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, reservedEnd - from);
    }

    // Gives the staged file the name as in into: links the unnamed one (never replacing), or
    // renames the named one there, replacing or not.
    bool nameStaged(int into, const QByteArray &as, bool replace)
    {
        const int from = stagingFolder.get();
        if (stagedName.isEmpty()) {
            if (RetryOnInterrupt([&] {
                    return ::linkat(AT_FDCWD, procPath(staged.get()).constData(), into, as.constData(),
                                    AT_SYMLINK_FOLLOW);
                }) != 0)
                return false;
        } else if (replace) {
            if (::renameat(from, stagedName.constData(), into, as.constData()) != 0)
                return false;
        } else if (::renameat2(from, stagedName.constData(), into, as.constData(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                return false;
            // No rename that refuses to replace here: a second name, then the staged one goes.
            if (::linkat(from, stagedName.constData(), into, as.constData(), 0) != 0)
                return false;
            ::unlinkat(from, stagedName.constData(), 0);
        }
        stagingFolder = duplicate(into);
        stagedName = as;
        return true;
    }

    CommitResult create()
    {
        if (::fdatasync(staged.get()) != 0 || !nameStaged(folder.get(), finalName, false))
            return {CommitResult::Status::Failed, errno};
        stagedName.clear();
        if (!SyncFolder(folder.get()))
            return {CommitResult::Status::NotDurable, errno};
        return {CommitResult::Status::Done, 0};
    }

    CommitResult replace()
    {
        // One writer per file: a write into it in place, or its recovery, ends first.
        LockForWriting(target.get());
        struct stat st;
        if (::fstat(target.get(), &st) != 0)
            return {CommitResult::Status::Failed, errno};
        copyXattrs(target.get(), staged.get());
        // Last, since an ACL sets the group bits too. A file with a new owner never keeps the
        // set-user-ID or set-group-ID bit.
        if (::fchmod(staged.get(), st.st_mode & 01777) != 0 || ::fdatasync(staged.get()) != 0)
            return {CommitResult::Status::Failed, errno};
        // An unnamed file cannot be renamed over another: it gets a short name first.
        if (stagedName.isEmpty()) {
            bool named = false;
            for (int attempt = 0; !named && attempt < 100; ++attempt)
                if (!(named = nameStaged(folder.get(), StagingName(RandomId()), false)) && errno != EEXIST)
                    break;
            if (!named)
                return {CommitResult::Status::Failed, errno};
        }
        if (::renameat(stagingFolder.get(), stagedName.constData(), folder.get(), finalName.constData()) !=
            0) {
            // A file mounted on its own, which the look at open() could not tell: written in place.
            if (errno == EBUSY && (recordFolder = OpenUnfinishedFolder(true))) {
                stagingPath = SplitPath(targetPath).folder;
                mode = Mode::InPlace;
                return writeInPlace();
            }
            return {CommitResult::Status::Failed, errno};
        }
        stagedName.clear();
        if (!SyncFolder(folder.get()))
            return {CommitResult::Status::NotDurable, errno};
        return {CommitResult::Status::Done, 0};
    }

    CommitResult writeInPlace();
    CommitResult giveUp(WriteRecord &record, int failure, Room room = {});
    CommitResult putKeptJoinInPlace(WriteRecord &record, qint64 size);
};

// The join is first made recoverable: on the disk, under a name of its own, with a record of
// where it goes. Only then is the file written; the record and the join go once it holds the
// join on the disk. Signals that would end the program wait for the end.
CommitResult OutputFile::Staging::writeInPlace()
{
    using Status = CommitResult::Status;
    // One writer per file: another join or the recovery of an interrupted one ends first. Taken
    // before the signals are held, so that Ctrl+C still ends a join that waits here.
    LockForWriting(target.get());
    const HoldTerminatingSignals hold;
    struct stat stagedStat;
    if (::fstat(staged.get(), &stagedStat) != 0 || ::fdatasync(staged.get()) != 0)
        return {Status::Failed, errno};
    const qint64 size = stagedStat.st_size;

    const QByteArray joinFolder = realPath(stagingFolder.get());
    PendingWrite pending;
    if (!DescribeWrite(target.get(), targetPath, staged.get(),
                       (joinFolder.isEmpty() ? stagingPath : joinFolder + '/') + KeptJoinName("x"), pending))
        return {Status::Failed, errno ? errno : EIO};
    WriteRecord record;
    if (!record.write(recordFolder.get(), pending))
        return {Status::Failed, errno};
    // The join's name goes before its record: a record without its join is one whose write
    // never began or had ended.
    if (!nameStaged(stagingFolder.get(), KeptJoinName(record.id()), false))
        return giveUp(record, errno);
    MarkKeptJoin(staged.get(), record.id(), stagingFolder.get());
    if (!SyncFolder(stagingFolder.get()))
        return giveUp(record, errno);
    return putKeptJoinInPlace(record, size);
}

// Gives up a write in place before its first byte: the join and its record go.
CommitResult OutputFile::Staging::giveUp(WriteRecord &record, int failure, Room room)
{
    releaseReservation();
    dropStaged();
    if (SyncFolder(stagingFolder.get()))
        record.remove();
    return CommitResult{CommitResult::Status::Failed, failure, room};
}

// Writes the kept join, which its record names, into the file.
CommitResult OutputFile::Staging::putKeptJoinInPlace(WriteRecord &record, qint64 size)
{
    using Status = CommitResult::Status;
    // Room last: a crash from here on leaves it to the next start, which writes the file. A
    // reservation holds no room where the write copies blocks: the free space must do.
    const qint64 needed = inPlaceNeed(size);
    const qint64 free = FreeSpace(target.get());
    if (writesCopyBlocks() && free >= 0 && free < needed)
        return giveUp(record, ENOSPC, {needed, free});
    if (!reserve(size))
        return error ? giveUp(record, error) : giveUp(record, ENOSPC, {needed, free});

    const InPlaceWrite written = WriteStagedInto(staged.get(), target.get(), size);
    if (written.outcome != InPlaceWrite::Outcome::Done) {
        // The join and its record stay: the next start writes the join into the file.
        stagedName.clear();
        record.keep();
        return {written.outcome == InPlaceWrite::Outcome::FlushFailed ? Status::NotDurable
                                                                      : Status::WrittenInPart,
                written.error};
    }
    // The join goes before its record, and the record only once that is on the disk: a join
    // whose record is gone would be lost sight of. A join that cannot go keeps its record, so
    // the next start removes it.
    if (::unlinkat(stagingFolder.get(), stagedName.constData(), 0) != 0 || !SyncFolder(stagingFolder.get())) {
        stagedName.clear();
        record.keep();
        return {Status::Done, 0};
    }
    stagedName.clear();
    record.remove();
    return {Status::Done, 0};
}

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;

bool OutputFile::open(const QString &destination, const OutputOptions &options)
{
    cancel();
    m_destination = destination;
    m_error = 0;
    m_room = {};
    if (destination.isEmpty())
        return false;
    const QByteArray native = EncodePath(destination);
    const auto [folderPath, name] = SplitPath(native);
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    const QByteArray folderName = folderPath.isEmpty() ? QByteArray(".") : folderPath;
    // A process that may write into somebody else's folder walks to it name by name, following
    // only the links it trusts.
    UniqueFd folder = options.links == LinkRule::OwnOnly ? OpenOwnFolder(folderName)
                                                         : OpenAt(AT_FDCWD, folderName, O_PATH | O_DIRECTORY);
    if (!folder) {
        m_error = errno;
        return false;
    }

    int follow = 0;
    if (options.links == LinkRule::OwnOnly) {
        struct stat folderStat, link;
        if (::fstat(folder.get(), &folderStat) != 0)
            return false;
        if (folderStat.st_uid != FileSystemUser())
            follow = O_NOFOLLOW; // nobody can swap a link in under us after the check
        else if (::fstatat(folder.get(), name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(link.st_mode) && link.st_uid != FileSystemUser())
            return false;
    }

    auto staging = std::make_unique<Staging>();
    // O_PATH opens nothing: a pipe or a device is looked at, never opened.
    const UniqueFd found = OpenAt(folder.get(), name, O_PATH | follow);
    bool ok = false;
    if (found)
        ok = staging->openExisting(found.get(), folder.get(), name, follow, options,
                                   EncodePath(AbsolutePath(destination)));
    else if (errno == ENOENT)
        ok = staging->openNew(std::move(folder), name, options.namedStaging);
    // Anything else is a loop of links, a link the system refuses to follow, no permission...
    if (!ok) {
        m_error = staging->error ? staging->error : errno;
        return false;
    }
    // Joins that died before their end left their staging files here; their lock went with them.
    struct stat home, staged;
    const bool apart = staging->destinationFolder &&
                       (::fstat(staging->destinationFolder.get(), &home) != 0 ||
                        ::fstat(staging->stagingFolder.get(), &staged) != 0 || !sameFile(home, staged));
    OrphanedJoins orphans;
    if (apart)
        removeLeftovers(staging->destinationFolder.get(), orphans);
    removeLeftovers(staging->stagingFolder.get(), orphans);
    m_staging = std::move(staging);
    return true;
}

OutputFile::Mode OutputFile::mode() const
{
    return m_staging ? m_staging->mode : Mode::Closed;
}

int OutputFile::handle() const
{
    return m_staging ? m_staging->staged.get() : -1;
}

bool OutputFile::hasRoomFor(qint64 bytes, qint64 stagedSpace)
{
    if (!m_staging)
        return false;
    // What each file system involved must take: the staged join wherever it is staged, and
    // for a join written in place what the file does not hold already.
    struct Need
    {
        int fd;
        dev_t device;
        qint64 bytes;
    };
    QList<Need> needs;
    auto need = [&](int fd, dev_t device, qint64 count) {
        if (count <= 0)
            return;
        for (Need &n : needs)
            if (n.device == device) {
                n.bytes += count;
                return;
            }
        needs.append({fd, device, count});
    };
    struct stat st;
    if (::fstat(m_staging->staged.get(), &st) == 0)
        need(m_staging->staged.get(), st.st_dev,
             blocksFor(m_staging->staged.get(), stagedSpace >= 0 ? std::min(stagedSpace, bytes) : bytes));
    const bool inPlace = m_staging->mode == Mode::InPlace;
    if (inPlace && ::fstat(m_staging->target.get(), &st) == 0)
        need(m_staging->target.get(), st.st_dev, m_staging->inPlaceNeed(bytes));
    m_room = {};
    for (const Need &n : std::as_const(needs)) {
        const qint64 free = FreeSpace(n.fd);
        if (free >= 0 && free < n.bytes) {
            m_room = {n.bytes, free};
            return false;
        }
    }
    if (inPlace && !m_staging->canReserve()) {
        m_error = m_staging->error;
        return false;
    }
    return true;
}

bool OutputFile::flushStaged()
{
    return m_staging && ::fdatasync(m_staging->staged.get()) == 0;
}

CommitResult OutputFile::commit()
{
    CommitResult result;
    if (!m_staging)
        return result;
    switch (m_staging->mode) {
    case Mode::Create:
        result = m_staging->create();
        break;
    case Mode::Replace:
        result = m_staging->replace();
        break;
    case Mode::InPlace:
        result = m_staging->writeInPlace();
        break;
    case Mode::Closed:
        break;
    }
    m_staging.reset();
    return result;
}

void OutputFile::cancel()
{
    m_staging.reset();
}

} // namespace platform
