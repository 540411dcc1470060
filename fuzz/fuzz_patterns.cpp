// Directory pattern lists on arbitrary texts. Input: a flag byte, then the text.

#include "FuzzCheck.h"
#include "PatternList.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>

// Bit 0 of the first byte turns sorting on and bit 1 ignores duplicates; the text is added twice
// so the duplicates policy also meets a list that already holds every piece.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    TPatternList list;
    list.setSorted(data[0] & 1);
    list.setDuplicates((data[0] & 2) ? platform::TStringList::Duplicates::Ignore
                                     : platform::TStringList::Duplicates::Accept);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    list.AddPatterns(text);
    list.AddPatterns(text); // a second time: duplicates policy on a filled list

    const QChar sep = QDir::separator();
    int pieces = 0;
    // Counts the non-empty ";" pieces: "a;;b" gives 2, so the two adds may leave at most 4
    // entries, and exactly 4 when duplicates are accepted.
    for (const QString &piece : text.split(u';', Qt::SkipEmptyParts)) {
        (void)piece;
        ++pieces;
    }
    FUZZ_CHECK(list.count() <= 2 * pieces);
    if (!(data[0] & 2))
        FUZZ_CHECK(list.count() == 2 * pieces);
    for (int i = 0; i < list.count(); ++i)
        FUZZ_CHECK(list.at(i).size() > 1 || list.at(i) == sep);
    for (int i = 0; i < list.count(); ++i)
        FUZZ_CHECK(list.at(i).endsWith(sep) && !list.at(i).contains(u';'));
    // Order is checked only while sorting is on, with AnsiCompareText.
    for (int i = 1; list.sorted() && i < list.count(); ++i)
        FUZZ_CHECK(platform::AnsiCompareText(list.at(i - 1), list.at(i)) <= 0);
    return 0;
}
