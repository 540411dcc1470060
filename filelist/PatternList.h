#pragma once
// The two small string lists of the file list: directory patterns and a type-to-icon table.

#include "StringList.h"

#include <stdexcept>

// Raised when a text that should hold a decimal integer does not.
class EConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Directories to list, each ending with the native separator.
class TPatternList : public platform::TStringList
{
public:
    // Adds every ";"-separated directory of text, giving each a trailing separator.
    // Empty pieces are skipped; sorting follows the list's own policy. A sorted list that
    // ignores duplicates drops a directory it holds already: the same text, or a spelling that
    // differs only in case where the file system folds case (both reach the same folder). On a
    // case-sensitive file system such spellings are two folders, and both stay.
    void AddPatterns(const QString &text);

private:
    bool holds(const QString &directory) const;
};

// Lines of "key=index" mapping a file-type key to an icon index (-1: no icon). The program
// never fills or reads one: it is part of the component's interface (TFileListView::TypeIcons).
class TTypeIconList : public platform::TStringList
{
public:
    // Appends "key=index"; an existing entry for the key is kept.
    void AddType(const QString &key, int index);
    // The index of the first entry whose key equals key ignoring case; -1 when there is none.
    // Throws EConvertError when that entry's value is not a decimal integer.
    int IconOf(const QString &key) const;
};
