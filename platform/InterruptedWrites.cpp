/*
 * Lets an in-place write of a staged join over a target survive a crash. First a record naming the
 * target and the join by hex path, device:inode and size is written, synced and held under flock
 * in a private folder. Only then does WriteStagedInto copy the join over the target. At the next
 * start, RecoverInterruptedWrites looks at every record whose lock is free. It drops a record that
 * is partial or has no matching join. It reports a target that is gone or replaced, finishes a
 * target that already matches in silence, or writes it again. RecoveryTexts turns the outcomes
 * into messages.
 */
#include "InterruptedWrites.h"

#include "FileIO.h"
#include "FolderWalk.h"
#include "NativePath.h"
#include "Paths.h"
#include "SignalGuard.h"

#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

// A record longer than kMaxRecord is read only up to that size.
constexpr char kRecordSuffix[] = ".record";
constexpr char kRecordHeader[] = "didezo unfinished join 1";
constexpr qint64 kMaxRecord = 64 * 1024;

UniqueFd openAt(int folder, const QByteArray &name, int flags, mode_t mode = 0)
{
    // Always adds O_CLOEXEC and repeats the open while it is interrupted.
    return UniqueFd(
        RetryOnInterrupt([&] { return ::openat(folder, name.constData(), flags | O_CLOEXEC, mode); }));
}

bool syncFolder(int folder)
{
    // Reopens "." for reading, since the folder descriptor may be O_PATH, and fsync needs a
    // descriptor that is really open.
    const UniqueFd readable = openAt(folder, ".", O_RDONLY | O_DIRECTORY);
    return readable && ::fsync(readable.get()) == 0;
}

bool isIdChar(char c)
{
    // The same alphabet RandomId draws from.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The names in folder (open as O_PATH) that end with suffix.
QByteArrayList namesEndingWith(int folder, const char *suffix)
{
    // fdopendir needs a readable descriptor, not an O_PATH one.
    UniqueFd readable = openAt(folder, ".", O_RDONLY | O_DIRECTORY);
    if (!readable)
        return {};
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(readable.get()), ::closedir);
    if (!dir)
        return {};
    // Released only once the DIR owns the descriptor. closedir then closes it; if fdopendir had
    // failed, readable would still close it.
    readable.release();
    QByteArrayList names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        // The length test skips an entry named only by the suffix.
        if (name.endsWith(suffix) && name.size() > qsizetype(std::strlen(suffix)))
            names << name;
    }
    return names;
}

bool sameIds(int fd, dev_t device, ino_t inode, struct stat *out = nullptr)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    // Hands the caller the whole stat as well, for its size.
    if (out)
        *out = st;
    return st.st_dev == device && st.st_ino == inode;
}

// Removes the file at path if it is still the one of these ids, and makes that last.
void removeJoin(const QByteArray &path, dev_t device, ino_t inode)
{
    const auto [folderPath, name] = SplitPath(path);
    // An empty folder part means the file sits directly in the root.
    const UniqueFd folder = openAt(AT_FDCWD, folderPath.isEmpty() ? "/" : folderPath, O_PATH | O_DIRECTORY);
    struct stat st;
    // The name is checked without following links, so a link or another file put in the join's
    // place is left alone.
    if (!folder || ::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_dev != device || st.st_ino != inode)
        return;
    if (::unlinkat(folder.get(), name.constData(), 0) == 0)
        syncFolder(folder.get());
}

// Whether a and b hold the same bytes, size bytes each, read from their start.
bool sameContent(int a, int b, qint64 size)
{
    struct stat st;
    // Only b's size is checked here. The caller has already checked a's size.
    if (::fstat(b, &st) != 0 || st.st_size != size)
        return false;
    constexpr qint64 kChunk = 1 << 20;
    QByteArray x(kChunk, Qt::Uninitialized), y(kChunk, Qt::Uninitialized);
    for (qint64 at = 0; at < size; at += kChunk) {
        const size_t want = size_t(std::min(kChunk, size - at));
        // Any short read counts as a difference.
        if (::pread(a, x.data(), want, at) != ssize_t(want) ||
            ::pread(b, y.data(), want, at) != ssize_t(want) ||
            std::memcmp(x.constData(), y.constData(), want) != 0)
            return false;
    }
    return true;
}

