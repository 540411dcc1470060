// The split engine: part sizes as written, the parts and checksum file it leaves, and what a
// stop, a full disk or a part that is the file itself leave behind.

#include "EnvironmentSkip.h"
#include "PartSets.h"
#include "Paths.h"
#include "Split.h"
#include "TestFiles.h"
#include "TestMount.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

QString hexOf(const QByteArray &bytes, HashKind kind)
{
    Hasher hasher(kind);
    hasher.add(bytes.constData(), bytes.size());
    return QString::fromLatin1(hasher.finish().of(kind).toHex());
}

// "name hex" per entry of a checksum file, as the join's parser reads it.
QStringList entriesOf(const QString &checksumFile)
{
    QStringList lines;
    for (const ChecksumEntry &e : ParseChecksumFile(checksumFile, readAll(checksumFile)))
        lines << e.name + u' ' + QString::fromLatin1(e.digest.toHex());
    return lines;
}

SplitResult split(const QString &file, qint64 size, const QString &prefix = {},
                  SplitChecksum checksum = SplitChecksum::Sha256)
{
    return SplitFile(SplitJob{.file = file, .partSize = size, .prefix = prefix, .checksum = checksum},
                     std::stop_token());
}

} // namespace

class tst_Split : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void partSizes_data();
    void partSizes();
    void partSizeForCount_data();
    void partSizeForCount();
    void partsAndChecksums_data();
    void partsAndChecksums();
    void pastPart999();
    void namingsReadBack_data();
    void namingsReadBack();
    void prefixElsewhereAndExistingParts();
    void partThatIsTheFileItself();
    void stopKeepsCompleteParts();
    void fullDisk();
};

void tst_Split::partSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes"); // 0: refused

    const qint64 KiB = 1024, MiB = KiB << 10, GiB = MiB << 10;
    QTest::newRow("plain bytes") << "1000000" << qint64(1000000);
    QTest::newRow("one byte") << "1" << qint64(1);
    QTest::newRow("leading zeros") << "0012" << qint64(12);
    QTest::newRow("M") << "100M" << 100 * MiB;
    QTest::newRow("G") << "4G" << 4 * GiB;
    QTest::newRow("MiB") << "650MiB" << 650 * MiB;
    QTest::newRow("lower case") << "1k" << KiB;
    QTest::newRow("kib") << "2kib" << 2 * KiB;
    QTest::newRow("KB is 1000") << "1KB" << qint64(1000);
    QTest::newRow("MB is 1000^2") << "700MB" << qint64(700'000'000);
    QTest::newRow("T") << "1T" << (GiB << 10);
    QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807);
    QTest::newRow("7E fits") << "7E" << (qint64(7) << 60);

    for (const char *bad : {"",
                            "0",
                            "0M",
                            "-1",
                            "+1",
                            "M",
                            "1.5M",
                            " 1",
                            "1 ",
                            "1 M",
                            "1X",
                            "1MiBx",
                            "1iB",
                            "1Bi",
                            "1MM",
                            "0x10",
                            "9223372036854775808",
                            "99999999999999999999",
                            "8E",
                            "9000000PB",
                            "\xd9\xa1" /* an Arabic-Indic one */})
        QTest::newRow(qPrintable(QStringLiteral("refused '%1'").arg(QString::fromUtf8(bad))))
            << QString::fromUtf8(bad) << qint64(0);
}

void tst_Split::partSizes()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    QCOMPARE(ParsePartSize(text).value_or(0), bytes);
}

