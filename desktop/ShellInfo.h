#pragma once
// What the desktop knows of a file: its icon, the name it shows and the name of its type.
// Icons are kept in one process-wide table whose index serves every icon size.

#include "FindFile.h"

#include <QIcon>
#include <QString>

namespace platform {

// The process-wide icon table. One index per distinct icon; shared by every view and never
// emptied while the program runs.
class SystemImageList
{
public:
    static SystemImageList &instance();

    // The index of the icon registered under key, registering it when new.
    int add(const QString &key, const QIcon &icon);
    // The icon at index; a null icon for -1 or an index out of range.
    QIcon icon(int index) const;
    int count() const;

private:
    SystemImageList() = default;
};

enum ShellInfoFlag {
    ShellIconIndex = 0x1,
    ShellDisplayName = 0x2,
    ShellTypeName = 0x4,
};

struct ShellFileInfo
{
    int iconIndex = -1;  // index in SystemImageList
    QString displayName; // the name as the desktop shows it
    QString typeName;    // e.g. "plain text document", "Folder"
};

// Describes path; only the parts asked for in flags are filled. A path that does not exist
// gives an empty record (icon -1). Costs one look-up of the path; the type and icon are cached
// per MIME type, so listing many files of few types stays fast.
ShellFileInfo GetShellInfo(const QString &path, int flags);
// The same for a directory entry already found (its attributes tell a folder from a file), so
// a listing asks the file system only once per entry.
ShellFileInfo GetShellInfo(const QString &path, int flags, const FindData &entry);

// Chooses the icon theme once for the whole program: the desktop's, or where the desktop sets
// none (a bare session, the offscreen platform) a full theme that is installed. Run at start-up,
// so that the message boxes show the same icons from the first; the first file icon chooses it
// when nothing has. Needs the application object.
void ChooseIconTheme();

// Icon index and type name that every directory entry shows: the shared MIME database's
// comment for inode/directory in the desktop's language ("folder", "Ordner"), "Folder" where it
// has none. The display name is empty.
const ShellFileInfo &DirectoryInfo();

} // namespace platform
