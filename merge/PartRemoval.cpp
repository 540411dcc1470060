/*
 * Removes the parts of a written join and then the checksum files that went with them, and turns
 * the outcome into English lines. RemoveJoinedParts first applies blockedBy and looks at the
 * destination as it is now. partsToRemove then sorts each joined source into kept, gone or to
 * remove, and any kept part stops everything before a file is touched. Parts go together through
 * platform::RemoveIfSame, each only if its name still leads to the file the join read, and
 * checksum files are looked at only once no part was kept. PartRemovalLines only reads the
 * PartRemoval it is given.
 */
#include "PartRemoval.h"

#include "Checksums.h"
#include "FileIO.h"
#include "NativePath.h"
#include "PartSets.h"
#include "Paths.h"
#include "RemoveFiles.h"

#include <QSet>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The same 16 MiB cap as the join's checks: a larger checksum file is never read here, so
// onlyAbout returns false and the file stays.
constexpr qint64 kMaxChecksumFile = qint64(16) << 20;

// The checks run in this order, so the first one that fails names the block: a join that was not
// written is NotJoined even when its verification also failed.
PartRemoval::Blocked blockedBy(const MergeResult &result)
{
    if (result.outcome != MergeOutcome::Written)
        return PartRemoval::Blocked::NotJoined;
    if (result.notDurableError != 0)
        return PartRemoval::Blocked::NotDurable;
    if (result.verification.failure)
        return PartRemoval::Blocked::Unverified;
    if (!result.verification.unreadable.isEmpty())
        return PartRemoval::Blocked::UnreadableChecksum;
    return PartRemoval::Blocked::No;
}

// Gone and Removed are handled by the callers before this is asked; any status not listed maps to
// CannotRemove.
KeptPart::Reason reasonFor(platform::RemoveStatus status)
{
    switch (status) {
    case platform::RemoveStatus::Changed:
        return KeptPart::Reason::Changed;
    case platform::RemoveStatus::Replaced:
        return KeptPart::Reason::Replaced;
    case platform::RemoveStatus::Link:
        return KeptPart::Reason::Link;
    default:
        return KeptPart::Reason::CannotRemove;
    }
}

// The joined file as its name leads to it now; nothing when it cannot be looked at.
std::optional<platform::FileStamp> joinedFile(const QString &destination)
{
    // stat follows a link at the destination's name, so the stamp is of the file it leads to,
    // which partsToRemove compares each part's stamp against.
    struct stat st;
    if (::stat(platform::EncodePath(destination).constData(), &st) != 0)
        return std::nullopt;
    return platform::StampOf(st);
}

// Whether the checksum file names nothing but the parts removed from its folder (at least one
// of them) and the names of the whole. Read from the file it is now, a link at its name never
// followed; stamp gets that file, so that only it is removed.
bool onlyAbout(const QString &checksumFile, const QSet<QString> &removedNames,
               const QSet<QString> &wholeNames, platform::FileStamp &stamp)
{
    // O_NOFOLLOW makes the open fail at a link, and O_NONBLOCK keeps a FIFO at the name from
    // holding the open; the fstat check then turns away anything but a regular file.
    const platform::UniqueFd fd =
        platform::OpenAt(AT_FDCWD, platform::EncodePath(checksumFile), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxChecksumFile)
        return false;
    stamp = platform::StampOf(st);
    QByteArray content(qsizetype(st.st_size), Qt::Uninitialized);
    // Reads by position until the size fstat gave is filled; a read of zero or less (the file
    // shrank, or an error) makes the answer false, so the file stays.
    for (qsizetype done = 0; done < content.size();) {
        const ssize_t got = platform::RetryOnInterrupt(
            [&] { return ::pread(fd.get(), content.data() + done, size_t(content.size() - done), done); });
        if (got <= 0)
            return false;
        done += got;
    }
    const QList<ChecksumEntry> entries = ParseChecksumFile(platform::FileNameOf(checksumFile), content);
    bool anyPart = false;
    // Example: with removed {big.iso.001, big.iso.002} and whole {big.iso}, a file naming
    // big.iso.001 and big.iso qualifies, one naming only big.iso does not (no part), and one also
    // naming other.txt does not.
    for (const ChecksumEntry &entry : entries) {
        if (removedNames.contains(entry.name))
            anyPart = true;
        else if (!wholeNames.contains(entry.name))
            return false;
    }
    return anyPart;
}

