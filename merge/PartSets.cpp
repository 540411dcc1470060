#include "PartSets.h"

#include "Paths.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <numeric>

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

// The characters the split tool counts with: "a" to "z", or "0" to "9". The last one marks a
// widened name.
struct Alphabet
{
    char16_t first;
    int radix;
    int maxLength; // longest number read
    PartName::Style style;

    bool contains(QChar c) const { return c.unicode() >= first && c.unicode() < first + radix; }
    char16_t last() const { return char16_t(first + radix - 1); }
};

constexpr Alphabet kLetters{u'a', 26, kMaxLetters, PartName::Style::Letters};
constexpr Alphabet kDigits{u'0', 10, kMaxDigits, PartName::Style::Digits};

const Alphabet &alphabetOf(PartName::Style style)
{
    return style == PartName::Style::Digits ? kDigits : kLetters;
}

// Names of the split tool's level that has marks marks: (radix - 1) * radix^(width + marks - 1),
// or nothing past 64 bits.
std::optional<qint64> levelSize(const Alphabet &alphabet, int width, int marks)
{
    qint64 size = alphabet.radix - 1;
    for (int i = 1; i < width + marks; ++i) {
        if (size > std::numeric_limits<qint64>::max() / alphabet.radix)
            return std::nullopt;
        size *= alphabet.radix;
    }
    return size;
}

// The number of the name whose suffix after the prefix is marks marks, then digits: the names
// of the levels before it, then the digits' value.
std::optional<qint64> splitNumber(const Alphabet &alphabet, int width, int marks, QStringView digits)
{
    qint64 number = 0;
    for (int level = 0; level < marks; ++level) {
        const std::optional<qint64> size = levelSize(alphabet, width, level);
        if (!size)
            return std::nullopt;
        number += *size;
    }
    qint64 value = 0;
    for (QChar c : digits)
        value = value * alphabet.radix + (c.unicode() - alphabet.first);
    return number + value;
}

// "xaa", "xzaaa", "x00", "x9000", "name.tar.aa": a prefix, then the split tool's suffix, whose
// set's first member (the prefix and "aa" or "00") is among siblings. The shortest prefix that
// reads wins, so a widened name joins its set. A longer reading of a plain name only moves
// characters that are the first of the alphabet in every member from the prefix into the number,
// which leaves the order and the gaps as they were.
std::optional<PartName> splitSuffix(const QString &name, const QSet<QString> &siblings,
                                    const Alphabet &alphabet)
{
    qsizetype run = 0;
    while (run < name.size() && alphabet.contains(name.at(name.size() - 1 - run)))
        ++run;
    // Marks and the widened number together: at most twice the longest number.
    const qsizetype longest = std::min<qsizetype>({run, name.size() - 1, 2 * alphabet.maxLength - 2});
    for (qsizetype length = longest; length >= 2; --length) {
        const QString stem = name.left(name.size() - length);
        const QStringView suffix = QStringView(name).right(length);
        for (qsizetype marks = 0; length - 2 * marks >= 2; ++marks) {
            if (marks > 0 && suffix.at(marks - 1) != alphabet.last())
                break;
            const int width = int(length - 2 * marks);
            const QStringView digits = suffix.mid(marks);
            if (digits.size() > alphabet.maxLength || (marks > 0 && digits.front() == alphabet.last()) ||
                !siblings.contains(stem + QString(width, QChar(alphabet.first))))
                continue;
            const std::optional<qint64> number = splitNumber(alphabet, width, int(marks), digits);
            if (!number)
                continue;
            PartName part;
            part.style = alphabet.style;
            part.stem = stem;
            part.width = width;
            part.number = *number;
            part.widened = marks > 0;
            return part;
        }
    }
    return std::nullopt;
}

bool splitStyle(PartName::Style style)
{
    return style == PartName::Style::Letters || style == PartName::Style::Digits;
}

// How a report names the member n: its number, or in the split styles, whose numbers do not
// read as numbers, the file's name.
QString reportText(const PartName &set, qint64 n)
{
    return splitStyle(set.style) ? set.memberName(n) : set.numberText(n);
}

