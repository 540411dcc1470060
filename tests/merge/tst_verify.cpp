// The check of parts against their checksum files: the verdict per file, the joined file's
// check, parts a checksum file lists that are gone, gaps, files on two disks, and a stop.

#include "Paths.h"
#include "TestFiles.h"
#include "Verify.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Hashes the bytes with one Hasher of the given kind and returns only that kind's digest, as hex
// bytes that can go straight into checksum file text or be compared with a check's expected and
// computed digests.
QByteArray hexOf(const QByteArray &bytes, HashKind kind)
{
    Hasher hasher(kind);
    hasher.add(bytes.constData(), bytes.size());
    return hasher.finish().of(kind).toHex();
}

// Gives the word describe() prints for each verdict; "?" is returned only for a value outside the
// five cases.
const char *verdictName(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return "OK";
    case Verdict::Bad:
        return "BAD";
    case Verdict::NoChecksum:
        return "NONE";
    case Verdict::Missing:
        return "MISSING";
    case Verdict::Unreadable:
        return "UNREADABLE";
    }
    return "?";
}

// "p.002 BAD SHA-256", "p.003 MISSING p.sha256", "p.001 OK SHA-256 via p", "p joined OK SHA-256".
QStringList describe(const QList<FileCheck> &checks)
{
    QStringList lines;
    for (const FileCheck &c : checks) {
        QStringList words{platform::FileNameOf(c.file)};
        // The joined file gets "joined" before its verdict, so "p joined OK SHA-256" can be told
        // apart from a part or a file named "p".
        if (c.joined)
            words << "joined";
        words << verdictName(c.verdict);
        // Only an OK line lists the digest kinds that matched, joined by commas; a BAD line
        // instead gets what failed, such as "SHA-256" or "size".
        if (c.verdict == Verdict::Ok)
            words << c.matched.join(',');
        if (c.verdict == Verdict::Bad)
            words << c.what;
        // A MISSING line names its checksum file only when one listed the file; a path that was
        // named but is not there, like "zzz", prints as "zzz MISSING".
        if (c.verdict == Verdict::Missing && !c.checksumFile.isEmpty())
            words << platform::FileNameOf(c.checksumFile);
        // Only a part vouched for through the joined file's digest carries "via", for example
        // "p.001 OK SHA-256 via p".
        if (!c.viaJoined.isEmpty())
            words << "via" << platform::FileNameOf(c.viaJoined);
        lines << words.join(u' ');
    }
    return lines;
}

// Builds a check with only the file and verdict set, for report tests that fill the other fields
// themselves.
FileCheck checkOf(const QString &file, Verdict verdict)
{
    FileCheck check;
    check.file = file;
    check.verdict = verdict;
    return check;
}

// The parts written into every verdicts fixture; the last is shorter, so the joined file is
// "aaabbbcc", 8 bytes.
const QList<std::pair<QString, QByteArray>> kParts{{"p.001", "aaa"}, {"p.002", "bbb"}, {"p.003", "cc"}};

// A SHA-256 file naming each of names with the digest of what the fixture holds for it ("p":
// the parts joined; "q...": a foreign file).
QByteArray sums(const QStringList &names)
{
    QByteArray text;
    for (const QString &name : names) {
        // A "q" name starts from "foreign" and matches no part, so its digest never equals any
        // part's; "p" collects every part in order.
        QByteArray content = name.startsWith('q') ? QByteArray("foreign") : QByteArray();
        for (const auto &[part, bytes] : kParts)
            if (part == name || name == "p")
                content += bytes;
        // Each line is the hex digest, two spaces and the name, the form sha256sum writes.
        text += hexOf(content, HashKind::Sha256) + "  " + name.toUtf8() + '\n';
    }
    return text;
}

} // namespace

// Checks VerifyFiles on small folders built per row, and the text that VerifyLine, VerifyReport
// and VerifySummary make from checks.
class tst_Verify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void verdicts_data();
    void verdicts();
    void filesOnTwoDisks();
    void stopBeforeTheEnd();
    void reportText();
    void namesEscaped_data();
    void namesEscaped();
};

