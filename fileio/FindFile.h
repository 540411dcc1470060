#pragma once
// Directory entries as the file list and the information texts see them: one record per entry
// with attribute bits, three times, a 64-bit size and the long and short names, found by a
// first/next/close search.
//
// On Linux: directory = a directory; read-only = this process may not write it; hidden = the
// name starts with "." ("." and ".." excepted); system = neither a regular file nor a
// directory (device, socket, pipe); archive = a regular file; temporary never. Links show
// their target; a link to nothing shows as an empty file. The creation time is the birth time
// where the file system records it, else the change time. The short name is always empty.

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// Attribute bits of a directory entry.
enum FileAttribute : quint32 {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_HIDDEN = 0x2,
    FILE_ATTRIBUTE_SYSTEM = 0x4,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_ATTRIBUTE_TEMPORARY = 0x100,
};

// A point in time as 100-nanosecond intervals since 1601-01-01 UTC; 0 means unknown. The
// range is that of a FILETIME: from 1601 to about the year 30828.
struct FileTime
{
    qint64 ticks = 0;

    // Unix time (seconds and nanoseconds since 1970); a time outside the range is unknown.
    static FileTime fromUnix(qint64 seconds, qint64 nanoseconds);
    // The unknown time for an invalid date-time or one outside the range.
    static FileTime fromDateTime(const QDateTime &dt);
    QDateTime toDateTime() const; // UTC; invalid for an unknown time
    friend bool operator==(const FileTime &, const FileTime &) = default;
};

// One directory entry.
struct FindData
{
    quint32 attributes = 0;
    FileTime creationTime;
    FileTime lastAccessTime;
    FileTime lastWriteTime;
    quint64 fileSize = 0;
    QString longName;  // the entry's name, without its directory
    QString shortName; // the short alternative name; empty when the long name serves
};

// A search over one directory ("dir/*": every entry, "." and ".." included; "dir/*.txt"
// keeps the names that fit) or for one path. The search is closed when the object goes. Each
// entry costs one status call and one access check; names that are not valid in the local
// encoding are decoded with replacement characters.
class DirSearch
{
public:
    // Starts the search. A pattern ending in "*" lists the directory before it; any other
    // text looks up that single path.
    explicit DirSearch(const QString &pattern);
    ~DirSearch();
    DirSearch(const DirSearch &) = delete;
    DirSearch &operator=(const DirSearch &) = delete;
    DirSearch(DirSearch &&) noexcept;
    DirSearch &operator=(DirSearch &&) noexcept;

    // True while data() holds an entry: after a successful start and each successful next().
    bool valid() const;
    const FindData &data() const;
    // Moves to the next entry; false when there are no more.
    bool next();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Looks up a single path. False when it does not exist.
bool FindFirstFile(const QString &path, FindData &out);

// Which file or folder a path reaches, links followed: its device and inode.
struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId &) const = default;
};
// Empty when the path does not exist.
std::optional<FileId> FileIdOf(const QString &path);

// True when both paths exist and reach the same file or folder, links followed: on a file
// system that folds case, two spellings of one name do.
bool SameFile(const QString &a, const QString &b);

} // namespace platform