// "004", "006-009", "xac-xae".
QString rangeText(const PartName &set, qint64 first, qint64 last)
{
    return first == last ? reportText(set, first) : reportText(set, first) + u'-' + reportText(set, last);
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
           (!splitStyle(style) || width == other.width);
}

QString PartName::numberText(qint64 n) const
{
    if (!splitStyle(style))
        return QString::number(n).rightJustified(width, u'0');
    const Alphabet &alphabet = alphabetOf(style);
    int marks = 0;
    if (widened) {
        for (std::optional<qint64> size = levelSize(alphabet, width, 0); size && n >= *size;
             size = levelSize(alphabet, width, ++marks))
            n -= *size;
    }
    QString text = QString(marks, QChar(alphabet.last())) + QString(width + marks, QChar(alphabet.first));
    for (qsizetype i = text.size() - 1; i >= marks && n > 0; --i, n /= alphabet.radix)
        text[i] = QChar(char16_t(alphabet.first + int(n % alphabet.radix)));
    return text;
}

std::optional<qint64> PartName::numberOf(QStringView text) const
{
    if (text.size() < width || text.isEmpty())
        return std::nullopt;
    if (!splitStyle(style)) {
        if (text.size() > kMaxDigits || !std::all_of(text.begin(), text.end(), isDigit))
            return std::nullopt;
        const qint64 n = text.toLongLong();
        return numberText(n) == text ? std::optional(n) : std::nullopt;
    }
    const Alphabet &alphabet = alphabetOf(style);
    const qsizetype extra = text.size() - width;
    if (extra % 2 != 0 || (extra > 0 && !widened) ||
        !std::all_of(text.begin(), text.end(), [&](QChar c) { return alphabet.contains(c); }))
        return std::nullopt;
    const int marks = int(extra / 2);
    if (text.size() - marks > alphabet.maxLength)
        return std::nullopt;
    const std::optional<qint64> n = splitNumber(alphabet, width, marks, text.mid(marks));
    // The round trip rejects what the widening never writes ("zz" followed by more).
    return n && numberText(*n) == text ? n : std::nullopt;
}

QString PartName::memberName(qint64 n) const
{
    return stem + numberText(n) + tail;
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
    if (auto part = splitSuffix(name, siblings, kLetters))
        return part;
    return splitSuffix(name, siblings, kDigits);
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

QString PartSetWholeName(const PartName &part)
{
    switch (part.style) {
    case PartName::Style::Numbered:
        return part.stem.chopped(1); // "movie.mkv." less its dot
    case PartName::Style::PartNumber:
        return part.stem.chopped(5); // "archive.part" less ".part"
    case PartName::Style::Letters:
    case PartName::Style::Digits:
        break;
    }
    return {};
}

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

// The members of one numbered set among the paths, in list order.
struct PartGroup
{
    QString folder; // as the members' paths write it, with its separator
    PartName set;   // the first member listed; width becomes the narrowest, and widened tells
                    // whether any member is widened
    std::vector<qint64> numbers;
    std::vector<int> indexes; // of the members in paths
};

// The numbers a set skips and repeats; empty lists when it has neither.
PartSetGap gapOf(const PartGroup &group)
{
    std::vector<qint64> numbers = group.numbers;
    std::sort(numbers.begin(), numbers.end());
    PartSetGap gap;
    qint64 expected = splitStyle(group.set.style) || numbers.front() == 0 ? 0 : 1;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const qint64 n = numbers[i];
        if (i > 0 && n == numbers[i - 1]) {
            if (i == 1 || numbers[i - 2] != n) // its second time, not its third
                note(gap.repeated, reportText(group.set, n));
            continue;
        }
        if (n > expected)
            note(gap.missing, rangeText(group.set, expected, n - 1));
        expected = n + 1;
    }
    gap.set = group.folder + group.set.pattern();
    return gap;
}

