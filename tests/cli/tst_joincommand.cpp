// "didezo join": the built program run as a process, its exit status, its output and what it
// leaves on the disk.

#include "EnvironmentSkip.h"
#include "InterruptedWrites.h"
#include "NativePath.h"
#include "SignalWait.h"
#include "TestFiles.h"
#include "TestMount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the program in folder with arguments, with a data folder of its own there (".data").
// With a shell command line, the program is "$0" and the arguments are the command's.
Run didezo(const QString &folder, const QStringList &arguments, const QString &shell = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", folder + "/.data");
    p.setProcessEnvironment(environment);
    if (shell.isEmpty())
        p.start(QStringLiteral(DIDEZO_PROGRAM), arguments);
    else
        p.start("sh", {"-c", shell, QStringLiteral(DIDEZO_PROGRAM)});
    Run run;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = p.exitCode();
    run.out = platform::DecodePath(p.readAllStandardOutput());
    run.err = platform::DecodePath(p.readAllStandardError());
    return run;
}

// A file named by its bytes.
void writeNative(const QString &folder, const QByteArray &name, const QByteArray &content)
{
    const int fd = ::open(QByteArray(QFile::encodeName(folder) + '/' + name).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

// The content of a file named by its bytes; "<missing>" when it cannot be read.
QByteArray readNative(const QString &folder, const QByteArray &name)
{
    const int fd = ::open(QByteArray(QFile::encodeName(folder) + '/' + name).constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    QByteArray content(4096, Qt::Uninitialized);
    const ssize_t n = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    content.truncate(std::max<ssize_t>(n, 0));
    return content;
}

} // namespace

class tst_JoinCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exitStatusOutputAndFile_data();
    void exitStatusOutputAndFile();
    void progressLineOnATerminal();
    void partsOutOfNumberOrder_data();
    void partsOutOfNumberOrder();
    void toStandardOutput_data();
    void toStandardOutput();
    void namesThatAreNoUtf8();
    void finishesAnInterruptedWriteFirst_data();
    void finishesAnInterruptedWriteFirst();
    void checksumFilesAmongTheFiles();
    void missingPartIsNamed();
    void archiveVolumesAreAQuestion();
    void ctrlC();
    void removeParts_data();
    void removeParts();
    void roomOnTheSameDisk();
    void allSetsOfAFolder_data();
    void allSetsOfAFolder();
    void ctrlCBetweenSets();
};

void tst_JoinCommand::exitStatusOutputAndFile_data()
{
    QTest::addColumn<QStringList>("arguments"); // after "join"
    QTest::addColumn<QStringList>("checksums"); // files "name=content" beside the sources
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");       // all of stderr; "~text": stderr contains text
    QTest::addColumn<QByteArray>("result"); // out afterwards; "old" is its content before

    const QStringList none;
    const QString usage = QStringLiteral("\nTry 'didezo join --help'.\n");
    const QString xyzab = "14800107916b9718dade0403b469c75fa138d3b4db7dd49c8e90d5b0de32b463";
    QTest::newRow("joins in the order given")
        << QStringList{"-o", "out", "x.bin", "p.002"} << none << 0 << "" << QByteArray("xyzcd");
    QTest::newRow("long option, a file after --")
        << QStringList{"--output=out", "--", "-dash"} << none << 0 << "" << QByteArray("dash");

    QTest::newRow("no output") << QStringList{"x.bin"} << none << 2
                               << "didezo join: give the joined file once, with -o OUT." + usage
                               << QByteArray("old");
    QTest::newRow("two outputs") << QStringList{"-o", "out", "-o", "other", "x.bin"} << none << 2
                                 << "didezo join: give the joined file once, with -o OUT." + usage
                                 << QByteArray("old");
    QTest::newRow("no files") << QStringList{"-o", "out"} << none << 2
                              << "didezo join: give the files to join." + usage << QByteArray("old");
    QTest::newRow("unknown option") << QStringList{"-x", "-o", "out", "x.bin"} << none << 2
                                    << "didezo join: Unknown option 'x'." + usage << QByteArray("old");

    QTest::newRow("--remove-parts to standard output")
        << QStringList{"-o", "-", "--remove-parts", "x.bin"} << none << 2
        << "didezo join: --remove-parts needs a joined file, not -o -." + usage << QByteArray("old");
    QTest::newRow("--all with -o") << QStringList{"--all", ".", "-o", "out"} << none << 2
                                   << "didezo join: give one folder with --all DIR, and no -o OUT or FILE." +
                                          usage
                                   << QByteArray("old");
    QTest::newRow("--all, not a folder") << QStringList{"--all", "x.bin"} << none << 1
                                         << "didezo: Cannot read the folder x.bin: Not a directory\n"
                                         << QByteArray("old");

    QTest::newRow("missing file") << QStringList{"-o", "out", "x.bin", "gone"} << none << 1
                                  << "didezo: Cannot open file: gone.\ndidezo: The file does not exist.\n"
                                  << QByteArray("old");
    QTest::newRow("folder missing")
        << QStringList{"-o", "no/such/out", "x.bin"} << none << 1
        << "didezo: Cannot write file: no/such/out.\ndidezo: The folder does not exist.\n"
        << QByteArray("old");
    QTest::newRow("a gap is a question")
        << QStringList{"-o", "out", "p.001", "p.002", "p.004"} << none << 1
        << "The parts p.### skip 003.\nContinue anyway? Not without --yes: nothing was written.\n"
        << QByteArray("old");
    QTest::newRow("--yes answers it") << QStringList{"-o", "out", "--yes", "p.001", "p.002", "p.004"} << none
                                      << 0 << "The parts p.### skip 003.\nContinue anyway? Yes (--yes).\n"
                                      << QByteArray("abcdef");
    QTest::newRow("verified") << QStringList{"-o", "out", "x.bin", "p.001"}
                              << QStringList{"out.sha256=" + xyzab + "  out\n"} << 0
                              << "~ s \u00b7 verified (SHA-256)\n"
                              << QByteArray("xyzab");
    QTest::newRow("join differs: nothing written")
        << QStringList{"-o", "out", "p.001", "x.bin"} << QStringList{"out.sha256=" + xyzab + "  out\n"} << 1
        << "didezo: The joined file does not match its checksum file.\nFile: out\nChecksum file: "
           "%1/out.sha256\n"
           "SHA-256 expected: " +
               xyzab +
               "\nSHA-256 computed: "
               "8cc35a6424a842286366d5320bcc7cf8811b49312602606a6e6734964294f096\nNothing was written.\n"
        << QByteArray("old");
    QTest::newRow("a byte-order mark hides no checksum")
        << QStringList{"-o", "out", "p.001", "x.bin"}
        << QStringList{"out.sha256=" + QString(QChar(0xFEFF)) + xyzab + "  out\n"} << 1
        << "~didezo: The joined file does not match its checksum file." << QByteArray("old");
    QTest::newRow("a checksum file that reads nothing is named")
        << QStringList{"-o", "out", "x.bin"} << QStringList{"SHA256SUMS=\xef\xbb\xbfnothing to read here\n"}
        << 0 << "didezo: No checksum could be read from %1/SHA256SUMS.\n"
        << QByteArray("xyz");
    QTest::newRow("part differs: nothing written")
        << QStringList{"-o", "out", "p.001", "p.002"}
        << QStringList{"parts.sfv=p.001 9e83486d\np.002 00000000\n"} << 1
        << "~Part: p.002\nChecksum file: %1/parts.sfv\nCRC32 expected: 00000000\n"
        << QByteArray("old");
}

void tst_JoinCommand::exitStatusOutputAndFile()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, checksums);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(QByteArray, result);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QList<std::pair<const char *, QByteArray>> files{{"p.001", "ab"},   {"p.002", "cd"},
                                                           {"p.004", "ef"},   {"x.bin", "xyz"},
                                                           {"-dash", "dash"}, {"out", "old"}};
    for (const auto &[name, content] : files)
        write(dir.filePath(name), content);
    for (const QString &file : checksums)
        write(dir.filePath(file.section(u'=', 0, 0)), file.section(u'=', 1).toUtf8());

    const Run run = didezo(dir.path(), QStringList{"join"} + arguments);
    QCOMPARE(run.status, status);
    err.replace("%1", dir.path());
    if (err.startsWith(u'~'))
        QVERIFY2(run.err.contains(err.mid(1)), qPrintable(run.err));
    else
        QCOMPARE(run.err, err);
    QCOMPARE(run.out, QString());
    QCOMPARE(readAll(dir.filePath("out")), result);
    // Nothing staged is left behind.
    QCOMPARE(QDir(dir.path()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());
}