// Finishes the write one record stands for, unless its writer still holds it. Nothing to tell
// when the record is another process's, or its write had not begun or had ended.
std::optional<Recovered> recoverOne(int folder, const QByteArray &name)
{
    const UniqueFd record = openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    // A record must be a regular file owned by this user with no lock on it. A held lock means its
    // writer is still running, so it is skipped.
    if (!record || ::fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != FileSystemUser() ||
        ::flock(record.get(), LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    const auto drop = [&] {
        ::unlinkat(folder, name.constData(), 0);
        syncFolder(folder);
    };
    // The lock taken above holds until record closes on return, even after drop unlinks the name.
    QByteArray text(std::min<qint64>(st.st_size, kMaxRecord), Qt::Uninitialized);
    const ssize_t got =
        RetryOnInterrupt([&] { return ::pread(record.get(), text.data(), size_t(text.size()), 0); });
    // A record cut short lacks "end" and fails ParseRecord, so it is dropped.
    const std::optional<PendingWrite> pending = got == text.size() ? ParseRecord(text) : std::nullopt;
    if (!pending) {
        drop(); // written only in part: its file was never touched
        return std::nullopt;
    }
    // Without its join the write had not begun (the join gets its name after the record) or
    // had ended (the join goes before the record).
    const UniqueFd join = openAt(AT_FDCWD, pending->join, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat joinStat;
    if (!join || !sameIds(join.get(), pending->joinDevice, pending->joinInode, &joinStat) ||
        joinStat.st_size != pending->size) {
        drop();
        return std::nullopt;
    }
    const UniqueFd target = openAt(AT_FDCWD, pending->target, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    // errno is saved now, before later calls overwrite it.
    const int openError = errno;
    Recovered done{Recovered::Kind::Finished, DecodePath(pending->target), DecodePath(pending->join), 0};
    // ENOENT means the target is gone. ELOOP means a link now stands at its path (O_NOFOLLOW).
    // Other ids mean another file. In each case only the record goes and the join stays, and the
    // join's path is reported.
    if ((!target && (openError == ENOENT || openError == ELOOP)) ||
        (target && !sameIds(target.get(), pending->targetDevice, pending->targetInode))) {
        done.kind = Recovered::Kind::Changed;
        drop();
        return done;
    }
    // It had ended, but for removing the join and the record.
    const UniqueFd readable = openAt(AT_FDCWD, pending->target, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (target && readable && sameIds(readable.get(), pending->targetDevice, pending->targetInode) &&
        sameContent(join.get(), readable.get(), pending->size) && ::fdatasync(target.get()) == 0) {
        removeJoin(pending->join, pending->joinDevice, pending->joinInode);
        drop();
        return std::nullopt;
    }
    // Used as it stands when the target could not be opened for a reason other than those above.
    InPlaceWrite written{InPlaceWrite::Outcome::WriteFailed, openError};
    // The room reserved at the time may have gone with a change of the file since.
    if (target && pending->size > 0 &&
        RetryOnInterrupt([&] { return ::fallocate(target.get(), FALLOC_FL_KEEP_SIZE, 0, pending->size); }) !=
            0 &&
        (errno == ENOSPC || errno == EDQUOT))
        written.error = errno;
    else if (target)
        written = WriteStagedInto(join.get(), target.get(), pending->size);
    // Both the record and the join stay, so the next start tries again.
    if (written.outcome != InPlaceWrite::Outcome::Done) {
        done.kind = Recovered::Kind::Kept;
        done.error = written.error;
        return done;
    }
    // The join goes before the record. A crash in between leaves a record without a join, which
    // the next start just drops.
    removeJoin(pending->join, pending->joinDevice, pending->joinInode);
    drop();
    return done;
}

QString idsText(dev_t device, ino_t inode)
{
    // Decimal device and inode: device 2049 with inode 131 gives "2049:131".
    return QStringLiteral("%1:%2").arg(quint64(device)).arg(quint64(inode));
}

bool parseIds(const QByteArray &text, dev_t &device, ino_t &inode)
{
    const qsizetype colon = text.indexOf(':');
    bool okDevice = false, okInode = false;
    device = dev_t(text.left(colon).toULongLong(&okDevice));
    inode = ino_t(text.mid(colon + 1).toULongLong(&okInode));
    // Both numbers must parse, and the colon must have text before it.
    return colon > 0 && okDevice && okInode;
}

} // namespace

QByteArray RandomId()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray id;
    for (int i = 0; i < 8; ++i)
        id += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return id;
}

QByteArray StagingName(const QByteArray &id)
{
    return ".didezo-" + id;
}

QByteArray KeptJoinName(const QByteArray &id)
{
    return ".didezo-" + id + ".join";
}

bool IsStagingName(const QByteArray &name)
{
    static const QByteArray prefix = ".didezo-";
    // Exactly the prefix plus 8 id characters. So ".didezo-abcd1234" matches, but a KeptJoinName
    // such as ".didezo-abcd1234.join" does not.
    if (name.size() != prefix.size() + 8 || !name.startsWith(prefix))
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), isIdChar);
}

QString UnfinishedFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Empty when there is no writable data location. OpenUnfinishedFolder then fails with ENOENT.
    return base.isEmpty() ? QString() : base + QLatin1String("/Corvane/Didezo/Unfinished");
}