void tst_Split::partSizeForCount_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("partSize"); // 0: refused

    QTest::newRow("1 GiB in 4: whole blocks") << (qint64(1) << 30) << qint64(4) << (qint64(1) << 28);
    QTest::newRow("10 MiB in 3: rounded up to a block") << qint64(10 << 20) << qint64(3) << qint64(3497984);
    QTest::newRow("3 MiB + 5 in 4") << qint64((3 << 20) + 5) << qint64(4) << qint64(193 * 4096);
    QTest::newRow("8193 in 2: the last one byte") << qint64(8193) << qint64(2) << qint64(8192);
    QTest::newRow("one byte, one part") << qint64(1) << qint64(1) << qint64(4096);
    QTest::newRow("7 in 4: blocks would give 1 part") << qint64(7) << qint64(4) << qint64(2);
    QTest::newRow("12 KiB in 3 of 4 KiB") << qint64(12288) << qint64(3) << qint64(4096);
    QTest::newRow("5 in 4: no one size") << qint64(5) << qint64(4) << qint64(0);
    QTest::newRow("more parts than bytes") << qint64(3) << qint64(5) << qint64(0);
    QTest::newRow("no parts") << qint64(100) << qint64(0) << qint64(0);
}

// The size gives exactly count parts, and is whole blocks wherever that can be.
void tst_Split::partSizeForCount()
{
    QFETCH(qint64, size);
    QFETCH(qint64, count);
    QFETCH(qint64, partSize);
    const std::optional<qint64> got = PartSizeForCount(size, count);
    QCOMPARE(got.value_or(0), partSize);
    if (got)
        QCOMPARE((size + *got - 1) / *got, count);
}

void tst_Split::partsAndChecksums_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<SplitChecksum>("checksum");
    QTest::addColumn<QList<int>>("parts"); // their sizes

    QTest::newRow("smaller than SIZE") << 10 << qint64(100) << SplitChecksum::Sha256 << QList<int>{10};
    QTest::newRow("exact multiple") << 300 << qint64(100) << SplitChecksum::Sha256
                                    << QList<int>{100, 100, 100};
    QTest::newRow("a rest") << 250 << qint64(100) << SplitChecksum::Sha256 << QList<int>{100, 100, 50};
    QTest::newRow("empty file: one empty part") << 0 << qint64(100) << SplitChecksum::Sha256 << QList<int>{0};
    QTest::newRow("SIZE 1") << 5 << qint64(1) << SplitChecksum::Sha256 << QList<int>{1, 1, 1, 1, 1};
    QTest::newRow("pieces of 8 MiB within a part")
        << (20 << 20) + 3 << (qint64(17) << 20) << SplitChecksum::Md5 << QList<int>{17 << 20, (3 << 20) + 3};
    QTest::newRow("md5") << 7 << qint64(4) << SplitChecksum::Md5 << QList<int>{4, 3};
    QTest::newRow("sfv") << 7 << qint64(4) << SplitChecksum::Sfv << QList<int>{4, 3};
    QTest::newRow("none") << 7 << qint64(4) << SplitChecksum::None << QList<int>{4, 3};
}

void tst_Split::partsAndChecksums()
{
    QFETCH(int, fileSize);
    QFETCH(qint64, partSize);
    QFETCH(SplitChecksum, checksum);
    QFETCH(QList<int>, parts);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("big file.iso");
    const QByteArray content = pattern(fileSize, 7);
    write(file, content);
    QList<JobProgress> reports;
    const SplitResult result =
        SplitFile(SplitJob{.file = file, .partSize = partSize, .checksum = checksum}, std::stop_token(),
                  [&](const JobProgress &progress) { reports << progress; });

    QCOMPARE(result.outcome, SplitOutcome::Written);
    QCOMPARE(result.partCount, parts.size());
    QCOMPARE(result.bytes, fileSize);
    QByteArray joined;
    QStringList expectedEntries;
    const HashKind kind = checksum == SplitChecksum::Md5   ? HashKind::Md5
                          : checksum == SplitChecksum::Sfv ? HashKind::Crc32
                                                           : HashKind::Sha256;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString name = QStringLiteral("big file.iso.%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        QCOMPARE(result.parts.value(i), dir.filePath(name));
        const QByteArray part = readAll(dir.filePath(name));
        QCOMPARE(part.size(), parts[i]);
        joined += part;
        expectedEntries << name + u' ' + hexOf(part, kind);
    }
    QCOMPARE(joined, content);
    expectedEntries << "big file.iso " + hexOf(content, kind);

    // The checksum file names every part and the whole file; the join's parser reads it back.
    const QString checksumFile = SplitChecksumPath(file, checksum);
    QCOMPARE(result.checksumFile, checksumFile);
    if (checksum == SplitChecksum::None)
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), parts.size() + 1);
    else
        QCOMPARE(entriesOf(checksumFile), expectedEntries);
    QCOMPARE(stagedLeftovers(dir.path()), QStringList());

    // Progress climbs to the total and names the part being written.
    QVERIFY(!reports.isEmpty());
    QCOMPARE(reports.last().done, fileSize);
    QCOMPARE(reports.last().total, fileSize);
    QCOMPARE(reports.last().file, result.parts.last());
}

