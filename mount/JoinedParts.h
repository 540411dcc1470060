#pragma once
// The parts of a set read as one file without joining them: each offset of the joined file maps
// to a part and an offset in it, and a read is served by pread from the part(s) it covers. Each
// part stays open from Open on, and a part that changed since (its size, modification time,
// inode or device) fails every read of it with EIO instead of giving other bytes. Read,
// MayKeepCache and TakeFailure may be called from several threads at once.

#include "Checksums.h"
#include "UniqueFd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

class JoinedParts
{
public:
    // Where an offset of the joined file lies: the part and the offset in it; part is
    // PartCount() for an offset at or past the end.
    struct Place
    {
        int part = 0;
        qint64 offset = 0;
    };
    // Why Open failed: the part, and the errno of the call that failed or, for a part that is
    // no regular file (a folder, a FIFO), 0.
    struct OpenError
    {
        QString path;
        int error = 0;
    };

    JoinedParts() = default;
    JoinedParts(const JoinedParts &) = delete;
    JoinedParts &operator=(const JoinedParts &) = delete;

    // Opens every part read-only and remembers who it is; false with error set when one cannot
    // be opened or is no regular file.
    bool Open(const QStringList &paths, OpenError &error);

    // The joined file's size: the sum of the parts'. O(1).
    qint64 Size() const { return m_size; }
    int PartCount() const { return int(m_parts.size()); }
    QString PartPath(int part) const { return m_parts[size_t(part)].path; }
    // The latest modification time among the parts: the joined file's.
    timespec LatestModification() const;
    // Where offset lies. O(log parts).
    Place Locate(qint64 offset) const;

    // Reads up to size bytes at offset into buffer: the number read, short only at the joined
    // file's end (0 past it), or -errno: EIO when a part it needs changed, was truncated, or
    // failed its checksum.
    qint64 Read(char *buffer, qint64 size, qint64 offset);

    // Whether pages read before may be served again: every part is as it was when opened, none
    // failed its checksum, and none still waits for its check (whose read in order must come
    // here whole). O(parts): one fstat each.
    bool MayKeepCache() const;

    // Whether some part still waits for its check. O(parts).
    bool ChecksPending() const;
    // Checks part against expectations (from its checksum files) on its first read from start
    // to end in order; a mismatch fails that read and every later one of the part with EIO.
    void ExpectChecksums(int part, const QList<ChecksumExpectation> &expectations);
    // The mismatch found since last asked, if any.
    std::optional<ChecksumFailure> TakeFailure();

private:
    enum class Check { None, Pending, Passed, Failed };
    struct Part
    {
        QString path;
        platform::UniqueFd fd;
        qint64 start = 0; // its first byte's offset in the joined file
        qint64 size = 0;
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        Check check = Check::None;
        QList<ChecksumExpectation> expectations;
        std::optional<Hasher> hasher;
        qint64 hashed = 0; // bytes from the part's start fed to hasher, in order
    };

    bool unchanged(const Part &part) const;
    int readPart(Part &part, char *buffer, qint64 size, qint64 offset);
    bool checkInOrder(Part &part, const char *data, qint64 size, qint64 offset);

    std::vector<Part> m_parts;
    qint64 m_size = 0;
    // Guards each part's check (its state, hasher and count) and m_failure; the parts' places
    // and identities never change after Open.
    mutable std::mutex m_checks;
    std::optional<ChecksumFailure> m_failure;
};
