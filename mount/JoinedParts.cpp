#include "JoinedParts.h"

#include "NativePath.h"

#include <algorithm>
#include <cerrno>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

bool JoinedParts::Open(const QStringList &paths, OpenError &error)
{
    std::vector<Part> parts;
    parts.reserve(size_t(paths.size()));
    qint64 start = 0;
    for (const QString &path : paths) {
        Part part;
        part.path = path;
        // Without blocking on a FIFO given as a part: it is refused below, as no regular file.
        part.fd.reset(platform::RetryOnInterrupt([&] {
            return ::open(platform::EncodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        }));
        struct stat st
        {
        };
        if (!part.fd || ::fstat(part.fd.get(), &st) != 0) {
            error = {path, errno};
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            error = {path, 0};
            return false;
        }
        part.start = start;
        part.size = st.st_size;
        part.device = st.st_dev;
        part.inode = st.st_ino;
        part.modified = st.st_mtim;
        start += part.size;
        parts.push_back(std::move(part));
    }
    m_parts = std::move(parts);
    m_size = start;
    return true;
}

timespec JoinedParts::LatestModification() const
{
    timespec latest{};
    for (const Part &part : m_parts)
        if (std::tie(part.modified.tv_sec, part.modified.tv_nsec) > std::tie(latest.tv_sec, latest.tv_nsec))
            latest = part.modified;
    return latest;
}

JoinedParts::Place JoinedParts::Locate(qint64 offset) const
{
    if (offset >= m_size)
        return {PartCount(), 0};
    offset = std::max<qint64>(offset, 0);
    // The last part that starts at or before offset: empty parts before it start there too.
    const auto after = std::upper_bound(m_parts.begin(), m_parts.end(), offset,
                                        [](qint64 value, const Part &part) { return value < part.start; });
    const auto part = std::prev(after);
    return {int(part - m_parts.begin()), offset - part->start};
}

qint64 JoinedParts::Read(char *buffer, qint64 size, qint64 offset)
{
    if (offset < 0 || size < 0)
        return -EINVAL;
    size = std::clamp<qint64>(m_size - offset, 0, size);
    qint64 done = 0;
    for (Place place = Locate(offset); done < size; ++place.part, place.offset = 0) {
        Part &part = m_parts[size_t(place.part)];
        const qint64 count = std::min(size - done, part.size - place.offset);
        if (count == 0)
            continue;
        if (const int error = readPart(part, buffer + done, count, place.offset))
            return -error;
        done += count;
    }
    return done;
}

bool JoinedParts::unchanged(const Part &part) const
{
    struct stat st
    {
    };
    return ::fstat(part.fd.get(), &st) == 0 && st.st_size == part.size && st.st_ino == part.inode &&
           st.st_dev == part.device && st.st_mtim.tv_sec == part.modified.tv_sec &&
           st.st_mtim.tv_nsec == part.modified.tv_nsec;
}

// Reads exactly size bytes of part at offset: 0, or the errno to fail the read with.
int JoinedParts::readPart(Part &part, char *buffer, qint64 size, qint64 offset)
{
    {
        const std::lock_guard lock(m_checks);
        if (part.check == Check::Failed)
            return EIO;
    }
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = platform::RetryOnInterrupt(
            [&] { return ::pread(part.fd.get(), buffer + done, size_t(size - done), offset + done); });
        if (n < 0)
            return errno;
        if (n == 0) // truncated
            return EIO;
        done += n;
    }
    // Checked after reading: a write changes the modification time before it changes bytes, so a
    // write that raced with the read shows here.
    if (!unchanged(part))
        return EIO;
    return checkInOrder(part, buffer, size, offset) ? 0 : EIO;
}

bool JoinedParts::MayKeepCache() const
{
    const std::lock_guard lock(m_checks);
    return std::all_of(m_parts.begin(), m_parts.end(), [this](const Part &part) {
        return part.check != Check::Failed && part.check != Check::Pending && unchanged(part);
    });
}

bool JoinedParts::ChecksPending() const
{
    const std::lock_guard lock(m_checks);
    return std::any_of(m_parts.begin(), m_parts.end(),
                       [](const Part &part) { return part.check == Check::Pending; });
}

void JoinedParts::ExpectChecksums(int part, const QList<ChecksumExpectation> &expectations)
{
    const std::lock_guard lock(m_checks);
    Part &p = m_parts[size_t(part)];
    p.expectations = expectations;
    p.check = expectations.isEmpty() ? Check::None : Check::Pending;
    HashKinds kinds;
    for (const ChecksumExpectation &e : expectations)
        kinds |= e.kind;
    p.hasher.emplace(kinds);
    p.hashed = 0;
}

// Feeds what a read brought to the part's hasher while the part is being read in order, and
// judges the part at its end: false when it does not match.
bool JoinedParts::checkInOrder(Part &part, const char *data, qint64 size, qint64 offset)
{
    const std::lock_guard lock(m_checks);
    if (part.check != Check::Pending || offset > part.hashed || offset + size <= part.hashed)
        return true;
    const qint64 skip = part.hashed - offset;
    part.hasher->add(data + skip, size - skip);
    part.hashed += size - skip;
    if (part.hashed < part.size)
        return true;
    m_failure = FirstFailure(part.expectations, part.hasher->finish(), part.size, part.path);
    part.check = m_failure ? Check::Failed : Check::Passed;
    part.hasher.reset();
    return !m_failure;
}

std::optional<ChecksumFailure> JoinedParts::TakeFailure()
{
    const std::lock_guard lock(m_checks);
    return std::exchange(m_failure, std::nullopt);
}
