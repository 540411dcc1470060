/*
 * Removes files by name only while each name still leads to the unchanged file described by its
 * stamp. check() does the looking for both entry points. It stats the name inside an already open
 * folder without following a link, compares the result with the stamp, then applies the folder's
 * permission and sticky-bit rules. CheckSameFile opens one folder and only checks. RemoveIfSame
 * groups the files by folder, opens each folder once, checks each name right before unlinking it
 * through that same folder handle, then syncs the folder once.
 */
#include "RemoveFiles.h"

#include "NativePath.h"
#include "Paths.h"

#include <QHash>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The name in folder against stamp, not following a link.
RemoveOutcome check(int folder, const QByteArray &name, const FileStamp &stamp)
{
    struct stat st;
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {errno == ENOENT ? RemoveStatus::Gone : RemoveStatus::Failed, errno};
    const FileStamp now = StampOf(st);
    // The link test comes first, so a link at the name is reported as Link even when it points to
    // the stamped file.
    if (S_ISLNK(st.st_mode))
        return {RemoveStatus::Link};
    // Identity is compared before size and time, so a different file put at the name counts as
    // Replaced rather than Changed.
    if (!S_ISREG(st.st_mode) || !now.sameFileAs(stamp))
        return {RemoveStatus::Replaced};
    if (now != stamp)
        return {RemoveStatus::Changed};
    // Whether this user may take the name away, so that a set is kept whole rather than removed
    // in part: the folder writable, and in a sticky folder the file or the folder one's own.
    struct stat in;
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 || ::fstat(folder, &in) != 0)
        return {RemoveStatus::Failed, errno};
    const uid_t user = ::geteuid();
    // Root is exempt from the sticky rule. In a sticky folder such as /tmp, a file owned by
    // someone else in a folder owned by someone else gives EPERM.
    if ((in.st_mode & S_ISVTX) && user != 0 && st.st_uid != user && in.st_uid != user)
        return {RemoveStatus::Failed, EPERM};
    return {RemoveStatus::Removed};
}

UniqueFd openFolder(const QString &folder)
{
    // A bare name has an empty folder part, which means the current directory.
    return OpenAt(AT_FDCWD, folder.isEmpty() ? QByteArray(".") : EncodePath(folder), O_RDONLY | O_DIRECTORY);
}

} // namespace

RemoveOutcome CheckSameFile(const QString &path, const FileStamp &stamp)
{
    const auto [folder, name] = SplitPath(path);
    const UniqueFd at = openFolder(folder);
    if (!at)
        return {RemoveStatus::Failed, errno};
    return check(at.get(), EncodePath(name), stamp);
}

std::vector<RemoveOutcome> RemoveIfSame(const QList<FileToRemove> &files)
{
    // Outcomes are sized up front and filled by index, so they come back in input order even
    // though the work is grouped by folder.
    std::vector<RemoveOutcome> outcomes(size_t(files.size()));
    // Each folder once, in the order of its first file.
    QStringList folders;
    QHash<QString, QList<qsizetype>> inFolder;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString folder = SplitPath(files.at(i).path).folder;
        if (!inFolder.contains(folder))
            folders << folder;
        inFolder[folder] << i;
    }
    for (const QString &folder : folders) {
        const QList<qsizetype> &members = inFolder[folder];
        const UniqueFd at = openFolder(folder);
        // errno is saved at once, because later calls overwrite it. Every member of a folder that
        // failed to open gets this error.
        const int openError = errno;
        QList<qsizetype> removed;
        for (qsizetype i : members) {
            RemoveOutcome &outcome = outcomes[size_t(i)];
            if (!at) {
                outcome = {RemoveStatus::Failed, openError};
                continue;
            }
            const QByteArray name = EncodePath(SplitPath(files.at(i).path).name);
            outcome = check(at.get(), name, files.at(i).stamp);
            if (outcome.status != RemoveStatus::Removed)
                continue;
            // Unlinking through the held folder handle removes the name from the very folder just
            // checked, even if the folder's path was renamed meanwhile.
            if (::unlinkat(at.get(), name.constData(), 0) != 0)
                outcome = {errno == ENOENT ? RemoveStatus::Gone : RemoveStatus::Failed, errno};
            else
                removed << i;
        }
        // There is a single sync per folder, and only when a name was removed. A sync error is
        // attached to each removed file while its status stays Removed.
        if (!removed.isEmpty() && ::fsync(at.get()) != 0)
            for (qsizetype i : removed)
                outcomes[size_t(i)].error = errno;
    }
    return outcomes;
}

} // namespace platform
