// The command line: the plain parse, and the program itself answering --help, --version and a
// wrong option on the terminal, where no display is needed.

#include "CommandLine.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Action)

class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void onlyJoinIsASubCommand();
    void program_data();
    void program();
    void noDisplay_data();
    void noDisplay();
};

void tst_CommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QStringList>("files");

    using A = CommandLine::Action;
    QTest::newRow("nothing") << QStringList{} << A::Start << QStringList{};
    QTest::newRow("files in their order")
        << QStringList{"b.001", "/tmp/a b.002", "c"} << A::Start << QStringList{"b.001", "/tmp/a b.002", "c"};
    QTest::newRow("--help") << QStringList{"x", "--help"} << A::Help << QStringList{};
    QTest::newRow("-h") << QStringList{"-h"} << A::Help << QStringList{};
    QTest::newRow("--help-all") << QStringList{"--help-all"} << A::Help << QStringList{};
    QTest::newRow("--version") << QStringList{"--version"} << A::Version << QStringList{};
    QTest::newRow("-v") << QStringList{"-v"} << A::Version << QStringList{};
    QTest::newRow("unknown long option") << QStringList{"a", "--frobnicate"} << A::Error << QStringList{};
    QTest::newRow("unknown short option") << QStringList{"-x"} << A::Error << QStringList{};
    QTest::newRow("a file that looks like an option, after --")
        << QStringList{"--", "-v", "--help"} << A::Start << QStringList{"-v", "--help"};
    QTest::newRow("the toolkit's own options pass")
        << QStringList{"-platform", "offscreen", "-reverse", "f"} << A::Start << QStringList{"f"};
}

void tst_CommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QStringList, files);
    const CommandLine line = ParseCommandLine(QStringList{"didezo"} + arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.files, files);
    QCOMPARE(line.error.isEmpty(), action != CommandLine::Action::Error);
}

void tst_CommandLine::onlyJoinIsASubCommand()
{
    // Only "join" is a sub-command (its runs are tests of their own); every other name is a
    // file for the window.
    char program[] = "didezo", file[] = "joined.bin", option[] = "--version";
    char *none[] = {program, nullptr};
    char *aFile[] = {program, file, nullptr};
    char *anOption[] = {program, option, nullptr};
    QVERIFY(!RunSubCommand(1, none));
    QVERIFY(!RunSubCommand(2, aFile));
    QVERIFY(!RunSubCommand(2, anOption));
}

void tst_CommandLine::program_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString usage = CommandLineUsage();
    // The help names every sub-command, where the whole file's checksum goes, and Ctrl+C's status.
    QVERIFY(usage.contains("\n  didezo join -o OUT [--yes] FILE...\n"));
    QVERIFY(usage.contains(
        "\n  didezo split -b SIZE|-n COUNT [-o PREFIX] [--checksum sha256|md5|sfv|none] [--force] FILE\n"));
    QVERIFY(usage.contains("\n  didezo verify FILE...\n"));
    QVERIFY(usage.contains("\"# whole: HASH  FILE\""));
    QVERIFY(usage.contains("Ctrl+C ends a command with status 130."));
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
    // As programs on the desktop answer: the name, then the version.
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "Corvane Didezo 1.606 (30.05.2008)\n"
                               << QString();
    QTest::newRow("unknown option") << QStringList{"part1", "--bogus"} << 2 << QString()
                                    << "Unknown option 'bogus'.\n" + usage;
}

void tst_CommandLine::program()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess program;
    // No display at all: these answers must not need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DIDEZO_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), out);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), err);
}

void tst_CommandLine::noDisplay_data()
{
    QTest::addColumn<QString>("display"); // DISPLAY; none set when empty

    QTest::newRow("no display set") << QString();
    // Set, but nothing answers there: the platform cannot start.
    QTest::newRow("a display that is not there") << ":97";
}

// The window without a display: one line that names the command line's join, status 2, rather
// than the toolkit's abort.
void tst_CommandLine::noDisplay()
{
    QFETCH(QString, display);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("XDG_DATA_HOME", dir.path());
    environment.insert("XDG_CONFIG_HOME", dir.path());
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(DIDEZO_PROGRAM), {"part.001"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()),
             "didezo: the window needs a display; without one, 'didezo join -o OUT FILE...' joins on the "
             "command line ('didezo --help' names split and verify too).\n");
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
