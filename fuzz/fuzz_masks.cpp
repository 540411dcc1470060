// Mask lists and the wildcard matcher on arbitrary filters and names.
// Input: a flag byte, then the filter and the name separated by a NUL byte.

#include "FuzzCheck.h"
#include "Masksearch.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype split = rest.indexOf('\0');
    const QString filter = QString::fromUtf8(split < 0 ? rest : rest.left(split));
    const QString name = split < 0 ? QString() : QString::fromUtf8(rest.mid(split + 1));
    const bool expand = flags & 1;
    const bool caseSensitive = flags & 2;
    const bool exact = flags & 4;

    platform::TStringList list;
    setfilters(filter, list, expand, caseSensitive);
    const bool listed = cmpmask(name, &list, exact, caseSensitive);
    if (name.isEmpty())
        FUZZ_CHECK(listed);

    // cmpmask is "any mask of the list matches".
    bool any = false;
    for (int i = 0; i < list.count() && !any; ++i)
        any = matchmask(foldcase(name, caseSensitive), list.at(i), exact);
    FUZZ_CHECK(name.isEmpty() || any == listed);

    // The raw filter as one mask, and the name against itself without wildcards.
    (void)matchmask(name, filter, exact);
    if (!name.contains(u'*') && !name.contains(u'?') && !name.isEmpty())
        FUZZ_CHECK(matchmask(name, name, exact));
    FUZZ_CHECK(!cmpmask(name, nullptr, exact, caseSensitive) || name.isEmpty());
    return 0;
}