// On a terminal, stderr carries a line that is rewritten as the join goes, and ends with what
// was done. --help goes to stdout.
void tst_JoinCommand::progressLineOnATerminal()
{
    if (QStandardPaths::findExecutable("script").isEmpty())
        QSKIP("no 'script' to give the program a terminal");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write(dir.filePath("x.bin"), pattern(100000, 1));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start("script", {"-qec", QStringLiteral("'%1' join -o out x.bin").arg(QStringLiteral(DIDEZO_PROGRAM)),
                       "/dev/null"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString terminal = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(terminal.contains("\r") && terminal.contains("\x1b[K") &&
                 terminal.contains(QRegularExpression("Joined 97.7 KiB in [0-9.]+ s\r?\n")),
             qPrintable(terminal));
    QCOMPARE(readAll(dir.filePath("out")), pattern(100000, 1));

    const Run help = didezo(dir.path(), {"join", "--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.startsWith("Usage: didezo join -o OUT [--yes] FILE...\n"));
    // Every exit status is named, and 1 promises the file as it was without exceptions.
    const QString flowing = QString(help.out).replace(u'\n', u' ');
    QVERIFY(
        flowing.contains("Exit status: 0 joined; 1 failed, OUT as it was; 2 usage error; 3 OUT holds the "));
    QVERIFY(flowing.contains("; 4 OUT was written in place only in part"));
    QVERIFY(flowing.contains("; 130 stopped by Ctrl+C, OUT as it was"));
    QVERIFY(flowing.contains("-o - the join streams to standard output"));
    for (const QString &line : help.out.split(u'\n'))
        QVERIFY2(line.size() <= 80, qPrintable(line));
    QCOMPARE(help.err, QString());
}

void tst_JoinCommand::toStandardOutput_data()
{
    QTest::addColumn<QStringList>("files");     // after "join -o -"
    QTest::addColumn<QStringList>("checksums"); // files "name=content" beside the sources
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // all of stderr; "~text": stderr contains text
    QTest::addColumn<QByteArray>("out");

    const QStringList none;
    const QString abcd = "88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589";
    const QString abcd0 = "0000000000000000000000000000000000000000000000000000000000000000";
    QTest::newRow("the join, in the order given")
        << QStringList{"p.002", "p.001", "x.bin"} << none << 0
        << "The parts of p.### are not in number order; the first out of place is p.002. Yes (--yes).\n"
        << QByteArray("cdabxyz");
    QTest::newRow("checked against a split's whole line")
        << QStringList{"p.001", "p.002"} << QStringList{"p.sha256=# whole: " + abcd + "  p\n"} << 0
        << "~ \u00b7 verified (SHA-256)\n"
        << QByteArray("abcd");
    // Every part listed: their lines say what the whole's would.
    QTest::newRow("and against the older form, parts and whole listed")
        << QStringList{"p.001", "p.002"} << QStringList{"p.sfv=p.001 9e83486d\np.002 45d68fda\np ed82cd11\n"}
        << 0 << "~2 parts verified (CRC32)\n"
        << QByteArray("abcd");
    QTest::newRow("the join differs: said at its end")
        << QStringList{"p.002", "p.001"} << QStringList{"p.sha256=# whole: " + abcd + "  p\n"} << 1
        << "~Yes (--yes).\ndidezo: the join does not match its checksum file %1/p.sha256: SHA-256 expected " +
               abcd +
               ", computed b7caca69b8597456e5db1676b6e6f930527f14c452bf4454a1398c40dc04ee78. The output is "
               "not the join.\n"
        << QByteArray("cdab");
    QTest::newRow("a part differs: the output ends after it")
        << QStringList{"p.001", "p.002", "x.bin"} << QStringList{"parts.sfv=p.001 9e83486d\np.002 00000000\n"}
        << 1
        << "didezo: p.002 does not match its checksum file %1/parts.sfv: CRC32 expected 00000000, computed "
           "45d68fda. The output ends after it and is not the join.\n"
        << QByteArray("abcd");
    QTest::newRow("a missing file: nothing goes out")
        << QStringList{"p.001", "gone"} << none << 1
        << "didezo: Cannot open file: gone.\ndidezo: The file does not exist.\n"
        << QByteArray();
    QTest::newRow("a folder: nothing goes out")
        << QStringList{"p.001", "."} << QStringList{"x.sha256=" + abcd0 + "  x\n"} << 1
        << "didezo: Cannot open file: ..\ndidezo: It is not a regular file.\n"
        << QByteArray();
}

// -o - streams the join to standard output, checked as it goes: what went out stays out, so a
// mismatch is a line on stderr and status 1.
void tst_JoinCommand::toStandardOutput()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, checksums);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(QByteArray, out);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto &[name, content] : QList<std::pair<const char *, QByteArray>>{
             {"p.001", "ab"}, {"p.002", "cd"}, {"x.bin", "xyz"}, {"-", "not this"}})
        write(dir.filePath(name), content);
    for (const QString &file : checksums)
        write(dir.filePath(file.section(u'=', 0, 0)), file.section(u'=', 1).toUtf8());

    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(DIDEZO_PROGRAM), QStringList{"join", "-o", "-", "--yes"} + files);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
    QCOMPARE(p.readAllStandardOutput(), out);
    const QString stderrText = QString::fromUtf8(p.readAllStandardError());
    err.replace("%1", dir.path());
    if (err.startsWith(u'~'))
        QVERIFY2(stderrText.contains(err.mid(1)), qPrintable(stderrText));
    else
        QCOMPARE(stderrText, err);
    // Nothing is written beside the files, not even to a file named "-".
    QCOMPARE(readAll(dir.filePath("-")), QByteArray("not this"));
    QCOMPARE(QDir(dir.path()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Parts in the orders a shell's glob gives them: out of number order they are a question like
// a gap, which names the first part out of place; --yes joins them as listed.
void tst_JoinCommand::partsOutOfNumberOrder_data()
{
    QTest::addColumn<QStringList>("names"); // in the order given
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("err"); // empty: joined without a word

    const auto numbered = [](const QString &format, int first, int last, int width = 0) {
        QStringList names;
        for (int i = first; i <= last; ++i)
            names << format.arg(i, width, 10, QLatin1Char('0'));
        return names;
    };
    const QString notWithout = QStringLiteral(" Not without --yes: nothing was written.\n");
    // A shell puts part10 before part2.
    const QStringList parts = QStringList{"a.part1.rar", "a.part10.rar"} + numbered("a.part%1.rar", 2, 9);
    QTest::newRow(".partN as globbed")
        << parts << false
        << "The parts of a.part#.rar are not in number order; the first out of place is a.part10.rar." +
               notWithout;
    QTest::newRow(".partN as globbed, --yes")
        << parts << true
        << "The parts of a.part#.rar are not in number order; the first out of place is a.part10.rar. "
           "Yes (--yes).\n";
    QTest::newRow(".partN in number order") << numbered("a.part%1.rar", 1, 10) << false << "";
    // And .1000 after .100.
    const QStringList past999 =
        numbered("v.%1", 1, 100, 3) + QStringList{"v.1000", "v.1001"} + numbered("v.%1", 101, 999, 3);
    QTest::newRow(".NNN past 999 as globbed")
        << past999 << false
        << "The parts of v.### are not in number order; the first out of place is v.1000." + notWithout;
    QTest::newRow(".NNN past 999 in number order") << numbered("v.%1", 1, 1001, 3) << false << "";
    // The split tool's names sort in its order, also once it widens them.
    QStringList letters, digits;
    for (int i = 0; i < 700; ++i)
        letters << (i < 650 ? QStringLiteral("x%1%2").arg(QChar(u'a' + i / 26), QChar(u'a' + i % 26))
                            : QStringLiteral("xza%1%2").arg(QChar(u'a' + (i - 650) / 26),
                                                            QChar(u'a' + (i - 650) % 26)));
    digits << numbered("x%1", 0, 89, 2) << numbered("x9%1", 0, 899, 3) << numbered("x99%1", 0, 9, 4);
    QTest::newRow("split letters, widened, as globbed") << letters << false << "";
    QTest::newRow("split digits, widened, as globbed") << digits << false << "";
    QTest::newRow("split letters, widened, reversed")
        << QStringList(letters.crbegin(), letters.crend()) << false
        << "The parts of x?? are not in number order; the first out of place is xzabx." + notWithout;
}

void tst_JoinCommand::partsOutOfNumberOrder()
{
    QFETCH(QStringList, names);
    QFETCH(bool, yes);
    QFETCH(QString, err);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray joined;
    for (const QString &name : names) {
        write(dir.filePath(name), name.toUtf8() + '\n');
        joined += name.toUtf8() + '\n';
    }
    write(dir.filePath("out"), "old");
    const QStringList options = yes ? QStringList{"-o", "out", "--yes"} : QStringList{"-o", "out"};
    const Run run = didezo(dir.path(), QStringList{"join"} + options + names);
    const bool joins = err.isEmpty() || yes;
    QCOMPARE(run.status, joins ? 0 : 1);
    QCOMPARE(run.err, err);
    QCOMPARE(readAll(dir.filePath("out")), joins ? joined : QByteArray("old"));
}

// Names are the bytes the system gave: a source or OUT whose name is no valid UTF-8 is the file
// of that name, and a message names it by its bytes.
void tst_JoinCommand::namesThatAreNoUtf8()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto tidy = qScopeGuard([&] { removeByteNames(dir.path()); });
    writeNative(dir.path(), "a", "A");
    writeNative(dir.path(), "b\xff", "B");
    writeNative(dir.path(), "k\xfe", "OLD");

    Run run = didezo(dir.path(), {}, R"sh(exec "$0" join -o "$(printf 'k\376')" a "$(printf 'b\377')")sh");
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
    QCOMPARE(readNative(dir.path(), "k\xfe"), QByteArray("AB"));
    QCOMPARE(platform::FileNamesIn(dir.path()).size(), 3); // no "k" + U+FFFD beside it

    run = didezo(dir.path(), {}, R"sh(exec "$0" join -o out a "$(printf 'c\375')")sh");
    QCOMPARE(run.status, 1);
    QCOMPARE(platform::EncodePath(run.err),
             QByteArray("didezo: Cannot open file: c\xfd.\ndidezo: The file does not exist.\n"));

    // Split and verify take and print such names as they are, too.
    run = didezo(dir.path(), {}, R"sh(exec "$0" split -b 1 "$(printf 'b\377')")sh");
    QCOMPARE(run.status, 0);
    QCOMPARE(readNative(dir.path(), "b\xff.001"), QByteArray("B"));
    QVERIFY(readNative(dir.path(), "b\xff.sha256").contains("  b\xff.001\n"));
    run = didezo(dir.path(), {}, R"sh(exec "$0" verify "$(printf 'b\377').001")sh");
    QCOMPARE(run.status, 0);
    QVERIFY2(platform::EncodePath(run.out).startsWith("b\xff.001: OK (SHA-256)\n"), qPrintable(run.out));
}

// A write in place that a crash cut short is finished before the join, and said so; once the
// user has written the file since, it is left alone and the kept join named.
void tst_JoinCommand::finishesAnInterruptedWriteFirst_data()
{
    QTest::addColumn<bool>("editedSince");
    QTest::newRow("as the crash left it") << false;
    QTest::newRow("written again by the user since") << true;
}

void tst_JoinCommand::finishesAnInterruptedWriteFirst()
{
    QFETCH(bool, editedSince);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is needed to cut the join short.");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("t");
    const QByteArray a(300000, 'a'), b(5000, 'b');
    write(target, QByteArray(400000, 'O'));
    QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(dir.filePath("t2")).constData()),
             0);
    write(dir.filePath("a"), a);
    write(dir.filePath("b"), b);
    write(dir.filePath("x.bin"), "xyz");
    // Killed where the file, written in place, is cut to the join's size.
    const Run cut =
        didezo(dir.path(), {},
               R"sh(exec strace -f -qq -o /dev/null -e inject=ftruncate:signal=KILL "$0" join -o t a b)sh");
    QVERIFY(cut.status != 0);
    const QString unfinished = dir.filePath(".data/Corvane/Didezo/Unfinished");
    QCOMPARE(QDir(unfinished).entryList({"*.record"}, QDir::Files).size(), 1);
    const QStringList kept = QDir(dir.path()).entryList({".didezo-*.join"}, QDir::Files | QDir::Hidden);
    QCOMPARE(kept.size(), 1);
    if (editedSince)
        write(target, "my deliberate new content\n");

    const Run run = didezo(dir.path(), {"join", "-o", "out", "x.bin"});
    QCOMPARE(run.status, 0);
    QCOMPARE(readAll(dir.filePath("out")), QByteArray("xyz"));
    if (!editedSince) {
        QCOMPARE(run.err, "didezo: An interrupted join into " + target + " was finished.\n");
        QCOMPARE(readAll(dir.filePath("t2")), a + b);
        QCOMPARE(QDir(dir.path()).entryList({".didezo-*"}, QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(unfinished).entryList(QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    QCOMPARE(run.err,
             "didezo: An interrupted join into " + target +
                 " was not finished: the file was changed, replaced or removed since.\nThe whole join is "
                 "kept in " +
                 dir.filePath(kept.at(0)) + ".\n");
    QCOMPARE(readAll(dir.filePath("t2")), QByteArray("my deliberate new content\n"));
    QCOMPARE(readAll(dir.filePath(kept.at(0))), a + b);
    // Said once; the kept join is the user's to remove, and its record goes with it.
    QCOMPARE(didezo(dir.path(), {"join", "-o", "out", "x.bin"}).err, QString());
    QFile::remove(dir.filePath(kept.at(0)));
    QCOMPARE(didezo(dir.path(), {"join", "-o", "out", "x.bin"}).err, QString());
    QCOMPARE(QDir(unfinished).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(readAll(target), QByteArray("my deliberate new content\n"));
}

// A shell's big.bin.* after a split takes big.bin.sha256 too: it is left out of the join and
// checks it, whatever OUT is called: every part by its own line, which makes the whole file's
// line needless; a line of the whole from elsewhere still checks it. A file that only bears such
// a name is data.
void tst_JoinCommand::checksumFilesAmongTheFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray big = pattern(4500, 7);
    write(dir.filePath("big.bin"), big);
    QCOMPARE(didezo(dir.path(), {"split", "-b", "1000", "big.bin"}).status, 0);
    const QString sumsLine =
        "didezo: big.bin.sha256 is a checksum file: it is not joined, the join is checked against it.\n";

    Run run = didezo(dir.path(), {}, R"sh(exec "$0" join -o out.bin big.bin.*)sh");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.startsWith(sumsLine) && run.err.endsWith("5 parts verified (SHA-256)\n"),
             qPrintable(run.err));
    QCOMPARE(readAll(dir.filePath("out.bin")), big);

    // Into the file the parts were split from: its own line checks it, and it matches.
    run = didezo(dir.path(), {}, R"sh(exec "$0" join -o big.bin big.bin.*)sh");
    QCOMPARE(run.status, 0);
    QCOMPARE(readAll(dir.filePath("big.bin")), big);

    // A line of the whole from another file (a publisher's) checks the join too.
    write(dir.filePath("SHA256SUMS"),
          QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex() + "  big.bin\n");
    run = didezo(dir.path(), {}, R"sh(exec "$0" join -o published.bin big.bin.0*)sh");
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.endsWith("5 parts verified (SHA-256) \u00b7 verified (SHA-256)\n"), qPrintable(run.err));
    write(dir.filePath("SHA256SUMS"), QByteArray(64, '0') + "  big.bin\n");
    run = didezo(dir.path(), {}, R"sh(exec "$0" join -o published2.bin big.bin.0*)sh");
    QCOMPARE(run.status, 1);
    QVERIFY(!QFile::exists(dir.filePath("published2.bin")));
    QVERIFY(QFile::remove(dir.filePath("SHA256SUMS")));

    // The checksum file alone stands for the parts it names, in its order, and checks them.
    run = didezo(dir.path(), {"join", "-o", "alone.bin", "big.bin.sha256"});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.endsWith("5 parts verified (SHA-256)\n"), qPrintable(run.err));
    QCOMPARE(readAll(dir.filePath("alone.bin")), big);

    // Some of the parts, with their checksum file beside: each is checked, and the whole file's
    // line, which is not theirs, is left aside.
    run = didezo(dir.path(), {"join", "-o", "some.bin", "big.bin.001", "big.bin.002"});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.endsWith("2 parts verified (SHA-256)\n"), qPrintable(run.err));
    QCOMPARE(readAll(dir.filePath("some.bin")), big.left(2000));

    // From another folder, the checksum file still checks: a part that differs writes nothing.
    QVERIFY(QDir(dir.path()).mkdir("sums"));
    QVERIFY(QFile::rename(dir.filePath("big.bin.sha256"), dir.filePath("sums/big.bin.sha256")));
    write(dir.filePath("big.bin.003"), pattern(1000, 8));
    run = didezo(dir.path(), {}, R"sh(exec "$0" join -o out2.bin sums/big.bin.sha256 big.bin.0*)sh");
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Part: big.bin.003\n"), qPrintable(run.err));
    QCOMPARE(readAll(dir.filePath("out2.bin")), QByteArray("<missing>"));

    // Named like a checksum file, but none can be read from it: joined as given.
    write(dir.filePath("notes.md5"), "not a checksum\n");
    run = didezo(dir.path(), {"join", "-o", "out3", "big.bin.001", "notes.md5"});
    QCOMPARE(run.status, 0);
    QCOMPARE(readAll(dir.filePath("out3")), big.left(1000) + "not a checksum\n");
}