void tst_Verify::verdicts_data()
{
    QTest::addColumn<QStringList>("named");     // relative to the folder
    QTest::addColumn<QStringList>("checksums"); // "file=content"
    QTest::addColumn<QStringList>("changed");   // "file=new content", "file=" removes it
    QTest::addColumn<QStringList>("checks");    // describe()
    QTest::addColumn<QStringList>("gaps");      // the gaps' missing numbers
    QTest::addColumn<bool>("allMatched");

    const QStringList parts{"p.001", "p.002", "p.003"};
    // One checksum file covering all three parts and the joined file; most rows start from it.
    const QString all = "p.sha256=" + QString::fromLatin1(sums({"p.001", "p.002", "p.003", "p"}));
    const QStringList none;
    QTest::newRow("every part and the joined file match")
        << parts << QStringList{all} << none
        << QStringList{"p.001 OK SHA-256", "p.002 OK SHA-256", "p.003 OK SHA-256", "p joined OK SHA-256"}
        << none << true;
    // Changing one part also turns the joined verdict BAD, because the joined digest is taken over
    // all parts in order.
    QTest::newRow("a corrupted part")
        << parts << QStringList{all} << QStringList{"p.002=bXb"}
        << QStringList{"p.001 OK SHA-256", "p.002 BAD SHA-256", "p.003 OK SHA-256", "p joined BAD SHA-256"}
        << none << false;
    // The last part gone gives no gap: a gap needs a part numbered after the missing one, as the
    // next row shows.
    QTest::newRow("the last part gone")
        << QStringList{"p.001", "p.002"} << QStringList{all} << QStringList{"p.003="}
        << QStringList{"p.001 OK SHA-256", "p.002 OK SHA-256", "p.003 MISSING p.sha256",
                       "p joined BAD SHA-256"}
        << none << false;
    // The expected order puts the named files first, then the listed files that are gone, then the
    // joined file.
    QTest::newRow("a part in the middle gone")
        << QStringList{"p.001", "p.003"} << QStringList{all} << QStringList{"p.002="}
        << QStringList{"p.001 OK SHA-256", "p.003 OK SHA-256", "p.002 MISSING p.sha256",
                       "p joined BAD SHA-256"}
        << QStringList{"002"} << false;
    QTest::newRow("a named file that is not there")
        << QStringList{"p.001", "zzz"} << QStringList{all} << none
        << QStringList{"p.001 OK SHA-256", "zzz MISSING"} << none << false;
    // A checksum file of another set covers none of these parts, so each is NONE and allMatched()
    // is false.
    QTest::newRow("a foreign checksum file alone")
        << parts << QStringList{"q.sha256=" + QString::fromLatin1(sums({"q.001", "q"}))} << none
        << QStringList{"p.001 NONE", "p.002 NONE", "p.003 NONE"} << none << false;
    QTest::newRow("a foreign checksum file beside the set's")
        << parts << QStringList{all, "q.sha256=" + QString::fromLatin1(sums({"q.001", "q"}))} << none
        << QStringList{"p.001 OK SHA-256", "p.002 OK SHA-256", "p.003 OK SHA-256", "p joined OK SHA-256"}
        << none << true;
    // With only the joined digest, the parts are judged OK through it when the joined file
    // matches.
    QTest::newRow("only the joined file's checksum vouches for the parts")
        << parts << QStringList{"p.sha256=" + QString::fromLatin1(sums({"p"}))} << none
        << QStringList{"p.001 OK SHA-256 via p", "p.002 OK SHA-256 via p", "p.003 OK SHA-256 via p",
                       "p joined OK SHA-256"}
        << none << true;
    // Once the joined digest fails, it vouches for no part, so the parts fall back to NONE rather
    // than BAD.
    QTest::newRow("only the joined file's checksum, a part corrupted")
        << parts << QStringList{"p.sha256=" + QString::fromLatin1(sums({"p"}))} << QStringList{"p.003=cC"}
        << QStringList{"p.001 NONE", "p.002 NONE", "p.003 NONE", "p joined BAD SHA-256"} << none << false;
    // The .crc record claims size 3 while p.003 holds 2 bytes, so the verdict is "BAD size"; the
    // named checksum files get no lines of their own.
    QTest::newRow("SFV and a size record; the checksum files named are read, not checked")
        << QStringList{"p.001", "p.002", "p.sfv", "p.003", "p.crc"}
        << QStringList{"p.sfv=p.001 " + QString::fromLatin1(hexOf("aaa", HashKind::Crc32)) + "\np.002 " +
                           QString::fromLatin1(hexOf("bbb", HashKind::Crc32)) + "\n",
                       "p.crc=filename=p.003\nsize=3\ncrc32=" +
                           QString::fromLatin1(hexOf("cc", HashKind::Crc32))}
        << none << QStringList{"p.001 OK CRC32", "p.002 OK CRC32", "p.003 BAD size"} << none << false;
    // "sub/" in the changes makes a folder; naming it yields UNREADABLE.
    QTest::newRow("a folder") << QStringList{"p.001", "sub"} << QStringList{all} << QStringList{"sub/"}
                              << QStringList{"p.001 OK SHA-256", "sub UNREADABLE"} << none << false;
}

