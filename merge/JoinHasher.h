#pragma once
// Hashes a join while it is being copied: the whole join, and each source on its own. A thread
// of its own reads the staged output back from the page cache just behind the copy, so the
// kernel keeps copying at full speed and the digests are of the very bytes joined.

#include "Checksums.h"

#include <memory>
#include <vector>

class JoinHasher
{
public:
    // output: the staged join, which the hasher reads from its start (it keeps its own handle).
    // whole: the digests wanted of the whole join.
    JoinHasher(int output, HashKinds whole);
    ~JoinHasher();
    JoinHasher(const JoinHasher &) = delete;
    JoinHasher &operator=(const JoinHasher &) = delete;

    // A source begins at the current end of the join; kinds are the digests wanted of it.
    void beginSource(HashKinds kinds);
    // bytes more of the current source reached the output.
    void joined(qint64 bytes);
    // The current source has been joined whole.
    void endSource();
    // Waits until every byte joined has been hashed. False when the output could not be read
    // back; the digests are then incomplete.
    bool finish();

    const Digests &whole() const { return m_whole; }
    // Per source, in join order: its digests and its bytes in the join. Complete after finish().
    const std::vector<Digests> &sources() const { return m_sources; }
    const std::vector<qint64> &sourceSizes() const { return m_sizes; }

private:
    struct Thread;
    Digests m_whole;
    std::vector<Digests> m_sources;
    std::vector<qint64> m_sizes;
    std::unique_ptr<Thread> m_thread;
};