// A part that the checksum file lists and that is gone is named, as verify names it; nothing is
// written.
void tst_JoinCommand::missingPartIsNamed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write(dir.filePath("v.iso"), pattern(5000, 3));
    QCOMPARE(didezo(dir.path(), {"split", "-b", "1000", "v.iso"}).status, 0);
    QVERIFY(QFile::remove(dir.filePath("v.iso.003")));
    QVERIFY(QFile::remove(dir.filePath("v.iso")));

    const QString named = QStringLiteral("didezo: Not every part is there; nothing was written.\nMissing: "
                                         "v.iso.003\nListed in: %1/v.iso.sha256\n")
                              .arg(dir.path());
    // --yes answers the gap's question, not the missing part.
    Run run = didezo(dir.path(), {}, R"sh(exec "$0" join --yes -o out.iso v.iso.0*)sh");
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.endsWith(named) && !run.err.contains("does not match"), qPrintable(run.err));
    QCOMPARE(readAll(dir.filePath("out.iso")), QByteArray("<missing>"));

    // The last part gone: no gap to ask about, the same message.
    QVERIFY(QFile::rename(dir.filePath("v.iso.004"), dir.filePath("v.iso.003")));
    QVERIFY(QFile::remove(dir.filePath("v.iso.005")));
    run = didezo(dir.path(), {}, R"sh(exec "$0" join -o out.iso v.iso.0*)sh");
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, QString(named).replace("v.iso.003\n", "v.iso.004, v.iso.005\n"));
    QCOMPARE(readAll(dir.filePath("out.iso")), QByteArray("<missing>"));
    QCOMPARE(QDir(dir.path()).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());
}