UniqueFd OpenUnfinishedFolder(bool create)
{
    const QString folder = UnfinishedFolder();
    if (folder.isEmpty()) {
        errno = ENOENT;
        return {};
    }
    // The folder is opened with mode 0700, only for this user.
    return OpenOwnFolder(EncodePath(folder), create, 0700);
}

QByteArray RecordText(const PendingWrite &write)
{
    // Paths are written as hex, so no byte in them, newline included, can break the line layout.
    // Seven lines each end in '\n', which is the 8-piece split ParseRecord expects, the last piece
    // empty.
    QByteArray text = QByteArray(kRecordHeader) + '\n';
    text += "target=" + write.target.toHex() + '\n';
    text += "target-id=" + idsText(write.targetDevice, write.targetInode).toLatin1() + '\n';
    text += "join=" + write.join.toHex() + '\n';
    text += "join-id=" + idsText(write.joinDevice, write.joinInode).toLatin1() + '\n';
    text += "size=" + QByteArray::number(write.size) + '\n';
    return text + "end\n";
}

std::optional<PendingWrite> ParseRecord(const QByteArray &text)
{
    const QByteArrayList lines = text.split('\n');
    // The record is refused unless its first line is the header, its seventh is "end" and nothing
    // follows the final newline.
    if (lines.size() != 8 || lines.at(0) != kRecordHeader || lines.at(6) != "end" || !lines.at(7).isEmpty())
        return std::nullopt;
    PendingWrite write;
    bool sizeOk = false;
    const auto value = [&](int line, const char *key) {
        const QByteArray prefix = QByteArray(key) + '=';
        return lines.at(line).startsWith(prefix) ? lines.at(line).mid(prefix.size()) : QByteArray();
    };
    write.target = QByteArray::fromHex(value(1, "target"));
    write.join = QByteArray::fromHex(value(3, "join"));
    write.size = value(5, "size").toLongLong(&sizeOk);
    // Both paths must be absolute and the size must not be negative.
    if (!write.target.startsWith('/') || !write.join.startsWith('/') || !sizeOk || write.size < 0 ||
        !parseIds(value(2, "target-id"), write.targetDevice, write.targetInode) ||
        !parseIds(value(4, "join-id"), write.joinDevice, write.joinInode))
        return std::nullopt;
    return write;
}

