/*
 * Fills the file list's two string lists. TPatternList splits a ';'-separated text into
 * directories ending with the native separator, and when the list is sorted and ignores duplicates
 * it applies its own test, so case variants that are different folders are still kept.
 * TTypeIconList stores "key=index" lines and reads an index back as an integer.
 */
#include "PatternList.h"

#include "FindFile.h"

#include <QDir>

void TPatternList::AddPatterns(const QString &text)
{
    const QChar sep = QDir::separator();
    const bool unique = sorted() && duplicates() == Duplicates::Ignore;
    for (const QString &piece : text.split(u';', Qt::SkipEmptyParts)) {
        const QString directory = piece.endsWith(sep) ? piece : piece + sep;
        if (!unique) {
            add(directory);
            continue;
        }
        if (holds(directory))
            continue;
        // The list's own rule would drop every case variant; this one is another folder.
        setDuplicates(Duplicates::Accept);
        add(directory);
        setDuplicates(Duplicates::Ignore);
    }
}

bool TPatternList::holds(const QString &directory) const
{
    // A match needs the texts to compare equal under AnsiCompareText and then to be identical or
    // to be the same folder according to SameFile.
    for (const QString &entry : items())
        if (platform::AnsiCompareText(entry, directory) == 0 &&
            (entry == directory || platform::SameFile(entry, directory)))
            return true;
    return false;
}

void TTypeIconList::AddType(const QString &key, int index)
{
    add(key + u'=' + QString::number(index));
}

int TTypeIconList::IconOf(const QString &key) const
{
    QString text = value(key);
    // An empty value, as for a key with no entry, is read as -1.
    if (text.isEmpty())
        text = QStringLiteral("-1");
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(
            QString(u'\'' + text + QStringLiteral("' is not a valid integer value")).toStdString());
    return index;
}
