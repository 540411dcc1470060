#include "JoinHasher.h"

#include "UniqueFd.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Small enough that what was read is still in the processor's cache when it is hashed: a
// larger read runs the hashing at the speed of memory (1 MiB made a verified join 40 % slower).
constexpr qint64 kBuffer = qint64(256) << 10;

} // namespace

struct JoinHasher::Thread
{
    // One source's stretch of the join.
    struct Stretch
    {
        platform::UniqueFd fd;
        Hasher hasher;
        qint64 joined = 0; // bytes of the source in the join so far
        qint64 hashed = 0;
        bool ended = false;
    };

    Thread(JoinHasher &owner, HashKinds whole) : owner(owner), wholeHasher(whole), thread([this] { loop(); })
    {
    }
    ~Thread()
    {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    // Hashing thread: reads what was joined, in order, and closes each stretch once it is whole.
    void loop()
    {
        std::vector<char> buffer(static_cast<size_t>(kBuffer));
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return quit || ready(); });
            if (quit)
                return;
            Stretch &stretch = stretches.front();
            if (stretch.ended && stretch.hashed == stretch.joined) {
                owner.m_sources.push_back(stretch.hasher.finish());
                owner.m_sizes.push_back(stretch.joined);
                stretches.pop_front();
                settled.notify_all();
                continue;
            }
            // The front stretch stays put while the lock is released: only this thread drops it.
            const qint64 offset = stretch.hashed;
            const size_t want = size_t(std::min(stretch.joined - offset, kBuffer));
            lock.unlock();
            ssize_t got = -1;
            if (stretch.fd)
                got = platform::RetryOnInterrupt(
                    [&] { return ::pread(stretch.fd.get(), buffer.data(), want, offset); });
            try {
                if (got > 0) {
                    wholeHasher.add(buffer.data(), got);
                    stretch.hasher.add(buffer.data(), got);
                }
            } catch (...) {
                got = -1;
            }
            lock.lock();
            if (got <= 0) { // unreadable, or shorter now than what was joined of it
                failed = true;
                settled.notify_all();
                wake.wait(lock, [&] { return quit; });
                return;
            }
            stretch.hashed += got;
            hashed += got;
            if (hashed == joined)
                settled.notify_all();
        }
    }

    // Under the lock: whether the thread has anything to do.
    bool ready() const
    {
        if (stretches.empty())
            return false;
        const Stretch &front = stretches.front();
        return front.hashed < front.joined || front.ended;
    }

    JoinHasher &owner;
    Hasher wholeHasher; // the hashing thread's alone until finish()
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::deque<Stretch> stretches; // the sources not yet hashed whole
    qint64 joined = 0;             // bytes in the join
    qint64 hashed = 0;             // bytes hashed
    bool failed = false;
    bool quit = false;
    std::thread thread; // last: starts once the members above exist
};

JoinHasher::JoinHasher(HashKinds whole) : m_thread(std::make_unique<Thread>(*this, whole)) {}

JoinHasher::~JoinHasher() = default;

void JoinHasher::beginSource(int source, HashKinds kinds)
{
    platform::UniqueFd fd(::fcntl(source, F_DUPFD_CLOEXEC, 0));
    std::lock_guard lock(m_thread->mutex);
    m_thread->stretches.push_back({std::move(fd), Hasher(kinds)});
}

void JoinHasher::joined(qint64 bytes)
{
    if (bytes <= 0)
        return;
    {
        std::lock_guard lock(m_thread->mutex);
        if (m_thread->stretches.empty())
            return;
        m_thread->stretches.back().joined += bytes;
        m_thread->joined += bytes;
    }
    m_thread->wake.notify_all();
}

void JoinHasher::endSource()
{
    {
        std::lock_guard lock(m_thread->mutex);
        if (!m_thread->stretches.empty())
            m_thread->stretches.back().ended = true;
    }
    m_thread->wake.notify_all();
}

bool JoinHasher::finish()
{
    std::unique_lock lock(m_thread->mutex);
    m_thread->settled.wait(lock, [&] {
        return m_thread->failed || (m_thread->hashed == m_thread->joined &&
                                    (m_thread->stretches.empty() || !m_thread->stretches.front().ended));
    });
    if (m_thread->failed)
        return false;
    m_whole = m_thread->wholeHasher.finish();
    return true;
}
