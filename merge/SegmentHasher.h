#pragma once
// Hashes a run of segments read in order: each segment on its own (a source of a join, a part of
// a split, a file checked) and all of them together as one whole. One thread reads each byte once,
// through a handle of its own, and every digest is fed from the same buffer. Where two processors
// are there, the whole's digests are computed on a second thread from the buffers the reader
// filled, while the reader hashes the segment's.
//
// Behind a copy, a segment is read as its bytes are reported copied, from the page cache the copy
// has just filled, so the kernel keeps copying at full speed. The source is read, not the copy:
// blocks a copy shares with its source are never read by it and have nothing in the page cache.
//
// Its methods are called from one thread: the one that copies, or hands the files over.

#include "Checksums.h"

#include <memory>
#include <stop_token>
#include <vector>

class SegmentHasher
{
public:
    // One segment as it was read.
    struct Segment
    {
        Digests digests; // complete unless failed
        qint64 size = 0; // bytes hashed
        bool failed = false;
        int error = 0; // the system's error number when failed, 0 when it gave none
    };

    // whole: the digests wanted of all the segments in order. The reading ends once stop is
    // requested. threads: 1 hashes everything on the reading thread, 2 the whole's digests on a
    // second one; 0 uses two where there are two processors and the whole is wanted.
    explicit SegmentHasher(HashKinds whole, std::stop_token stop = {}, int threads = 0);
    ~SegmentHasher();
    SegmentHasher(const SegmentHasher &) = delete;
    SegmentHasher &operator=(const SegmentHasher &) = delete;

    // A segment begins: fd's bytes from its start, read through a handle of the hasher's own.
    // kinds are the digests wanted of it.
    void BeginSegment(int fd, HashKinds kinds);
    // bytes more of the current segment can be read.
    void Added(qint64 bytes);
    // The current segment holds the bytes added, no more; or, with toEnd, whatever its file
    // holds, read to its end.
    void EndSegment(bool toEnd = false);
    // Waits until the reading is at most lag bytes behind what was added (or stopped).
    void KeepUp(qint64 lag);
    // Waits until at most pending segments are still to be read whole (or stopped).
    void KeepUpSegments(qsizetype pending);
    // Waits until every byte added has been hashed and every segment ended has been read. False
    // when a segment could not be read (or was shorter than what was added of it), or the reading
    // was stopped: Whole() is then not computed.
    bool Finish();

    const Digests &Whole() const { return m_whole; }
    // Per segment read whole or failed, in their order. Complete after Finish().
    const std::vector<Segment> &Segments() const { return m_segments; }
    // After a failed Finish(): the first segment that could not be read or hashed, by its place;
    // -1 when the reading was stopped without one.
    qsizetype FailedSegment() const { return m_failed; }
    // Bytes read so far; may be asked from any thread.
    qint64 Read() const;

private:
    struct Reader;
    Digests m_whole;
    std::vector<Segment> m_segments;
    qsizetype m_failed = -1;
    std::unique_ptr<Reader> m_reader;
};
