#include "InterruptedWrites.h"

#include "FileIO.h"
#include "FolderWalk.h"
#include "NativePath.h"
#include "Paths.h"
#include "SignalGuard.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <climits>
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

constexpr char kRecordSuffix[] = ".record";
// A record whose file was found changed, replaced or removed, once that was said: it stays as
// long as its kept join does, so that the join is never one without a record.
constexpr char kToldSuffix[] = ".told";
constexpr char kRecordHeader[] = "didezo unfinished join 2";
constexpr char kLegacyHeader[] = "didezo unfinished join 1";
constexpr char kJoinMark[] = "user.didezo.kept-join";
constexpr qint64 kMaxRecord = 64 * 1024;

bool isIdChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isId(QByteArrayView id)
{
    return id.size() == 8 && std::all_of(id.begin(), id.end(), isIdChar);
}

// The id of a kept join's name (".didezo-" + id + ".join"), or empty.
QByteArray keptJoinId(const QByteArray &name)
{
    static const QByteArray prefix = ".didezo-", suffix = ".join";
    if (name.size() != prefix.size() + 8 + suffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(suffix))
        return {};
    const QByteArray id = name.mid(prefix.size(), 8);
    return isId(id) ? id : QByteArray();
}

// The names in folder (open as O_PATH) that end with suffix.
QByteArrayList namesEndingWith(int folder, const char *suffix)
{
    UniqueFd readable = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY);
    if (!readable)
        return {};
    std::unique_ptr<DIR, int (*)(DIR *)> dir(::fdopendir(readable.get()), ::closedir);
    if (!dir)
        return {};
    readable.release();
    QByteArrayList names;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name.endsWith(suffix) && name.size() > qsizetype(std::strlen(suffix)))
            names << name;
    }
    return names;
}

// Whether a and b hold the same bytes, size bytes each, read from their start.
bool sameContent(int a, int b, qint64 size)
{
    struct stat st;
    if (::fstat(b, &st) != 0 || st.st_size != size)
        return false;
    constexpr qint64 kChunk = 1 << 20;
    QByteArray x(kChunk, Qt::Uninitialized), y(kChunk, Qt::Uninitialized);
    for (qint64 at = 0; at < size; at += kChunk) {
        const size_t want = size_t(std::min(kChunk, size - at));
        if (::pread(a, x.data(), want, at) != ssize_t(want) ||
            ::pread(b, y.data(), want, at) != ssize_t(want) ||
            std::memcmp(x.constData(), y.constData(), want) != 0)
            return false;
    }
    return true;
}

