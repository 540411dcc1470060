// The settings store on arbitrary files: Load, then look-ups, cursor walks and numbers.
// Input: a key line, a limit byte, then the file's bytes.

#include "FuzzCheck.h"
#include "class_init.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("store.ini"));

    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    if (newline < 0 || newline + 1 >= input.size())
        return 0;
    const QByteArray key = input.left(newline);
    const qsizetype maxLength = static_cast<unsigned char>(input.at(newline + 1)) * 9;
    const QByteArray body = input.mid(newline + 2);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(body);
    }

    class_init store;
    if (!store.Load(path))
        return 0;
    // What Load keeps has no CR, no NUL and no Ctrl-Z.
    FUZZ_CHECK(!store.Text().contains('\r') && !store.Text().contains('\0') &&
               !store.Text().contains('\x1a'));

    const QByteArray first = store.ReadString(key, maxLength);
    FUZZ_CHECK(first.size() <= maxLength && !first.contains('"'));
    FUZZ_CHECK(store.Cursor() == class_init::NoPosition ||
               (store.Cursor() >= 0 && store.Cursor() <= store.Text().size()));

    // A walk visits every entry once; each step lands strictly further on, or starts over.
    qsizetype last = store.Cursor();
    for (int step = 0; step < 64; ++step) {
        const QByteArray next = store.ReadNextString(key, maxLength);
        FUZZ_CHECK(next.size() <= maxLength && !next.contains('"'));
        const qsizetype cursor = store.Cursor();
        if (cursor == class_init::NoPosition)
            break;
        FUZZ_CHECK(cursor >= 0 && cursor <= store.Text().size());
        FUZZ_CHECK(last == class_init::NoPosition || cursor > last);
        last = cursor;
    }

    const qint32 number = store.ReadInt(key);
    (void)number;

    // Appending never disturbs what was there: the first entry of the key reads the same.
    store.WriteString(key, input.right(16));
    store.WriteInt(key.left(8), -1);
    FUZZ_CHECK(store.ReadString(key, maxLength) == first || first.isEmpty());
    return 0;
}
