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
//  - Replace: the user's own file with one name, in a folder the user may write to. One atomic
//    rename replaces it; the new file keeps its group, permission bits (never set-user-ID or
//    set-group-ID), ACLs and extended attributes.
//  - InPlace: any other writable file (several hard links, another user's file, a folder the
//    user may not write to). A rename would change who owns it or split it from its other
//    names, so the complete join is written into the file itself, once room for it has been
//    reserved. Every failure before that write leaves the file as it was.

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
    // Whether bytes more bytes fit on every file system the join uses: where it is staged and
    // where it is put. A file system that cannot tell its free space counts as having room.
    bool hasRoomFor(qint64 bytes) const;
    // Flushes the staged content to the disk ahead of commit(), so that other work can go on
    // meanwhile and commit() has little left to wait for. Nothing to do when the join is written
    // in place, since its bytes go elsewhere at commit(). False when the disk failed to take
    // them: the join must then be cancelled, as a second flush may not see the failure again.
    // Waits for the disk: call it off the GUI thread.
    bool flushStaged();
    // Flushes the staged content to the disk and makes it the destination's content. Waits for
    // the disk: call it off the GUI thread. False when the content could not be written out or
    // put in place. Closes the file either way.
    bool commit();
    // Throws the staged content away; the destination is untouched.
    void cancel();

private:
    struct Staging;
    std::unique_ptr<Staging> m_staging;
    QString m_destination;
};

} // namespace platform