// The positions of a group's members in number order; members of one number keep their order.
std::vector<size_t> numberOrder(const PartGroup &group)
{
    std::vector<size_t> order(group.numbers.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return group.numbers[a] < group.numbers[b]; });
    return order;
}

// The sets of two or more members among paths.
std::vector<PartGroup> partGroups(const QStringList &paths)
{
    // Folders and names refer to the paths' own text, copied only for a set's folder: a join may
    // have many thousands of sources. Nothing that refers to them outlives the paths.
    const auto folderOf = [&](qsizetype i) {
        return QStringView(paths.at(i)).first(paths.at(i).lastIndexOf(u'/') + 1);
    };
    const auto nameOf = [&](qsizetype i) {
        const QString &path = paths.at(i);
        const qsizetype start = path.lastIndexOf(u'/') + 1;
        return QString::fromRawData(path.constData() + start, path.size() - start);
    };
    // Split style sets are judged among the names listed from the same folder.
    QHash<QStringView, QSet<QString>> namesByFolder;
    for (qsizetype i = 0; i < paths.size(); ++i)
        namesByFolder[folderOf(i)].insert(nameOf(i));

    std::vector<PartGroup> groups;
    QHash<QString, size_t> groupOf;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QStringView folder = folderOf(i);
        const std::optional<PartName> part = ParsePartName(nameOf(i), *namesByFolder.constFind(folder));
        if (!part)
            continue;
        const QString key = folder.toString() + u'\0' + QString::number(int(part->style)) + u'\0' +
                            part->stem + u'\0' + part->tail + u'\0' +
                            (splitStyle(part->style) ? QString::number(part->width) : QString());
        auto found = groupOf.constFind(key);
        if (found == groupOf.cend()) {
            found = groupOf.insert(key, groups.size());
            groups.push_back({folder.toString(), *part, {}, {}});
        }
        PartGroup &group = groups[*found];
        group.numbers.push_back(part->number);
        group.indexes.push_back(int(i));
        group.set.width = std::min(group.set.width, part->width);
        group.set.widened = group.set.widened || part->widened;
    }
    std::erase_if(groups, [](const PartGroup &group) { return group.numbers.size() < 2; });
    return groups;
}

} // namespace

namespace {

QList<PartSetGap> gapsOf(const std::vector<PartGroup> &groups)
{
    QList<PartSetGap> gaps;
    for (const PartGroup &group : groups) {
        PartSetGap gap = gapOf(group);
        if (!gap.missing.isEmpty() || !gap.repeated.isEmpty())
            gaps << gap;
    }
    return gaps;
}

QList<PartSetDisorder> disordersOf(const std::vector<PartGroup> &groups, const QStringList &paths)
{
    QList<PartSetDisorder> disorders;
    for (const PartGroup &group : groups) {
        // The numbers as listed, each against the one number order puts in its place.
        const std::vector<size_t> order = numberOrder(group);
        for (size_t i = 0; i < order.size(); ++i) {
            if (group.numbers[i] != group.numbers[order[i]]) {
                disorders << PartSetDisorder{group.folder + group.set.pattern(), paths.at(group.indexes[i])};
                break;
            }
        }
    }
    return disorders;
}

} // namespace

QList<PartSetGap> CheckPartSets(const QStringList &paths)
{
    return gapsOf(partGroups(paths));
}

QList<PartSetDisorder> CheckPartOrder(const QStringList &paths)
{
    return disordersOf(partGroups(paths), paths);
}

PartSetFindings CheckPartSetsAndOrder(const QStringList &paths)
{
    const std::vector<PartGroup> groups = partGroups(paths);
    return {gapsOf(groups), disordersOf(groups, paths)};
}

std::vector<int> PartSetOrder(const QStringList &paths)
{
    std::vector<int> result(size_t(paths.size()));
    std::iota(result.begin(), result.end(), 0);
    for (const PartGroup &group : partGroups(paths)) {
        const std::vector<size_t> order = numberOrder(group);
        for (size_t i = 0; i < order.size(); ++i)
            result[size_t(group.indexes[i])] = group.indexes[order[i]];
    }
    return result;
}
