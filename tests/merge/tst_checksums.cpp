// Checksum files: the digests, the formats read, which files concern a join, and the verdict.

#include "Checksums.h"
#include "NativePath.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Expected hex digests of "abc", shared by the hash rows and, as valid lines, by the parsing rows.
const QByteArray kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const QByteArray kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";

// Maps a kind to the name that appears in the expected strings, such as "SHA-256" or "CRC32".
QString kindText(HashKind kind)
{
    return HashName(kind);
}

// "name KIND hex size" per entry.
QStringList describe(const QList<ChecksumEntry> &entries)
{
    QStringList lines;
    for (const ChecksumEntry &e : entries)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(e.name, kindText(e.kind), QString::fromLatin1(e.digest.toHex()),
                          QString::number(e.size));
    return lines;
}

QStringList describe(const QList<ChecksumExpectation> &expectations)
{
    QStringList lines;
    // The checksum file is shown by its last path component only, so expectations are compared by
    // file name.
    for (const ChecksumExpectation &e : expectations)
        lines << QStringLiteral("%1 %2 %3")
                     .arg(kindText(e.kind), QString::fromLatin1(e.digest.toHex()),
                          QDir(e.checksumFile).dirName());
    return lines;
}

} // namespace

class tst_Checksums : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hashesOfKnownBytes_data();
    void hashesOfKnownBytes();
    void parsing_data();
    void parsing();
    void nearMissesAndHugeLines();
    void findsWhatConcernsTheJoin();
    void wholeShownByParts_data();
    void wholeShownByParts();
    void firstFailure();
    void planningOfManyLinesStops();
};

