#pragma once
// The file services a join needs: sources opened read-only and measured in 64 bits, and a copy
// that lets the kernel move the bytes where it can. The destination side is OutputFile.

#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// What error() gives for a name that is no regular file (a folder, a device, a pipe): a join
// reads only regular files, which end.
inline constexpr int NotARegularFile = -1;

// Which file a name led to and what it was then: its device and inode, size and modification
// time (to the nanosecond). Equal stamps taken at two times: the same file, and nothing written
// to it in between as far as its size and time can tell.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds since the epoch

    bool sameFileAs(const FileStamp &other) const { return device == other.device && inode == other.inode; }
    bool operator==(const FileStamp &other) const = default;
};
FileStamp StampOf(const struct stat &st);

// A file opened for reading only. Other programs may keep reading and writing it.
// The folders of the files a list names, each opened once (O_PATH) and kept while the next file
// lies there too: a join of many files in one folder then walks that folder's path once, not
// once or twice per file. A folder that cannot be opened so leaves the path to the call, which
// then fails as it always did.
class FolderHandles
{
public:
    // Where native is to be looked up: the folder's handle and the last name, or AT_FDCWD and
    // native itself.
    std::pair<int, const char *> Resolve(const QByteArray &native);

private:
    QByteArray m_folder; // up to and including its last "/"
    UniqueFd m_fd;
};

class SourceFile
{
public:
    SourceFile() = default;
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    // False when the path cannot be opened for reading or is not a regular file (a folder, a
    // device or a pipe would never end or block the join).
    bool open(const QString &path, FolderHandles *folders = nullptr);
    // Why open() failed: an errno, or NotARegularFile.
    int error() const { return m_error; }
    void close();
    bool isOpen() const { return bool(m_fd); }
    // The size as it was when the file was opened (no further look at the disk).
    qint64 openedSize() const { return m_openedSize; }
    // The device that holds it, as it was when the file was opened.
    quint64 device() const { return m_device; }
    // The file as it was when opened.
    const FileStamp &stamp() const { return m_stamp; }
    int handle() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
    qint64 m_openedSize = -1;
    int m_error = 0;
    quint64 m_device = 0;
    FileStamp m_stamp;
};

// What a source is before it is opened.
struct SourceInfo
{
    qint64 size = -1;
    quint64 device = 0; // the device that holds it
    int error = 0;      // why it would not open, as SourceFile::error() says
};

// Whether SourceFile::open would open path, and its size and device as they are now, without
// opening it: a regular file this process may read (its permissions and ACLs allow it). Half
// the system calls of an open, which for a join of many small files is much of the work.
bool MeasureSource(const QString &path, SourceInfo &info, FolderHandles *folders = nullptr);

// Reads the whole content of the regular file at path, as large as it was when opened, into
// content. False when the path cannot be opened for reading, is not a regular file (a pipe is
// never waited on), is larger than maxSize bytes or cannot be read. Holds the whole file in
// memory.
bool ReadWholeFile(const QString &path, QByteArray &content,
                   qint64 maxSize = std::numeric_limits<qint64>::max());

// Writes size bytes from data at the current position of fd, however many calls that takes.
// False when a write fails (errno tells why) or writes nothing.
bool WriteAll(int fd, const char *data, qint64 size);
// Writes size bytes of data at offset at of fd, whatever the file's position. False with errno
// set when a write fails (ENOSPC when one writes nothing).
bool WriteAllAt(int fd, const char *data, qint64 size, qint64 at);

// Opens name relative to folder (AT_FDCWD for the current one), close-on-exec, again after a
// signal interrupted it.
UniqueFd OpenAt(int folder, const QByteArray &name, int flags, mode_t mode = 0);
// Makes what changed among the entries of folder (open in any mode, O_PATH too) last on the
// disk; false, with errno, when the disk reports an error.
bool SyncFolder(int folder);

enum class CopyStatus { Ok, ReadError, WriteError };

struct CopyResult
{
    CopyStatus status = CopyStatus::Ok;
    qint64 copied = 0; // bytes that reached the output
    int error = 0;     // the errno of a read or write that failed
};

// Copies up to count bytes of in, from inOffset, to out at outOffset; neither file's position
// moves. Uses the kernel's copy where the two file systems allow it: within one file system
// that clones (XFS, btrfs), ranges aligned to its blocks then share blocks instead of being
// copied. Plain reads and writes elsewhere. A short count in copied with status Ok means the
// source ended.
CopyResult CopyRange(int in, qint64 inOffset, int out, qint64 outOffset, qint64 count);

// Makes the count bytes at offset from of source the bytes at offset to of output by sharing
// their blocks (XFS with reflink, btrfs, ...): no bytes are copied and no space is taken. All or
// nothing: false when the kernel refuses (another file system, one that cannot share, offsets
// that are not whole blocks, a range whose end is not a whole block short of the source's end),
// and the bytes must then be copied. Where it fails, the output keeps its size.
bool CloneRange(int sourceFd, qint64 from, int outputFd, qint64 to, qint64 count);
// Whether CloneRange can share blocks between these two files: both on one file system that
// shares blocks. Asks the kernel with an empty clone, which changes nothing.
bool CanShareBlocks(int sourceFd, int outputFd);
// Whether any block of the open file is shared with another file (FIEMAP), so that writing it
// takes new room. False when the file system cannot tell.
bool HasSharedBlocks(int fd);

// The block size of the file system holding fd, the unit in which blocks are shared; 0 if
// unknown.
qint64 BlockSize(int fd);

// Asks the kernel to start writing out length bytes of fd from offset, without waiting.
void StartWriteback(int fd, qint64 offset, qint64 length);
// Waits until length bytes of fd from offset are on the disk (starting their writeout first).
// Together with StartWriteback it keeps a large output from running far ahead of the disk, so
// the final flush has little left to do.
void WaitWriteback(int fd, qint64 offset, qint64 length);

// Keeps one output close behind the disk: it is handed to the disk in segments of 8 MiB, and at
// most 4 segments may be on their way at once, so a large output never runs far ahead of the
// disk (a slow stick sees a steady stream) and the final flush has little left to do.
class Writeback
{
public:
    // Starts over for the output fd, written from its start.
    void reset(int fd);
    // bytes more were written at the end.
    void wrote(qint64 bytes);
    // bytes more were shared with another file, not written: nothing of them is to go to the
    // disk.
    void shared(qint64 bytes);

private:
    int m_fd = -1;
    qint64 m_written = 0;
    qint64 m_started = 0;
};

// Copies everything of in, from its start, to out at its position, which then follows the copy.
// False on any failure, with errno saying why.
bool CopyFromStart(int in, int out);

// Bytes free for this user on the file system holding path (a file or folder), or holding the
// open file fd; -1 if unknown. A file system without blocks (ramfs, some FUSE systems) reports
// 0 of 0 and takes writes all the same: its free space is unknown, not none.
qint64 FreeSpace(const QString &path);
qint64 FreeSpace(int fd);

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, reported like any
// other failed write, instead of the signal ending the program.
void IgnoreFileSizeLimitSignal();

// Whether two files as stat() saw them are one file: the same file under two names or links.
inline bool SameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace platform