void tst_Verify::verdicts()
{
    QFETCH(QStringList, named);
    QFETCH(QStringList, checksums);
    QFETCH(QStringList, changed);
    QFETCH(QStringList, checks);
    QFETCH(QStringList, gaps);
    QFETCH(bool, allMatched);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto &[name, bytes] : kParts)
        write(dir.filePath(name), bytes);
    for (const QString &file : checksums)
        write(dir.filePath(file.section(u'=', 0, 0)), file.section(u'=', 1).toUtf8());
    for (const QString &change : changed) {
        const QString name = change.section(u'=', 0, 0);
        // Tested before the trailing '=', since a folder entry such as "sub/" has no '=' at all.
        if (name.endsWith(u'/'))
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (change.endsWith(u'='))
            QVERIFY(QFile::remove(dir.filePath(name)));
        else
            write(dir.filePath(name), change.section(u'=', 1).toUtf8());
    }
    QStringList paths;
    for (const QString &name : named)
        paths << dir.filePath(name);

    // The token is never stopped, so each row must end with stopped false.
    const VerifyResult result = VerifyFiles(paths, std::stop_token());
    QCOMPARE(describe(result.files), checks);
    QStringList missing;
    // Flattens each gap's missing numbers, so one gap missing "002" reads as {"002"}.
    for (const PartSetGap &gap : result.gaps)
        missing << gap.missing;
    QCOMPARE(missing, gaps);
    QCOMPARE(result.allMatched(), allMatched);
    QVERIFY(!result.stopped);

    // A bad part names what its checksum file expects and what it holds now.
    for (const FileCheck &check : result.files) {
        // Only bad parts judged by SHA-256 are traced back to kParts; the joined file and size or
        // CRC failures are skipped.
        if (check.verdict != Verdict::Bad || check.joined || check.what != "SHA-256")
            continue;
        const QString name = platform::FileNameOf(check.file);
        const auto original =
            std::find_if(kParts.cbegin(), kParts.cend(), [&](auto &p) { return p.first == name; });
        QVERIFY(original != kParts.cend());
        // The expected digest is that of the original content and the computed one is that of what
        // the file holds now; checksumFile is the absolute path.
        QCOMPARE(check.expected.toLatin1(), hexOf(original->second, HashKind::Sha256));
        QCOMPARE(check.computed.toLatin1(), hexOf(readAll(check.file), HashKind::Sha256));
        QCOMPARE(check.checksumFile, QDir(dir.path()).absoluteFilePath("p.sha256"));
    }
}

