// "didezo split": the built program run as a process. Usage errors, the round trip through
// split, join, cat and the coreutils' checkers, parts of an earlier split, standard input, a full
// disk and Ctrl+C.

#include "EnvironmentSkip.h"
#include "PartSets.h"
#include "TestFiles.h"
#include "TestMount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString &folder, const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // LeakSanitizer cannot work under ptrace: a program traced by strace in a sanitizer build
    // would end with its fatal error instead of its own status.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (program.endsWith(QStringLiteral("/strace")) && environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                               QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    Run result;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = p.exitCode();
    result.out = QString::fromUtf8(p.readAllStandardOutput());
    result.err = QString::fromUtf8(p.readAllStandardError());
    return result;
}

Run didezo(const QString &folder, const QStringList &arguments)
{
    return run(folder, QStringLiteral(DIDEZO_PROGRAM), arguments);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The parts prefix.001, ... in folder, in their order.
QStringList partsIn(const QString &folder, const QString &prefix)
{
    QStringList parts =
        filesIn(folder).filter(QRegularExpression("^" + QRegularExpression::escape(prefix) + "\\.\\d+$"));
    std::sort(parts.begin(), parts.end(), [&](const QString &a, const QString &b) {
        return a.mid(prefix.size() + 1).toLongLong() < b.mid(prefix.size() + 1).toLongLong();
    });
    return parts;
}

} // namespace

class tst_SplitCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usageErrors_data();
    void usageErrors();
    void help();
    void roundTrip_data();
    void roundTrip();
    void staleParts_data();
    void staleParts();
    void namings_data();
    void namings();
    void standardInput();
    void notARegularFile();
    void fullDisk();
    void ctrlCKeepsCompleteParts();
    void notDurable_data();
    void notDurable();
};

void tst_SplitCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments"); // after "split"
    QTest::addColumn<QString>("err");           // its first line

    const QString once =
        "didezo split: give the part size once, with -b SIZE, or the number of parts, with -n COUNT.";
    QTest::newRow("no size") << QStringList{"f"} << once;
    QTest::newRow("two sizes") << QStringList{"-b", "1", "-b", "2", "f"} << once;
    QTest::newRow("a size and a count") << QStringList{"-b", "1", "-n", "2", "f"} << once;
    for (const char *count : {"0", "-2", "1.5", "x"})
        QTest::newRow(qPrintable(QStringLiteral("count %1").arg(count)))
            << QStringList{"-n", count, "f"}
            << QStringLiteral("didezo split: invalid number of parts '%1': give a whole number above 0.")
                   .arg(count);
    // f holds 7 bytes: 4 parts of 2 are fine, 5 parts of one size are not, nor 8 parts.
    for (const char *count : {"5", "8"})
        QTest::newRow(qPrintable(QStringLiteral("%1 parts of 7 bytes").arg(count)))
            << QStringList{"-n", count, "f"}
            << QStringLiteral("didezo split: f holds 7 bytes: it cannot be split into %1 parts of one size.")
                   .arg(count);
    QTest::newRow("a count of standard input")
        << QStringList{"-n", "2", "-o", "p", "-"}
        << "didezo split: standard input has no size to share out: give the part size with -b SIZE.";
    for (const char *size : {"0", "-5", "1.5M", "12Q", "99999999999999999999", "8EiB"})
        QTest::newRow(qPrintable(QStringLiteral("size %1").arg(size)))
            << QStringList{"-b", size, "f"}
            << QStringLiteral(
                   "didezo split: invalid part size '%1': give a whole number above 0 of bytes, or "
                   "with K, M, G, KiB, MiB, GiB, KB, MB, GB, ...")
                   .arg(size);
    QTest::newRow("no file") << QStringList{"-b", "1M"} << "didezo split: give one file to split.";
    QTest::newRow("two files") << QStringList{"-b", "1M", "f", "g"}
                               << "didezo split: give one file to split.";
    QTest::newRow("unknown checksum")
        << QStringList{"-b", "1M", "--checksum", "crc", "f"}
        << "didezo split: unknown checksum kind 'crc': the kinds are sha256, md5, sfv and none.";
    QTest::newRow("two checksums") << QStringList{"-b", "1M", "--checksum", "md5", "--checksum=sfv", "f"}
                                   << "didezo split: give the checksum kind once: sha256, md5, sfv or none.";
    QTest::newRow("standard input needs a prefix")
        << QStringList{"-b", "1M", "-"}
        << "didezo split: standard input has no name: give the parts' prefix with -o PREFIX.";
    QTest::newRow("empty prefix") << QStringList{"-b", "1M", "-o", "", "f"}
                                  << "didezo split: give the parts' prefix at most once, with -o PREFIX.";
    QTest::newRow("a folder as prefix")
        << QStringList{"-b", "1M", "-o", "sub/", "f"}
        << "didezo split: the prefix 'sub/' ends in a folder; the parts are PREFIX.001, ...";
    QTest::newRow("unknown option") << QStringList{"-x", "-b", "1M", "f"}
                                    << "didezo split: Unknown option 'x'.";
}