void tst_Checksums::hashesOfKnownBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<HashKind>("kind");
    QTest::addColumn<QByteArray>("hex");

    QTest::newRow("crc32 abc") << QByteArray("abc") << HashKind::Crc32 << QByteArray("352441c2");
    QTest::newRow("crc32 check value")
        << QByteArray("123456789") << HashKind::Crc32 << QByteArray("cbf43926");
    QTest::newRow("crc32 empty") << QByteArray() << HashKind::Crc32 << QByteArray("00000000");
    QTest::newRow("md5 abc") << QByteArray("abc") << HashKind::Md5 << kAbcMd5;
    QTest::newRow("sha1 abc") << QByteArray("abc") << HashKind::Sha1
                              << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
    QTest::newRow("sha256 abc") << QByteArray("abc") << HashKind::Sha256 << kAbcSha256;
    QTest::newRow("sha256 empty") << QByteArray() << HashKind::Sha256
                                  << QByteArray(
                                         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("sha512 abc") << QByteArray("abc") << HashKind::Sha512
                                << QByteArray(
                                       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

void tst_Checksums::hashesOfKnownBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(HashKind, kind);
    QFETCH(QByteArray, hex);

    // All kinds at once, fed a byte at a time: each must still be its own digest.
    Hasher hasher(HashKind::Crc32 | HashKind::Md5 | HashKind::Sha1 | HashKind::Sha256 | HashKind::Sha512);
    for (char c : bytes)
        hasher.add(&c, 1);
    // finish() returns the digests of every requested kind, and of() picks the row's kind.
    QCOMPARE(hasher.finish().of(kind).toHex(), hex);
    // finish() starts afresh.
    hasher.add(bytes.constData(), bytes.size());
    QCOMPARE(hasher.finish().of(kind).toHex(), hex);
    // Kinds not asked for stay empty.
    QVERIFY(Hasher(HashKind::Md5).finish().of(HashKind::Sha256).isEmpty());
}

void tst_Checksums::parsing_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("entries");

    const QByteArray sha = kAbcSha256, md5 = kAbcMd5;
    // Rows compare against "name KIND hex size" strings: -1 means the line named no size, and the
    // hex comes back lower-case, as toHex writes it.
    const QString shaEntry = "%1 SHA-256 " + QString::fromLatin1(sha) + " -1";
    const QString md5Entry = "%1 MD5 " + QString::fromLatin1(md5) + " -1";

    // Two spaces mark text mode and a space with "*" marks binary mode; both give the same entry,
    // and the name may contain spaces.
    QTest::newRow("coreutils text and binary")
        << "big.iso.sha256" << QByteArray(sha + "  big.iso\n" + sha + " *other file.bin\n")
        << QStringList{shaEntry.arg("big.iso"), shaEntry.arg("other file.bin")};
    QTest::newRow("upper-case hex, CR LF, no last line end")
        << "list.md5" << QByteArray(md5.toUpper() + "  a\r\n" + md5 + "  b")
        << QStringList{md5Entry.arg("a"), md5Entry.arg("b")};
    QTest::newRow("SUMS file") << "SHA256SUMS" << QByteArray(sha + "  x.iso\n")
                               << QStringList{shaEntry.arg("x.iso")};
    // In the BSD layout each line names its own algorithm, which wins over the file's .sha512
    // suffix; the name runs to the last ") = ", so "odd) = name" survives.
    QTest::newRow("BSD layout, its own algorithm")
        << "CHECKSUM.sha512" << QByteArray("SHA256 (odd) = name) = " + sha + "\nMD5 (m) = " + md5 + "\n")
        << QStringList{shaEntry.arg("odd) = name"), md5Entry.arg("m")};
    // A leading backslash on the line turns on escapes in the name, so backslash-n becomes a
    // newline and a doubled backslash becomes one backslash.
    QTest::newRow("escaped names") << "x.sha256" << QByteArray("\\" + sha + "  new\\nline\\\\back\n")
                                   << QStringList{shaEntry.arg("new\nline\\back")};
    QTest::newRow("UTF-8 name") << "x.md5" << QByteArray(md5 + "  r\xc3\xa9sum\xc3\xa9.pdf\n")
                                << QStringList{md5Entry.arg(QStringLiteral("r\u00e9sum\u00e9.pdf"))};
    QTest::newRow("byte-order mark") << "SHA256SUMS" << QByteArray("\xef\xbb\xbf" + sha + "  big.iso\n")
                                     << QStringList{shaEntry.arg("big.iso")};
    QTest::newRow("byte-order mark, SFV") << "x.sfv"
                                          << QByteArray("\xef\xbb\xbf"
                                                        "a 352441c2\n")
                                          << QStringList{"a CRC32 352441c2 -1"};
    // A name that is not UTF-8 is decoded with platform::DecodePath rather than rejected.
    QTest::newRow("name that is no UTF-8") << "x.md5" << QByteArray(md5 + "  caf\xe9.iso\n")
                                           << QStringList{md5Entry.arg(platform::DecodePath("caf\xe9.iso"))};
    // SFV lines are a name and then a CRC, separated by blanks or tabs; blanks at both ends are
    // trimmed, lines starting with ";" are skipped, and the CRC is stored lower-case.
    QTest::newRow("SFV with comments and spaces")
        << "parts.SFV"
        << QByteArray("; made by a tool\r\nmy part.001 352441C2\r\n\tpart.002\t\tcbf43926  \r\n")
        << QStringList{"my part.001 CRC32 352441c2 -1", "part.002 CRC32 cbf43926 -1"};
    // The whole file's line a split writes as a comment, read as an entry; other comments not.
    QTest::newRow("whole file on a comment line")
        << "big.iso.sha256"
        << QByteArray(sha + "  big.iso.001\n# whole: " + sha + "  big.iso\n# whole: \\" + sha +
                      "  a\\nb\n# wholesome: " + sha + "  c\n#whole: " + sha + "  d\n# " + sha + "  e\n")
        << QStringList{shaEntry.arg("big.iso.001"), shaEntry.arg("big.iso"), shaEntry.arg("a\nb")};
    // As in the previous row, only the exact prefix is read: in SFV that is "; whole: ", and a
    // plain "; " line is ignored, just as "#whole:", "# wholesome:" and "# " were skipped above.
    QTest::newRow("whole file on an SFV comment line")
        << "big.iso.sfv"
        << QByteArray("big.iso.001 352441C2\n; whole: big.iso CBF43926\n; big.iso cbf43926\n")
        << QStringList{"big.iso.001 CRC32 352441c2 -1", "big.iso CRC32 cbf43926 -1"};
    // A .crc record spreads one entry over key=value lines, and the size it names replaces -1.
    QTest::newRow("split record") << "big.iso.crc"
                                  << QByteArray("filename=big.iso\nsize=123\ncrc32=CBF43926\n")
                                  << QStringList{"big.iso CRC32 cbf43926 123"};
    // Keys match in any case and order, blanks around "=" are allowed, and the size is optional.
    QTest::newRow("split record, any order and case")
        << "r.CRC" << QByteArray("CRC32 = cbf43926\r\nFileName = a b\r\n")
        << QStringList{"a b CRC32 cbf43926 -1"};

    // What is skipped, while the good lines around it are kept.
    QTest::newRow("wrong hash lengths")
        << "x.sha256" << QByteArray(md5 + "  short\n" + sha + "0  long\n" + sha + "  good\n")
        << QStringList{shaEntry.arg("good")};
    QTest::newRow("not hex") << "x.md5" << QByteArray(QByteArray(32, 'g') + "  a\n") << QStringList();
    // The name must follow two spaces, or a space and "*", and must not be empty.
    QTest::newRow("one space, tab, no name")
        << "x.md5" << QByteArray(md5 + " a\n" + md5 + "\tb\n" + md5 + "  \n" + md5 + " *\n") << QStringList();
    // Names with any folder part, relative or absolute, and the names "." and "..", are skipped.
    QTest::newRow("names with folders") << "x.md5"
                                        << QByteArray(md5 + "  dir/a\n" + md5 + "  ../a\n" + md5 +
                                                      "  /etc/a\n" + md5 + "  ..\n" + md5 + "  .\n")
                                        << QStringList();
    QTest::newRow("SFV names with folders")
        << "x.sfv" << QByteArray("sub\\a 352441c2\nsub/b 352441c2\n") << QStringList();
    // An SFV CRC must be exactly eight hex digits, and a line holding only a CRC has no name.
    QTest::newRow("SFV bad CRC") << "x.sfv" << QByteArray("a 352441c\nb 352441c2x\n352441c2\n")
                                 << QStringList();
    // An unknown escape such as backslash-t, or a lone backslash at the end, drops the whole line.
    QTest::newRow("bad escape") << "x.md5" << QByteArray("\\" + md5 + "  a\\tb\n\\" + md5 + "  a\\\n")
                                << QStringList();
    QTest::newRow("unknown BSD algorithm")
        << "x.sha256" << QByteArray("SHA3 (a) = " + sha + "\n") << QStringList();
    QTest::newRow("BSD hash length") << "x.sha256" << QByteArray("SHA256 (a) = " + md5 + "\n")
                                     << QStringList();
    QTest::newRow("split record without crc")
        << "x.crc" << QByteArray("filename=a\nsize=3\n") << QStringList();
    QTest::newRow("split record bad size")
        << "x.crc" << QByteArray("filename=a\nsize=-5\ncrc32=cbf43926\n") << QStringList();
    QTest::newRow("split record path")
        << "x.crc" << QByteArray("filename=/tmp/a\ncrc32=cbf43926\n") << QStringList();
    QTest::newRow("not a checksum file") << "x.txt" << QByteArray(sha + "  a\n") << QStringList();
    // A line over 64 KiB is dropped, but reading resumes at the next line, which is still kept.
    QTest::newRow("line over 64 KiB")
        << "x.md5" << QByteArray(md5 + "  " + QByteArray(70000, 'n') + "\n" + md5 + "  after\n")
        << QStringList{md5Entry.arg("after")};
    QTest::newRow("binary garbage") << "x.sfv" << pattern(4096, 7) << QStringList();
    QTest::newRow("NUL in name") << "x.md5" << QByteArray(md5 + QByteArray("  a\0b\n", 6)) << QStringList();
}

