#pragma once
// The FUSE side of "didezo mount": a read-only file system whose root holds one regular file,
// the joined parts, served in the foreground until it is unmounted or the process is told to
// stop.

#include "JoinedParts.h"

#include <QString>

#include <functional>

// How serving a mount ended: served is true when it was mounted and then unmounted cleanly
// (fusermount3 -u, umount, or SIGINT, SIGTERM or SIGHUP); error says what failed otherwise.
struct MountOutcome
{
    bool served = false;
    QString error;
};

// What to mount and whom to tell.
struct MountRequest
{
    QString fileName;                                        // the one file in the mount's root
    QString mountPoint;                                      // an existing folder
    std::function<void()> mounted;                           // once the mount is in place
    std::function<void(const ChecksumFailure &)> mismatched; // a part failed its checksum
};

// Mounts parts as request says and serves reads from them, on this thread, until the end.
MountOutcome ServeMount(JoinedParts &parts, const MountRequest &request);
