/*
 * Counts a join's new space by walking the parts in order and tracking where each one lands
 * against block boundaries.
 */
#include "JoinSpace.h"

#include <utility>

bool SharesAt(qint64 at, qint64 blockSize)
{
    return blockSize > 0 && at % blockSize == 0;
}

qint64 SpaceNeeded(std::span<const JoinPart> parts, qint64 blockSize)
{
    qint64 at = 0;
    qint64 needed = 0;
    bool sharedTail = false; // the join ends inside a block it shares
    for (const JoinPart &part : parts) {
        if (part.size <= 0)
            continue;
        if (part.shareable && SharesAt(at, blockSize)) {
            at += part.size;
            sharedTail = !SharesAt(at, blockSize);
            continue;
        }
        // With 4096-byte blocks, a shared 6000-byte part leaves the join at 6000. A copied
        // 100-byte part then costs 4096 + 100 = 4196.
        if (std::exchange(sharedTail, false))
            needed += blockSize;
        needed += part.size;
        at += part.size;
    }
    return needed;
}
