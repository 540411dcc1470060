#include "PartSets.h"

#include "Paths.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Longest number read: 18 digits, or 12 letters (26^12 still fits in 64 bits).
constexpr int kMaxDigits = 18;
constexpr int kMaxLetters = 12;
// Ranges named in one gap report; more end in "...".
constexpr int kMaxRanges = 20;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isLower(QChar c)
{
    return c >= u'a' && c <= u'z';
}

// "name.001", "name.ext.1": a dot, then only digits.
std::optional<PartName> numbered(const QString &name)
{
    qsizetype start = name.size();
    while (start > 0 && isDigit(name.at(start - 1)))
        --start;
    const qsizetype digits = name.size() - start;
    if (digits == 0 || digits > kMaxDigits || start < 2 || name.at(start - 1) != u'.')
        return std::nullopt;
    PartName part;
    part.style = PartName::Style::Numbered;
    part.stem = name.left(start);
    part.number = name.mid(start).toLongLong();
    part.width = int(digits);
    return part;
}

// "name.part1.ext", "name.part01.ext", "name.part3".
std::optional<PartName> partNumber(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^(.+\\.part)(\\d{1,18})((?:\\.[^.]+)?)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    if (!name.contains(QLatin1String(".part"), Qt::CaseInsensitive))
        return std::nullopt;
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    PartName part;
    part.style = PartName::Style::PartNumber;
    part.stem = m.captured(1);
    part.number = m.captured(2).toLongLong();
    part.width = int(m.capturedLength(2));
    part.tail = m.captured(3);
    return part;
}

// "xaa", "xab", "name.tar.aa": the longest letter suffix whose first member ("aa...") exists.
// A longer reading only moves letters that are "a" in every member from the prefix into the
// number, which leaves the order and the gaps as they were.
std::optional<PartName> letters(const QString &name, const QSet<QString> &siblings)
{
    qsizetype run = 0;
    while (run < name.size() && isLower(name.at(name.size() - 1 - run)))
        ++run;
    for (qsizetype width = std::min<qsizetype>({run, kMaxLetters, name.size() - 1}); width >= 2; --width) {
        const QString stem = name.left(name.size() - width);
        if (!siblings.contains(stem + QString(width, u'a')))
            continue;
        PartName part;
        part.style = PartName::Style::Letters;
        part.stem = stem;
        part.width = int(width);
        for (qsizetype i = name.size() - width; i < name.size(); ++i)
            part.number = part.number * 26 + (name.at(i).unicode() - u'a');
        return part;
    }
    return std::nullopt;
}

// "004", "006-009".
QString rangeText(const PartName &set, qint64 first, qint64 last)
{
    return first == last ? set.numberText(first) : set.numberText(first) + u'-' + set.numberText(last);
}

// Adds text to a report, which ends in "..." once it is long.
void note(QStringList &list, const QString &text)
{
    if (list.size() < kMaxRanges)
        list << text;
    else if (list.size() == kMaxRanges)
        list << QStringLiteral("...");
}

} // namespace

bool PartName::sameSet(const PartName &other) const
{
    return style == other.style && stem == other.stem && tail == other.tail &&
           (style != Style::Letters || width == other.width);
}

QString PartName::numberText(qint64 n) const
{
    if (style != Style::Letters)
        return QString::number(n).rightJustified(width, u'0');
    QString text(width, u'a');
    for (qsizetype i = width - 1; i >= 0 && n > 0; --i, n /= 26)
        text[i] = QChar(u'a' + int(n % 26));
    return text;
}

QString PartName::pattern() const
{
    return stem + QString(width, style == Style::Letters ? u'?' : u'#') + tail;
}

std::optional<PartName> ParsePartName(const QString &name, const QSet<QString> &siblings)
{
    if (name.isEmpty() || name.contains(u'/'))
        return std::nullopt;
    if (auto part = numbered(name))
        return part;
    if (auto part = partNumber(name))
        return part;
    return letters(name, siblings);
}

