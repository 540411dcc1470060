#include "SegmentHasher.h"

#include "UniqueFd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

// Small enough that what was read is still in the processor's cache when it is hashed: a
// larger read runs the hashing at the speed of memory (1 MiB made a verified join 40 % slower).
constexpr qint64 kBuffer = qint64(256) << 10;
// Buffers the reader may fill ahead of the whole's hashing. A thread that has to wait for the
// other sleeps until half of them are there for it, not a single one: woken for every buffer,
// the two threads took a tenth more processor time than one.
constexpr size_t kRing = 8;
constexpr size_t kHalf = kRing / 2;

int processors()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Hashes the whole on a thread of its own, from the buffers the reader filled and handed over in
// order. A buffer goes back to the reader once hashed.
class WholeThread
{
public:
    explicit WholeThread(Hasher &whole) : m_whole(whole), m_thread([this] { loop(); }) {}
    ~WholeThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    WholeThread(const WholeThread &) = delete;
    WholeThread &operator=(const WholeThread &) = delete;

    // The buffer to fill next. When every buffer is still to be hashed, waits until half are not.
    char *Free()
    {
        std::unique_lock lock(m_mutex);
        if (m_pending == kRing) {
            m_readerWaits = true;
            m_freed.wait(lock, [&] { return m_pending <= kHalf; });
            m_readerWaits = false;
        }
        return slot((m_first + m_pending) % kRing);
    }
    // The buffer Free() gave holds size bytes of the segment at index.
    void Hand(qint64 size, qsizetype index)
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            const size_t at = (m_first + m_pending) % kRing;
            m_sizes[at] = size;
            m_indexes[at] = index;
            ++m_pending;
            wake = m_hasherWaits && m_pending >= kHalf;
        }
        if (wake)
            m_wake.notify_one();
    }
    // Waits until every buffer handed over has been hashed. The segment whose bytes could not
    // be, or -1.
    qsizetype Drain()
    {
        std::unique_lock lock(m_mutex);
        m_draining = true;
        m_wake.notify_one();
        m_freed.wait(lock, [&] { return m_pending == 0; });
        m_draining = false;
        return m_failed;
    }

private:
    char *slot(size_t at) { return m_storage.data() + at * size_t(kBuffer); }

    // Hashes the buffers handed over until none is left, then sleeps until half are there.
    void loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_pending == 0) {
                m_hasherWaits = true;
                m_wake.wait(lock,
                            [&] { return m_quit || m_pending >= kHalf || (m_draining && m_pending > 0); });
                m_hasherWaits = false;
            }
            if (m_quit)
                return;
            // The first buffer stays the reader's to leave alone until it is handed back.
            const size_t at = m_first;
            const bool failed = m_failed >= 0;
            lock.unlock();
            bool hashed = true;
            try {
                if (!failed) // after a failure the whole is not computed
                    m_whole.add(slot(at), m_sizes[at]);
            } catch (...) {
                hashed = false;
            }
            lock.lock();
            if (!hashed)
                m_failed = m_indexes[at];
            m_first = (m_first + 1) % kRing;
            --m_pending;
            if ((m_readerWaits && m_pending == kHalf) || (m_draining && m_pending == 0))
                m_freed.notify_all();
        }
    }

    Hasher &m_whole; // this thread's alone while it runs
    std::vector<char> m_storage = std::vector<char>(kRing * size_t(kBuffer));
    std::array<qint64, kRing> m_sizes{};
    std::array<qsizetype, kRing> m_indexes{};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_freed;
    size_t m_first = 0;   // the buffer to hash next
    size_t m_pending = 0; // buffers handed over, not yet hashed
    qsizetype m_failed = -1;
    bool m_readerWaits = false; // in Free()
    bool m_hasherWaits = false; // for buffers
    bool m_draining = false;    // Drain() waits for the last buffers
    bool m_quit = false;
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace

struct SegmentHasher::Reader
{
    // A segment not yet read whole.
    struct Stretch
    {
        platform::UniqueFd fd;
        Hasher hasher;
        qsizetype index = 0;
        int error = 0;       // why fd could not be had, or why it could not be read
        qint64 added = 0;    // bytes that may be read
        qint64 offset = 0;   // bytes read, or passed over once it failed
        bool ended = false;  // no bytes are added any more
        bool toEnd = false;  // read to its end of file, not to the bytes added
        bool atEnd = false;  // toEnd: its end of file was met
        bool failed = false; // unreadable, or shorter than what was added of it
    };

