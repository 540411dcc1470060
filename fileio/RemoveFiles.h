#pragma once
// Removing files a job has finished with (the parts of a join), by name, and only while each
// name still leads to the very file that was read, unchanged: never a file put in its place
// since, never one written to meanwhile.

#include "FileIO.h"

#include <QList>
#include <QString>

#include <vector>

namespace platform {

enum class RemoveStatus {
    Removed,
    Gone,     // the name leads nowhere now
    Replaced, // the name leads to another file now
    Link,     // the name is a symbolic link (to that file or not): only the file itself goes
    Changed,  // the same file, but of another size or modification time
    Failed,   // looking or removing failed; error says why
};

struct FileToRemove
{
    QString path;
    FileStamp stamp; // the file as it was read
};

struct RemoveOutcome
{
    RemoveStatus status = RemoveStatus::Failed;
    // Failed: why. Removed: an error of the folder's sync, when the disk reported one (the name
    // is gone, but may come back after a power cut).
    int error = 0;
};

// How the name at path stands against stamp, the name not followed when it is a link: Removed
// when it is still that file, unchanged, and this user may remove it as far as the folder's
// permissions tell (nothing is removed here).
RemoveOutcome CheckSameFile(const QString &path, const FileStamp &stamp);

// Removes each file whose name still leads to the file of its stamp, unchanged. Each name is
// looked at again in its folder, held open, right before it is removed, a link at the name never
// followed; then each folder that lost a name is synced once. The outcome of each, in order.
std::vector<RemoveOutcome> RemoveIfSame(const QList<FileToRemove> &files);

} // namespace platform
