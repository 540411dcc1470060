// Archive volumes told from a byte-split: the names that make a set, and the first bytes of each
// part after the first.

#include "ArchiveVolumes.h"
#include "TestFiles.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Header bytes for the three formats; the tests pass them to ArchiveHeaderOf and return them from
// the header callbacks as a part's first bytes.
const QByteArray rar("Rar!\x1a\x07\x01\x00", 8), sevenZip("7z\xbc\xaf\x27\x1c", 6), zip("PK\x03\x04\x14\x00", 6);

} // namespace

class tst_ArchiveVolumes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void headers_data();
    void headers();
    void volumeSets_data();
    void volumeSets();
    void readsOnlyWhatItNeeds();
    void readsTheFirstBytes();
};

void tst_ArchiveVolumes::headers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ArchiveFormat>("format");
    QTest::newRow("RAR 5") << rar << ArchiveFormat::Rar;
    // The shorter RAR signature is recognised too, while a byte that is one off, or a ZIP header
    // cut to three bytes, gives None.
    QTest::newRow("RAR 4") << QByteArray("Rar!\x1a\x07\x00", 7) << ArchiveFormat::Rar;
    QTest::newRow("7z") << sevenZip << ArchiveFormat::SevenZip;
    QTest::newRow("ZIP local header") << zip << ArchiveFormat::Zip;
    QTest::newRow("ZIP, too short") << QByteArray("PK\x03", 3) << ArchiveFormat::None;
    QTest::newRow("RAR, one byte off") << QByteArray("Rar!\x1a\x08", 6) << ArchiveFormat::None;
    QTest::newRow("empty") << QByteArray() << ArchiveFormat::None;
    // The signature must start at the first byte; the same bytes one place later are plain data.
    QTest::newRow("data") << QByteArray("\x00Rar!\x1a\x07", 7) << ArchiveFormat::None;
}

void tst_ArchiveVolumes::headers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ArchiveFormat, format);
    QCOMPARE(ArchiveHeaderOf(bytes), format);
}

void tst_ArchiveVolumes::volumeSets_data()
{
    QTest::addColumn<QStringList>("files"); // "name=header" as listed: r(ar), 7(z), z(ip), - none
    QTest::addColumn<QStringList>("found"); // each set found: its names, and its format

    QTest::newRow("RAR, name.partN.rar")
        << QStringList{"v.part1.rar=r", "v.part2.rar=r", "v.part3.rar=r"}
        << QStringList{"v.part1.rar v.part2.rar v.part3.rar RAR"};
    QTest::newRow("RAR, older names")
        << QStringList{"/d/v.rar=r", "/d/v.r00=r", "/d/v.r01=r"} << QStringList{"/d/v.rar /d/v.r00 /d/v.r01 RAR"};
    QTest::newRow("ZIP, the first volume without a local header")
        << QStringList{"v.z01=-", "v.z02=z", "v.zip=z"} << QStringList{"v.z01 v.z02 v.zip ZIP"};
    QTest::newRow(".001 parts that are archives each")
        << QStringList{"v.7z.001=7", "v.7z.002=7"} << QStringList{"v.7z.001 v.7z.002 7z"};
    // When only the first .001 part has a header, the files are a byte-split rather than a volume
    // set, so nothing is reported.
    QTest::newRow("a byte-split 7z: only the first has a header")
        << QStringList{"v.7z.001=7", "v.7z.002=-", "v.7z.003=-"} << QStringList{};
    QTest::newRow("one part without a header settles it")
        << QStringList{"v.part1.rar=r", "v.part2.rar=r", "v.part3.rar=-"} << QStringList{};
    QTest::newRow("archives that are no set") << QStringList{"a.rar=r", "b.rar=r", "c.zip=z"} << QStringList{};
    QTest::newRow("one volume alone") << QStringList{"v.part2.rar=r", "x.bin=z"} << QStringList{};
    // Volumes must share a folder; the same base name in two folders makes no set.
    QTest::newRow("two folders are two sets")
        << QStringList{"a/v.part1.rar=r", "b/v.part2.rar=r"} << QStringList{};
    QTest::newRow("two sets, one of volumes")
        << QStringList{"v.part1.rar=r", "v.part2.rar=r", "f.mkv.001=-", "f.mkv.002=-"}
        << QStringList{"v.part1.rar v.part2.rar RAR"};
    // Names of the kind a split tool produces form a set when each part has a ZIP header.
    QTest::newRow("split tool's names") << QStringList{"xaa=z", "xab=z"} << QStringList{"xaa xab ZIP"};
}

void tst_ArchiveVolumes::volumeSets()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, found);

    QStringList paths;
    QHash<QString, QByteArray> headers;
    // "-" stands for content that is no header; a path missing from the map would get an empty
    // array.
    const QHash<QChar, QByteArray> kinds{{u'r', rar}, {u'7', sevenZip}, {u'z', zip}, {u'-', "data"}};
    for (const QString &file : files) {
        paths << file.section(u'=', 0, 0);
        headers.insert(paths.last(), kinds.value(file.section(u'=', 1).at(0)));
    }
    QStringList got;
    // Each found set is reduced to its joined file names plus ArchiveFormatName, the form the
    // table's expected strings use.
    for (const ArchiveVolumeSet &set : FindArchiveVolumes(paths, [&](const QString &p) { return headers.value(p); }))
        got << set.files.join(u' ') + u' ' + ArchiveFormatName(set.format);
    QCOMPARE(got, found);
}

// Files of no set are never read, and of a set only up to the first part without a header.
void tst_ArchiveVolumes::readsOnlyWhatItNeeds()
{
    QStringList asked;
    const auto header = [&](const QString &path) {
        asked << path;
        // Only v.part2.rar lacks a header, so reading stops there; v.part1.rar is not read because
        // only parts after the first are checked, and v.part3.rar is never reached.
        return path.endsWith("2.rar") ? QByteArray("data") : rar;
    };
    const QStringList paths{"a.bin", "v.part1.rar", "v.part2.rar", "v.part3.rar", "b.bin"};
    QVERIFY(FindArchiveVolumes(paths, header).isEmpty());
    QCOMPARE(asked, QStringList{"v.part2.rar"});
    // Names that fit no volume pattern give no candidate groups at all.
    QCOMPARE(ArchiveVolumeCandidates({"a.bin", "b.rar", "c.zip"}), QList<QStringList>());
}

void tst_ArchiveVolumes::readsTheFirstBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write(dir.filePath("long"), rar + pattern(100000, 1));
    write(dir.filePath("short"), "PK");
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600) == 0);
    // Only ArchiveHeaderSize bytes come back from the long file, and a file shorter than that
    // returns what it has.
    QCOMPARE(ReadArchiveHeader(dir.filePath("long")), rar.left(ArchiveHeaderSize));
    QCOMPARE(ReadArchiveHeader(dir.filePath("short")), QByteArray("PK"));
    // A pipe is never waited for, a folder or a missing file reads nothing.
    QCOMPARE(ReadArchiveHeader(dir.filePath("fifo")), QByteArray());
    QCOMPARE(ReadArchiveHeader(dir.path()), QByteArray());
    QCOMPARE(ReadArchiveHeader(dir.filePath("gone")), QByteArray());
}

QTEST_GUILESS_MAIN(tst_ArchiveVolumes)
#include "tst_archivevolumes.moc"