void tst_Checksums::parsing()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, entries);

    // Every row's file name except "x.txt" is one IsChecksumFileName accepts.
    QCOMPARE(IsChecksumFileName(fileName), fileName != QLatin1String("x.txt"));
    QCOMPARE(describe(ParseChecksumFile(fileName, content)), entries);
}

// Megabytes of lines that almost parse, and one huge line: nothing kept, and no hang.
void tst_Checksums::nearMissesAndHugeLines()
{
    // Each of the 100,000 lines has 40 unmatched "(" and a 63-digit hash, one digit short of
    // SHA-256, so every line must be rejected.
    QByteArray nearMisses;
    for (int i = 0; i < 100000; ++i)
        nearMisses += "SHA256 (" + QByteArray(40, '(') + ") = " + QByteArray(63, 'a') + "\n";
    // 8 << 20 gives 8 MiB of ")" on a single line, before a " = " and a 64-character hash.
    const QByteArray oneLine = QByteArray(8 << 20, ')') + " = " + QByteArray(64, 'a');
    for (const QString &name :
         {QStringLiteral("x.sha256"), QStringLiteral("x.sfv"), QStringLiteral("x.crc")}) {
        QVERIFY(ParseChecksumFile(name, nearMisses).isEmpty());
        QVERIFY(ParseChecksumFile(name, oneLine).isEmpty());
    }
}

