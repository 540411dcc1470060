#pragma once
// The file services a join needs: sources opened read-only and measured in 64 bits, an output
// staged in a temporary file beside its destination and put in place by one atomic rename, and
// a copy between them that lets the kernel move the bytes where it can.

#include <QString>

#include <memory>

class QTemporaryFile;

namespace platform {

// A file opened for reading only. Other programs may keep reading and writing it.
class SourceFile
{
public:
    SourceFile() = default;
    ~SourceFile();
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    // False when the path cannot be opened for reading or is not a regular file (a folder, a
    // device or a pipe would never end or block the join).
    bool open(const QString &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // The size as it is now; -1 when it cannot be told.
    qint64 size() const;
    int handle() const { return m_fd; }

private:
    int m_fd = -1;
};

// A new file content that replaces its destination only when committed; until then the
// destination stays exactly as it was, and dropping the object throws the staged bytes away.
class StagedOutput
{
public:
    StagedOutput();
    ~StagedOutput();
    StagedOutput(const StagedOutput &) = delete;
    StagedOutput &operator=(const StagedOutput &) = delete;

    // Starts a temporary file beside destination. A destination that is a symbolic link
    // stands for the file it points to. False when the folder cannot take a new file.
    bool open(const QString &destination);
    bool isOpen() const;
    // Readable and writable; bytes go at the current position.
    int handle() const;
    // The file the commit will replace (the link's target for a link).
    QString target() const { return m_target; }
    // Renames the staged file over the destination. An existing destination keeps its
    // permission bits. False when the data could not be written out or the rename failed.
    bool commit();
    // Throws the staged file away; the destination is untouched.
    void cancel();

private:
    std::unique_ptr<QTemporaryFile> m_file;
    QString m_target;
};

enum class CopyStatus { Ok, ReadError, WriteError };

struct CopyResult
{
    CopyStatus status = CopyStatus::Ok;
    qint64 copied = 0; // bytes that reached the output
};

// Copies up to count bytes from the current position of source to the end of output, or until
// the source ends. Uses the kernel's copy where the two file systems allow it, plain reads and
// writes elsewhere. A short count in copied with status Ok means the source ended.
CopyResult CopyBytes(int sourceFd, int outputFd, qint64 count);

// Asks the kernel to start writing out what was written to fd so far, without waiting, so the
// final flush of a large output has little left to do.
void StartWriteback(int fd);

// Copies everything of in, from its start, to the end of out. False on any failure.
bool CopyFromStart(int in, int out);

// Bytes free for this user on the file system holding path (a file or folder); -1 if unknown.
qint64 FreeSpace(const QString &path);

// Resolves symbolic links of path as far as they go, also for a link whose target is missing.
QString ResolveLinks(const QString &path);

} // namespace platform