void tst_SplitCommand::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write(dir.filePath("f"), "content");
    const Run r = didezo(dir.path(), QStringList{"split"} + arguments);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.err, err + "\nTry 'didezo split --help'.\n");
    QCOMPARE(r.out, QString());
    QCOMPARE(filesIn(dir.path()), QStringList{"f"});
}

void tst_SplitCommand::help()
{
    const Run r = didezo(QDir::currentPath(), {"split", "--help"});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.startsWith(
        "Usage: didezo split -b SIZE [-o PREFIX] [--checksum sha256|md5|sfv|none] [--force] FILE\n"));
    // Where the whole file's checksum is, and what each exit status promises.
    QVERIFY(r.out.contains("\"# whole: HASH  NAME\""));
    QVERIFY(r.out.contains(
        "Exit status: 0 split, 1 failed (the complete parts are named), 2 usage error, 3 every\n"
        "part is written, but the disk reported an error making one durable (it is named),\n"
        "130 stopped by Ctrl+C"));
    QCOMPARE(r.err, QString());
}

void tst_SplitCommand::roundTrip_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("checksumFile");
    QTest::addColumn<QString>("checker"); // the coreutils program that reads it, or empty

    QTest::newRow("sha256, parts beside the file") << QStringList{"-b", "1M"} << "big.iso"
                                                   << "big.iso.sha256"
                                                   << "sha256sum";
    QTest::newRow("md5 with a prefix")
        << QStringList{"--bytes=1MB", "-o", "set", "--checksum", "md5"} << "set"
        << "set.md5"
        << "md5sum";
    QTest::newRow("sfv") << QStringList{"-b", "1048576", "--checksum=sfv"} << "big.iso"
                         << "big.iso.sfv" << QString();
    // 3 MiB + 5 bytes in 4 parts: three of 193 blocks of 4 KiB, the last the rest.
    QTest::newRow("four parts by count") << QStringList{"-n", "4"} << "big.iso"
                                         << "big.iso.sha256"
                                         << "sha256sum";
}