bool WriteRecord::write(int folder, const PendingWrite &pending)
{
    // Forgets any earlier record but leaves it on disk.
    keep();
    // A copy of the folder descriptor, so remove works however long the caller's folder stays
    // open.
    m_folder = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    const QByteArray text = RecordText(pending);
    for (int attempt = 0; m_folder && attempt < 100; ++attempt) {
        const QByteArray name = RandomId() + kRecordSuffix;
        // O_EXCL with a fresh random name each time, for up to 100 tries.
        UniqueFd file = openAt(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (!file && errno == EEXIST)
            continue;
        if (!file)
            break;
        // Locked before anything else: the next start leaves a locked record alone. One that a
        // start took for an empty one in between is gone by now; another name then.
        struct stat mine, there;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;
        // The name must still lead to this file. A start that locked and dropped it before this
        // lock means another try with another name.
        if (::fstat(file.get(), &mine) != 0 ||
            ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            mine.st_ino != there.st_ino)
            continue;
        // The record and its name are on disk before the write it guards begins. On failure it is
        // unlinked, and errno still tells why.
        if (!WriteAll(file.get(), text.constData(), text.size()) || ::fdatasync(file.get()) != 0 ||
            !syncFolder(folder)) {
            const int error = errno;
            ::unlinkat(folder, name.constData(), 0);
            errno = error;
            break;
        }
        // Keeping the file open holds the lock, so a start running meanwhile leaves the record
        // alone.
        m_file = std::move(file);
        m_name = name;
        return true;
    }
    m_folder.reset();
    return false;
}

void WriteRecord::remove()
{
    // Unlinks the record, then releases its lock by closing it.
    if (!m_name.isEmpty())
        ::unlinkat(m_folder.get(), m_name.constData(), 0);
    keep();
}

void WriteRecord::keep()
{
    // Leaves the record on disk. Closing the file releases the lock, so the next start may recover
    // it.
    m_name.clear();
    m_file.reset();
    m_folder.reset();
}

InPlaceWrite WriteStagedInto(int staged, int target, qint64 size)
{
    const HoldTerminatingSignals hold;
    InPlaceWrite result;
    // A write drops file capabilities and, for anyone but root, set-user-ID and set-group-ID;
    // for root they go here.
    ::fremovexattr(target, "security.capability");
    struct stat st;
    // Clears set-user-ID and set-group-ID but keeps the sticky and permission bits.
    if (::fstat(target, &st) == 0 && (st.st_mode & (S_ISUID | S_ISGID)))
        ::fchmod(target, st.st_mode & 01777);
    // Rewrites from offset 0, then truncates to the join's size so the tail of longer old content
    // goes. For example, a 10 MB target and a 6 MB join end as 6 MB.
    if (::lseek(target, 0, SEEK_SET) != 0 || !CopyFromStart(staged, target) ||
        RetryOnInterrupt([&] { return ::ftruncate(target, size); }) != 0) {
        // Ensures the reported error is never 0.
        result = {InPlaceWrite::Outcome::WriteFailed, errno ? errno : EIO};
        return result;
    }
    // The bytes are all written here, but not known to be on the disk.
    if (::fdatasync(target) != 0)
        result = {InPlaceWrite::Outcome::FlushFailed, errno};
    return result;
}

QList<Recovered> RecoverInterruptedWrites()
{
    // The folder is not created: without it there is nothing to recover.
    const UniqueFd folder = OpenUnfinishedFolder(false);
    if (!folder)
        return {};
    QList<Recovered> recovered;
    for (const QByteArray &name : namesEndingWith(folder.get(), kRecordSuffix))
        if (std::optional<Recovered> one = recoverOne(folder.get(), name))
            recovered << *one;
    return recovered;
}

QStringList RecoveryTexts(const QList<Recovered> &recovered, const RecoveryWords &words)
{
    static const RecoveryWords english;
    const auto wording = [&](QString RecoveryWords::*text) {
        // Each field empty in words falls back to the same field of a default-constructed
        // RecoveryWords.
        return (words.*text).isEmpty() ? english.*text : words.*text;
    };
    QStringList texts;
    for (const Recovered &r : recovered) {
        // Computed for every kind but used only for Kept.
        const QString reason = QString::fromLocal8Bit(std::strerror(r.error));
        switch (r.kind) {
        case Recovered::Kind::Finished:
            texts << wording(&RecoveryWords::finished).arg(r.target);
            break;
        case Recovered::Kind::Kept:
            // %1 is the target, %2 the join and %3 why the write failed.
            texts << wording(&RecoveryWords::kept).arg(r.target, r.join, reason);
            break;
        case Recovered::Kind::Changed:
            texts << wording(&RecoveryWords::changed).arg(r.target, r.join);
            break;
        }
    }
    return texts;
}

} // namespace platform