namespace {

// PartSetMembers among the names of path's folder, as a set that is built once per folder.
QStringList membersAmong(const QString &path, const QSet<QString> &namesInFolder)
{
    // The members' paths are written as path is, its folder part kept character for character.
    const auto [folder, fileName] = platform::SplitPath(path);
    // path's own name counts as listed; the folder's set is copied only when it lacks it.
    std::optional<QSet<QString>> withOwn;
    if (!namesInFolder.contains(fileName))
        withOwn.emplace(namesInFolder).insert(fileName);
    const QSet<QString> &siblings = withOwn ? *withOwn : namesInFolder;
    const std::optional<PartName> own = ParsePartName(fileName, siblings);
    if (!own)
        return {};

    struct Member
    {
        qint64 number;
        QString name;
    };
    std::vector<Member> members;
    for (const QString &name : std::as_const(siblings)) {
        const std::optional<PartName> part = ParsePartName(name, siblings);
        if (part && part->sameSet(*own))
            members.push_back({part->number, name});
    }
    if (members.size() < 2)
        return {};
    std::sort(members.begin(), members.end(), [](const Member &a, const Member &b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    QStringList paths;
    paths.reserve(qsizetype(members.size()));
    for (const Member &m : members)
        paths << folder + m.name;
    return paths;
}

} // namespace

QStringList PartSetMembers(const QString &path, const QStringList &namesInFolder)
{
    return membersAmong(path, QSet<QString>(namesInFolder.cbegin(), namesInFolder.cend()));
}

QStringList CompletePartSets(const QStringList &chosen, const QStringList &listed,
                             const std::function<QStringList(const QString &folder)> &namesIn)
{
    const QSet<QString> chosenSet(chosen.cbegin(), chosen.cend());
    const QSet<QString> listedSet(listed.cbegin(), listed.cend());
    QHash<QString, QSet<QString>> folders; // each folder's names, listed once
    QSet<QString> placed;                  // set members already in the result
    QStringList result;
    for (const QString &path : chosen) {
        if (placed.contains(path))
            continue;
        const QString folder = QFileInfo(path).path();
        auto names = folders.constFind(folder);
        if (names == folders.cend()) {
            const QStringList listing = namesIn(folder);
            names = folders.insert(folder, QSet<QString>(listing.cbegin(), listing.cend()));
        }
        const QStringList members = membersAmong(path, *names);
        if (!members.contains(path)) {
            result << path;
            continue;
        }
        for (const QString &member : members) {
            if (placed.contains(member) || (!chosenSet.contains(member) && listedSet.contains(member)))
                continue;
            placed.insert(member);
            result << member;
        }
    }
    return result;
}

namespace {

// The members of one numbered set among the paths, as listed.
struct PartGroup
{
    QString folder; // as the members' paths write it, with its separator
    PartName set;   // the first member listed; width becomes the narrowest
    std::vector<qint64> numbers;
};

// The numbers a set skips and repeats; empty lists when it has neither.
PartSetGap gapOf(PartGroup &group)
{
    std::sort(group.numbers.begin(), group.numbers.end());
    PartSetGap gap;
    qint64 expected = group.set.style == PartName::Style::Letters || group.numbers.front() == 0 ? 0 : 1;
    for (size_t i = 0; i < group.numbers.size(); ++i) {
        const qint64 n = group.numbers[i];
        if (i > 0 && n == group.numbers[i - 1]) {
            if (i == 1 || group.numbers[i - 2] != n) // its second time, not its third
                note(gap.repeated, group.set.numberText(n));
            continue;
        }
        if (n > expected)
            note(gap.missing, rangeText(group.set, expected, n - 1));
        expected = n + 1;
    }
    gap.set = group.folder + group.set.pattern();
    return gap;
}

} // namespace

QList<PartSetGap> CheckPartSets(const QStringList &paths)
{
    // Each path split once into its folder, as written with its separator, and its name.
    std::vector<std::pair<QString, QString>> places;
    places.reserve(size_t(paths.size()));
    for (const QString &path : paths) {
        auto [folder, name] = platform::SplitPath(path);
        places.emplace_back(std::move(folder), std::move(name));
    }
    // Letter sets are judged among the names listed from the same folder.
    QHash<QString, QSet<QString>> namesByFolder;
    for (const auto &[folder, name] : places)
        namesByFolder[folder].insert(name);

    std::vector<PartGroup> groups;
    QHash<QString, size_t> groupOf;
    for (const auto &[folder, name] : places) {
        const std::optional<PartName> part = ParsePartName(name, namesByFolder.value(folder));
        if (!part)
            continue;
        const QString key =
            folder + u'\0' + QString::number(int(part->style)) + u'\0' + part->stem + u'\0' + part->tail +
            u'\0' + (part->style == PartName::Style::Letters ? QString::number(part->width) : QString());
        auto found = groupOf.constFind(key);
        if (found == groupOf.cend()) {
            found = groupOf.insert(key, groups.size());
            groups.push_back({folder, *part, {}});
        }
        PartGroup &group = groups[*found];
        group.numbers.push_back(part->number);
        group.set.width = std::min(group.set.width, part->width);
    }

    QList<PartSetGap> gaps;
    for (PartGroup &group : groups) {
        if (group.numbers.size() < 2)
            continue;
        PartSetGap gap = gapOf(group);
        if (!gap.missing.isEmpty() || !gap.repeated.isEmpty())
            gaps << gap;
    }
    return gaps;
}
