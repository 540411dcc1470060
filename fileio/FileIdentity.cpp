/*
 * Builds, compares and writes out the identity of an open file, and takes the writers' lock on it.
 * IdentityOf takes the inode and birth time from statx and the generation from FS_IOC_GETVERSION.
 * It gets the file-system string from FileSystemIdentity, which prefers the kernel's file-system
 * UUID. Without a UUID it falls back to statfs's fsid, or to the device number when the fsid is
 * all zeros. text and fromText turn an identity into four space-separated fields and back, so
 * sameFileAs can compare a stored identity with a live one.
 */
#include "FileIdentity.h"

#include <QByteArrayList>

#include <algorithm>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

// Linux 6.5 and later tell any file system's UUID; older headers lack the call.
#ifndef FS_IOC_GETFSUUID
struct fsuuid2
{
    // Set to the buffer's size before the call; the kernel replaces it with the UUID's real
    // length, which is checked against the buffer before any byte is read.
    __u8 len;
    __u8 uuid[16];
};
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct fsuuid2)
#endif

namespace platform {

namespace {

// Writes "-" for an unknown value, so every identity has exactly four space-separated fields.
template <typename T> QByteArray optionalText(const std::optional<T> &value)
{
    return value ? QByteArray::number(*value) : QByteArray("-");
}

// On "-" the value is left as it was (unknown in a fresh FileIdentity) and parsing succeeds;
// otherwise the result is the conversion's own success flag.
template <typename T> bool parseOptional(const QByteArray &text, std::optional<T> &into)
{
    if (text == "-")
        return true;
    bool ok = false;
    // Birth is signed, so a time before 1970 parses back; generation parses as unsigned.
    if constexpr (std::is_signed_v<T>)
        into = T(text.toLongLong(&ok));
    else
        into = T(text.toULongLong(&ok));
    return ok;
}

} // namespace

bool FileIdentity::sameFileAs(const FileIdentity &other) const
{
    // An empty file-system identity matches nothing, not even itself.
    if (fileSystem.isEmpty() || fileSystem != other.fileSystem || inode != other.inode)
        return false;
    // An unknown generation or birth on either side does not count against a match; only two
    // known, differing values do.
    if (generation && other.generation && *generation != *other.generation)
        return false;
    return !(birth && other.birth && *birth != *other.birth);
}

QByteArray FileIdentity::text() const
{
    // Example: inode 12, generation 3 and an unknown birth give "uuid:0a0b 12 3 -".
    return fileSystem + ' ' + QByteArray::number(inode) + ' ' + optionalText(generation) + ' ' +
           optionalText(birth);
}

std::optional<FileIdentity> FileIdentity::fromText(const QByteArray &text)
{
    const QByteArrayList parts = text.split(' ');
    if (parts.size() != 4 || !(parts[0].startsWith("uuid:") || parts[0].startsWith("fsid:")))
        return std::nullopt;
    FileIdentity id;
    bool ok = false;
    id.fileSystem = parts[0];
    id.inode = parts[1].toULongLong(&ok);
    if (!ok || !parseOptional(parts[2], id.generation) || !parseOptional(parts[3], id.birth))
        return std::nullopt;
    return id;
}

QByteArray FileSystemIdentity(int fd)
{
    // The ioctl needs a real open file; an O_PATH descriptor is opened again through /proc.
    UniqueFd reopened;
    int asked = fd;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_PATH)) {
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
        reopened = UniqueFd(::open(proc.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (reopened)
            asked = reopened.get();
    }
    fsuuid2 uuid{};
    uuid.len = sizeof uuid.uuid;
    // A file system made without a UUID reports zeros: no identity of its own.
    if (::ioctl(asked, FS_IOC_GETFSUUID, &uuid) == 0 && uuid.len > 0 && uuid.len <= sizeof uuid.uuid &&
        std::any_of(uuid.uuid, uuid.uuid + uuid.len, [](__u8 b) { return b != 0; }))
        return "uuid:" + QByteArray(reinterpret_cast<const char *>(uuid.uuid), uuid.len).toHex();
    // The statfs identity: made from the UUID on ext4 and btrfs, from the device elsewhere;
    // where even that is empty, the device numbers are all there is.
    struct statfs st;
    struct stat device;
    if (::fstatfs(fd, &st) != 0 || ::fstat(fd, &device) != 0)
        return {};
    const QByteArray fsid(reinterpret_cast<const char *>(&st.f_fsid), sizeof st.f_fsid);
    if (fsid.count('\0') == fsid.size())
        return "fsid:dev" + QByteArray::number(quint64(device.st_dev), 16) + '.' +
               QByteArray::number(qulonglong(st.f_type), 16);
    return "fsid:" + fsid.toHex() + '.' + QByteArray::number(qulonglong(st.f_type), 16);
}

std::optional<FileIdentity> IdentityOf(int fd)
{
    struct statx st;
    // The empty path with AT_EMPTY_PATH makes statx describe fd itself, O_PATH descriptors
    // included.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
        return std::nullopt;
    FileIdentity id;
    id.fileSystem = FileSystemIdentity(fd);
    if (id.fileSystem.isEmpty())
        return std::nullopt;
    id.inode = st.stx_ino;
    if (st.stx_mask & STATX_BTIME)
        id.birth = qint64(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
    int generation = 0;
    // Where the ioctl is not supported for this descriptor, generation stays unknown and
    // sameFileAs ignores it.
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0)
        id.generation = quint32(generation);
    return id;
}

bool LockForWriting(int fd)
{
    if (RetryOnInterrupt([&] { return ::flock(fd, LOCK_EX); }) == 0)
        return true;
    return errno == ENOLCK || errno == EOPNOTSUPP;
}

} // namespace platform