// Files on two disks are read by two threads; each is judged, and the progress reaches the
// total of both.
void tst_Verify::filesOnTwoDisks()
{
    // The second disk is the tmpfs at /dev/shm; without it the test is skipped.
    if (!QDir("/dev/shm").exists())
        QSKIP("no tmpfs at /dev/shm for a second disk");
    QTemporaryDir disk, memory(QStringLiteral("/dev/shm/tst_verify-XXXXXX"));
    QVERIFY(disk.isValid() && memory.isValid());
    // 3 MiB and 2 MiB, large enough that both files are still being read when progress reports
    // come.
    const QByteArray one = pattern(3 << 20, 1), two = pattern(2 << 20, 2);
    write(disk.filePath("one"), one);
    write(disk.filePath("one.md5"), hexOf(one, HashKind::Md5) + "  one\n");
    write(memory.filePath("two"), two);
    // A SHA-512 list under a fixed name with the "*" binary marker, beside an MD5 file named after
    // its file, so each disk's file is found through a different kind of checksum file.
    write(memory.filePath("SHA512SUMS"), hexOf(two, HashKind::Sha512) + " *two\n");

    // Only the latest report is kept, which must show done equal to total: 3145728 + 2097152 =
    // 5242880 bytes.
    JobProgress last;
    const VerifyResult result = VerifyFiles({disk.filePath("one"), memory.filePath("two")}, std::stop_token(),
                                            [&](const JobProgress &progress) { last = progress; });
    QCOMPARE(describe(result.files), (QStringList{"one OK MD5", "two OK SHA-512"}));
    QVERIFY(result.allMatched());
    QCOMPARE(result.bytes, one.size() + two.size());
    QCOMPARE(last.done, one.size() + two.size());
    QCOMPARE(last.total, one.size() + two.size());
}

void tst_Verify::stopBeforeTheEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write(dir.filePath("a"), pattern(1 << 20, 1));
    write(dir.filePath("a.sha256"), hexOf(pattern(1 << 20, 1), HashKind::Sha256) + "  a\n");
    write(dir.filePath("b"), "b");
    std::stop_source stop;
    // The stop is asked before the call, so VerifyFiles sees a stopped token from its first check.
    stop.request_stop();
    const VerifyResult result = VerifyFiles({dir.filePath("a"), dir.filePath("b")}, stop.get_token());
    QVERIFY(result.stopped);
    QVERIFY(!result.allMatched());
    // Nothing was judged: stopped while the checks were planned, b is not called NO CHECKSUM.
    QCOMPARE(result.files.size(), 0);
    QCOMPARE(VerifySummary(result, VerifyWords()), QString::fromUtf8(VerifyStoppedEnglish));
}

// A name with a line break or a backslash is printed as the coreutils' checkers print it, so
// that a crafted name cannot make a line that says OK.
void tst_Verify::namesEscaped_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("checksumFile");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << "d/p.001" << "d/p.sha256" << "d/p.001: BAD, SHA-256 expected aa, computed bb (d/p.sha256)";
    // A newline in the name would start a forged OK line; the expected text begins with a
    // backslash and shows each newline as "\n".
    QTest::newRow("a fake OK line")
        << "d/x\nd/p.001: OK (SHA-256)\nx" << "d/p.sha256"
        << "\\d/x\\nd/p.001: OK (SHA-256)\\nx: BAD, SHA-256 expected aa, computed bb (d/p.sha256)";
    QTest::newRow("a backslash and a carriage return")
        << "d/a\\b\rc" << "d/p.sha256" << "\\d/a\\\\b\\rc: BAD, SHA-256 expected aa, computed bb (d/p.sha256)";
    // Escaping only the checksum file's name still puts the backslash at the start of the line.
    QTest::newRow("in the checksum file's name")
        << "d/p.001" << "d/s\n.sha256" << "\\d/p.001: BAD, SHA-256 expected aa, computed bb (d/s\\n.sha256)";
}

