#pragma once
// Hashes a join while it is being made: the whole join, and each source on its own. A thread of
// its own reads each source just behind the copy, from the page cache the copy has just filled,
// so the kernel keeps copying at full speed. It reads the sources, not the output: blocks the
// join shares with its sources are never read by the copy and have nothing in the page cache
// under the output.

#include "Checksums.h"

#include <memory>
#include <vector>

class JoinHasher
{
public:
    // whole: the digests wanted of the whole join.
    explicit JoinHasher(HashKinds whole);
    ~JoinHasher();
    JoinHasher(const JoinHasher &) = delete;
    JoinHasher &operator=(const JoinHasher &) = delete;

    // A source begins at the current end of the join, from its own start; kinds are the digests
    // wanted of it. The hasher reads it through a handle of its own.
    void beginSource(int source, HashKinds kinds);
    // bytes more of the current source are in the join.
    void joined(qint64 bytes);
    // The current source has been joined whole.
    void endSource();
    // Waits until every byte joined has been hashed. False when a source could not be read back
    // (failedSource() tells which); the digests are then incomplete.
    bool finish();

    const Digests &whole() const { return m_whole; }
    // Per source, in join order: its digests and its bytes in the join. Complete after finish().
    const std::vector<Digests> &sources() const { return m_sources; }
    const std::vector<qint64> &sourceSizes() const { return m_sizes; }
    // After a failed finish(): the source that could not be read, by its place in join order.
    qsizetype failedSource() const { return qsizetype(m_sources.size()); }

private:
    struct Thread;
    Digests m_whole;
    std::vector<Digests> m_sources;
    std::vector<qint64> m_sizes;
    std::unique_ptr<Thread> m_thread;
};