// split, then join (checked against the checksum file split wrote), cat and the coreutils'
// checker all give the original bytes back.
void tst_SplitCommand::roundTrip()
{
    QFETCH(QStringList, options);
    QFETCH(QString, prefix);
    QFETCH(QString, checksumFile);
    QFETCH(QString, checker);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray original = pattern((3 << 20) + 5, 9);
    write(dir.filePath("big.iso"), original);
    const Run split = didezo(dir.path(), QStringList{"split"} + options + QStringList{"big.iso"});
    QCOMPARE(split.status, 0);
    QCOMPARE(split.err, QString()); // quiet when stderr is no terminal
    QCOMPARE(split.out, QString());
    const QStringList parts = partsIn(dir.path(), prefix);
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts.first(), prefix + ".001");
    QVERIFY(QFile::exists(dir.filePath(checksumFile)));

    // What a receiver has: the parts and the checksum file, not the file they were split from.
    QVERIFY(QFile::rename(dir.filePath("big.iso"), dir.filePath("original")));
    if (!checker.isEmpty()) {
        if (QStandardPaths::findExecutable(checker).isEmpty())
            QSKIP(qPrintable(checker + " is not installed"));
        // Every part, as the coreutils read the file; the whole file's line is a comment to them,
        // with no warning of a line they could not read.
        const Run check = run(dir.path(), checker, {"-c", "--strict", checksumFile});
        QCOMPARE(check.status, 0);
        QStringList expected;
        for (const QString &part : parts)
            expected << part + ": OK";
        QCOMPARE(check.out, expected.join('\n') + '\n');
        QCOMPARE(check.err, QString());
    }
    // The whole file's checksum is kept, on its comment line.
    const QByteArray sums = readAll(dir.filePath(checksumFile));
    QVERIFY2(sums.contains(checker.isEmpty() ? "\n; whole: big.iso " : "\n# whole: "), sums.constData());

    // Joined back under the file's name, and checked while joined.
    const Run join = didezo(dir.path(), QStringList{"join", "-o", "big.iso"} + parts);
    QCOMPARE(join.status, 0);
    // Every part has its own line: those check the join, and verify below checks the whole's.
    QVERIFY2(join.err.contains("4 parts verified ("), qPrintable(join.err));
    QCOMPARE(readAll(dir.filePath("big.iso")), original);
    const Run cat = run(dir.path(), "/bin/sh", {"-c", "cat " + prefix + ".0* > catted"});
    QCOMPARE(cat.status, 0);
    QCOMPARE(readAll(dir.filePath("catted")), original);

    // And verify finds every part and the joined file good, the checksum file named too.
    const Run verify = didezo(dir.path(), QStringList{"verify"} + parts + QStringList{checksumFile});
    QCOMPARE(verify.status, 0);
    // The whole file's line names the set (the prefix), so the joined parts are checked by it
    // under any prefix, and it never speaks for another set named after the file.
    QVERIFY2(verify.out.endsWith("5 OK, 0 BAD, 0 NO CHECKSUM, 0 MISSING OR UNREADABLE\n"),
             qPrintable(verify.out));
    QVERIFY2(sums.contains(("whole: " + prefix).toUtf8()) || sums.contains(("  " + prefix + "\n").toUtf8()),
             sums.constData());
}

void tst_SplitCommand::staleParts_data()
{
    QTest::addColumn<QStringList>("first");  // options of the first split
    QTest::addColumn<QStringList>("second"); // of the second
    QTest::addColumn<QStringList>("stale");  // what is in the way of the second
    QTest::addColumn<QStringList>("after");  // the files after the second with --force

    QTest::newRow("fewer parts") << QStringList{"-b", "1K"} << QStringList{"-b", "3K"}
                                 << QStringList{"f.003", "f.004", "f.005"}
                                 << QStringList{"f", "f.001", "f.002", "f.sha256"};
    QTest::newRow("another checksum kind")
        << QStringList{"-b", "3K"} << QStringList{"-b", "3K", "--checksum", "md5"} << QStringList{"f.sha256"}
        << QStringList{"f", "f.001", "f.002", "f.md5"};
    QTest::newRow("no checksum, fewer parts")
        << QStringList{"-b", "2K", "--checksum=sfv"} << QStringList{"-b", "4K", "--checksum=none"}
        << QStringList{"f.003", "f.sfv"} << QStringList{"f", "f.001", "f.002"};
}

