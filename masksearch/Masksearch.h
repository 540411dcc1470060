#pragma once
// Wildcard masks ("*" any run, "?" one character) and the texts of a file listing.

#include "FindFile.h"
#include "StringList.h"

#include <QIcon>
#include <QString>

// Fills list with the masks of filter (";" or "," separated). With expand, bare words and masks
// without an extension are opened up with "*". Without caseSensitive the masks are lower-cased.
void setfilters(const QString &filter, platform::TStringList &list, bool expand, bool caseSensitive);
// True when name matches a mask of list (the empty name always does). list may be null.
// Masks are tried in list order; an all-ASCII name is folded without allocating.
bool cmpmask(const QString &name, const platform::TStringList *list, bool exact, bool caseSensitive);
// True when the whole content of the file at path matches a mask of list (not exact). The
// file is read whole, each byte one character; an empty list or a first mask "*" gives true
// without opening it, a file that cannot be read gives false. The program never calls it.
bool cmpfile(const QString &path, const platform::TStringList &list, bool caseSensitive);
// One name against one mask, in a single left-to-right pass without backtracking: a literal
// after "*" is taken at its first occurrence. Linear in the lengths; any input is safe.
bool matchmask(const QString &name, const QString &mask, bool exact);
// text unchanged when caseSensitive, else its Unicode lower case.
QString foldcase(const QString &text, bool caseSensitive);

// "%10d" of size, or the empty text for a directory.
QString SizeStr(qint64 size, quint32 attributes);
// The letters D A R S H T of the attribute bits that are set, in that order.
QString AttrStr(quint32 attributes);
// Local short date, two blanks, local time without seconds, in the default QLocale's formats.
// An unknown time gives empty parts.
QString GetTimeModified(const platform::FileTime &time);

struct SHFILEINFO
{
    QIcon hIcon;
    int iIcon = -1;
    QString szDisplayName;
    QString szTypeName;
};
// Icon (from the shared icon table), icon index, display name and type name of path. A path
// that does not exist gives an empty record. The program never calls it: the file list asks
// platform::GetShellInfo for the parts it shows.
void GetShellFileInfo(const QString &path, SHFILEINFO &info);
