#include "OpenedFiles.h"

#include "Checksums.h"
#include "FileIO.h"
#include "PartSets.h"
#include "Paths.h"

#include <QFileInfo>
#include <QSet>

namespace {

constexpr qint64 kMaxChecksumFile = qint64(16) << 20;

// A split tool's .crc record names the file it was split from, not files to add.
bool isChecksumList(const QString &name)
{
    return IsChecksumFileName(name) && !name.endsWith(QStringLiteral(".crc"), Qt::CaseInsensitive);
}

// The names in the order given, each once, less the names numbered sets among them were split
// from.
QStringList partsAmong(const QList<ChecksumEntry> &entries)
{
    QStringList names;
    QSet<QString> seen;
    for (const ChecksumEntry &entry : entries)
        if (!seen.contains(entry.name)) {
            seen.insert(entry.name);
            names << entry.name;
        }
    QHash<QString, int> members; // by the name a set was split from
    for (const QString &name : std::as_const(names)) {
        const std::optional<PartName> part = ParsePartName(name, seen);
        if (part && part->style == PartName::Style::Numbered && part->stem.size() > 1)
            ++members[part->stem.chopped(1)];
    }
    names.removeIf([&](const QString &name) { return members.value(name) > 1; });
    return names;
}

// The paths a checksum list at path stands for; empty when it stands for nothing.
QStringList namedBy(const QString &path)
{
    const auto [folder, fileName] = platform::SplitPath(path);
    if (!isChecksumList(fileName) || !QFileInfo(path).isFile())
        return {};
    QByteArray content;
    if (!platform::ReadWholeFile(path, content, kMaxChecksumFile))
        return {};
    QStringList paths;
    for (const QString &name : partsAmong(ParseChecksumFile(fileName, content)))
        paths << folder + name;
    return paths;
}

} // namespace

QStringList FilesToOpen(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QStringList named = namedBy(path);
        files << (named.isEmpty() ? QStringList{path} : named);
    }
    return files;
}
