#pragma once
// The file services a join needs: sources opened read-only and measured in 64 bits, and a copy
// that lets the kernel move the bytes where it can. The destination side is OutputFile.

#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <limits>

namespace platform {

// What error() gives for a name that is no regular file (a folder, a device, a pipe): a join
// reads only regular files, which end.
inline constexpr int NotARegularFile = -1;

// A file opened for reading only. Other programs may keep reading and writing it.
class SourceFile
{
public:
    SourceFile() = default;
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    // False when the path cannot be opened for reading or is not a regular file (a folder, a
    // device or a pipe would never end or block the join).
    bool open(const QString &path);
    // Why open() failed: an errno, or NotARegularFile.
    int error() const { return m_error; }
    void close();
    bool isOpen() const { return bool(m_fd); }
    // The size as it was when the file was opened (no further look at the disk).
    qint64 openedSize() const { return m_openedSize; }
    int handle() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
    qint64 m_openedSize = -1;
    int m_error = 0;
};

// Reads the whole content of the regular file at path, as large as it was when opened, into
// content. False when the path cannot be opened for reading, is not a regular file (a pipe is
// never waited on), is larger than maxSize bytes or cannot be read. Holds the whole file in
// memory.
bool ReadWholeFile(const QString &path, QByteArray &content,
                   qint64 maxSize = std::numeric_limits<qint64>::max());

// Writes size bytes from data at the current position of fd, however many calls that takes.
// False when a write fails (errno tells why) or writes nothing.
bool WriteAll(int fd, const char *data, qint64 size);

enum class CopyStatus { Ok, ReadError, WriteError };

struct CopyResult
{
    CopyStatus status = CopyStatus::Ok;
    qint64 copied = 0; // bytes that reached the output
    int error = 0;     // the errno of a read or write that failed
};

// Copies up to count bytes from the current position of source to the end of output, or until
// the source ends. Uses the kernel's copy where the two file systems allow it, plain reads and
// writes elsewhere. A short count in copied with status Ok means the source ended.
CopyResult CopyBytes(int sourceFd, int outputFd, qint64 count);

// Copies up to count bytes of in, from inOffset, to out at outOffset; neither file's position
// moves. Uses the kernel's copy where the two file systems allow it: within one file system
// that clones (XFS, btrfs), ranges aligned to its blocks then share blocks instead of being
// copied. Plain reads and writes elsewhere. A short count in copied with status Ok means the
// source ended.
CopyResult CopyRange(int in, qint64 inOffset, int out, qint64 outOffset, qint64 count);

// Asks the kernel to start writing out length bytes of fd from offset, without waiting.
void StartWriteback(int fd, qint64 offset, qint64 length);
// Waits until length bytes of fd from offset are on the disk (starting their writeout first).
// Together with StartWriteback it keeps a large output from running far ahead of the disk, so
// the final flush has little left to do.
void WaitWriteback(int fd, qint64 offset, qint64 length);

// Copies everything of in, from its start, to the end of out. False on any failure, with errno
// saying why.
bool CopyFromStart(int in, int out);

// Bytes free for this user on the file system holding path (a file or folder), or holding the
// open file fd; -1 if unknown. A file system without blocks (ramfs, some FUSE systems) reports
// 0 of 0 and takes writes all the same: its free space is unknown, not none.
qint64 FreeSpace(const QString &path);
qint64 FreeSpace(int fd);

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, reported like any
// other failed write, instead of the signal ending the program.
void IgnoreFileSizeLimitSignal();

} // namespace platform