// A second split of the same name with fewer parts or another checksum kind names what the first
// left and would not replace, and writes nothing; --force removes it once the new parts are
// there, and the set checks out.
void tst_SplitCommand::staleParts()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QStringList, stale);
    QFETCH(QStringList, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray original = pattern(5000, 4);
    write(dir.filePath("f"), original);
    QCOMPARE(didezo(dir.path(), QStringList{"split"} + first + QStringList{"f"}).status, 0);
    const QStringList before = filesIn(dir.path());
    QList<QByteArray> contents;
    for (const QString &name : before)
        contents << readAll(dir.filePath(name));

    const Run refused = didezo(dir.path(), QStringList{"split"} + second + QStringList{"f"});
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.err,
             "didezo: Files of an earlier split of this name would be left that do not belong to the new "
             "parts: " +
                 stale.join(", ") +
                 ".\nNo part was written.\ndidezo: --force removes them once the new parts are in place.\n");
    QCOMPARE(filesIn(dir.path()), before);
    for (qsizetype i = 0; i < before.size(); ++i)
        QCOMPARE(readAll(dir.filePath(before[i])), contents[i]);

    const Run forced = didezo(dir.path(), QStringList{"split", "--force"} + second + QStringList{"f"});
    QCOMPARE(forced.status, 0);
    QCOMPARE(forced.err, "didezo: removed (--force): " + stale.join(", ") + '\n');
    QCOMPARE(filesIn(dir.path()), after);
    QByteArray joined;
    for (const QString &part : partsIn(dir.path(), "f"))
        joined += readAll(dir.filePath(part));
    QCOMPARE(joined, original);
    if (!second.contains("--checksum=none")) {
        const Run verify = didezo(dir.path(), QStringList{"verify"} + after.mid(1)); // the parts alone
        QVERIFY2(verify.status == 0 && verify.out.contains("f (the parts joined): OK"),
                 qPrintable(verify.out));
    }
}

void tst_SplitCommand::namings_data()
{
    QTest::addColumn<QStringList>("options"); // besides the size
    QTest::addColumn<QStringList>("parts");   // the parts of 1200 bytes in 12
    QTest::addColumn<QString>("sums");        // the checksum file
    QTest::addColumn<QStringList>("fewer");   // the parts of a second split in 3

    const auto names = [](const QString &stem, const QStringList &suffixes) {
        QStringList list;
        for (const QString &suffix : suffixes)
            list << stem + suffix;
        return list;
    };
    const QStringList twelve{"001", "002", "003", "004", "005", "006",
                             "007", "008", "009", "010", "011", "012"};
    const QStringList letters{"aa", "ab", "ac", "ad", "ae", "af", "ag", "ah", "ai", "aj", "ak", "al"};
    QTest::newRow("001") << QStringList{} << names("f.", twelve) << "f.sha256"
                         << QStringList{"f.001", "f.002", "f.003"};
    // Padded to the count's digits, so that the names sort in number order; a set of another
    // width is none of the new set.
    QStringList twoDigits = twelve;
    twoDigits.replaceInStrings(QRegularExpression("^0"), "");
    QTest::newRow("part") << QStringList{"--suffix", "part"} << names("f.part", twoDigits) << "f.sha256"
                          << QStringList{"f.part1", "f.part2", "f.part3"};
    QTest::newRow("xaa") << QStringList{"--suffix=xaa"} << names("f.", letters) << "f.sha256"
                         << QStringList{"f.aa", "f.ab", "f.ac"};
    QTest::newRow("xaa with a prefix") << QStringList{"--suffix", "xaa", "-o", "x"} << names("x", letters)
                                       << "x.sha256" << QStringList{"xaa", "xab", "xac"};
}

// Each naming: the names written, found again as one set from its first part, joined back
// byte-exact and checked against the checksum file; a second split into fewer parts removes
// (with --force) the parts of the first that it does not replace.
void tst_SplitCommand::namings()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, parts);
    QFETCH(QString, sums);
    QFETCH(QStringList, fewer);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray original = pattern(1200, 6);
    write(dir.filePath("f"), original);
    const auto splitAndJoin = [&](const QStringList &extra, const QStringList &expected) {
        const Run split = didezo(dir.path(), QStringList{"split"} + extra + options + QStringList{"f"});
        QCOMPARE(split.status, 0);
        QStringList files = expected;
        files << "f" << sums;
        files.sort();
        QCOMPARE(filesIn(dir.path()), files);
        QStringList paths;
        for (const QString &name : expected)
            paths << dir.filePath(name);
        QCOMPARE(PartSetMembers(paths.first(), filesIn(dir.path())), paths);
        const Run join = didezo(dir.path(), QStringList{"join", "-o", "joined"} + expected);
        QCOMPARE(join.status, 0);
        QVERIFY2(join.err.contains(QStringLiteral("%1 parts verified").arg(expected.size())),
                 qPrintable(join.err));
        QCOMPARE(readAll(dir.filePath("joined")), original);
        QVERIFY(QFile::remove(dir.filePath("joined")));
    };
    splitAndJoin({"-b", "100"}, parts);
    if (QTest::currentTestFailed())
        return;
    const Run refused = didezo(dir.path(), QStringList{"split", "-b", "400"} + options + QStringList{"f"});
    QCOMPARE(refused.status, 1);
    splitAndJoin({"-b", "400", "--force"}, fewer);
}

