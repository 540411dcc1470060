#pragma once
// The numbered sets of parts that lie in one folder, each with the name it was split from and
// what it lacks: what "didezo join --all" joins. Uses the part-set reading of the join and the
// checksum files' lists of parts; reads the folder's names and its checksum files, no part.

#include <QList>
#include <QString>
#include <QStringList>

#include <stop_token>

struct FolderPartSet
{
    QString pattern;     // "film.mkv.###", "x??": the set as messages name it, without the folder
    QString wholeName;   // the name it was split from, the join's name; empty when unknown
    QStringList members; // the parts there, as paths in the folder, in number order
    // What it lacks: numbers skipped between its first and its last ("003", "006-009"; the
    // split tool's sets by name, "xac"), and parts a checksum file lists that are not there (by
    // name); empty for a complete set.
    QStringList missing;
    QString missingListedIn; // the checksum file that lists the first part not there, if any
    // Members that are symbolic links, by name: a folder's links may lead anywhere, also to files
    // its other users may not read, so a set with one is not joined on its own.
    QStringList links;
};

// The sets of two or more members among the regular files in folder, ordered by pattern. A name
// of the split tool's (xaa, x00) gives its prefix as the whole name when the prefix ends with
// ".", "_" or "-" ("film.mkv." gives film.mkv) or is a longer name than the tool's own "x".
QList<FolderPartSet> FindPartSetsIn(const QString &folder, std::stop_token stop = {});
