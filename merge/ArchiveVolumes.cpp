#include "ArchiveVolumes.h"

#include "NativePath.h"
#include "PartSets.h"
#include "Paths.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ArchiveFormat ArchiveHeaderOf(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayView("Rar!\x1a\x07", 6)))
        return ArchiveFormat::Rar;
    if (bytes.startsWith(QByteArrayView("7z\xbc\xaf\x27\x1c", 6)))
        return ArchiveFormat::SevenZip;
    if (bytes.startsWith(QByteArrayView("PK\x03\x04", 4)))
        return ArchiveFormat::Zip;
    return ArchiveFormat::None;
}

QString ArchiveFormatName(ArchiveFormat format)
{
    switch (format) {
    case ArchiveFormat::Rar:
        return QStringLiteral("RAR");
    case ArchiveFormat::SevenZip:
        return QStringLiteral("7z");
    case ArchiveFormat::Zip:
        return QStringLiteral("ZIP");
    case ArchiveFormat::None:
        break;
    }
    return {};
}

QByteArray ReadArchiveHeader(const QString &path)
{
    const int fd =
        ::open(platform::EncodePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray bytes(ArchiveHeaderSize, Qt::Uninitialized);
    struct stat st;
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do
            got = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
        while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    bytes.truncate(std::max<ssize_t>(got, 0));
    return bytes;
}

namespace {

// The archivers' older naming: name.rar with name.r00, name.r01, ... (then .s00, ...), and
// name.zip with name.z01, name.z02, ...
const QRegularExpression &olderVolumeName()
{
    static const QRegularExpression re(QStringLiteral(R"(^(.+)\.(?:(rar|[rs]\d{2,3})|(zip|z\d{2,3}))$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Whether name ends as olderVolumeName() wants, ".rar", ".r00", ".zip", ".z01" and the like: a
// look at its end spares the expression most names of a long list.
bool mayBeOlderVolume(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype length = name.size() - dot - 1;
    if (dot <= 0 || length < 3 || length > 4)
        return false;
    const char16_t first = QChar::toLower(name.at(dot + 1).unicode());
    return first == u'r' || first == u's' || first == u'z';
}

// What the members of one set share: their folder and how their names go.
QString setKeyOf(const QString &folder, const QString &name, const QSet<QString> &siblings)
{
    const std::optional<PartName> part = ParsePartName(name, siblings);
    // name.part1.rar and name.001 are read as PartSets reads them; the split tool's names only
    // where the older volume names do not fit (name.r00 would pass for the split tool's).
    if (part && (part->style == PartName::Style::Numbered || part->style == PartName::Style::PartNumber))
        return folder + u'\0' + QString::number(int(part->style)) + u'\0' + part->stem + u'\0' + part->tail;
    if (const QRegularExpressionMatch m =
            mayBeOlderVolume(name) ? olderVolumeName().match(name) : QRegularExpressionMatch();
        m.hasMatch())
        return folder + u'\0' + (m.capturedLength(2) > 0 ? u'r' : u'z') + u'\0' + m.captured(1).toLower();
    if (part)
        return folder + u'\0' + QString::number(int(part->style)) + u'\0' + part->stem + u'\0' +
               QString::number(part->width);
    return {};
}

} // namespace

QList<QStringList> ArchiveVolumeCandidates(const QStringList &paths)
{
    // Names refer to the paths' own text, not copied: the list may be many thousands long.
    QHash<QString, QSet<QString>> namesByFolder;
    for (const QString &path : paths) {
        const qsizetype start = path.lastIndexOf(u'/') + 1;
        namesByFolder[path.first(start)].insert(
            QString::fromRawData(path.constData() + start, path.size() - start));
    }
    QList<QStringList> sets;
    QHash<QString, qsizetype> setOf;
    QSet<QString> seen; // a file listed twice counts once
    for (const QString &path : paths) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const auto [folder, name] = platform::SplitPath(path);
        const QString key = setKeyOf(folder, name, namesByFolder.value(folder));
        if (key.isEmpty())
            continue;
        auto found = setOf.constFind(key);
        if (found == setOf.cend()) {
            found = setOf.insert(key, sets.size());
            sets.append(QStringList());
        }
        sets[*found] << path;
    }
    sets.removeIf([](const QStringList &set) { return set.size() < 2; });
    return sets;
}

QList<ArchiveVolumeSet> FindArchiveVolumes(const QStringList &paths,
                                           const std::function<QByteArray(const QString &)> &header)
{
    QList<ArchiveVolumeSet> found;
    for (const QStringList &set : ArchiveVolumeCandidates(paths)) {
        ArchiveVolumeSet volumes{set, ArchiveFormat::None};
        bool all = true;
        for (qsizetype i = 1; i < set.size() && all; ++i) {
            const ArchiveFormat format = ArchiveHeaderOf(header(set.at(i)));
            all = format != ArchiveFormat::None;
            if (i == 1)
                volumes.format = format;
        }
        if (all)
            found << volumes;
    }
    return found;
}
