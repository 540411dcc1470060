#pragma once
// The parts of a join removed once the join is in place, on the disk and checked: the user's
// consent is asked for elsewhere (didezo join --remove-parts). A part goes only when the join
// read all of it and its name still leads to that very file, unchanged; the checksum file of
// the set goes with its parts when nothing in it concerns anything else. All or nothing where it
// can be: one part that must stay keeps every part.

#include "Merge.h"

#include <QList>
#include <QString>
#include <QStringList>

struct KeptPart
{
    enum class Reason {
        NotWhole,     // the join did not read all of it: it shrank or ended early
        Changed,      // written to since it was opened for the join
        Replaced,     // its name leads to another file now
        Link,         // its name is a symbolic link: the link would go, the file stay
        IsJoin,       // it is the joined file itself
        CannotRemove, // looking at it or removing it failed; error says why
    };
    QString path;
    Reason reason = Reason::CannotRemove;
    int error = 0;
};

struct PartRemoval
{
    enum class Blocked {
        No,
        NotJoined,          // the join was not put in place
        NotDurable,         // the disk reported an error making the join last
        Unverified,         // the join does not match its checksum (a kept join)
        UnreadableChecksum, // a checksum file beside the parts could not be read
    };
    Blocked blocked = Blocked::No; // nothing was even looked at
    QStringList removed;           // parts removed, in join order
    QStringList removedChecksums;  // checksum files removed with them
    QList<KeptPart> kept;          // parts left for a reason of their own (the others stay too)
    QStringList gone;              // parts whose name led nowhere any more
    int syncError = 0;             // the disk reported this error making the removals last

    // Whether every part went, or was gone already.
    bool complete() const { return blocked == Blocked::No && kept.isEmpty(); }
};

// Removes the parts of the join that result describes (a written join, durable, matching
// whatever checksum files it was checked against), then the checksum files among
// result.checksumFiles that lie beside the removed parts and name nothing but them and the file
// they were split from (or the destination).
PartRemoval RemoveJoinedParts(const MergeResult &result);

// What was removed and what was kept, in English, a line each, with no program name:
// "Removed 3 parts and film.mkv.sha256.", "p.002 was kept: it changed during the join."
QStringList PartRemovalLines(const PartRemoval &removal);