// Parts that each open with an archive header are volumes an archiver reads: joined only with
// --yes, and said in one line.
void tst_JoinCommand::archiveVolumesAreAQuestion()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray header("Rar!\x1a\x07\x01\x00", 8);
    write(dir.filePath("v.part1.rar"), header + "one");
    write(dir.filePath("v.part2.rar"), header + "two");
    write(dir.filePath("w.7z.001"), "7z\xbc\xaf\x27\x1c" + pattern(100, 1));
    write(dir.filePath("w.7z.002"), pattern(100, 2));

    const QString line = "v.part1.rar, v.part2.rar look like RAR archive volumes, which an archiver reads as "
                         "they are: joining them gives no usable archive.";
    Run run = didezo(dir.path(), {"join", "-o", "out", "v.part1.rar", "v.part2.rar"});
    QCOMPARE(run.status, 1);
    QCOMPARE(run.err, line + " Not without --yes: nothing was written.\n");
    QCOMPARE(readAll(dir.filePath("out")), QByteArray("<missing>"));

    run = didezo(dir.path(), {"join", "-o", "out", "--yes", "v.part1.rar", "v.part2.rar"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, line + " Yes (--yes).\n");
    QCOMPARE(readAll(dir.filePath("out")), header + "one" + header + "two");

    // A byte-split archive is no question.
    run = didezo(dir.path(), {"join", "-o", "out7", "w.7z.001", "w.7z.002"});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QString());
}

