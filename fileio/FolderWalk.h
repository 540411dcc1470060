#pragma once
// Opening a folder name by name, for a process that may work in a folder someone else controls
// (a root process started with a user's HOME).

#include "UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

// The user the process works on files as: who owns the files it makes, and whose permissions
// the kernel checks (the file-system user ID, the effective one unless set apart).
uid_t FileSystemUser();

// Whether the process may trust a symbolic link it meets: one that this process's user or root
// made, in a folder that this process's user or root owns (the user as FileSystemUser()). Nobody else can
// have planted it or swapped it in.
bool TrustedLink(uid_t linkOwner, uid_t folderOwner);

// Opens the folder path (encoded; relative to the current folder unless it starts with "/") as
// an O_PATH descriptor, walking it one name at a time with O_NOFOLLOW: a symbolic link on the
// way is followed only when TrustedLink says so (at most 40 of them), and ".." goes to the
// parent of the folder reached. With create, missing folders are made with mode (less the
// umask). Invalid, with errno telling why, when a name is missing, is no folder, or is a link
// that is not trusted.
// The folder where this user's own data lives (~/.local/share). A root process started with
// another user's HOME (sudo -E) uses root's own instead: folders it made there would belong to
// root, and the user could no longer work in them. Empty when there is none.
QString OwnDataFolder();

UniqueFd OpenOwnFolder(const QByteArray &path, bool create = false, mode_t mode = 0777);

} // namespace platform