void tst_Checksums::findsWhatConcernsTheJoin()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString src = dir.filePath("src"), dst = dir.filePath("dst"), other = dir.filePath("other");
    for (const QString &d : {src, dst, other})
        QVERIFY(QDir().mkpath(d));
    const QString sha = QString::fromLatin1(kAbcSha256), md5 = QString::fromLatin1(kAbcMd5);
    const QString crc = QStringLiteral("352441c2");
    // Two one-byte parts whose common base, "big.iso", is the name the set was split from.
    write(src + "/big.iso.001", "a");
    write(src + "/big.iso.002", "b");
    // Beside the sources: the whole by the name the set was split from, and the parts.
    write(src + "/big.iso.sha256", QString(sha + "  big.iso\n").toUtf8());
    // The SFV also names big.iso.003, which is not a source, so it adds nothing to the plan.
    write(src + "/parts.sfv",
          QString("big.iso.001 " + crc + "\nbig.iso.002 " + crc + "\nbig.iso.003 " + crc + "\n").toUtf8());
    // Beside the destination: the whole by the destination's name; parts named there are
    // other files.
    write(dst + "/MD5SUMS", QString(md5 + "  joined.iso\n" + md5 + "  big.iso.001\n").toUtf8());
    // Beside the destination, nothing to read: named as such.
    write(dst + "/broken.md5", "\xef\xbb\xbfnothing in the MD5 layout\n");
    // A part whose name is no UTF-8, checked by its bytes.
    const QString odd = platform::DecodePath(QFile::encodeName(src) + "/p\xfe");
    write(src + "/odd.sfv", "p\xfe " + crc.toLatin1() + "\n");
    // Elsewhere, and a checksum file too large to read: not consulted.
    write(other + "/x.md5", QString(md5 + "  joined.iso\n").toUtf8());
    // Resized to one byte past 16 MiB, this file is listed as unreadable instead of being parsed.
    QFile large(dst + "/large.sha512");
    QVERIFY(large.open(QIODevice::WriteOnly));
    large.write("SHA512 (joined.iso) = " + QByteArray(128, 'a') + "\n");
    QVERIFY(large.resize((qint64(16) << 20) + 1));
    large.close();

    const QStringList sources{src + "/big.iso.001", src + "/big.iso.002"};
    const ChecksumPlan plan = FindChecksums(sources, dst + "/joined.iso");
    QStringList whole = describe(plan.whole);
    whole.sort();
    // Sorted so the check does not depend on the order in which the two checksum files are read.
    QCOMPARE(whole, (QStringList{"MD5 " + md5 + " MD5SUMS", "SHA-256 " + sha + " big.iso.sha256"}));
    // wholeKinds() gathers the kinds found in plan.whole, here MD5 and SHA-256.
    QCOMPARE(plan.wholeKinds(), HashKind::Md5 | HashKind::Sha256);
    QCOMPARE(plan.sources.size(), 2);
    // Each source gets its own line from parts.sfv; the MD5SUMS line naming big.iso.001 lies
    // beside the destination and is not attached.
    QCOMPARE(describe(plan.sources.value(sources[0])), QStringList{"CRC32 " + crc + " parts.sfv"});
    QCOMPARE(plan.sourceKinds(sources[1]), HashKinds(HashKind::Crc32));
    // A path outside the set has no kinds.
    QCOMPARE(plan.sourceKinds(src + "/unlisted"), HashKinds());
    QStringList unreadable = plan.unreadable;
    unreadable.sort();
    QCOMPARE(unreadable, (QStringList{dst + "/broken.md5", dst + "/large.sha512"}));
    // The odd name is matched to the SFV entry by its raw bytes, so a source whose name is not
    // UTF-8 still gets its CRC.
    QCOMPARE(describe(FindChecksums({odd}, dst + "/joined.iso").sources.value(odd)),
             QStringList{"CRC32 " + crc + " odd.sfv"});

    // Sources that are no one set give the join no second name.
    const ChecksumPlan mixed = FindChecksums({sources[0], src + "/big.iso.sha256"}, dst + "/joined.iso");
    QCOMPARE(describe(mixed.whole), QStringList{"MD5 " + md5 + " MD5SUMS"});

    // Nothing around: nothing to check.
    QVERIFY(FindChecksums({other + "/none"}, other + "/out").isEmpty());
}

// A line of the whole is needless only where the same file gives every source its own digest
// of that kind.
void tst_Checksums::wholeShownByParts_data()
{
    QTest::addColumn<QStringList>("lines"); // "source kind file", the source "-" for the whole
    QTest::addColumn<bool>("kept");
    QTest::newRow("every part in the same file") << QStringList{"a sha s", "b sha s", "- sha s"} << false;
    QTest::newRow("a part unlisted") << QStringList{"a sha s", "- sha s"} << true;
    QTest::newRow("the whole from another file") << QStringList{"a sha s", "b sha s", "- sha t"} << true;
    QTest::newRow("parts of another kind") << QStringList{"a crc s", "b crc s", "- sha s"} << true;
    QTest::newRow("a part by its size alone") << QStringList{"a sha s", "b size s", "- sha s"} << true;
}