// The checksum files of result that go with the parts removed.
QList<platform::FileToRemove> checksumFilesToRemove(const MergeResult &result, const QStringList &removed)
{
    // Two passes: the first gathers every removed name in each folder, so that the second can
    // parse each part against the whole set beside it.
    QHash<QString, QSet<QString>> removedIn; // folder (absolute) -> names removed there
    QSet<QString> wholeNames{platform::FileNameOf(result.destination)};
    const QSet<QString> removedSet(removed.cbegin(), removed.cend());
    for (const QString &part : removed) {
        const auto [folder, name] = platform::SplitPath(platform::AbsolutePath(part));
        removedIn[folder].insert(name);
    }
    for (const QString &part : removed) {
        const auto [folder, name] = platform::SplitPath(platform::AbsolutePath(part));
        // The name a set was split from joins wholeNames; an empty whole name adds nothing.
        if (const std::optional<PartName> parsed = ParsePartName(name, removedIn.value(folder)))
            if (const QString whole = PartSetWholeName(*parsed); !whole.isEmpty())
                wholeNames.insert(whole);
    }
    QList<platform::FileToRemove> files;
    for (const QString &checksumFile : result.checksumFiles) {
        const QString folder = platform::SplitPath(platform::AbsolutePath(checksumFile)).folder;
        platform::FileStamp stamp;
        // A checksum file is looked at only in a folder where a part was removed, and never when
        // its path, as given, is one of the removed parts.
        if (removedIn.contains(folder) && !removedSet.contains(checksumFile) &&
            onlyAbout(checksumFile, removedIn.value(folder), wholeNames, stamp))
            files.append({checksumFile, stamp});
    }
    return files;
}

// Each part once, as the join read it; a part that cannot go is in removal.kept.
QList<platform::FileToRemove> partsToRemove(const MergeResult &result, const platform::FileStamp &joined,
                                            PartRemoval &removal)
{
    // seen holds absolute paths, but kept and the returned list carry source.path as the join
    // recorded it.
    QSet<QString> seen;
    QList<platform::FileToRemove> parts;
    for (const JoinedSource &source : result.joinedSources) {
        // "p.001" and "./p.001" are one name.
        const QString name = platform::AbsolutePath(source.path);
        if (seen.contains(name))
            continue;
        seen.insert(name);
        if (!source.whole) {
            removal.kept.append({source.path, KeptPart::Reason::NotWhole});
            continue;
        }
        // Comparing stamps catches the joined file reached by another name; comparing paths
        // catches the destination even when its stamp differs.
        if (source.stamp.sameFileAs(joined) || source.path == result.destination) {
            removal.kept.append({source.path, KeptPart::Reason::IsJoin});
            continue;
        }
        // Only a status of Removed lets a part into the list. Gone adds it to removal.gone, and
        // any other status keeps it with its reason and error.
        const platform::RemoveOutcome now = platform::CheckSameFile(source.path, source.stamp);
        if (now.status == platform::RemoveStatus::Gone)
            removal.gone << source.path;
        else if (now.status != platform::RemoveStatus::Removed)
            removal.kept.append({source.path, reasonFor(now.status), now.error});
        else
            parts.append({source.path, source.stamp});
    }
    return parts;
}

// Why a part stays, in English.
QString keptBecause(const KeptPart &part)
{
    switch (part.reason) {
    case KeptPart::Reason::NotWhole:
        return QStringLiteral("the join did not read all of it");
    case KeptPart::Reason::Changed:
        return QStringLiteral("it changed during the join");
    case KeptPart::Reason::Replaced:
        return QStringLiteral("its name leads to another file now");
    case KeptPart::Reason::Link:
        return QStringLiteral("it is a symbolic link");
    case KeptPart::Reason::IsJoin:
        return QStringLiteral("it is the joined file");
    case KeptPart::Reason::CannotRemove:
        // The last character of ReasonText is dropped before the line adds its own full stop; an
        // error of zero reads "unknown error".
        return part.error ? ReasonText(FailureReason{part.error}).chopped(1)
                          : QStringLiteral("unknown error");
    }
    // Reached only when reason holds a value outside the enum.
    return {};
}

} // namespace

