// The checksum-file parser on arbitrary bytes, under each name a checksum file goes by.
// Input: a byte that picks the file name, then the file's content.

#include "Checksums.h"
#include "FuzzCheck.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const char *const names[] = {"x.md5",      "x.sha1", "x.sha256", "X.SHA512",
                                        "SHA256SUMS", "x.sfv",  "x.crc"};
    const QString name = QString::fromLatin1(names[data[0] % (sizeof names / sizeof *names)]);
    const QByteArray content(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    FUZZ_CHECK(IsChecksumFileName(name));
    const QList<ChecksumEntry> entries = ParseChecksumFile(name, content);
    // At most one entry a line; a split record names one file.
    FUZZ_CHECK(entries.size() <= content.count('\n') + 1);
    FUZZ_CHECK(!name.endsWith(QLatin1String(".crc")) || entries.size() <= 1);
    for (const ChecksumEntry &e : entries) {
        // A name that stays in the checksum file's folder, a digest of its kind's length.
        FUZZ_CHECK(!e.name.isEmpty() && !e.name.contains(u'/') && e.name != QLatin1String(".") &&
                   e.name != QLatin1String(".."));
        FUZZ_CHECK(e.digest.size() == DigestSize(e.kind));
        FUZZ_CHECK(e.size >= -1);
    }
    // The same bytes read the same.
    FUZZ_CHECK(ParseChecksumFile(name, content).size() == entries.size());
    return 0;
}
