#pragma once
// Numbered sets of parts as splitting tools and archivers name them: name.001 and name.ext.001
// (any width), name.part1.ext and name.part01.ext, and the split tool's xaa, xab, ... and x00,
// x01, ..., also past the point where it widens them (xyz, xzaaa, ...; x89, x9000, ...). Plain
// functions on names; nothing here reads the disk.

#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One file's place in a numbered set.
struct PartName
{
    enum class Style {
        Numbered,   // name.001, name.ext.001: a dot and digits at the end
        PartNumber, // name.part1.ext, name.part01.ext
        Letters,    // xaa, xab, ...: lower-case letters after a prefix, as the split tool names them
        Digits,     // x00, x01, ...: the split tool's numeric names, digits right after a prefix
    };
    Style style = Style::Numbered;
    QString stem;      // what the members share before the number: "name.ext.", "name.part", "x"
    QString tail;      // what they share after it: ".ext", or nothing
    qint64 number = 0; // digits as written; the split styles count from 0 at "aa" or "00"
    // Characters of the number as written; in the split styles those of the set's first member.
    int width = 0;
    // Split styles: the set goes on past the names of width characters the way the split tool
    // widens them. Once the first character would be the last letter or digit, that character
    // becomes part of the prefix and one more follows: xyz, xzaaa, ..., xzyzz, xzzaaaa, ... and
    // x89, x9000, ..., x9899, x990000, ... Without it, a set of fixed width (split -a) runs up
    // to xzz or x99.
    bool widened = false;

    // Whether other is a member of the same set.
    bool sameSet(const PartName &other) const;
    // How this set writes the number n, padded to width: "004", "ac", "zaaa".
    QString numberText(qint64 n) const;
    // The number that numberText writes as text ("004" -> 4, "zaaa" -> 650), or nothing when
    // it writes no number so (a different width, a stray character).
    std::optional<qint64> numberOf(QStringView text) const;
    // The set's member of number n: "name.ext.004", "xac".
    QString memberName(qint64 n) const;
    // The set as a pattern for messages: "name.ext.###", "x??", "x##".
    QString pattern() const;
};

// How name (a file name without its folder) numbers a part, or nothing. A split style suffix
// counts only when the set's first member (the prefix and "aa..." or "00...") is among
// siblings, so that words such as "photo" are not taken for parts. Of several readings, the one
// with the shortest prefix wins.
std::optional<PartName> ParsePartName(const QString &name, const QSet<QString> &siblings);

// The name of the file a set was split from, as splitting tools and archivers name the parts
// after it: "movie.mkv" for movie.mkv.001, "archive" for archive.part1.rar. Empty for the split
// tool's own names (xaa, x00), which keep nothing of it.
QString PartSetWholeName(const PartName &part);

// The full paths of the set that path belongs to, in order, found among namesInFolder (the
// file names in path's folder, path's own included). Empty when path belongs to no set or no
// other member lies there.
QStringList PartSetMembers(const QString &path, const QStringList &namesInFolder);

// The files to add when the user takes the offer to complete numbered sets: chosen in its order,
// where each set that a chosen file belongs to stands whole, in set order, at the place of its
// first chosen member. namesIn(folder) gives the file names in a folder. Members already in
// listed are not added again; files outside sets stay as chosen. Equal to chosen when there is
// nothing to complete.
QStringList CompletePartSets(const QStringList &chosen, const QStringList &listed,
                             const std::function<QStringList(const QString &folder)> &namesIn);

// A set in a list of sources whose numbers skip or repeat.
struct PartSetGap
{
    QString set;          // the set's pattern, with its folder: "/data/name.ext.###"
    QStringList missing;  // numbers absent between the set's first and its highest, as ranges:
                          // "004", "006-009"; in the split styles the files' names ("xac",
                          // "x05-x07"); a long list ends with "..."
    QStringList repeated; // numbers listed more than once, written the same way
};

// Finds the sets of two or more members among paths (same folder, same pattern) whose numbers
// skip one (counting from 1, or from 0 when 0 is listed; the split styles from "aa" or "00")
// or repeat one. Split style sets are recognised among the listed names alone. O(n log n).
QList<PartSetGap> CheckPartSets(const QStringList &paths);

// A set among a list of sources whose members are not listed in number order.
struct PartSetDisorder
{
    QString set;        // the set's pattern, with its folder
    QString outOfPlace; // the first member listed where number order puts another, as listed
};

// Finds the sets of two or more members among paths, recognised as CheckPartSets does, whose
// members are listed out of number order (repeats may stand side by side). O(n log n).
QList<PartSetDisorder> CheckPartOrder(const QStringList &paths);

// Both checks from one look at the names, for a caller that wants both (a join of many
// thousand files pays for the look once).
struct PartSetFindings
{
    QList<PartSetGap> gaps;           // as CheckPartSets
    QList<PartSetDisorder> disorders; // as CheckPartOrder
};
PartSetFindings CheckPartSetsAndOrder(const QStringList &paths);

// The order that puts the members of each set into number order, in the places its members
// take among paths; every other path keeps its place. order[i] is the index in paths of the
// one that goes to place i. The identity when every set is in order. O(n log n).
std::vector<int> PartSetOrder(const QStringList &paths);