PartRemoval RemoveJoinedParts(const MergeResult &result)
{
    PartRemoval removal;
    removal.blocked = blockedBy(result);
    const std::optional<platform::FileStamp> joined = joinedFile(result.destination);
    // A join that passed every check but whose destination cannot be looked at now counts as not
    // put in place.
    if (removal.blocked == PartRemoval::Blocked::No && !joined)
        removal.blocked = PartRemoval::Blocked::NotJoined;
    if (removal.blocked != PartRemoval::Blocked::No)
        return removal;
    const QList<platform::FileToRemove> parts = partsToRemove(result, *joined, removal);
    // All or nothing: one kept part means no removal is even tried, while gone parts do not stop
    // the rest.
    if (!removal.kept.isEmpty())
        return removal;
    // outcomes is read by the same index as parts.
    const std::vector<platform::RemoveOutcome> outcomes = platform::RemoveIfSame(parts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const platform::RemoveOutcome &outcome = outcomes[size_t(i)];
        if (outcome.status == platform::RemoveStatus::Removed) {
            removal.removed << parts.at(i).path;
            // Only the first nonzero sync error is kept.
            removal.syncError = removal.syncError ? removal.syncError : outcome.error;
        } else if (outcome.status == platform::RemoveStatus::Gone) {
            removal.gone << parts.at(i).path;
        } else {
            removal.kept.append({parts.at(i).path, reasonFor(outcome.status), outcome.error});
        }
    }
    // After a partial removal the checksum files stay, so they still describe the parts left
    // behind.
    if (!removal.kept.isEmpty())
        return removal;
    // Only parts actually removed count, so a checksum file that also names a part found gone
    // stays unless that name is a whole name.
    const QList<platform::FileToRemove> checksums = checksumFilesToRemove(result, removal.removed);
    const std::vector<platform::RemoveOutcome> removedChecksums = platform::RemoveIfSame(checksums);
    // A checksum file that could not be removed is simply left out of removedChecksums; nothing is
    // added to kept for it.
    for (qsizetype i = 0; i < checksums.size(); ++i)
        if (removedChecksums[size_t(i)].status == platform::RemoveStatus::Removed)
            removal.removedChecksums << checksums.at(i).path;
    return removal;
}

QStringList PartRemovalLines(const PartRemoval &removal)
{
    switch (removal.blocked) {
    case PartRemoval::Blocked::No:
        break;
    case PartRemoval::Blocked::NotJoined:
        return {QStringLiteral("No part was removed: the join was not put in place.")};
    case PartRemoval::Blocked::NotDurable:
        return {QStringLiteral("No part was removed: the join is not known to be on the disk.")};
    case PartRemoval::Blocked::Unverified:
        return {QStringLiteral("No part was removed: the join does not match its checksum.")};
    case PartRemoval::Blocked::UnreadableChecksum:
        return {QStringLiteral("No part was removed: a checksum file beside the parts could not be read, "
                               "so the join is not known to be right.")};
    }
    QStringList lines;
    for (const KeptPart &part : removal.kept)
        lines << QStringLiteral("%1 was kept: %2.").arg(part.path, keptBecause(part));
    for (const QString &part : removal.gone)
        lines << QStringLiteral("%1 was no longer there.").arg(part);
    // Example: one part kept and none removed gives its "was kept" line, then "No part was
    // removed." and nothing more.
    if (!removal.kept.isEmpty() && removal.removed.isEmpty()) {
        lines << QStringLiteral("No part was removed.");
        return lines;
    }
    const qsizetype count = removal.removed.size();
    // Example: a count of 1 gives "Removed 1 part", 3 gives "Removed 3 parts", and with a checksum
    // file "Removed 3 parts and big.iso.sha256".
    QString done = QStringLiteral("Removed %1 part%2").arg(count).arg(count == 1 ? "" : "s");
    if (!removal.removedChecksums.isEmpty()) {
        QStringList names;
        for (const QString &file : removal.removedChecksums)
            names << platform::FileNameOf(file);
        done += QStringLiteral(" and ") + names.join(QStringLiteral(", "));
    }
    if (!removal.kept.isEmpty())
        done += QStringLiteral("; the others were kept");
    lines << done + u'.';
    // The removals themselves happened; this line only reports that making them last on the disk
    // failed.
    if (removal.syncError)
        lines << QStringLiteral("The disk reported an error making the removals last: %1")
                     .arg(ReasonText(FailureReason{removal.syncError}));
    return lines;
}
