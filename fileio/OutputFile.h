#pragma once
// The destination of a join: checked before any byte is copied, staged while the join runs, and
// put in place only when the whole join is there. Until commit() the destination stays exactly
// as it was; dropping the object throws the staged bytes away.
//
// The kernel finds the destination: it is opened as a plain write opens it, so every link rule
// and permission of the system applies, and the work goes on from the open file, never from a
// path worked out by hand. How commit() puts the join in place depends on what was found:
//  - Create: no file yet. The staged file gets its name only at the end; before that nothing
//    shows under the name.
//  - Replace: the user's own file with one name, in a folder the user may write to (not an
//    append-only one), that is no mount point of its own. One atomic rename replaces it; the new
//    file keeps its group, permission bits (never set-user-ID or set-group-ID), ACLs, extended
//    attributes (never file capabilities) and the inode flags a user may set (chattr +d, +A...).
//  - InPlace: any other writable file (several hard links, another user's file, a folder the
//    user may not write to, an append-only folder, a file mounted on its own). A rename would
//    change who owns it, split it from its other names or fail, so the complete join is written
//    into the file itself, once room for it has been reserved. That write is made recoverable
//    (InterruptedWrites.h): with the terminating signals held off, and with the whole join kept
//    on the disk, with a record of where it goes, until the file holds it.
// Every failure before the write into the file leaves it as it was.
//
// Each staging file is locked while its join runs. Staging files of this user that no running
// join holds any more (after a crash) are removed by the next join into their folder.

#include "FileIO.h"

#include <QString>

#include <memory>

namespace platform {

enum class LinkRule {
    // A symbolic link stands for the file it points to, as for a plain write.
    Follow,
    // As Follow, but a link as the last part of the path is followed only when the process's
    // user owns both the link and its folder; any other link is refused. For files a process
    // may write with someone else's home folder (a root process started with a user's HOME).
    OwnOnly,
};

struct OutputOptions
{
    LinkRule links = LinkRule::Follow;
    // Stages in a short named temporary file even where the file system offers unnamed ones.
    bool namedStaging = false;
};

// A disk too full for a join: the bytes needed there and those free (-1: not known).
struct Room
{
    qint64 needed = -1;
    qint64 free = -1;
};

// How commit() ended.
struct CommitResult
{
    enum class Status {
        Failed,     // the destination is as it was
        Done,       // the destination holds the join, on the disk
        NotDurable, // the destination holds the join, but the disk reported an error making it last
        // Written in place, the write into the file failed midway: the whole join is kept, with
        // its record, and the next start (RecoverInterruptedWrites) writes it into the file.
        WrittenInPart,
    };
    CommitResult() = default;
    CommitResult(Status status, int error, Room room = {}) : status(status), error(error), room(room) {}

    Status status = Status::Failed;
    int error = 0; // errno of what failed; 0 when nothing more is known
    Room room;     // where the disk was too full: its figures
    // Whether the destination holds the join.
    bool placed() const { return status == Status::Done || status == Status::NotDurable; }
};

class OutputFile
{
public:
    enum class Mode { Closed, Create, Replace, InPlace };

    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Checks that this user may write destination and starts a staging file for the new
    // content. False, with nothing changed on disk, when the destination cannot be written as
    // a plain write would: a missing folder, no permission, an immutable file, a link the
    // system refuses to follow or a loop of links, anything but a regular file (a pipe is never
    // waited for). May wait for the disk: call it off the GUI thread.
    bool open(const QString &destination, const OutputOptions &options = {});
    bool isOpen() const { return m_staging != nullptr; }
    // How commit() will put the join in place; Closed when not open.
    Mode mode() const;
    // The staging file, readable and writable: write the new content into it from its start,
    // in order.
    int handle() const;
    // The destination as it was given to open().
    const QString &destination() const { return m_destination; }
    // Whether a join of bytes fits on every file system the join uses: where it is staged and
    // where it is put, counting the blocks a file system needs to keep track of them. A file
    // system that cannot tell its free space counts as having room. For a join written in place
    // also false, with error() set, where the file system cannot reserve room in the file: a
    // write it could not finish would leave the file neither old nor new. The room itself is
    // reserved by commit(), before the first byte goes into the file. Where writing into the
    // file copies its blocks (btrfs, blocks shared with another file), it needs room for every
    // byte written, however large it is now. stagedSpace, when given,
    // is the new space the staged join takes where it shares blocks with its sources (less than
    // bytes); a join written in place still needs room for bytes in the file.
    bool hasRoomFor(qint64 bytes, qint64 stagedSpace = -1);
    // Why open() or hasRoomFor() failed, as an errno (or NotARegularFile), when there is more to
    // say than that the file cannot be written or the disk is full; else 0.
    int error() const { return m_error; }
    // When hasRoomFor() found a disk too full: the bytes needed there and those free.
    const Room &room() const { return m_room; }
    // Flushes the staged content to the disk ahead of commit(), so that other work can go on
    // meanwhile and commit() has little left to wait for. False when the disk failed to take
    // them: the join must then be cancelled, as a second flush may not see the failure again.
    // Waits for the disk: call it off the GUI thread.
    bool flushStaged();
    // Flushes the staged content to the disk and makes it the destination's content. A flush
    // that fails before the destination changed is final: nothing is put in place. Waits for
    // the disk: call it off the GUI thread. Closes the file either way.
    CommitResult commit();
    // Throws the staged content away; the destination is untouched.
    void cancel();

private:
    struct Staging;
    std::unique_ptr<Staging> m_staging;
    QString m_destination;
    int m_error = 0;
    Room m_room;
};

} // namespace platform
