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
    // Empty pieces are skipped; sorting and duplicates follow the list's own policy.
    void AddPatterns(const QString &text);
};

// Lines of "key=index" mapping a file-type key to an icon index (-1: no icon).
class TTypeIconList : public platform::TStringList
{
public:
    // Appends "key=index"; an existing entry for the key is kept.
    void AddType(const QString &key, int index);
    // The index of the first entry whose key equals key ignoring case; -1 when there is none.
    // Throws EConvertError when that entry's value is not a decimal integer.
    int IconOf(const QString &key) const;
};
