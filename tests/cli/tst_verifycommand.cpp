// "didezo verify": the built program run as a process, its lines and its exit status.

#include "SignalWait.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

// Each test slot runs the built program named by DIDEZO_PROGRAM as a child process and checks only
// what it prints and the status it exits with.
class tst_VerifyCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesAndExitStatus_data();
    // QTest runs this once for every row added by linesAndExitStatus_data, with each column
    // fetched by name.
    void linesAndExitStatus();
    void help();
    void ctrlC();
};

void tst_VerifyCommand::linesAndExitStatus_data()
{
    QTest::addColumn<QStringList>("arguments"); // after "verify"
    // "name=content" besides the parts x.001 "ab", x.002 "cd", x.003 "e"; "-name" removes one
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // %1: the folder
    QTest::addColumn<QString>("err");

    // A sha256sum-style list of "hash  name" lines: one for each part and a last one for x, the
    // three parts joined ("ab"+"cd"+"e" = "abcde").
    const QString sums = "x.sha256=" + sha256("ab") + "  x.001\n" + sha256("cd") + "  x.002\n" + sha256("e") +
                         "  x.003\n" + sha256("abcde") + "  x\n";
    const QStringList parts{"x.001", "x.002", "x.003"};
    const QString usage = "\nTry 'didezo verify --help'.\n";
    // All three parts and the joined whole match, so the count is 4 OK and the status is 0.
    QTest::newRow("all good") << parts + QStringList{"x.sha256"} << QStringList{sums} << 0
                              << "x.001: OK (SHA-256)\nx.002: OK (SHA-256)\nx.003: OK (SHA-256)\n"
                                 "x (the parts joined): OK (SHA-256)\n"
                                 "4 OK, 0 BAD, 0 NO CHECKSUM, 0 MISSING OR UNREADABLE\n"
                              << "";
    // As a split writes it now: the whole on a comment line that sha256sum -c skips.
    QString commented = sums;
    // This moves the whole's line behind "# whole: ". The row expects the whole still to be
    // checked: with x.003 removed, it is hashed from "abcd".
    commented.replace("\n" + sha256("abcde") + "  x\n", "\n# whole: " + sha256("abcde") + "  x\n");
    // Only x.001 and x.002 are named on the command line, yet x.003 is reported MISSING because
    // the checksum file lists it.
    QTest::newRow("the whole on its comment line")
        << QStringList{"x.001", "x.002"} << QStringList{commented, "-x.003"} << 1
        << "x.001: OK (SHA-256)\nx.002: OK (SHA-256)\nx.003: MISSING (listed in %1/x.sha256)\n"
           "x (the parts joined): BAD, SHA-256 expected " +
               sha256("abcde") + ", computed " + sha256("abcd") +
               " (%1/x.sha256)\n2 OK, 1 BAD, 0 NO CHECKSUM, 1 MISSING OR UNREADABLE\n"
        << "";
    // Overwriting x.002 with "cD" makes both that part and the whole ("abcDe") BAD, giving 2 OK, 2
    // BAD and status 1.
    QTest::newRow("a corrupted part")
        << parts << QStringList{sums, "x.002=cD"} << 1
        << "x.001: OK (SHA-256)\nx.002: BAD, SHA-256 expected " + sha256("cd") + ", computed " +
               sha256("cD") +
               " (%1/x.sha256)\nx.003: OK (SHA-256)\nx (the parts joined): BAD, SHA-256 expected " +
               sha256("abcde") + ", computed " + sha256("abcDe") +
               " (%1/x.sha256)\n2 OK, 2 BAD, 0 NO CHECKSUM, 0 MISSING OR UNREADABLE\n"
        << "";
    // With x.002 gone, the whole is hashed from "abe". The gap in the numbering gets its own line
    // before the counts.
    QTest::newRow("a missing part")
        << QStringList{"x.001", "x.003"} << QStringList{sums, "-x.002"} << 1
        << "x.001: OK (SHA-256)\nx.003: OK (SHA-256)\nx.002: MISSING (listed in %1/x.sha256)\n"
           "x (the parts joined): BAD, SHA-256 expected " +
               sha256("abcde") + ", computed " + sha256("abe") +
               " (%1/x.sha256)\nThe parts x.### skip 002.\n2 OK, 1 BAD, 0 NO CHECKSUM, 1 MISSING OR "
               "UNREADABLE\n"
        << "";
    // No x.sha256 is written here, only y.sha256, so no part finds a checksum. Three NO CHECKSUM
    // still give status 1.
    QTest::newRow("a foreign checksum file")
        << parts << QStringList{"y.sha256=" + sha256("ab") + "  y.001\n"} << 1
        << "x.001: NO CHECKSUM\nx.002: NO CHECKSUM\nx.003: NO CHECKSUM\n"
           "0 OK, 0 BAD, 3 NO CHECKSUM, 0 MISSING OR UNREADABLE\n"
        << "";
    // A named file that does not exist counts as MISSING OR UNREADABLE, with the system's error
    // text.
    QTest::newRow("a file that is not there") << QStringList{"nothing"} << QStringList{sums} << 1
                                              << "nothing: MISSING: No such file or directory\n0 OK, 0 BAD, "
                                                 "0 NO CHECKSUM, 1 MISSING OR UNREADABLE\n"
                                              << "";
    // Usage errors exit with 2, print nothing on stdout and send the hint to stderr.
    QTest::newRow("no files") << QStringList{} << QStringList{} << 2 << ""
                              << "didezo verify: give the files to check." + usage;
    QTest::newRow("unknown option") << QStringList{"--all", "x.001"} << QStringList{} << 2 << ""
                                    << "didezo verify: Unknown option 'all'." + usage;
}