void tst_Checksums::wholeShownByParts()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, kept);
    ChecksumPlan plan;
    for (const QString &line : lines) {
        const QStringList f = line.split(u' ');
        ChecksumExpectation e;
        // Lines of kind "size" get the SHA-256 kind with no digest and a size of 10, so such a
        // part has no digest of that kind.
        e.kind = f[1] == "crc" ? HashKind::Crc32 : HashKind::Sha256;
        e.digest = f[1] == "size" ? QByteArray() : QByteArray(32, 'x');
        e.size = f[1] == "size" ? 10 : -1;
        e.checksumFile = f[2];
        (f[0] == "-" ? plan.whole : plan.sources[f[0]]) << e;
    }
    // The whole line is removed only when both a and b have a SHA-256 digest from the same file
    // "s"; every other row keeps it.
    SkipWholeShownByParts(plan, {"a", "b"});
    QCOMPARE(plan.whole.size(), kept ? 1 : 0);
    QCOMPARE(plan.sources.value("a").size(), 1); // the parts' own lines stay
}

void tst_Checksums::firstFailure()
{
    Digests digests;
    // The computed digests hold only SHA-256.
    digests.set(HashKind::Sha256, QByteArray::fromHex(kAbcSha256));
    const ChecksumExpectation good{HashKind::Sha256, QByteArray::fromHex(kAbcSha256), 3, "/s/good.sha256"};
    const ChecksumExpectation bad{HashKind::Sha256, QByteArray(32, '\0'), -1, "/s/bad.sha256"};
    const ChecksumExpectation otherKind{HashKind::Md5, QByteArray(16, '\0'), -1, "/s/x.md5"};

    // The MD5 expectation is passed over because no MD5 digest was computed, and good matches both
    // the digest and the size of 3.
    QVERIFY(!FirstFailure({good, otherKind}, digests, 3, "/out"));
    QVERIFY(!FirstFailure({}, digests, 3, "/out"));

    const std::optional<ChecksumFailure> wrong = FirstFailure({good, bad}, digests, 3, "/out");
    QVERIFY(wrong);
    QCOMPARE(wrong->file, QStringLiteral("/out"));
    QCOMPARE(wrong->checksumFile, QStringLiteral("/s/bad.sha256"));
    QCOMPARE(wrong->what, QStringLiteral("SHA-256"));
    // Expected and computed values are given as lower-case hex, so thirty-two zero bytes show as
    // 64 zeros.
    QCOMPARE(wrong->expected, QString(64, u'0'));
    QCOMPARE(wrong->computed, QString::fromLatin1(kAbcSha256));

    // The digest is right but 4 bytes were joined against an expected 3, so the failure reports
    // "size" with both numbers as decimal text.
    const std::optional<ChecksumFailure> size = FirstFailure({good}, digests, 4, "/out");
    QVERIFY(size);
    QCOMPARE(size->what, QStringLiteral("size"));
    QCOMPARE(size->expected, QStringLiteral("3"));
    QCOMPARE(size->computed, QStringLiteral("4"));
}

// Hundreds of thousands of lines for the joined file, each twice: every expectation once, and
// a stop request ends the planning.
void tst_Checksums::planningOfManyLinesStops()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray list;
    for (int i = 0; i < 200000; ++i) {
        // Line i carries i in hex, padded to 32 digits so it has the length of an MD5; every line
        // appears twice.
        const QByteArray line = QByteArray::number(i, 16).rightJustified(32, '0') + "  o.iso\n";
        list += line + line;
    }
    write(dir.filePath("many.md5"), list);
    write(dir.filePath("part"), "a");
    const ChecksumPlan plan = FindChecksums({dir.filePath("part")}, dir.filePath("o.iso"));
    // The duplicates collapse to 200,000 expectations in file order, as the last one shows.
    QCOMPARE(plan.whole.size(), 200000);
    QCOMPARE(plan.whole.last().digest.toHex(), QByteArray::number(199999, 16).rightJustified(32, '0'));

    std::stop_source stop;
    // The stop is requested before the calls, so FindChecksums and ParseChecksumFile must return
    // empty results.
    stop.request_stop();
    const ChecksumPlan stopped =
        FindChecksums({dir.filePath("part")}, dir.filePath("o.iso"), stop.get_token());
    QVERIFY(stopped.whole.isEmpty() && stopped.unreadable.isEmpty());
    QVERIFY(ParseChecksumFile("many.md5", list, stop.get_token()).isEmpty());
}

QTEST_APPLESS_MAIN(tst_Checksums)
#include "tst_checksums.moc"