// Part 1000 follows part 999, and the part sets read them as one set without a gap.
void tst_Split::pastPart999()
{
    // In memory where a tmpfs is at hand: a thousand flushes to a disk take long.
    QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/tst_split-XXXXXX") : QString());
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("f");
    write(file, pattern(1001, 3));
    const SplitResult result = split(file, 1);
    QCOMPARE(result.outcome, SplitOutcome::Written);
    QCOMPARE(result.partCount, 1001);
    QCOMPARE(result.parts.value(998), dir.filePath("f.999"));
    QCOMPARE(result.parts.value(999), dir.filePath("f.1000"));
    QCOMPARE(result.parts.value(1000), dir.filePath("f.1001"));
    QCOMPARE(readAll(dir.filePath("f.1000")), pattern(1001, 3).mid(999, 1));
    QVERIFY(!QFile::exists(dir.filePath("f.0001")));
    QCOMPARE(CheckPartSets(result.parts).size(), 0);
    QCOMPARE(entriesOf(dir.filePath("f.sha256")).size(), 1002);
}

void tst_Split::namingsReadBack_data()
{
    QTest::addColumn<SplitSuffix>("suffix");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QStringList>("names"); // of parts 1, 2, 10 and the last

    QTest::newRow("001") << SplitSuffix::Numbered << qint64(1001)
                         << QStringList{"f.001", "f.002", "f.010", "f.1001"};
    QTest::newRow("part, one digit") << SplitSuffix::PartNumber << qint64(9)
                                     << QStringList{"f.part1", "f.part2", "f.part10", "f.part9"};
    QTest::newRow("part, padded") << SplitSuffix::PartNumber << qint64(120)
                                  << QStringList{"f.part001", "f.part002", "f.part010", "f.part120"};
    // Past "yz" the split tool's names widen: "zaaa" is the 651st.
    QTest::newRow("xaa, widened") << SplitSuffix::Letters << qint64(700)
                                  << QStringList{"f.aa", "f.ab", "f.aj", "f.zabx"};
}

// Every naming writes names that the part sets read back as one set in number order, and that
// the split itself reads back as its own parts, none of another number.
void tst_Split::namingsReadBack()
{
    QFETCH(SplitSuffix, suffix);
    QFETCH(qint64, count);
    QFETCH(QStringList, names);
    const SplitNaming naming = SplitJob{.file = "/d/f", .suffix = suffix}.naming(count);
    QCOMPARE((QStringList{naming.Path(1), naming.Path(2), naming.Path(10), naming.Path(count)}),
             (QStringList{"/d/" + names[0], "/d/" + names[1], "/d/" + names[2], "/d/" + names[3]}));
    QStringList all;
    for (qint64 n = 1; n <= count; ++n)
        all << platform::FileNameOf(naming.Path(n));
    const QSet<QString> siblings(all.cbegin(), all.cend());
    const std::optional<PartName> first = ParsePartName(all.first(), siblings);
    QVERIFY(first);
    for (qint64 n = 1; n <= count; ++n) {
        const QString &name = all[n - 1];
        const std::optional<PartName> part = ParsePartName(name, siblings);
        QVERIFY2(part && part->sameSet(*first), qPrintable(name));
        QCOMPARE(part->number - first->number, n - 1);
        QCOMPARE(naming.NumberOf(name), std::optional<qint64>(n));
        QVERIFY(naming.IsOwnPart(name, n));
    }
    QVERIFY(!naming.IsOwnPart(platform::FileNameOf(naming.Path(count + 1)), count + 1));
    for (const char *other :
         {"f", "f.", "f.sha256", "f.md5", "f.sfv", "g.001", "f.0001x", "f.partx", "f.zz1"})
        QVERIFY2(!naming.NumberOf(QString::fromLatin1(other)), other);
}

