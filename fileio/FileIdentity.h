#pragma once
// Who a file is, in terms that outlive the process and cannot be taken over by another file:
// the file system by its own identity (its UUID, not the device number a disk happens to get at
// mount time), the inode, and what tells a reused inode from the one before it (the inode's
// generation and its birth time, where the file system keeps them).

#include "UniqueFd.h"

#include <QByteArray>

#include <optional>

namespace platform {

struct FileIdentity
{
    QByteArray fileSystem; // "uuid:<hex>" or, where the file system has no UUID, "fsid:<hex>"
    quint64 inode = 0;
    std::optional<quint64> generation;
    std::optional<qint64> birth; // nanoseconds since the epoch

    // The same file: the same file system and inode, and the same generation and birth time
    // wherever both sides know them.
    bool sameFileAs(const FileIdentity &other) const;
    // "fs inode generation birth" in one line of text ("-" for what is not known).
    QByteArray text() const;
    static std::optional<FileIdentity> fromText(const QByteArray &text);
};

// The identity of the file system holding fd (open in any mode, O_PATH included); empty when it
// cannot be told.
QByteArray FileSystemIdentity(int fd);
// The identity of the open file; nothing when it cannot be told.
std::optional<FileIdentity> IdentityOf(int fd);

// Waits until this open file description holds the one exclusive lock that every writer of a
// destination takes for the whole put-in-place (joins in this process, in others, and the
// recovery of interrupted writes): one writer per file. A file system without locks (ENOLCK,
// some network file systems) passes. Released when the descriptor is closed.
bool LockForWriting(int fd);

} // namespace platform
