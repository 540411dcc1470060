#pragma once
// The destination of a join: checked before any byte is copied, staged while the join runs, and
// put in place only when the whole join is there. Until commit() the destination stays exactly
// as it was; dropping the object throws the staged bytes away.

#include <QString>

#include <memory>

namespace platform {

class OutputFile
{
public:
    OutputFile();
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Checks that this user may replace destination and starts a staging file for the new
    // content. A destination that is a symbolic link stands for the file it points to. False
    // when the destination cannot be written. May wait for the disk: call it off the GUI thread.
    bool open(const QString &destination);
    bool isOpen() const;
    // The staging file: write the new content into it from its start, in order.
    int handle() const;
    // The destination as it was given to open().
    const QString &destination() const { return m_destination; }
    // Whether bytes more bytes fit where the join is staged and put in place. A file system
    // that cannot tell its free space counts as having room.
    bool hasRoomFor(qint64 bytes) const;
    // Flushes the staged content to the disk and makes it the destination's content, keeping
    // the destination's permission bits. Waits for the disk: call it off the GUI thread. False
    // when the content could not be written out or put in place.
    bool commit();
    // Throws the staged content away; the destination is untouched.
    void cancel();

private:
    struct Staging;
    std::unique_ptr<Staging> m_staging;
    QString m_destination;
};

} // namespace platform