// Parts named by a prefix in another folder; the whole file keeps its own name in the checksum
// file. Parts already there are replaced whole.
void tst_Split::prefixElsewhereAndExistingParts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("out"));
    const QString file = dir.filePath("data.bin");
    write(file, "abcdefg");
    write(dir.filePath("out/p.002"), "an older and longer part");
    const SplitResult result = split(file, 4, dir.filePath("out/p"));
    QCOMPARE(result.outcome, SplitOutcome::Written);
    QCOMPARE(result.parts, (QStringList{dir.filePath("out/p.001"), dir.filePath("out/p.002")}));
    QCOMPARE(readAll(dir.filePath("out/p.002")), QByteArray("efg"));
    QCOMPARE(
        entriesOf(dir.filePath("out/p.sha256")),
        (QStringList{"p.001 " + hexOf("abcd", HashKind::Sha256), "p.002 " + hexOf("efg", HashKind::Sha256),
                     "p " + hexOf("abcdefg", HashKind::Sha256)}));

    // A folder that is not there: nothing written, the first part named.
    const SplitResult missing = split(file, 4, dir.filePath("nowhere/p"));
    QCOMPARE(missing.outcome, SplitOutcome::WriteFailed);
    QCOMPARE(missing.errorPath, dir.filePath("nowhere/p.001"));
    QCOMPARE(missing.error, ENOENT);
    QVERIFY(missing.parts.isEmpty());
    QCOMPARE(SplitResultText(missing, SplitWords(), QLocale::c()),
             "Cannot write file: " + dir.filePath("nowhere/p.001") +
                 ". No such file or directory.\nNo part was written.");

    const SplitResult gone = split(dir.filePath("gone"), 4);
    QCOMPARE(gone.outcome, SplitOutcome::OpenFailed);
    QCOMPARE(gone.errorPath, dir.filePath("gone"));
}

// A part name that is another name of the file being split (a hard link, a symbolic link)
// would change the file while it is read: refused before anything is written.
void tst_Split::partThatIsTheFileItself()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("x");
    write(file, "0123456789");
    QCOMPARE(
        ::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("x.003")).constData()), 0);
    const SplitResult linked = split(file, 3);
    QCOMPARE(linked.outcome, SplitOutcome::WriteFailed);
    QVERIFY(linked.sameFile);
    QCOMPARE(linked.errorPath, dir.filePath("x.003"));
    QVERIFY(!QFile::exists(dir.filePath("x.001")));
    QCOMPARE(readAll(file), QByteArray("0123456789"));
    QVERIFY(SplitResultText(linked, SplitWords(), QLocale::c())
                .startsWith("Cannot write file: " + dir.filePath("x.003") + " is the file being split."));

    QVERIFY(QFile::remove(dir.filePath("x.003")));
    QVERIFY(QFile::link(file, dir.filePath("x.sha256")));
    QCOMPARE(split(file, 3).errorPath, dir.filePath("x.sha256"));
    // Beyond the parts this split makes, the name is one an earlier split left: in the way, but
    // never written. Forced, the link goes and the file stays.
    QVERIFY(QFile::remove(dir.filePath("x.sha256")));
    QVERIFY(QFile::link(file, dir.filePath("x.005")));
    const SplitResult stale = split(file, 3);
    QCOMPARE(stale.outcome, SplitOutcome::StaleFiles);
    QCOMPARE(stale.staleFiles, QStringList{dir.filePath("x.005")});
    QVERIFY(!QFile::exists(dir.filePath("x.001")));
    const SplitJob forced{.file = file, .partSize = 3, .force = true};
    const SplitResult written = SplitFile(forced, std::stop_token());
    QCOMPARE(written.outcome, SplitOutcome::Written);
    QCOMPARE(written.staleFiles, QStringList{dir.filePath("x.005")});
    QVERIFY(!QFileInfo(dir.filePath("x.005")).isSymLink());
    QCOMPARE(readAll(dir.filePath("x.004")), QByteArray("9"));
    QCOMPARE(readAll(file), QByteArray("0123456789"));
}

