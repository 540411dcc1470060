#pragma once
// The new space a join takes where its output's file system shares blocks (XFS with reflink,
// btrfs): a source on that file system whose place in the join is a whole number of blocks
// shares its blocks instead of being copied, and takes none.

#include <QtGlobal>

#include <span>

// One source of a join, in join order.
struct JoinPart
{
    qint64 size = 0;
    bool shareable = false; // on the output's file system, and that one shares blocks
};

// Whether a part may share its blocks when the join so far holds at bytes: at a whole number of
// blocks. blockSize 0 (unknown) shares nothing.
bool SharesAt(qint64 at, qint64 blockSize);

// The bytes of new space the join of parts takes on the output's file system: every byte that
// is copied, and a block for a shared part's last, partial block once a copied byte lands in it.
qint64 SpaceNeeded(std::span<const JoinPart> parts, qint64 blockSize);
