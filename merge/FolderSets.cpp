/*
 * Finds the sets of parts among one folder's names and describes each one. FindPartSetsIn walks
 * the sorted names, and each name that parses as a part and is not yet placed seeds a set of its
 * members. describe then gives that set its pattern, its whole name, its symbolic links and the
 * parts it lacks, which come from numbering gaps and from checksum files.
 */
#include "FolderSets.h"

#include "NativePath.h"
#include "PartSets.h"
#include "Paths.h"
#include "Verify.h"

#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace {

QString wholeNameOf(const PartName &part)
{
    // Numbered and part-number sets take their name from PartSetWholeName. Any other style, such
    // as the split tool's, falls back to its stem.
    if (part.style == PartName::Style::Numbered || part.style == PartName::Style::PartNumber)
        return PartSetWholeName(part);
    QString prefix = part.stem;
    if (prefix.endsWith(u'.') || prefix.endsWith(u'_') || prefix.endsWith(u'-'))
        prefix.chop(1);
    // The split tool's own prefix keeps nothing of the name.
    return prefix == u'x' ? QString() : prefix;
}

FolderPartSet describe(const QStringList &members, const QSet<QString> &names, std::stop_token stop)
{
    FolderPartSet set;
    set.members = members;
    const std::optional<PartName> part = ParsePartName(platform::FileNameOf(members.first()), names);
    if (part) {
        set.pattern = part->pattern();
        set.wholeName = wholeNameOf(*part);
    }
    // lstat rather than stat, so that a link is reported as a link instead of being followed to
    // its target.
    for (const QString &member : members) {
        struct stat st;
        if (::lstat(platform::EncodePath(member).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            set.links << platform::FileNameOf(member);
    }
    for (const PartSetGap &gap : CheckPartSets(members))
        set.missing << gap.missing;
    // missingListedIn keeps only the first checksum file that names an absent part. Absent parts
    // from any later file still add their names to missing.
    for (const FileCheck &absent : ListedButAbsent(members, stop)) {
        if (set.missingListedIn.isEmpty())
            set.missingListedIn = absent.checksumFile;
        set.missing << platform::FileNameOf(absent.file);
    }
    return set;
}

} // namespace

QList<FolderPartSet> FindPartSetsIn(const QString &folder, std::stop_token stop)
{
    QStringList names = platform::FileNamesIn(folder);
    std::sort(names.begin(), names.end());
    const QSet<QString> nameSet(names.cbegin(), names.cend());
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    QSet<QString> placed;
    QList<FolderPartSet> sets;
    for (const QString &name : names) {
        if (stop.stop_requested())
            break;
        if (placed.contains(name) || !ParsePartName(name, nameSet))
            continue;
        const QStringList members = PartSetMembers(prefix + name, names);
        if (members.size() < 2)
            continue;
        // Every member is marked placed, so that the set's later names are skipped instead of
        // building the same set again.
        for (const QString &member : members)
            placed.insert(platform::FileNameOf(member));
        sets << describe(members, nameSet, stop);
    }
    std::sort(sets.begin(), sets.end(),
              [](const FolderPartSet &a, const FolderPartSet &b) { return a.pattern < b.pattern; });
    return sets;
}
