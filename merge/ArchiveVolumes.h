#pragma once
// Archive volumes among numbered parts. An archiver's multi-volume sets (name.part1.rar,
// name.part2.rar; name.rar, name.r00, name.r01; name.zip with name.z01, ...) are read by the
// archiver as they are: joined byte for byte they give no usable archive. Such volumes are told
// from a byte-split by their first bytes: every volume after the first opens with an archive
// header of its own, where the parts of a split file carry on in the middle of the data.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

enum class ArchiveFormat { None, Rar, SevenZip, Zip };

// The bytes of a file that tell its format: the longest header looked for.
inline constexpr qsizetype ArchiveHeaderSize = 6;

// The archive header that bytes (a file's first bytes) begin with: RAR "Rar!\x1a\x07", 7z
// "7z\xbc\xaf\x27\x1c", ZIP's local header "PK\x03\x04". None for anything else.
ArchiveFormat ArchiveHeaderOf(const QByteArray &bytes);
// "RAR", "7z", "ZIP".
QString ArchiveFormatName(ArchiveFormat format);

// The first ArchiveHeaderSize bytes of a file, fewer when it is shorter; empty when it cannot be
// read or is no regular file (a pipe is never waited for).
QByteArray ReadArchiveHeader(const QString &path);

// A numbered set among the sources whose members look like archive volumes.
struct ArchiveVolumeSet
{
    QStringList files; // the set's members, as listed
    ArchiveFormat format = ArchiveFormat::None; // of the second one's header
};

// The sets among paths that might be archive volumes by their names alone: two or more files of
// one folder in a numbered set (as PartSets reads them: name.001, name.part1.rar, ...) or in the
// archivers' older naming (name.rar, name.r00, name.r01, ...; name.zip, name.z01, ...). Reads
// nothing: a caller with none of them needs to read no file.
QList<QStringList> ArchiveVolumeCandidates(const QStringList &paths);

// The candidate sets whose every member after the first (as listed) begins with an archive
// header. header(path) gives a file's first bytes (ReadArchiveHeader); it is asked only for the
// members of candidate sets, and only until a member without a header settles a set.
QList<ArchiveVolumeSet> FindArchiveVolumes(const QStringList &paths,
                                           const std::function<QByteArray(const QString &)> &header =
                                               ReadArchiveHeader);