// Ctrl+C during the copy: OUT stays as it was, and the status is a shell's for Ctrl+C.
void tst_JoinCommand::ctrlC()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 256 MiB to copy (a sparse file): far longer than a signal takes.
    QFile big(dir.filePath("big"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(256) << 20));
    big.close();
    write(dir.filePath("out"), "old");
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dir.filePath(".data"));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(DIDEZO_PROGRAM), {"join", "-o", "out", "big"});
    QVERIFY(p.waitForStarted());
    QVERIFY(handlesSigint(p.processId()));
    QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             QStringLiteral("didezo: stopped; nothing was written.\n"));
    QCOMPARE(readAll(dir.filePath("out")), QByteArray("old"));
}

// --remove-parts: the parts and their set's checksum file go only after a join that is in place
// and checked; anything that fails keeps them all.
void tst_JoinCommand::removeParts_data()
{
    QTest::addColumn<QString>("second"); // the second part's content as it lies there
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // stderr contains it
    QTest::addColumn<bool>("removed");

    const QStringList parts{"film.mkv.001", "film.mkv.002", "film.mkv.003"};
    QTest::newRow("checked, removed") << "defg" << QStringList{"-o", "film.mkv", "film.mkv.sha256"} + parts
                                      << 0 << "didezo: Removed 3 parts and film.mkv.sha256.\n"
                                      << true;
    QTest::newRow("checksum files given alone") << "defg" << QStringList{"-o", "film.mkv", "film.mkv.sha256"}
                                                << 0 << "didezo: Removed 3 parts and film.mkv.sha256.\n"
                                                << true;
    QTest::newRow("a part differs: nothing written, nothing removed")
        << "DEFG" << QStringList{"-o", "film.mkv"} + parts << 1 << "Part: film.mkv.002" << false;
    QTest::newRow("a part missing") << ""
                                    << QStringList{"-o", "film.mkv", "film.mkv.001", "film.mkv.003", "-y"}
                                    << 1 << "Missing: film.mkv.002" << false;
    QTest::newRow("a part through a link: all kept")
        << "defg" << QStringList{"-y", "-o", "film.mkv", "film.mkv.001", "link", "film.mkv.003"} << 5
        << "didezo: link was kept: it is a symbolic link.\ndidezo: No part was removed.\n"
        << false;
}

