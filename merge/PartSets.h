#pragma once
// Numbered sets of parts as splitting tools and archivers name them: name.001 and name.ext.001
// (any width), name.part1.ext and name.part01.ext, and the split tool's xaa, xab, ... Plain
// functions on names; nothing here reads the disk.

#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// One file's place in a numbered set.
struct PartName
{
    enum class Style {
        Numbered,   // name.001, name.ext.001: a dot and digits at the end
        PartNumber, // name.part1.ext, name.part01.ext
        Letters,    // xaa, xab, ...: a fixed count of lower-case letters after a prefix
    };
    Style style = Style::Numbered;
    QString stem;      // what the members share before the number: "name.ext.", "name.part", "x"
    QString tail;      // what they share after it: ".ext", or nothing
    qint64 number = 0; // digits as written; letters count from 0 at "aa"
    int width = 0;     // characters of the number as written

    // Whether other is a member of the same set.
    bool sameSet(const PartName &other) const;
    // How this set writes the number n, padded to width: "004", "ac".
    QString numberText(qint64 n) const;
    // The set as a pattern for messages: "name.ext.###", "x??".
    QString pattern() const;
};

// How name (a file name without its folder) numbers a part, or nothing. A letter suffix counts
// only when the set's first member (the prefix and "aa...") is among siblings, so that words
// such as "photo" are not taken for parts.
std::optional<PartName> ParsePartName(const QString &name, const QSet<QString> &siblings);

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
                          // "004", "006-009"; a long list ends with "..."
    QStringList repeated; // numbers listed more than once
};

// Finds the sets of two or more members among paths (same folder, same pattern) whose numbers
// skip one (counting from 1, or from 0 when 0 is listed; letters from "aa") or repeat one.
// Letter sets are recognised among the listed names alone.
QList<PartSetGap> CheckPartSets(const QStringList &paths);