// FILE - splits standard input, whose end is known only when it comes: the parts, the checksum
// file named for the prefix, and a join of them to standard output give it back. An empty input
// gives one empty part; parts already there are in the way, as their number cannot be known.
void tst_SplitCommand::standardInput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray original = pattern((2 << 20) + 7, 5);
    write(dir.filePath("source"), original);
    const auto splitOf = [&](const QString &input, const QStringList &options) {
        return run(
            dir.path(), "/bin/sh",
            {"-c", "\"$0\" split " + options.join(' ') + " - < " + input, QStringLiteral(DIDEZO_PROGRAM)});
    };
    // Through a pipe, which has no size and no offsets.
    const Run piped =
        run(dir.path(), "/bin/sh",
            {"-c", "cat source | \"$0\" split -b 1M -o out.bin -", QStringLiteral(DIDEZO_PROGRAM)});
    QCOMPARE(piped.status, 0);
    QCOMPARE(piped.err, QString());
    QCOMPARE(partsIn(dir.path(), "out.bin"), (QStringList{"out.bin.001", "out.bin.002", "out.bin.003"}));
    QCOMPARE(readAll(dir.filePath("out.bin.003")).size(), 7);
    const QByteArray wholeLine =
        "# whole: " + QCryptographicHash::hash(original, QCryptographicHash::Sha256).toHex() + "  out.bin\n";
    QVERIFY(readAll(dir.filePath("out.bin.sha256")).contains(wholeLine));

    QProcess join;
    join.setWorkingDirectory(dir.path());
    join.start(QStringLiteral(DIDEZO_PROGRAM),
               {"join", "-o", "-", "out.bin.001", "out.bin.002", "out.bin.003"});
    QVERIFY(join.waitForFinished(60000));
    QCOMPARE(join.exitCode(), 0);
    QCOMPARE(join.readAllStandardOutput(), original);
    QVERIFY(QString::fromUtf8(join.readAllStandardError()).contains("3 parts verified (SHA-256)"));

    // Again into the same name: every part of it is in the way.
    const Run again = splitOf("source", {"-b", "2M", "-o", "out.bin"});
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains("new parts: out.bin.001, out.bin.002, out.bin.003.\n"),
             qPrintable(again.err));
    const Run forced = splitOf("source", {"-b", "2M", "-o", "out.bin", "--force"});
    QCOMPARE(forced.status, 0);
    QCOMPARE(partsIn(dir.path(), "out.bin"), (QStringList{"out.bin.001", "out.bin.002"}));
    QCOMPARE(didezo(dir.path(), {"verify", "out.bin.001", "out.bin.002", "out.bin.sha256"}).status, 0);

    const Run empty = splitOf("/dev/null", {"-b", "1K", "-o", "e", "--checksum", "md5"});
    QCOMPARE(empty.status, 0);
    QCOMPARE(partsIn(dir.path(), "e"), QStringList{"e.001"});
    QCOMPARE(readAll(dir.filePath("e.001")), QByteArray());
}

// A folder is no file to split: the reason, as a join gives it, and nothing written.
void tst_SplitCommand::notARegularFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("adir"));
    const Run r = didezo(dir.path(), {"split", "-b", "1M", "adir"});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, "didezo: Cannot open file: adir. It is not a regular file.\nNo part was written.\n");
    QCOMPARE(filesIn(dir.path()), QStringList());
}

