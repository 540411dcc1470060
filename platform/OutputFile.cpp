#include "OutputFile.h"

#include "FileIO.h"
#include "Paths.h"
#include "UniqueFd.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

UniqueFd openAt(int folder, const QByteArray &name, int flags, mode_t mode = 0)
{
    return UniqueFd(
        RetryOnInterrupt([&] { return ::openat(folder, name.constData(), flags | O_CLOEXEC, mode); }));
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

// A short name for a staged file: never derived from the destination's, so a destination name
// of the longest length still leaves room.
QByteArray stagingName()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name = ".didezo-";
    for (int i = 0; i < 8; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return name;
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

// Tries fresh staging names with take until it takes one, and returns that name. Empty when
// take fails for any reason but the name being in use, or no free name turns up.
template <typename Take> QByteArray takeFreshName(Take take)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = stagingName();
        if (take(name))
            return name;
        if (errno != EEXIST)
            return {};
    }
    return {};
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
// drops those it got from its folder that from lacks. Attributes this user may not set (other
// namespaces, security labels) are left as they are.
void copyXattrs(int from, int to)
{
    const QByteArrayList wanted = xattrNames(from);
    for (const QByteArray &name : xattrNames(to))
        if (!wanted.contains(name))
            ::fremovexattr(to, name.constData());
    for (const QByteArray &name : wanted) {
        if (const std::optional<QByteArray> value = xattrValue(from, name))
            ::fsetxattr(to, name.constData(), value->constData(), size_t(value->size()), 0);
    }
}

bool syncFolder(int folder)
{
    const UniqueFd readable = openAt(folder, ".", O_RDONLY | O_DIRECTORY);
    return readable && ::fsync(readable.get()) == 0;
}

} // namespace

struct OutputFile::Staging
{
    Mode mode = Mode::Closed;
    UniqueFd target;      // the existing destination, open for writing (Replace, InPlace)
    UniqueFd folder;      // the folder the join is linked into (Create, Replace)
    QByteArray finalName; // its name there
    UniqueFd staged;      // the new content
    // A staged file with a name: where it is, until it is put in place.
    UniqueFd stagedFolder;
    QByteArray stagedName;

    ~Staging() { dropStaged(); }