void tst_Verify::namesEscaped()
{
    QFETCH(QString, file);
    QFETCH(QString, checksumFile);
    QFETCH(QString, line);
    FileCheck bad = checkOf(file, Verdict::Bad);
    bad.what = "SHA-256";
    bad.expected = "aa";
    bad.computed = "bb";
    bad.checksumFile = checksumFile;
    QCOMPARE(VerifyLine(bad, VerifyWords()), line);
    // Whatever the name, the line itself never holds a raw newline.
    QVERIFY(!VerifyLine(bad, VerifyWords()).contains(u'\n'));

    // A gap names its set: the same escape, so that no name makes a line of its own.
    VerifyResult result;
    // A gap in a set named after the file, missing "003"; the report must escape that set name the
    // same way.
    result.gaps = {PartSetGap{file + ".###", {"003"}, {}}};
    const QStringList lines = VerifyReport(result, VerifyWords(), CheckWords(), false).split(u'\n');
    QCOMPARE(lines.size(), 2); // the gap and the counts
    // The gap line starts with a backslash exactly when the name holds a newline, a carriage
    // return or a backslash.
    QCOMPARE(lines.at(0).startsWith(u'\\'),
             file.contains(u'\n') || file.contains(u'\r') || file.contains(u'\\'));
}

// The lines, bad ones first where asked, the gaps and the counts.
void tst_Verify::reportText()
{
    VerifyResult result;
    FileCheck ok = checkOf("p.001", Verdict::Ok);
    ok.matched = QStringList{"SHA-256"};
    FileCheck bad = checkOf("p.002", Verdict::Bad);
    bad.what = "SHA-256";
    bad.expected = "aa";
    bad.computed = "bb";
    bad.checksumFile = "/d/p.sha256";
    FileCheck via = checkOf("p.004", Verdict::Ok);
    via.matched = QStringList{"CRC32"};
    via.viaJoined = "p";
    FileCheck gone = checkOf("p.003", Verdict::Missing);
    gone.checksumFile = "/d/p.sha256";
    FileCheck unread = checkOf("q", Verdict::Unreadable);
    // EACCES is printed through its system message, "Permission denied".
    unread.error = EACCES;
    FileCheck joined = checkOf("p", Verdict::NoChecksum);
    joined.joined = true;
    result.files = {ok, bad, via, gone, unread, joined};
    result.gaps = {PartSetGap{"p.###", {"005"}, {}}};

    // With bad ones first, BAD, MISSING, CANNOT READ and NO CHECKSUM come before OK lines; MISSING
    // and CANNOT READ share one count, 2.
    QCOMPARE(VerifyReport(result, VerifyWords(), CheckWords(), true),
             QStringLiteral("p.002: BAD, SHA-256 expected aa, computed bb (/d/p.sha256)\n"
                            "p.003: MISSING (listed in /d/p.sha256)\n"
                            "q: CANNOT READ: Permission denied\n"
                            "p (the parts joined): NO CHECKSUM\n"
                            "p.001: OK (SHA-256)\n"
                            "p.004: OK (as part of p, CRC32)\n"
                            "The parts p.### skip 005.\n"
                            "2 OK, 1 BAD, 1 NO CHECKSUM, 2 MISSING OR UNREADABLE"));
    // Without bad ones first, the files keep the order they were given in.
    QVERIFY(
        VerifyReport(result, VerifyWords(), CheckWords(), false).startsWith("p.001: OK (SHA-256)\np.002"));
    // A box shows the first files, bad ones first; the gaps and counts always.
    QCOMPARE(VerifyReport(result, VerifyWords(), CheckWords(), true, 2),
             QStringLiteral("p.002: BAD, SHA-256 expected aa, computed bb (/d/p.sha256)\n"
                            "p.003: MISSING (listed in /d/p.sha256)\n"
                            "\u2026\n"
                            "The parts p.### skip 005.\n"
                            "2 OK, 1 BAD, 1 NO CHECKSUM, 2 MISSING OR UNREADABLE"));
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(tst_Verify)
#include "tst_verify.moc"
