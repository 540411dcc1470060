// Files opened from a file manager or the command line: a checksum list stands for the files it
// names beside it.

#include "OpenedFiles.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Only the length and the hex digits of these values matter: each makes a line that reads as a
// checksum line, and no row checks a file's content against it, since each file holds just its own
// name.
const QByteArray kHash64(64, 'a');  // a SHA-256 in hex
const QByteArray kHash32(32, 'b');  // an MD5
const QByteArray kCrc = "0badcafe"; // a CRC32

} // namespace

class tst_OpenedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checksumListsStandForTheirFiles_data();
    void checksumListsStandForTheirFiles();
    void listsAmongOtherFiles();
};

// Each row writes the named files and then the list into a fresh folder, opens the list alone, and
// expects the paths of the expected names in that order.
void tst_OpenedFiles::checksumListsStandForTheirFiles_data()
{
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("files");    // in the folder besides the list
    QTest::addColumn<QStringList>("expected"); // names in the folder, or the list itself

    const QStringList parts{"big.iso.001", "big.iso.002", "big.iso.003"};
    // The list names .002 before .001, so the result follows the list; the "*" before a name, the
    // binary mark of sha256sum lines, is not part of the name; big.iso.003 is not listed and is
    // not added.
    QTest::newRow("in the list's order, not the names'")
        << "big.sha256" << QByteArray(kHash64 + "  big.iso.002\n" + kHash64 + " *big.iso.001\n") << parts
        << QStringList{"big.iso.002", "big.iso.001"};
    // Three layouts in one list: "hash  name", the tagged "SHA256 (name) = hash", and a line
    // starting with a backslash, whose name is escaped. The file holds "c\\d", which reads as
    // "c\d". "a" appears twice but comes out once.
    QTest::newRow("each name once, in every layout")
        << "SHA256SUMS"
        << QByteArray(kHash64 + "  a\nSHA256 (b) = " + kHash64 + "\n" + kHash64 + "  a\n\\" + kHash64 +
                      "  c\\\\d\n")
        << QStringList{"a", "b", "c\\d"} << QStringList{"a", "b", "c\\d"};
    QTest::newRow("a name that is no file stays, to be reported")
        << "parts.md5" << QByteArray(kHash32 + "  big.iso.001\n" + kHash32 + "  gone.bin\n") << parts
        << QStringList{"big.iso.001", "gone.bin"};
    // big.iso is both listed and present, but the numbered parts beside it make a set split from
    // it, so it is dropped; notes.txt is no part of that set and stays.
    QTest::newRow("the file the set was split from is left out, there or not")
        << "SHA256SUMS"
        << QByteArray(kHash64 + "  big.iso\n" + kHash64 + "  big.iso.001\n" + kHash64 + "  big.iso.002\n" +
                      kHash64 + "  big.iso.003\n" + kHash64 + "  notes.txt\n")
        << (parts + QStringList{"big.iso", "notes.txt"})
        << QStringList{"big.iso.001", "big.iso.002", "big.iso.003", "notes.txt"};
    // log.txt.1 has no other numbered sibling, so it makes no set and log.txt is kept.
    QTest::newRow("one numbered file alone is no set")
        << "x.sha1" << QByteArray(QByteArray(40, 'c') + "  log.txt\n" + QByteArray(40, 'c') + "  log.txt.1\n")
        << QStringList{"log.txt", "log.txt.1"} << QStringList{"log.txt", "log.txt.1"};
    // In SFV the name comes before the CRC, and a line starting with ";" is skipped.
    QTest::newRow("SFV, with comments")
        << "disc.sfv" << QByteArray("; made by hand\nbig.iso.001 " + kCrc + "\nbig.iso.002 " + kCrc + "\n")
        << parts << QStringList{"big.iso.001", "big.iso.002"};
    QTest::newRow("names with a folder are not followed")
        << "up.sha512" << QByteArray(QByteArray(128, 'd') + "  ../secret\n" + QByteArray(128, 'd') + "  x\n")
        << QStringList{"x"} << QStringList{"x"};
    // No line reads as a checksum line, so the list is returned as the file to open.
    QTest::newRow("a list that names nothing stays a file to join")
        << "empty.sha256" << QByteArray("not a checksum line\n") << QStringList{"a"}
        << QStringList{"empty.sha256"};
    // The record's name is the whole the parts were split from, not any of the parts, so the
    // record stays a file.
    QTest::newRow("a split record names the whole, not parts: a file to join")
        << "big.iso.crc" << QByteArray("filename=big.iso\nsize=3\ncrc32=" + kCrc + "\n") << parts
        << QStringList{"big.iso.crc"};
    // A name without a checksum-list extension is not read, even when its content has a valid
    // line.
    QTest::newRow("other files are files")
        << "notes.txt" << QByteArray(kHash64 + "  a\n") << QStringList{"a"} << QStringList{"notes.txt"};
}

void tst_OpenedFiles::checksumListsStandForTheirFiles()
{
    QFETCH(QString, listName);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, files);
    QFETCH(QStringList, expected);
    // A new folder for each row, so no row sees files from another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : std::as_const(files))
        write(dir.filePath(name), name.toUtf8());
    write(dir.filePath(listName), content);

    QStringList paths;
    for (const QString &name : std::as_const(expected))
        paths << dir.filePath(name);
    // FilesToOpen takes and returns full paths, so the expected names are joined to the folder
    // first.
    QCOMPARE(FilesToOpen({dir.filePath(listName)}), paths);
}

// Lists stand for their files where they were given; everything else stays in its place, and a
// list too large to be a checksum list is a file.
void tst_OpenedFiles::listsAmongOtherFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto at = [&](const char *name) { return dir.filePath(QLatin1String(name)); };
    for (const char *name : {"first", "a", "b", "last"})
        write(at(name), name);
    // The list names b before a, so its expansion at its own place in the input is b, then a.
    write(at("ab.md5"), kHash32 + "  b\n" + kHash32 + "  a\n");
    QFile huge(at("huge.md5"));
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // The first line is valid, but resizing to (16 << 20) + 1 = 16777217 bytes makes the file one
    // byte over 16 MiB; past that size it is returned as given instead of being read.
    QVERIFY(huge.write(kHash32 + "  a\n") > 0 && huge.resize((qint64(16) << 20) + 1));
    huge.close();

    // missing.md5 does not exist and is passed through at its place rather than dropped; the files
    // given directly keep their order around the expanded list.
    QCOMPARE(FilesToOpen({at("first"), at("ab.md5"), at("missing.md5"), at("huge.md5"), at("last")}),
             (QStringList{at("first"), at("b"), at("a"), at("missing.md5"), at("huge.md5"), at("last")}));
    // No input gives no output.
    QCOMPARE(FilesToOpen({}), QStringList());
}

// The test runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(tst_OpenedFiles)
#include "tst_openedfiles.moc"
