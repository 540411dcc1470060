/*
 * Resolves a folder path one name at a time through O_PATH descriptors, so the kernel never
 * follows a symbolic link on its own. Each link met is read through its own descriptor and checked
 * with TrustedLink against the owners of the link and its folder. Its text is then spliced in
 * front of the names still to walk. FileSystemUser gives the user that TrustedLink and
 * OwnDataFolder compare against.
 */
#include "FolderWalk.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <deque>

#include <fcntl.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Counts links across the whole walk, not per name, so a loop of links ends in ELOOP.
constexpr int kMaxLinks = 40; // as the kernel allows on one path

UniqueFd openPath(int folder, const char *name, int flags)
{
    return UniqueFd(RetryOnInterrupt([&] { return ::openat(folder, name, flags | O_PATH | O_CLOEXEC); }));
}

// Pushes the pieces in reverse, so they come out in order ahead of the names already queued; empty
// pieces and "." are dropped, ".." is kept. Example: queue [c] and "a/./b" give [a, b, c].
void pushFront(std::deque<QByteArray> &names, const QByteArray &path)
{
    const QByteArrayList parts = path.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        if (!it->isEmpty() && *it != ".")
            names.push_front(*it);
}

// The text of the link open as an O_PATH descriptor: read from the very link looked at, so
// nobody can swap another in between the look and the read.
bool linkText(int link, QByteArray &text)
{
    // With an empty name, readlinkat reads the link the O_PATH descriptor refers to; a result that
    // fills the whole buffer may be cut short, so it is rejected.
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(link, "", buffer, sizeof buffer);
    if (n < 0 || size_t(n) >= sizeof buffer)
        return false;
    text = QByteArray(buffer, n);
    return true;
}

} // namespace

uid_t FileSystemUser()
{
    // An invalid ID changes nothing and gives the one in force.
    return uid_t(::setfsuid(uid_t(-1)));
}

bool TrustedLink(uid_t linkOwner, uid_t folderOwner)
{
    const uid_t me = FileSystemUser();
    return (linkOwner == me || linkOwner == 0) && (folderOwner == me || folderOwner == 0);
}

QString OwnDataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (FileSystemUser() != 0 || base.isEmpty())
        return base;
    // Whose the home is decides, as the folders that would be made are under it.
    struct stat home;
    const QByteArray homePath = QFile::encodeName(QDir::homePath());
    if (::stat(homePath.constData(), &home) != 0 || home.st_uid == 0)
        return base;
    const struct passwd *root = ::getpwuid(0);
    if (!root || !root->pw_dir || !*root->pw_dir)
        return {};
    return QFile::decodeName(root->pw_dir) + QLatin1String("/.local/share");
}

UniqueFd OpenOwnFolder(const QByteArray &path, bool create, mode_t mode)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return {};
    }
    UniqueFd folder = openPath(AT_FDCWD, path.startsWith('/') ? "/" : ".", O_DIRECTORY);
    std::deque<QByteArray> names;
    pushFront(names, path);
    int links = 0;
    while (folder && !names.empty()) {
        const QByteArray name = names.front();
        names.pop_front();
        // O_NOFOLLOW together with O_PATH opens a link itself instead of failing, so its type and
        // owner can be checked below.
        UniqueFd next = openPath(folder.get(), name.constData(), O_NOFOLLOW);
        if (!next && errno == ENOENT && create && name != "..") {
            if (::mkdirat(folder.get(), name.constData(), mode) != 0 && errno != EEXIST)
                return {};
            next = openPath(folder.get(), name.constData(), O_NOFOLLOW);
        }
        struct stat st, folderStat;
        if (!next || ::fstat(next.get(), &st) != 0)
            return {};
        if (S_ISDIR(st.st_mode)) {
            folder = std::move(next);
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            errno = ENOTDIR;
            return {};
        }
        QByteArray text;
        if (::fstat(folder.get(), &folderStat) != 0 || !linkText(next.get(), text))
            return {};
        if (++links > kMaxLinks || !TrustedLink(st.st_uid, folderStat.st_uid)) {
            errno = links > kMaxLinks ? ELOOP : EACCES;
            return {};
        }
        // An absolute target restarts at the root; a relative one resolves from the folder holding
        // the link, which stays current. Example: walking "a/l/x" with l pointing to "b/c" goes on
        // with b, c, x inside a.
        if (text.startsWith('/'))
            folder = openPath(AT_FDCWD, "/", O_DIRECTORY);
        pushFront(names, text);
    }
    return folder;
}

} // namespace platform
