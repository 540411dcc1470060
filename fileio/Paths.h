#pragma once
// The parts of a path, taken from its text alone: nothing here asks the file system.

#include <QByteArray>
#include <QString>

namespace platform {

template <typename Text> struct PathParts
{
    Text folder; // up to and including the last "/"; empty for a bare name
    Text name;   // after the last "/"; empty when the path ends with "/"
};

// Splits path at its last "/". Text is a QString or an encoded path in a QByteArray. O(length).
template <typename Text> PathParts<Text> SplitPath(const Text &path)
{
    const qsizetype start = path.lastIndexOf(typename Text::value_type('/')) + 1;
    return {path.left(start), path.mid(start)};
}

// The last name of path, with any "/" at its end set aside: "a/b.txt" and "a/b.txt/" give
// "b.txt", a bare name gives itself, the root "/" gives "/". O(length).
inline QString FileNameOf(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.at(0) == u'/')
        return path.left(1);
    return SplitPath(path.left(end)).name;
}

} // namespace platform