void tst_VerifyCommand::linesAndExitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, files);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // A new directory for each row, so files written or removed by one row never reach another.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const auto &[name, content] :
         QList<std::pair<QString, QByteArray>>{{"x.001", "ab"}, {"x.002", "cd"}, {"x.003", "e"}})
        write(dir.filePath(name), content);
    // "-name" deletes that file. Otherwise the name is everything before the first '=' and the
    // content is everything after it, later '=' signs included.
    for (const QString &file : files) {
        if (file.startsWith(u'-'))
            QVERIFY(QFile::remove(dir.filePath(file.mid(1))));
        else
            write(dir.filePath(file.section(u'=', 0, 0)), file.section(u'=', 1).toUtf8());
    }

    QProcess p;
    // Relative names resolve in the test directory. The program prints the checksum file's full
    // path, which %1 stands for.
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(DIDEZO_PROGRAM), QStringList{"verify"} + arguments);
    QVERIFY(p.waitForFinished(60000));
    // The exit code means something only after a normal exit, so the exit kind is checked first.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), err);
    // The fetched copy of out is changed in place, swapping %1 for the directory path.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), out.replace("%1", dir.path()));
    QCOMPARE(p.exitCode(), status);
}

// Only a few fixed fragments of the help text are checked, plus an empty stderr.
void tst_VerifyCommand::help()
{
    QProcess p;
    p.start(QStringLiteral(DIDEZO_PROGRAM), {"verify", "--help"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY(out.startsWith("Usage: didezo verify FILE...\n"));
    QVERIFY(out.contains("Exit status: 0 every FILE was checked and matches"));
    QVERIFY(out.contains("130 stopped by Ctrl+C"));
    QVERIFY(out.contains("\"# whole: HASH  big.iso\""));
    QCOMPARE(p.readAllStandardError(), QByteArray());
}

// Ctrl+C stops the check: the counts give way to the word that it stopped, and the status is a
// shell's for Ctrl+C.
void tst_VerifyCommand::ctrlC()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A gigabyte to hash (a sparse file, read from no disk): far longer than a signal takes.
    QFile big(dir.filePath("big.001"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 30));
    big.close();
    // The listed hash is of other bytes, so a run that finished hashing would report BAD, not the
    // stopped line expected below.
    write(dir.filePath("big.sha256"), sha256("not these bytes").toUtf8() + "  big.001\n");
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(QStringLiteral(DIDEZO_PROGRAM), {"verify", "big.001"});
    QVERIFY(p.waitForStarted());
    // SIGINT is sent only once handlesSigint has returned true for the child's pid.
    QVERIFY(handlesSigint(p.processId()));
    QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // 130 is 128 + SIGINT (2).
    QCOMPARE(p.exitCode(), 130);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("Stopped: not every file was checked.\n"));

    // Started with Ctrl+C ignored (a job a script starts with &), it stays ignored: only the
    // SIGTERM after it stops the check.
    QProcess ignoring;
    ignoring.setWorkingDirectory(dir.path());
    // The string after the script becomes "$0". trap '' INT ignores SIGINT, and exec keeps that
    // disposition while it replaces the shell with the program under the same pid.
    ignoring.start("sh", {"-c", "trap '' INT; exec \"$0\" verify big.001", QStringLiteral(DIDEZO_PROGRAM)});
    QVERIFY(ignoring.waitForStarted());
    QVERIFY(handlesSignal(ignoring.processId(), SIGTERM));
    QVERIFY(ignoresSignal(ignoring.processId(), SIGINT));
    QCOMPARE(::kill(pid_t(ignoring.processId()), SIGTERM), 0);
    QVERIFY(ignoring.waitForFinished(60000));
    QCOMPARE(ignoring.exitStatus(), QProcess::NormalExit);
    // 128 + SIGTERM, which is 143 where SIGTERM is 15.
    QCOMPARE(ignoring.exitCode(), 128 + SIGTERM);
}

// QTEST_GUILESS_MAIN provides main() with a QCoreApplication and returns QTest's own status.
QTEST_GUILESS_MAIN(tst_VerifyCommand)
#include "tst_verifycommand.moc"