// A stop between pieces removes the part being written; the parts complete stay and are named.
void tst_Split::stopKeepsCompleteParts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("s");
    write(file, pattern(1000, 1));
    // An earlier split of the name, with its checksum file: that file no longer tells the truth
    // once a new part is in place, and must not outlive a split cut short.
    QCOMPARE(split(file, 500).outcome, SplitOutcome::Written);
    QVERIFY(QFile::exists(dir.filePath("s.sha256")));
    std::stop_source stop;
    const SplitResult result = SplitFile(SplitJob{.file = file, .partSize = 100}, stop.get_token(),
                                         [&](const JobProgress &progress) {
                                             if (progress.file.endsWith(".004"))
                                                 stop.request_stop();
                                         });
    QCOMPARE(result.outcome, SplitOutcome::Stopped);
    QCOMPARE(result.parts,
             (QStringList{dir.filePath("s.001"), dir.filePath("s.002"), dir.filePath("s.003")}));
    QVERIFY(!QFile::exists(dir.filePath("s.sha256")));
    QCOMPARE(result.bytes, 300);
    QCOMPARE(leftovers(dir.path(), {"s", "s.001", "s.002", "s.003"}), QStringList());
    QCOMPARE(readAll(dir.filePath("s.003")), pattern(1000, 1).mid(200, 100));
    QCOMPARE(SplitResultText(result, SplitWords(), QLocale::c()),
             "Stopped.\nOnly 3 of 10 parts are complete (" + dir.filePath("s.001") + " to " +
                 dir.filePath("s.003") +
                 "); the part being written was removed and no checksum file was written.");
}

// A small tmpfs fills up: on the file's own disk in the middle of the split, on another disk
// before anything is written.
void tst_Split::fullDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("small"));
    TestMount small;
    if (!small.mount(dir.filePath("small"), "tmpfs", "size=256k"))
        DIDEZO_SKIP_HERE(
            "Cannot mount a small tmpfs here (needs root with the right to mount); full disk not tested.");

    const QString file = dir.filePath("small/f");
    const QByteArray content = pattern(160 * 1024, 5);
    write(file, content);
    const SplitResult result = split(file, 30 * 1024);
    QCOMPARE(result.outcome, SplitOutcome::WriteFailed);
    QCOMPARE(result.error, ENOSPC);
    QVERIFY2(result.parts.size() >= 1 && result.parts.size() < 6, qPrintable(result.parts.join(' ')));
    const qsizetype complete = result.parts.size();
    QCOMPARE(result.errorPath, SplitPartPath(file, complete + 1));
    for (qsizetype i = 0; i < complete; ++i)
        QCOMPARE(readAll(result.parts[i]), content.mid(i * 30 * 1024, 30 * 1024));
    QStringList expected{"f"};
    for (const QString &part : result.parts)
        expected << QFileInfo(part).fileName();
    QCOMPARE(leftovers(dir.filePath("small"), expected), QStringList());
    QVERIFY(
        SplitResultText(result, SplitWords(), QLocale::c())
            .contains(
                QStringLiteral(". No space left on device.\nOnly %1 of 6 parts are complete").arg(complete)));

    // From another disk, the parts are known not to fit before the first is written.
    const QString outside = dir.filePath("outside");
    write(outside, pattern(300 * 1024, 6));
    const SplitResult refused = split(outside, 100 * 1024, dir.filePath("small/o"));
    QCOMPARE(refused.outcome, SplitOutcome::WriteFailed);
    QCOMPARE(refused.error, ENOSPC);
    QCOMPARE(refused.errorPath, dir.filePath("small/o.001"));
    QVERIFY(refused.parts.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath("small/o.001")));
}

DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_Split)
#include "tst_split.moc"