    Reader(SegmentHasher &owner, HashKinds whole, std::stop_token stop, int threads)
        : owner(owner), stop(std::move(stop)), wholeHasher(whole),
          wholeThread(threads == 2 || (threads == 0 && whole && processors() > 1)
                          ? std::make_unique<WholeThread>(wholeHasher)
                          : nullptr),
          thread([this] { loop(); })
    {
    }
    ~Reader()
    {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    void loop();
    ssize_t readPiece(Stretch &stretch, qint64 offset, size_t want, int &error);
    void record(Stretch &stretch, ssize_t got, int error);
    void fail(Stretch &stretch, int error);
    void passOver(Stretch &stretch);
    void settle();

    // Under the lock: whether the thread has anything to do.
    bool ready() const
    {
        if (stretches.empty())
            return false;
        const Stretch &front = stretches.front();
        return front.offset < front.added || front.ended;
    }
    // Under the lock: whether the stretch has been read as far as it goes.
    static bool done(const Stretch &stretch)
    {
        return stretch.ended &&
               (stretch.failed || stretch.atEnd || (!stretch.toEnd && stretch.offset == stretch.added));
    }
    // Under the lock: every byte added has been read, and every stretch ended taken out.
    bool caughtUp() const
    {
        return stretches.empty() || (stretches.size() == 1 && !stretches.front().ended &&
                                     stretches.front().offset >= stretches.front().added);
    }

    SegmentHasher &owner;
    const std::stop_token stop;
    Hasher wholeHasher; // the reader's, or wholeThread's, alone until Finish()
    std::unique_ptr<WholeThread> wholeThread;
    std::vector<char> buffer = std::vector<char>(wholeThread ? 0 : size_t(kBuffer));
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::deque<Stretch> stretches;
    qsizetype begun = 0;
    qint64 added = 0;    // bytes added to the stretches that end where the bytes added do
    qint64 consumed = 0; // of those, read or passed over
    std::atomic<qint64> read{0};
    qint64 waitLag = -1; // KeepUp() or Finish() waits until added - consumed is no more
    bool stopped = false;
    bool quit = false;
    std::thread thread; // last: starts once the members above exist
};

// The reading thread: reads the front stretch piece by piece and takes it out once it is whole.
void SegmentHasher::Reader::loop()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return quit || ready(); });
        if (quit)
            return;
        // The front stretch stays put while the lock is released: only this thread takes it out.
        Stretch &stretch = stretches.front();
        if (stretch.failed)
            passOver(stretch);
        if (done(stretch)) {
            settle();
            continue;
        }
        if (stretch.failed)
            continue; // until the rest of it is added, or it ends
        if (stop.stop_requested()) {
            stopped = true;
            settled.notify_all();
            wake.wait(lock, [&] { return quit; });
            return;
        }
        const qint64 offset = stretch.offset;
        const size_t want = size_t(stretch.toEnd ? kBuffer : std::min(stretch.added - offset, kBuffer));
        lock.unlock();
        int error = 0;
        const ssize_t got = readPiece(stretch, offset, want, error);
        lock.lock();
        record(stretch, got, error);
    }
}

// Outside the lock: reads want bytes of stretch at offset and hashes them, the stretch's
// digests and the whole's from the same buffer. What pread gave, or -1 when they could not be
// hashed; error then tells why.
ssize_t SegmentHasher::Reader::readPiece(Stretch &stretch, qint64 offset, size_t want, int &error)
{
    if (!stretch.fd) {
        error = stretch.error;
        return -1;
    }
    char *data = wholeThread ? wholeThread->Free() : buffer.data();
    const ssize_t got =
        platform::RetryOnInterrupt([&] { return ::pread(stretch.fd.get(), data, want, offset); });
    error = got < 0 ? errno : 0;
    if (got <= 0)
        return got;
    try {
        stretch.hasher.add(data, got);
        if (wholeThread)
            wholeThread->Hand(got, stretch.index);
        else
            wholeHasher.add(data, got);
    } catch (...) {
        error = 0;
        return -1;
    }
    return got;
}