    // The destination exists as found (an O_PATH descriptor of what name in folder leads to).
    bool openExisting(int found, int folderFd, const QByteArray &name, int follow, bool named)
    {
        struct stat st;
        if (::fstat(found, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        // The permission a plain write needs, checked on this very file.
        target = openAt(AT_FDCWD, procPath(found), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        if (!target && errno == ENOENT) {
            // No /proc: open the name again and make sure it is still the file looked at.
            target = openAt(folderFd, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | follow);
            struct stat again;
            if (target && (::fstat(target.get(), &again) != 0 || !sameFile(st, again)))
                return false;
        }
        // The non-blocking flag may stay: this is the regular file looked at, where it has no
        // effect.
        if (!target)
            return false;

        // Where the kernel found it: the folder and the name a rename would replace.
        UniqueFd realFolder;
        const auto [realFolderPath, realName] = SplitPath(realPath(target.get()));
        if (!realName.isEmpty()) {
            realFolder = openAt(AT_FDCWD, realFolderPath, O_PATH | O_DIRECTORY);
            struct stat there;
            if (realFolder &&
                (::fstatat(realFolder.get(), realName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                 !sameFile(st, there)))
                realFolder.reset();
        }

        // A rename keeps the file what it was only for the user's own file with no other name,
        // in a folder the user may write to (creating the staged file there proves it), and
        // when the new file can have the old one's group.
        if (realFolder && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
            stage(realFolder.get(), 0600, true, named)) {
            struct stat stagedStat;
            if (::fstat(staged.get(), &stagedStat) == 0 &&
                (stagedStat.st_gid == st.st_gid || ::fchown(staged.get(), uid_t(-1), st.st_gid) == 0)) {
                mode = Mode::Replace;
                folder = std::move(realFolder);
                finalName = realName;
                return true;
            }
            dropStaged();
        }
        // In place: staged beside the file where its folder allows, else in the temporary folder.
        if (!(realFolder && stage(realFolder.get(), 0600, false, named))) {
            const UniqueFd temporary =
                openAt(AT_FDCWD, QFile::encodeName(QDir::tempPath()), O_PATH | O_DIRECTORY);
            if (!temporary || !stage(temporary.get(), 0600, false, named))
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
            const UniqueFd probe = openAt(into.get(), name, O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK, 0600);
            struct stat created, there;
            if (!probe || ::fstat(probe.get(), &created) != 0 || !S_ISREG(created.st_mode))
                return false;
            const auto [realFolderPath, realName] = SplitPath(realPath(probe.get()));
            if (realName.isEmpty())
                return false;
            UniqueFd realFolder = openAt(AT_FDCWD, realFolderPath, O_PATH | O_DIRECTORY);
            if (!realFolder ||
                ::fstatat(realFolder.get(), realName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                !sameFile(created, there))
                return false;
            // Anything but the empty file just made is somebody's: leave it alone.
            if (created.st_size != 0 || created.st_nlink != 1 || created.st_uid != ::geteuid())
                return false;
            ::unlinkat(realFolder.get(), realName.constData(), 0);
            into = std::move(realFolder);
            name = realName;
        } else if (errno != ENOENT) {
            return false;
        }
        // The kernel gives the new file the permissions of a plain create (umask, default ACL).
        if (!stage(into.get(), 0666, true, named))
            return false;
        mode = Mode::Create;
        folder = std::move(into);
        finalName = name;
        return true;
    }

    // Starts the staging file in folder. keepName: it must be linkable into folder at the end;
    // otherwise it never needs a name. An unnamed file is used where the file system has them
    // and, for one to be linked in, /proc can name it; a short-lived named one elsewhere.
    bool stage(int into, mode_t perms, bool keepName, bool named)
    {
        if (!named && (!keepName || !realPath(into).isEmpty())) {
            staged = openAt(into, ".", O_TMPFILE | O_RDWR, perms);
            if (staged)
                return true;
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                return false;
        }
        const QByteArray candidate = takeFreshName([&](const QByteArray &name) {
            staged = openAt(into, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, perms);
            return bool(staged);
        });
        if (candidate.isEmpty())
            return false;
        if (keepName) {
            stagedFolder = UniqueFd(::fcntl(into, F_DUPFD_CLOEXEC, 0));
            stagedName = candidate;
        } else {
            ::unlinkat(into, candidate.constData(), 0);
        }
        return true;
    }

    void dropStaged()
    {
        if (!stagedName.isEmpty())
            ::unlinkat(stagedFolder.get(), stagedName.constData(), 0);
        stagedName.clear();
        stagedFolder.reset();
        staged.reset();
    }

    // Links the unnamed staged file in as name (no replacing) or renames the named one there.
    bool linkAs(const QByteArray &as, bool replace)
    {
        if (stagedName.isEmpty())
            return RetryOnInterrupt([&] {
                       return ::linkat(AT_FDCWD, procPath(staged.get()).constData(), folder.get(),
                                       as.constData(), AT_SYMLINK_FOLLOW);
                   }) == 0;
        if (replace) {
            if (::renameat(stagedFolder.get(), stagedName.constData(), folder.get(), as.constData()) != 0)
                return false;
        } else if (::renameat2(stagedFolder.get(), stagedName.constData(), folder.get(), as.constData(),
                               RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS)
                return false;
            // No rename that refuses to replace here: a second name, then the staged one goes.
            if (::linkat(stagedFolder.get(), stagedName.constData(), folder.get(), as.constData(), 0) != 0)
                return false;
            ::unlinkat(stagedFolder.get(), stagedName.constData(), 0);
        }
        stagedName.clear();
        return true;
    }

    bool create()
    {
        return ::fdatasync(staged.get()) == 0 && linkAs(finalName, false) && syncFolder(folder.get());
    }

    bool replace()
    {
        struct stat st;
        if (::fstat(target.get(), &st) != 0)
            return false;
        copyXattrs(target.get(), staged.get());
        // Last, since an ACL sets the group bits too. A file with a new owner never keeps the
        // set-user-ID or set-group-ID bit.
        if (::fchmod(staged.get(), st.st_mode & 01777) != 0 || ::fdatasync(staged.get()) != 0)
            return false;
        if (stagedName.isEmpty()) {
            // An unnamed file cannot be renamed over another: it gets a short name first.
            const QByteArray temporary =
                takeFreshName([&](const QByteArray &name) { return linkAs(name, false); });
            if (temporary.isEmpty())
                return false;
            if (::renameat(folder.get(), temporary.constData(), folder.get(), finalName.constData()) != 0) {
                ::unlinkat(folder.get(), temporary.constData(), 0);
                return false;
            }
        } else if (!linkAs(finalName, true)) {
            return false;
        }
        return syncFolder(folder.get());
    }

    bool writeInPlace()
    {
        struct stat st;
        if (::fstat(staged.get(), &st) != 0)
            return false;
        const qint64 size = st.st_size;
        const int fd = target.get();
        // Room first: up to here the destination is untouched, and a disk without room for the
        // join says so now rather than halfway through it.
        if (size > 0 &&
            RetryOnInterrupt([&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); }) != 0 &&
            errno != EOPNOTSUPP && errno != ENOSYS)
            return false;
        if (::lseek(fd, 0, SEEK_SET) != 0 || !CopyFromStart(staged.get(), fd) ||
            RetryOnInterrupt([&] { return ::ftruncate(fd, size); }) != 0)
            return false;
        // Writing clears these bits for anyone but root; for root, clear them here.
        if (::fstat(fd, &st) == 0 && (st.st_mode & (S_ISUID | S_ISGID)))
            ::fchmod(fd, st.st_mode & 01777);
        return ::fdatasync(fd) == 0;
    }
};

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;

bool OutputFile::open(const QString &destination, const OutputOptions &options)
{
    cancel();
    m_destination = destination;
    if (destination.isEmpty())
        return false;
    const auto [folderPath, name] = SplitPath(QFile::encodeName(destination));
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    UniqueFd folder =
        openAt(AT_FDCWD, folderPath.isEmpty() ? QByteArray(".") : folderPath, O_PATH | O_DIRECTORY);
    if (!folder)
        return false;

    int follow = 0;
    if (options.links == LinkRule::OwnOnly) {
        struct stat folderStat, link;
        if (::fstat(folder.get(), &folderStat) != 0)
            return false;
        if (folderStat.st_uid != ::geteuid())
            follow = O_NOFOLLOW; // nobody can swap a link in under us after the check
        else if (::fstatat(folder.get(), name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISLNK(link.st_mode) && link.st_uid != ::geteuid())
            return false;
    }

    auto staging = std::make_unique<Staging>();
    // O_PATH opens nothing: a pipe or a device is looked at, never opened.
    const UniqueFd found = openAt(folder.get(), name, O_PATH | follow);
    bool ok = false;
    if (found)
        ok = staging->openExisting(found.get(), folder.get(), name, follow, options.namedStaging);
    else if (errno == ENOENT)
        ok = staging->openNew(std::move(folder), name, options.namedStaging);
    // Anything else is a loop of links, a link the system refuses to follow, no permission...
    if (ok)
        m_staging = std::move(staging);
    return ok;
}

OutputFile::Mode OutputFile::mode() const
{
    return m_staging ? m_staging->mode : Mode::Closed;
}

int OutputFile::handle() const
{
    return m_staging ? m_staging->staged.get() : -1;
}

bool OutputFile::hasRoomFor(qint64 bytes) const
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
        need(m_staging->staged.get(), st.st_dev, bytes);
    if (m_staging->mode == Mode::InPlace && ::fstat(m_staging->target.get(), &st) == 0)
        need(m_staging->target.get(), st.st_dev, bytes - qint64(st.st_blocks) * 512);
    for (const Need &n : std::as_const(needs)) {
        const qint64 free = FreeSpace(n.fd);
        if (free >= 0 && free < n.bytes)
            return false;
    }
    return true;
}

bool OutputFile::flushStaged()
{
    if (!m_staging)
        return false;
    return m_staging->mode == Mode::InPlace || ::fdatasync(m_staging->staged.get()) == 0;
}

bool OutputFile::commit()
{
    if (!m_staging)
        return false;
    bool ok = false;
    switch (m_staging->mode) {
    case Mode::Create:
        ok = m_staging->create();
        break;
    case Mode::Replace:
        ok = m_staging->replace();
        break;
    case Mode::InPlace:
        ok = m_staging->writeInPlace();
        break;
    case Mode::Closed:
        break;
    }
    m_staging.reset();
    return ok;
}

void OutputFile::cancel()
{
    m_staging.reset();
}

} // namespace platform