void tst_JoinCommand::removeParts()
{
    QFETCH(QString, second);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(bool, removed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write(dir.filePath("film.mkv.001"), "abc");
    if (!second.isEmpty())
        write(dir.filePath("film.mkv.002"), second.toUtf8());
    write(dir.filePath("film.mkv.003"), "hi");
    write(dir.filePath("notes.txt"), "mine");
    QVERIFY(QFile::link("film.mkv.002", dir.filePath("link")));
    // As a split writes it: the parts' lines, and the whole file's on a comment line.
    const QByteArray sums = sha256("abc").toLatin1() + "  film.mkv.001\n" + sha256("defg").toLatin1() +
                            "  film.mkv.002\n" + sha256("hi").toLatin1() +
                            "  film.mkv.003\n# whole: " + sha256("abcdefghi").toLatin1() + "  film.mkv\n";
    write(dir.filePath("film.mkv.sha256"), sums);

    const Run run = didezo(dir.path(), QStringList{"join", "--remove-parts"} + arguments);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.removeAll("film.mkv");
    left.removeAll("link");
    QCOMPARE(left.size(), removed ? 1 : 5 - int(second.isEmpty())); // notes.txt, and the set unless removed
    QVERIFY(left.contains("notes.txt"));
    if (status == 0 || status == 5)
        QCOMPARE(readAll(dir.filePath("film.mkv")), QByteArray("abcdefghi"));
    else
        QVERIFY(!QFileInfo::exists(dir.filePath("film.mkv")));
}

// A disk too full for the join says what the join needs and what is free, and how much of it
// the parts take there.
void tst_JoinCommand::roomOnTheSameDisk()
{
    DIDEZO_REQUIRE_ROOT("mounting a small tmpfs needs root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TestMount small;
    if (!small.mount(dir.path(), "tmpfs", "size=96k"))
        DIDEZO_SKIP_HERE("no tmpfs can be mounted here");
    write(dir.filePath("v.001"), pattern(32 << 10, 1));
    write(dir.filePath("v.002"), pattern(32 << 10, 2));
    const Run run = didezo(dir.path(), {"join", "-o", "v", "v.001", "v.002"});
    QCOMPARE(run.status, 1);
    QVERIFY2(
        run.err.contains(QRegularExpression(
            "didezo: There is not enough space on the disk: [0-9.]+ KiB needed, [0-9.]+ KiB free\\.\n"
            "didezo: The parts take 64\\.0 KiB of that disk themselves; --remove-parts removes them only "
            "once the join is in place\\.\n")),
        qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(dir.filePath("v")));
}

// --all: each complete set of a folder joined beside its parts into the name it was split from;
// a set with a gap, or whose name is taken, is named and left; other files are left alone.
void tst_JoinCommand::allSetsOfAFolder_data()
{
    QTest::addColumn<bool>("removeParts");
    QTest::newRow("joined") << false;
    QTest::newRow("joined, parts removed") << true;
}

void tst_JoinCommand::allSetsOfAFolder()
{
    QFETCH(bool, removeParts);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("in");
    QVERIFY(QDir().mkpath(folder));
    // Two complete sets (one with a checksum file, one without), one of the split tool's with a name
    // before its letters; one with a gap, one whose last part a checksum file lists and that is
    // not there, one whose name is taken, one without a name; files that are no parts.
    const QList<std::pair<QString, QByteArray>> files{
        {"a.bin.001", pattern(5000, 1)},
        {"a.bin.002", pattern(10, 2)},
        {"b.dat.001", "one"},
        {"b.dat.002", "two"},
        {"b.dat.003", "three"},
        {"c.iso.001", "c1"},
        {"c.iso.002", "c2"},
        {"c.iso.004", "c4"},
        {"d.img.aa", "da"},
        {"d.img.ab", "db"},
        {"e.bin.001", "e1"},
        {"e.bin.002", "e2"},
        {"e.bin", "keep"},
        {"notes.txt", "mine"},
        {"xaa", "x1"},
        {"xab", "x2"},
        {"f.iso.001", "f1"},
        {"f.iso.002", "f2"},
    };
    for (const auto &[name, content] : files)
        write(folder + u'/' + name, content);
    const QByteArray a = pattern(5000, 1) + pattern(10, 2);
    // As a split writes it; a checksum file of the whole alone would stay, to check it.
    // A set with a link among its parts: a link may lead to what others may not read.
    write(dir.filePath("secret"), "s2");
    write(folder + "/g.txt.001", "g1");
    QVERIFY(QFile::link(dir.filePath("secret"), folder + "/g.txt.002"));
    write(folder + "/f.iso.sha256", sha256("f1").toLatin1() + "  f.iso.001\n" + sha256("f2").toLatin1() +
                                        "  f.iso.002\n" + sha256("f3").toLatin1() + "  f.iso.003\n");
    write(folder + "/a.bin.sha256", sha256(pattern(5000, 1)).toLatin1() + "  a.bin.001\n" +
                                        sha256(pattern(10, 2)).toLatin1() +
                                        "  a.bin.002\n# whole: " + sha256(a).toLatin1() + "  a.bin\n");

    QStringList arguments{"join", "--all", "in"};
    if (removeParts)
        arguments << "--remove-parts";
    const Run run = didezo(dir.path(), arguments);
    QCOMPARE(run.status, 1);
    QVERIFY2(
        run.err.contains(QRegularExpression("didezo: a\\.bin\\.###: Joined [^\n]+ verified \\(SHA-256\\)\n")),
        qPrintable(run.err));
    QVERIFY2(run.err.contains("didezo: c.iso.###: missing 003; not joined.\n"), qPrintable(run.err));
    QVERIFY2(run.err.contains("didezo: e.bin.###: in/e.bin is there already; not joined.\n"),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(
                 QStringLiteral(
                     "didezo: f.iso.###: missing f.iso.003 (listed in %1/in/f.iso.sha256); not joined.\n")
                     .arg(dir.path())),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(
                 "didezo: g.txt.###: g.txt.002 is a symbolic link (join it with -o OUT); not joined.\n"),
             qPrintable(run.err));
    QVERIFY2(run.err.contains(
                 "didezo: x??: the name it was split from is not known (join it with -o OUT); not joined.\n"),
             qPrintable(run.err));
    QCOMPARE(readAll(folder + "/a.bin"), a);
    QCOMPARE(readAll(folder + "/b.dat"), QByteArray("onetwothree"));
    QCOMPARE(readAll(folder + "/d.img"), QByteArray("dadb"));
    QCOMPARE(readAll(folder + "/e.bin"), QByteArray("keep"));
    QVERIFY(!QFileInfo::exists(folder + "/c.iso"));
    QStringList expected{"a.bin",     "b.dat",     "d.img",     "c.iso.001", "c.iso.002", "c.iso.004",
                         "e.bin",     "e.bin.001", "e.bin.002", "f.iso.001", "f.iso.002", "f.iso.sha256",
                         "g.txt.001", "g.txt.002", "notes.txt", "xaa",       "xab"};
    if (removeParts)
        QVERIFY2(run.err.contains("verified (SHA-256)\ndidezo: Removed 2 parts and a.bin.sha256.\n"),
                 qPrintable(run.err));
    else
        expected << "a.bin.001"
                 << "a.bin.002"
                 << "a.bin.sha256"
                 << "b.dat.001"
                 << "b.dat.002"
                 << "b.dat.003"
                 << "d.img.aa"
                 << "d.img.ab";
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

// Ctrl+C during --all: 130, and the set being joined is not there at all.
void tst_JoinCommand::ctrlCBetweenSets()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"big.001", "big.002"}) {
        QFile big(dir.filePath(name));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(256) << 20));
    }
    QProcess p;
    p.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", dir.filePath(".data"));
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(DIDEZO_PROGRAM), {"join", "--all", ".", "--remove-parts"});
    QVERIFY(p.waitForStarted());
    QVERIFY(handlesSigint(p.processId()));
    QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 130);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             QStringList({"big.001", "big.002"}));
}

DIDEZO_TEST_MAIN_WITH(QCoreApplication, tst_JoinCommand)
#include "tst_joincommand.moc"