// The bytes of fd from at, at most count, fewer at its end; nothing when it cannot be read.
std::optional<QByteArray> readAt(int fd, qint64 at, qint64 count)
{
    QByteArray bytes(std::max<qint64>(count, 0), Qt::Uninitialized);
    qint64 got = 0;
    while (got < count) {
        const ssize_t n =
            RetryOnInterrupt([&] { return ::pread(fd, bytes.data() + got, size_t(count - got), at + got); });
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

QByteArray blockHash(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(BlockHashSize);
}

enum class Proof {
    Ours,      // what the interrupted write can have left
    Untouched, // exactly the old file
    NotOurs,   // anything else: an edit since, whatever its place
};

// What the file (readable, of sizeNow bytes) holds: the write went from the start in order, and
// after a power cut any of its blocks may or may not have reached the disk; so each block must
// be the join's or the old file's, and the size one the write can have left (between the old
// size and the join's, or the join's). An edit since leaves anything else somewhere.
Proof judgeContent(int file, qint64 sizeNow, int join, const PendingWrite &pending)
{
    const qint64 top = std::max(pending.oldSize, pending.size);
    if (sizeNow != pending.size && (sizeNow < pending.oldSize || sizeNow > top))
        return Proof::NotOurs;
    if (!pending.oldReadable)
        return Proof::Ours; // the file could not be read before: its identity and size are all there is
    const qint64 oldBlocks = pending.oldBlocks.size() / BlockHashSize;
    bool allOld = sizeNow == pending.oldSize;
    constexpr qint64 kChunk = 256 * HashedBlockSize;
    for (qint64 from = 0; from < sizeNow; from += kChunk) {
        const std::optional<QByteArray> here = readAt(file, from, std::min(kChunk, sizeNow - from));
        const std::optional<QByteArray> joined =
            from < pending.size ? readAt(join, from, std::min(kChunk, pending.size - from)) : QByteArray();
        if (!here || !joined || here->size() != std::min(kChunk, sizeNow - from))
            return Proof::NotOurs;
        for (qint64 at = 0; at < here->size(); at += HashedBlockSize) {
            const qint64 block = (from + at) / HashedBlockSize;
            const QByteArray bytes = here->mid(at, HashedBlockSize);
            const QByteArray joinBytes = joined->mid(at, HashedBlockSize);
            // The join's bytes, and past its end, while the file is not yet cut there, the old ones.
            const bool isJoin = !joinBytes.isEmpty() && bytes.startsWith(joinBytes) &&
                                (bytes.size() == joinBytes.size() || sizeNow > pending.size);
            const bool isOld =
                block < oldBlocks && from + at + bytes.size() <= pending.oldSize &&
                (from + at + bytes.size() == pending.oldSize || bytes.size() == HashedBlockSize) &&
                blockHash(bytes) == pending.oldBlocks.mid(block * BlockHashSize, BlockHashSize);
            if (!isJoin && !isOld)
                return Proof::NotOurs;
            allOld = allOld && isOld;
        }
    }
    return allOld ? Proof::Untouched : Proof::Ours;
}

// Where a file named in a record is now.
struct Located
{
    enum class Where {
        Found,   // file holds it, open as asked
        Missing, // its disk is there, and the file under that name is not it (or none is)
        Away,    // its disk is not there
        Refused, // the way to it cannot be walked safely now (error)
    };
    Where where = Where::Missing;
    UniqueFd file;
    UniqueFd folder;
    int error = 0;
};

// The deepest folder of path that can be reached, walking it as OpenOwnFolder does.
UniqueFd deepestFolder(QByteArray path)
{
    while (true) {
        if (UniqueFd folder = OpenOwnFolder(path.isEmpty() ? QByteArray("/") : path))
            return folder;
        if (path.isEmpty() || path == "/")
            return {};
        while (path.endsWith('/') && path.size() > 1)
            path.chop(1);
        path = SplitPath(path).folder;
    }
}

// Finds the file of a record by its path, walked with the owner rule (a link is followed only
// where this user or root made it, in a folder of theirs), and by its identity: never another
// file that took its name or its inode number. The disk is told by its file system, so a disk
// mounted again under another device number is the same disk.
Located locate(const QByteArray &path, const FileIdentity &id, int flags)
{
    Located found;
    const auto [folderPath, name] = SplitPath(path);
    found.folder = OpenOwnFolder(folderPath);
    if (!found.folder && errno != ENOENT && errno != ENOTDIR) {
        found.where = Located::Where::Refused;
        found.error = errno;
        return found;
    }
    if (found.folder) {
        found.file = OpenAt(found.folder.get(), name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        const int openError = errno;
        if (found.file) {
            const std::optional<FileIdentity> now = IdentityOf(found.file.get());
            if (now && now->sameFileAs(id)) {
                found.where = Located::Where::Found;
                return found;
            }
            found.file.reset();
        } else if (openError != ENOENT && openError != ELOOP && openError != ENOTDIR) {
            // There, but it cannot be opened now (no permission, immutable...): tried again later.
            struct stat st;
            const UniqueFd look = OpenAt(found.folder.get(), name, O_PATH | O_NOFOLLOW);
            const std::optional<FileIdentity> now = look ? IdentityOf(look.get()) : std::nullopt;
            if (now && now->fileSystem == id.fileSystem && now->inode == id.inode &&
                ::fstat(look.get(), &st) == 0 && S_ISREG(st.st_mode)) {
                found.where = Located::Where::Refused;
                found.error = openError;
                return found;
            }
        }
    }
    // Not here: gone from its disk, or its disk is not there (an empty mount point, another
    // disk in its place, or no folder left at all).
    const UniqueFd nearest =
        found.folder ? UniqueFd(::fcntl(found.folder.get(), F_DUPFD_CLOEXEC, 0)) : deepestFolder(folderPath);
    found.where = nearest && FileSystemIdentity(nearest.get()) == id.fileSystem ? Located::Where::Missing
                                                                                : Located::Where::Away;
    return found;
}

// The path of an open file, or empty when /proc cannot tell it.
QByteArray realPathOf(int fd)
{
    char buffer[PATH_MAX];
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(proc.constData(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer || buffer[0] != '/')
        return {};
    return QByteArray(buffer, n);
}

// Removes the kept join, if it is still the one of the record, and makes that last.
bool removeJoin(Located &join, const QByteArray &path)
{
    const QByteArray name = SplitPath(path).name;
    if (::unlinkat(join.folder.get(), name.constData(), 0) != 0 && errno != ENOENT)
        return false;
    return SyncFolder(join.folder.get());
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

QByteArray BlocksName(const QByteArray &id)
{
    return id + ".blocks";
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
    if (name.size() != prefix.size() + 8 || !name.startsWith(prefix))
        return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), isIdChar);
}

QString UnfinishedFolder()
{
    const QString base = OwnDataFolder();
    return base.isEmpty() ? QString() : base + QLatin1String("/Corvane/Didezo/Unfinished");
}

UniqueFd OpenUnfinishedFolder(bool create)
{
    const QString folder = UnfinishedFolder();
    if (folder.isEmpty()) {
        errno = ENOENT;
        return {};
    }
    return OpenOwnFolder(EncodePath(folder), create, 0700);
}

bool DescribeWrite(int target, const QByteArray &targetPath, int join, const QByteArray &joinPath,
                   PendingWrite &into)
{
    const std::optional<FileIdentity> targetId = IdentityOf(target), joinId = IdentityOf(join);
    struct stat targetStat, joinStat;
    if (!targetId || !joinId || ::fstat(target, &targetStat) != 0 || ::fstat(join, &joinStat) != 0)
        return false;
    into = {};
    into.target = realPathOf(target);
    if (into.target.isEmpty())
        into.target = targetPath;
    into.targetId = *targetId;
    into.oldSize = targetStat.st_size;
    into.join = joinPath;
    into.joinId = *joinId;
    into.size = joinStat.st_size;
    // How the file begins now, read through a descriptor of its own: it is open for writing
    // only, and may not be readable at all (then its identity and size must do).
    const UniqueFd readable =
        OpenAt(AT_FDCWD, "/proc/self/fd/" + QByteArray::number(target), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    into.oldReadable = bool(readable);
    if (!readable)
        return true;
    constexpr qint64 kChunk = 256 * HashedBlockSize;
    into.oldBlocks.reserve(qsizetype((into.oldSize + HashedBlockSize - 1) / HashedBlockSize * BlockHashSize));
    for (qint64 from = 0; from < into.oldSize; from += kChunk) {
        const std::optional<QByteArray> bytes =
            readAt(readable.get(), from, std::min(kChunk, into.oldSize - from));
        if (!bytes || bytes->isEmpty()) {
            // It shrank or cannot be read: it tells nothing beyond its identity and size.
            into.oldBlocks.clear();
            into.oldReadable = false;
            return true;
        }
        for (qint64 at = 0; at < bytes->size(); at += HashedBlockSize)
            into.oldBlocks += blockHash(bytes->mid(at, HashedBlockSize));
    }
    return true;
}

QByteArray RecordText(const PendingWrite &write)
{
    QByteArray text = QByteArray(kRecordHeader) + '\n';
    text += "target=" + write.target.toHex() + '\n';
    text += "target-id=" + write.targetId.text() + '\n';
    text += "old-size=" + QByteArray::number(write.oldSize) + '\n';
    text += "old-blocks=" +
            (write.oldReadable ? QByteArray::number(write.oldBlocks.size() / BlockHashSize) : "-") + '\n';
    text += "join=" + write.join.toHex() + '\n';
    text += "join-id=" + write.joinId.text() + '\n';
    text += "size=" + QByteArray::number(write.size) + '\n';
    return text + "end\n";
}

namespace {

// The id of a record's name ("<id>.record" or "<id>.told").
QByteArray recordId(const QByteArray &name)
{
    return name.left(name.indexOf('.'));
}

// Removes a record and its block hashes, for good.
void dropRecord(int folder, const QByteArray &name)
{
    if (::unlinkat(folder, name.constData(), 0) == 0) {
        ::unlinkat(folder, BlocksName(recordId(name)).constData(), 0);
        SyncFolder(folder);
    }
}

// A record of the first version: device and inode numbers only.
std::optional<PendingWrite> parseLegacyRecord(const QByteArrayList &lines)
{
    if (lines.size() != 8 || lines.at(6) != "end" || !lines.at(7).isEmpty() ||
        !lines.at(1).startsWith("target=") || !lines.at(3).startsWith("join=") ||
        !lines.at(5).startsWith("size="))
        return std::nullopt;
    PendingWrite write;
    bool sizeOk = false;
    write.legacy = true;
    write.target = QByteArray::fromHex(lines.at(1).mid(7));
    write.join = QByteArray::fromHex(lines.at(3).mid(5));
    write.size = lines.at(5).mid(5).toLongLong(&sizeOk);
    if (!write.target.startsWith('/') || !write.join.startsWith('/') || !sizeOk)
        return std::nullopt;
    return write;
}

} // namespace

std::optional<PendingWrite> ParseRecord(const QByteArray &text)
{
    const QByteArrayList lines = text.split('\n');
    if (!lines.isEmpty() && lines.at(0) == kLegacyHeader)
        return parseLegacyRecord(lines);
    static const char *const keys[] = {"target", "target-id", "old-size", "old-blocks",
                                       "join",   "join-id",   "size"};
    constexpr int kKeys = int(std::size(keys));
    if (lines.size() != kKeys + 3 || lines.at(0) != kRecordHeader || lines.at(kKeys + 1) != "end" ||
        !lines.at(kKeys + 2).isEmpty())
        return std::nullopt;
    QByteArrayList values;
    for (int i = 0; i < kKeys; ++i) {
        const QByteArray prefix = QByteArray(keys[i]) + '=';
        if (!lines.at(i + 1).startsWith(prefix))
            return std::nullopt;
        values << lines.at(i + 1).mid(prefix.size());
    }
    PendingWrite write;
    bool oldSizeOk = false, sizeOk = false;
    write.target = QByteArray::fromHex(values[0]);
    const std::optional<FileIdentity> targetId = FileIdentity::fromText(values[1]);
    write.oldSize = values[2].toLongLong(&oldSizeOk);
    bool blocksOk = values[3] == "-";
    write.oldReadable = !blocksOk;
    const qint64 blocks = blocksOk ? 0 : values[3].toLongLong(&blocksOk);
    write.join = QByteArray::fromHex(values[4]);
    const std::optional<FileIdentity> joinId = FileIdentity::fromText(values[5]);
    write.size = values[6].toLongLong(&sizeOk);
    if (!write.target.startsWith('/') || !write.join.startsWith('/') || !targetId || !joinId || !oldSizeOk ||
        !sizeOk || write.size < 0 || write.oldSize < 0 || !blocksOk ||
        (write.oldReadable && blocks != (write.oldSize + HashedBlockSize - 1) / HashedBlockSize))
        return std::nullopt;
    write.targetId = *targetId;
    write.joinId = *joinId;
    return write;
}

bool WriteRecord::write(int folder, const PendingWrite &pending)
{
    keep();
    m_folder = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    const auto [joinFolder, joinName] = SplitPath(pending.join);
    for (int attempt = 0; m_folder && attempt < 100; ++attempt) {
        // The record and the join it names share an id, so that each finds the other.
        const QByteArray id = RandomId();
        const QByteArray name = id + kRecordSuffix;
        PendingWrite named = pending;
        named.join = joinFolder + KeptJoinName(id);
        const QByteArray text = RecordText(named);
        UniqueFd file = OpenAt(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (!file && errno == EEXIST)
            continue;
        if (!file)
            break;
        // Locked before anything else: the next start leaves a locked record alone. One that a
        // start took for an empty one in between is gone by now; another name then.
        struct stat mine, there;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue;
        if (::fstat(file.get(), &mine) != 0 ||
            ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            mine.st_ino != there.st_ino)
            continue;
        // The block hashes first: a record is complete only once they are on the disk.
        const QByteArray blocksName = BlocksName(id);
        const UniqueFd blocks = OpenAt(folder, blocksName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        if (!blocks || !WriteAll(blocks.get(), pending.oldBlocks.constData(), pending.oldBlocks.size()) ||
            ::fdatasync(blocks.get()) != 0 || !WriteAll(file.get(), text.constData(), text.size()) ||
            ::fdatasync(file.get()) != 0 || !SyncFolder(folder)) {
            const int error = errno;
            ::unlinkat(folder, name.constData(), 0);
            ::unlinkat(folder, blocksName.constData(), 0);
            errno = error;
            break;
        }
        m_file = std::move(file);
        m_name = name;
        m_id = id;
        return true;
    }
    m_folder.reset();
    return false;
}

void WriteRecord::remove()
{
    if (!m_name.isEmpty())
        dropRecord(m_folder.get(), m_name);
    keep();
}

void WriteRecord::keep()
{
    m_name.clear();
    m_file.reset();
    m_folder.reset();
}

namespace {

// What marks a kept join made in folder with id: the id and the folder's identity.
QByteArray joinMark(const QByteArray &id, int folder)
{
    struct stat st;
    if (::fstat(folder, &st) != 0)
        return {};
    return id + ' ' + FileSystemIdentity(folder) + ' ' + QByteArray::number(quint64(st.st_ino));
}

} // namespace

void MarkKeptJoin(int join, const QByteArray &id, int folder)
{
    const QByteArray mark = joinMark(id, folder);
    if (!mark.isEmpty())
        ::fsetxattr(join, kJoinMark, mark.constData(), size_t(mark.size()), 0);
}

void OrphanedJoins::RemoveIfOrphaned(int folder, const QByteArray &name)
{
    const QByteArray id = name.endsWith(".join") ? keptJoinId(name) : QByteArray();
    if (id.isEmpty())
        return;
    if (!m_records)
        m_records = OpenUnfinishedFolder(false);
    const int records = m_records->get();
    struct stat st, there, record;
    // A record of either kind still names it: never an orphan. Without the unfinished folder
    // nothing can be told: nothing goes.
    if (records < 0 ||
        ::fstatat(records, QByteArray(id + kRecordSuffix).constData(), &record, AT_SYMLINK_NOFOLLOW) == 0 ||
        ::fstatat(records, QByteArray(id + kToldSuffix).constData(), &record, AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT)
        return;
    const UniqueFd file = OpenAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    char mark[256];
    const ssize_t marked = file ? ::fgetxattr(file.get(), kJoinMark, mark, sizeof mark) : -1;
    const QByteArray expected = joinMark(id, folder);
    if (file && ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == FileSystemUser() &&
        !expected.isEmpty() && marked == expected.size() && QByteArrayView(mark, marked) == expected &&
        ::flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == there.st_ino &&
        st.st_dev == there.st_dev)
        ::unlinkat(folder, name.constData(), 0);
}

void RemoveOrphanedJoins(int folder)
{
    OrphanedJoins orphans;
    for (const QByteArray &name : namesEndingWith(folder, ".join"))
        orphans.RemoveIfOrphaned(folder, name);
}

InPlaceWrite WriteStagedInto(int staged, int target, qint64 size)
{
    const HoldTerminatingSignals hold;
    InPlaceWrite result;
    // A write drops file capabilities and, for anyone but root, set-user-ID and set-group-ID;
    // for root they go here.
    ::fremovexattr(target, "security.capability");
    struct stat st;
    if (::fstat(target, &st) == 0 && (st.st_mode & (S_ISUID | S_ISGID)))
        ::fchmod(target, st.st_mode & 01777);
    if (::lseek(target, 0, SEEK_SET) != 0 || !CopyFromStart(staged, target) ||
        RetryOnInterrupt([&] { return ::ftruncate(target, size); }) != 0) {
        result = {InPlaceWrite::Outcome::WriteFailed, errno ? errno : EIO};
        return result;
    }
    if (::fdatasync(target) != 0)
        result = {InPlaceWrite::Outcome::FlushFailed, errno};
    return result;
}

namespace {

// Sets a record aside once its change was said: it stays while its kept join does.
void markTold(int folder, const QByteArray &name)
{
    const QByteArray told = name.left(name.size() - qsizetype(std::strlen(kRecordSuffix))) + kToldSuffix;
    if (::renameat(folder, name.constData(), folder, told.constData()) == 0)
        SyncFolder(folder);
}

// Opens and locks a record of this user that no writer holds; nothing when it is another's, a
// writer's still at work, or no regular file.
UniqueFd takeRecord(int folder, const QByteArray &name, QByteArray &text)
{
    UniqueFd record = OpenAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (!record || ::fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != FileSystemUser() ||
        ::flock(record.get(), LOCK_EX | LOCK_NB) != 0)
        return {};
    const std::optional<QByteArray> read = readAt(record.get(), 0, std::min<qint64>(st.st_size, kMaxRecord));
    text = read.value_or(QByteArray());
    return record;
}

// Writes the kept join into the file, which this process holds as the one writer, and cleans
// up once the file holds it on the disk.
Recovered finishWrite(int folder, const QByteArray &name, Located &join, int target, Recovered done,
                      const PendingWrite &pending)
{
    InPlaceWrite written{InPlaceWrite::Outcome::WriteFailed, 0};
    // The room reserved at the time may have gone with a change of the file since.
    if (pending.size > 0 &&
        RetryOnInterrupt([&] { return ::fallocate(target, FALLOC_FL_KEEP_SIZE, 0, pending.size); }) != 0 &&
        (errno == ENOSPC || errno == EDQUOT))
        written.error = errno;
    else
        written = WriteStagedInto(join.file.get(), target, pending.size);
    if (written.outcome != InPlaceWrite::Outcome::Done) {
        done.kind = Recovered::Kind::Kept;
        done.error = written.error;
        return done;
    }
    // The join goes first, and the record only once that is on the disk: a record without its
    // join is one whose write had ended; a join without its record would be lost sight of.
    if (removeJoin(join, pending.join))
        dropRecord(folder, name);
    return done;
}

// The write that the record tells of, with the hashes of the file's old blocks; nothing when the
// record was written only in part (its file was never touched).
std::optional<PendingWrite> pendingWrite(int folder, const QByteArray &name, const QByteArray &text)
{
    std::optional<PendingWrite> pending = ParseRecord(text);
    if (!pending || !pending->oldReadable || pending->legacy)
        return pending;
    const UniqueFd blocks = OpenAt(folder, BlocksName(recordId(name)), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    const qint64 want = (pending->oldSize + HashedBlockSize - 1) / HashedBlockSize * BlockHashSize;
    const std::optional<QByteArray> hashes = blocks ? readAt(blocks.get(), 0, want) : std::nullopt;
    if (!hashes || hashes->size() != want)
        return std::nullopt;
    pending->oldBlocks = *hashes;
    return pending;
}

// What a join or a file that was not found as its record names it means. Without its join the
// write had not begun (the join gets its name after the record) or had ended (the join goes
// before the record); without its file, the file was changed.
std::optional<Recovered> notFound(const Located &located, bool isJoin, int folder, const QByteArray &name,
                                  Recovered done)
{
    switch (located.where) {
    case Located::Where::Found:
    case Located::Where::Missing:
        if (isJoin) {
            dropRecord(folder, name);
            return std::nullopt;
        }
        markTold(folder, name);
        done.kind = Recovered::Kind::Changed;
        return done;
    case Located::Where::Away:
        done.kind = Recovered::Kind::Away;
        return done;
    case Located::Where::Refused:
        done.kind = Recovered::Kind::Kept;
        done.error = located.error;
        return done;
    }
    return done;
}

// Finishes the write into the file found when its content proves it is ours (every block the
// join's or the old file's); otherwise says so once and leaves it.
std::optional<Recovered> judgeAndFinish(int folder, const QByteArray &name, Located &join, Located &target,
                                        const PendingWrite &pending, Recovered done)
{
    // One writer at a time: a join putting its own content in place right now ends first, and
    // what it leaves is judged below like any other change.
    LockForWriting(target.file.get());
    const UniqueFd readable = OpenAt(AT_FDCWD, "/proc/self/fd/" + QByteArray::number(target.file.get()),
                                     O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (::fstat(target.file.get(), &st) != 0) {
        done.kind = Recovered::Kind::Kept;
        done.error = errno;
        return done;
    }
    if (readable) {
        // It had ended, but for removing the join and the record.
        if (st.st_size == pending.size && sameContent(join.file.get(), readable.get(), pending.size) &&
            ::fdatasync(target.file.get()) == 0) {
            if (removeJoin(join, pending.join))
                dropRecord(folder, name);
            return std::nullopt;
        }
        const Proof proof = judgeContent(readable.get(), st.st_size, join.file.get(), pending);
        if (proof != Proof::Ours) {
            markTold(folder, name);
            done.kind = proof == Proof::Untouched ? Recovered::Kind::Untouched : Recovered::Kind::Changed;
            return done;
        }
    } else if (st.st_size != pending.size &&
               (st.st_size < pending.oldSize || st.st_size > std::max(pending.oldSize, pending.size))) {
        markTold(folder, name);
        done.kind = Recovered::Kind::Changed;
        return done;
    }
    return finishWrite(folder, name, join, target.file.get(), done, pending);
}

std::optional<Recovered> recoverOne(int folder, const QByteArray &name)
{
    QByteArray text;
    const UniqueFd record = takeRecord(folder, name, text); // held, and so locked, until the end
    if (!record)
        return std::nullopt;
    const std::optional<PendingWrite> pending = pendingWrite(folder, name, text);
    if (!pending) {
        dropRecord(folder, name); // written only in part: its file was never touched
        return std::nullopt;
    }
    Recovered done{Recovered::Kind::Finished, DecodePath(pending->target), DecodePath(pending->join), 0};
    if (pending->legacy) {
        // Nothing proves that the file is still the one it names: say where the join is, once.
        if (::access(pending->join.constData(), F_OK) != 0) {
            dropRecord(folder, name);
            return std::nullopt;
        }
        markTold(folder, name);
        done.kind = Recovered::Kind::Changed;
        return done;
    }
    Located join = locate(pending->join, pending->joinId, O_RDONLY);
    struct stat joinStat;
    if (join.where == Located::Where::Found &&
        (::fstat(join.file.get(), &joinStat) != 0 || joinStat.st_size != pending->size))
        join.where = Located::Where::Missing;
    if (join.where != Located::Where::Found)
        return notFound(join, true, folder, name, done);
    Located target = locate(pending->target, pending->targetId, O_WRONLY);
    if (target.where != Located::Where::Found)
        return notFound(target, false, folder, name, done);
    return judgeAndFinish(folder, name, join, target, *pending, done);
}

// A record whose change was said: it goes with its kept join, silently.
void revisitTold(int folder, const QByteArray &name)
{
    QByteArray text;
    const UniqueFd record = takeRecord(folder, name, text);
    if (!record)
        return;
    const std::optional<PendingWrite> pending = ParseRecord(text);
    if (!pending) {
        dropRecord(folder, name);
        return;
    }
    const bool gone = pending->legacy
                          ? ::access(pending->join.constData(), F_OK) != 0 && errno == ENOENT
                          : locate(pending->join, pending->joinId, O_RDONLY).where == Located::Where::Missing;
    if (gone)
        dropRecord(folder, name);
}

} // namespace

QList<Recovered> RecoverInterruptedWrites()
{
    const UniqueFd folder = OpenUnfinishedFolder(false);
    if (!folder)
        return {};
    QList<Recovered> recovered;
    for (const QByteArray &name : namesEndingWith(folder.get(), kRecordSuffix))
        if (std::optional<Recovered> one = recoverOne(folder.get(), name))
            recovered << *one;
    for (const QByteArray &name : namesEndingWith(folder.get(), kToldSuffix))
        revisitTold(folder.get(), name);
    // Block hashes whose record never got written, or went.
    for (const QByteArray &name : namesEndingWith(folder.get(), ".blocks")) {
        struct stat st;
        const QByteArray id = recordId(name);
        if (isId(id) &&
            ::fstatat(folder.get(), QByteArray(id + kRecordSuffix).constData(), &st, AT_SYMLINK_NOFOLLOW) !=
                0 &&
            errno == ENOENT &&
            ::fstatat(folder.get(), QByteArray(id + kToldSuffix).constData(), &st, AT_SYMLINK_NOFOLLOW) !=
                0 &&
            errno == ENOENT)
            ::unlinkat(folder.get(), name.constData(), 0);
    }
    RemoveOrphanedJoins(folder.get());
    return recovered;
}

QStringList RecoveryTexts(const QList<Recovered> &recovered, const RecoveryWords &words)
{
    static const RecoveryWords english;
    const auto wording = [&](QString RecoveryWords::*text) {
        return (words.*text).isEmpty() ? english.*text : words.*text;
    };
    QStringList texts;
    for (const Recovered &r : recovered) {
        const QString reason = QString::fromLocal8Bit(std::strerror(r.error));
        switch (r.kind) {
        case Recovered::Kind::Finished:
            texts << wording(&RecoveryWords::finished).arg(r.target);
            break;
        case Recovered::Kind::Kept:
            texts << wording(&RecoveryWords::kept).arg(r.target, r.join, reason);
            break;
        case Recovered::Kind::Changed:
            texts << wording(&RecoveryWords::changed).arg(r.target, r.join);
            break;
        case Recovered::Kind::Away:
            texts << wording(&RecoveryWords::away).arg(r.target, r.join);
            break;
        case Recovered::Kind::Untouched:
            texts << wording(&RecoveryWords::untouched).arg(r.target, r.join);
            break;
        }
    }
    return texts;
}

} // namespace platform