// The disk fills up in the middle: the parts complete are named, the one being written is gone.
void tst_SplitCommand::fullDisk()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("small"));
    TestMount small;
    if (!small.mount(dir.filePath("small"), "tmpfs", "size=256k"))
        DIDEZO_SKIP_HERE(
            "Cannot mount a small tmpfs here (needs root with the right to mount); full disk not tested.");
    write(dir.filePath("small/f"), pattern(160 * 1024, 2));
    const Run r = didezo(dir.filePath("small"), {"split", "-b", "30K", "f"});
    QCOMPARE(r.status, 1);
    const QStringList parts = partsIn(dir.filePath("small"), "f");
    QVERIFY(!parts.isEmpty());
    QCOMPARE(r.err,
             QStringLiteral("didezo: Cannot write file: f.%1. No space left on device.\n"
                            "Only %2 of 6 parts are complete (f.001 to %3); the part being written was "
                            "removed and no checksum file was written.\n")
                 .arg(parts.size() + 1, 3, 10, QLatin1Char('0'))
                 .arg(parts.size())
                 .arg(parts.last()));
    QCOMPARE(filesIn(dir.filePath("small")), QStringList{"f"} + parts);
}

// Ctrl+C stops between pieces: the part being written goes, the complete ones stay and are named,
// and the status is a shell's for Ctrl+C.
void tst_SplitCommand::ctrlCKeepsCompleteParts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A part of one byte each, flushed one by one: far more than the time it takes to notice the
    // second part and send the signal.
    write(dir.filePath("f"), pattern(200000, 3));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(DIDEZO_PROGRAM), {"split", "-b", "1", "f"});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("f.002")), 60000);
    QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130); // as a shell expects of Ctrl+C
    const QStringList parts = partsIn(dir.path(), "f");
    QVERIFY(parts.size() >= 2 && parts.size() < 200000);
    QCOMPARE(
        QString::fromUtf8(p.readAllStandardError()),
        QStringLiteral("didezo: Stopped.\nOnly %1 of 200000 parts are complete (f.001 to %2); the part being "
                       "written was removed and no checksum file was written.\n")
            .arg(parts.size())
            .arg(parts.last()));
    QCOMPARE(filesIn(dir.path()).size(), parts.size() + 1); // no checksum file, nothing staged
    QCOMPARE(readAll(dir.filePath(parts.last())), pattern(200000, 3).mid(parts.size() - 1, 1));
}

// The folder's flush after a part or the checksum file took its name fails (EIO from strace, in
// whichever thread puts it in place): the files are written, but the disk may not keep them, and
// the split says so with its own status, as a join does.
void tst_SplitCommand::notDurable_data()
{
    QTest::addColumn<QString>("checksum");
    QTest::addColumn<QString>("named"); // the file the message names
    // Parts are put in place on a thread of their own, the checksum file on the main one; the
    // first fsync of each thread is a folder's.
    QTest::newRow("a part") << "none"
                            << "f.001";
    QTest::newRow("a part or the checksum file") << "sha256"
                                                 << "f.";
}

void tst_SplitCommand::notDurable()
{
    QFETCH(QString, checksum);
    QFETCH(QString, named);
    const QString strace = QStandardPaths::findExecutable("strace");
    if (strace.isEmpty())
        DIDEZO_SKIP_HERE("no strace to fail the folder's flush");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write(dir.filePath("f"), pattern(3000, 4));
    const Run split =
        run(dir.path(), strace,
            {"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1",
             QStringLiteral(DIDEZO_PROGRAM), "split", "-b", "1M", "--checksum", checksum, "f"});
    QCOMPARE(split.status, 3);
    QVERIFY2(split.err.startsWith("didezo: " + named) &&
                 split.err.endsWith(" was written, but the disk reported an error making it durable: "
                                    "Input/output error.\n"),
             qPrintable(split.err));
    QCOMPARE(readAll(dir.filePath("f.001")), pattern(3000, 4));
}

DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_SplitCommand)
#include "tst_splitcommand.moc"