// Under the lock: what a read gave.
void SegmentHasher::Reader::record(Stretch &stretch, ssize_t got, int error)
{
    if (got < 0 || (got == 0 && !stretch.toEnd)) { // unreadable, or shorter now than what was added
        fail(stretch, error);
    } else if (got == 0) {
        stretch.atEnd = true;
    } else {
        stretch.offset += got;
        if (!stretch.toEnd)
            consumed += got;
        read += got;
        if (waitLag < 0 || added - consumed > waitLag)
            return; // nobody waits for this read
    }
    settled.notify_all();
}

void SegmentHasher::Reader::fail(Stretch &stretch, int error)
{
    stretch.failed = true;
    stretch.error = error;
    if (owner.m_failed < 0)
        owner.m_failed = stretch.index;
}

// Under the lock: what was added of a failed stretch counts as read, so that nobody waits for it.
void SegmentHasher::Reader::passOver(Stretch &stretch)
{
    if (stretch.offset >= stretch.added)
        return;
    consumed += stretch.added - stretch.offset;
    stretch.offset = stretch.added;
    settled.notify_all();
}

// Under the lock: the front stretch has been read; its digests go to the owner.
void SegmentHasher::Reader::settle()
{
    Stretch &stretch = stretches.front();
    Segment segment{{}, stretch.offset, stretch.failed, stretch.error};
    if (!stretch.failed) {
        try {
            segment.digests = stretch.hasher.finish();
        } catch (...) {
            fail(stretch, 0);
            segment.failed = true;
        }
    }
    owner.m_segments.push_back(std::move(segment));
    stretches.pop_front();
    settled.notify_all();
}

SegmentHasher::SegmentHasher(HashKinds whole, std::stop_token stop, int threads)
    : m_reader(std::make_unique<Reader>(*this, whole, std::move(stop), threads))
{
}

SegmentHasher::~SegmentHasher() = default;

void SegmentHasher::BeginSegment(int fd, HashKinds kinds)
{
    Reader::Stretch stretch{platform::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), Hasher(kinds)};
    stretch.error = stretch.fd ? 0 : errno;
    std::lock_guard lock(m_reader->mutex);
    stretch.index = m_reader->begun++;
    m_reader->stretches.push_back(std::move(stretch));
}

void SegmentHasher::Added(qint64 bytes)
{
    if (bytes <= 0)
        return;
    {
        std::lock_guard lock(m_reader->mutex);
        if (m_reader->stretches.empty())
            return;
        m_reader->stretches.back().added += bytes;
        m_reader->added += bytes;
    }
    m_reader->wake.notify_all();
}

void SegmentHasher::EndSegment(bool toEnd)
{
    {
        std::lock_guard lock(m_reader->mutex);
        if (m_reader->stretches.empty())
            return;
        m_reader->stretches.back().ended = true;
        m_reader->stretches.back().toEnd = toEnd;
    }
    m_reader->wake.notify_all();
}

void SegmentHasher::KeepUp(qint64 lag)
{
    std::unique_lock lock(m_reader->mutex);
    m_reader->waitLag = lag;
    m_reader->settled.wait(lock,
                           [&] { return m_reader->stopped || m_reader->added - m_reader->consumed <= lag; });
    m_reader->waitLag = -1;
}

void SegmentHasher::KeepUpSegments(qsizetype pending)
{
    std::unique_lock lock(m_reader->mutex);
    m_reader->settled.wait(
        lock, [&] { return m_reader->stopped || qsizetype(m_reader->stretches.size()) <= pending; });
}

bool SegmentHasher::Finish()
{
    Reader &reader = *m_reader;
    std::unique_lock lock(reader.mutex);
    reader.waitLag = 0;
    reader.settled.wait(lock, [&] { return reader.stopped || reader.caughtUp(); });
    reader.waitLag = -1;
    if (reader.stopped)
        return false;
    if (reader.wholeThread) {
        const qsizetype failed = reader.wholeThread->Drain();
        if (failed >= 0 && (m_failed < 0 || failed < m_failed))
            m_failed = failed;
    }
    if (m_failed >= 0)
        return false;
    m_whole = reader.wholeHasher.finish();
    return true;
}

qint64 SegmentHasher::Read() const
{
    return m_reader->read.load(std::memory_order_relaxed);
}
