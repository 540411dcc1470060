#pragma once
// Paths as the system gives them: bytes, which need not be valid UTF-8. The program carries them
// in QString all the same, losslessly: valid UTF-8 decodes as usual, and each byte of an invalid
// sequence becomes a lone surrogate U+DC80 + (byte - 0x80), which no valid text holds; encoding
// gives the bytes back. Qt's own path classes (QFile, QFileInfo, QDir) decode with replacement
// characters and cannot open such names, so every system call on a path goes through here.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

// The path for the system calls, byte for byte as DecodePath got it.
QByteArray EncodePath(const QString &path);
// The bytes the system gave, as a QString that EncodePath turns back into the same bytes.
QString DecodePath(QByteArrayView native);
inline QString DecodePath(const QByteArray &native)
{
    return DecodePath(QByteArrayView(native));
}
inline QString DecodePath(const char *native)
{
    return DecodePath(QByteArrayView(native));
}
// The path for people to read: every byte that was not valid UTF-8 shows as U+FFFD.
QString DisplayPath(const QString &path);

// The local path of a file: URL (a drop from a file manager), its percent-encoded bytes kept:
// QUrl::toLocalFile() would change those that are no valid UTF-8.
QString LocalPathOfUrl(const QUrl &url);

// path made absolute against the current folder, and cleaned of "." and ".." parts and doubled
// "/", as text alone (nothing is asked of the disk but the current folder).
QString AbsolutePath(const QString &path);
// Whether path names a regular file, links followed.
bool IsRegularFile(const QString &path);
// The names of the regular files in folder (links to them included), hidden ones too, in the
// order the system lists them; with keep, only the names it keeps. Empty when the folder cannot
// be read.
QStringList FileNamesIn(const QString &folder, bool (*keep)(const QString &name) = nullptr);

} // namespace platform
