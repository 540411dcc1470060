/*
 * Runs the join subcommand without a window. It reads the arguments as the raw bytes the system
 * gave and finishes in-place writes that were interrupted earlier. It refuses numbered part sets
 * with gaps or disorder unless --yes is given. It then runs a MergeJob inside the Qt event loop,
 * with a progress line on stderr, and turns the job's result into an exit status and messages.
 * SIGINT and SIGTERM only raise a flag, which a timer polls to stop the job.
 */
#include "JoinCommand.h"

#include "CheckTexts.h"
#include "InterruptedWrites.h"
#include "Merge.h"
#include "MergeJob.h"
#include "NativePath.h"
#include "ProgressText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// These values are the exit statuses that the help text's last paragraph promises.
enum ExitStatus { Joined = 0, Failed = 1, Usage = 2, NotDurable = 3 };

const char kHelp[] = "Usage: didezo join -o OUT [--yes] FILE...\n"
                     "Joins the FILEs, in the order given, into OUT: byte for byte, without a window.\n"
                     "\n"
                     "  -o, --output OUT  the joined file; OUT changes only once the whole join is on the\n"
                     "                    disk, and stays as it was on any failure before that\n"
                     "  -y, --yes         answer yes to the questions: join a numbered set of parts\n"
                     "                    that skips or repeats a number, or is out of number order,\n"
                     "                    as it is listed\n"
                     "  -h, --help        show this help\n"
                     "\n"
                     "A new OUT, and your own OUT with one name in a folder you may write, appear whole at\n"
                     "once. Any other OUT (hard links, another user's file, a folder you may not write) is\n"
                     "written in place, with signals held off; should the machine stop in the middle, the\n"
                     "whole join is kept on the disk and the next start of didezo writes it into OUT.\n"
                     "Numbered parts (name.001, name.ext.001, name.part1.ext, xaa xab ..., x00 x01 ...)\n"
                     "that skip or repeat a number, or that are not given in number order (a shell\n"
                     "lists part10 before part2), are a question: without --yes nothing is joined.\n"
                     "Checksum files beside the FILEs or OUT (*.md5, *.sha1, *.sha256, *.sha512,\n"
                     "MD5SUMS ... SHA512SUMS, *.sfv, *.crc) are checked while the bytes are joined: a\n"
                     "FILE or a join that does not match its checksum leaves OUT as it was.\n"
                     "A progress line shows on stderr when it is a terminal.\n"
                     "\n"
                     "Exit status: 0 joined; 1 failed, OUT as it was (unless the message says the disk\n"
                     "failed while OUT was written in place: the next start finishes it); 2 usage error;\n"
                     "3 OUT holds the join, but the disk reported an error making it durable.\n";

// This flag is written by the signal handler and read by the timer in the main thread, so it is
// volatile sig_atomic_t.
volatile std::sig_atomic_t g_stop = 0;

void requestStop(int)
{
    g_stop = 1;
}

// Names that are no valid UTF-8 go out as the bytes they are, as the system gave them.
void printError(const QString &text)
{
    std::fputs(platform::EncodePath(text).constData(), stderr);
    std::fputc('\n', stderr);
}

// The join's progress on stderr, written over the last line, when stderr is a terminal.
class ProgressLine
{
public:
    // Whether stderr is a terminal is checked once, at construction.
    ProgressLine() : m_terminal(::isatty(STDERR_FILENO) == 1) { m_sinceLine.start(); }

    bool terminal() const { return m_terminal; }
    void show(const MergeProgress &progress)
    {
        // A few lines a second, and every change of phase.
        if (!m_terminal || (m_shown && progress.phase == m_phase && m_sinceLine.elapsed() < 200))
            return;
        // The phase and the time are remembered, so calls in the same phase 0, 50, 150 and 210 ms
        // apart draw the line only at 0 and 210.
        m_phase = progress.phase;
        m_sinceLine.restart();
        // The carriage return goes back to the start of the line, and the escape clears what a
        // longer earlier line left behind.
        std::fprintf(stderr, "\r%s\x1b[K",
                     platform::EncodePath(ProgressText(progress, ProgressWords(), QLocale::c())).constData());
        std::fflush(stderr);
        m_shown = true;
    }
    void end()
    {
        // A newline is written only if a line was drawn, so later messages start on their own
        // line; a second end() writes nothing.
        if (std::exchange(m_shown, false))
            std::fputc('\n', stderr);
    }

private:
    bool m_terminal;
    bool m_shown = false;
    MergeProgress::Phase m_phase = MergeProgress::Phase::Measuring;
    QElapsedTimer m_sinceLine;
};

// Runs the join as the window does, as a job, until it ends; Ctrl+C stops it.
MergeResult runJoin(QCoreApplication &app, const QStringList &files, const QString &destination)
{
    // The lambdas capture these locals by reference. This holds only because app.exec() returns
    // before they go out of scope.
    MergeJob job;
    MergeOptions options;
    options.checksums = FindChecksumsFor;
    // A script cannot judge a join that fails its checksum; it is thrown away.
    options.keepMismatchedJoin = false;
    job.SetOptions(options);
    job.SetSources(files);
    job.SetDestination(destination);

    ProgressLine line;
    MergeResult result;
    // Started draws at once, since nothing has been shown yet.
    QObject::connect(&job, &MergeJob::Started, &app, [&] { line.show({}); });
    QObject::connect(&job, &MergeJob::Progressed, &app, [&](const MergeProgress &p) { line.show(p); });
    // The result is set only here, and quitting the loop is what lets runJoin return it.
    QObject::connect(&job, &MergeJob::Finished, &app, [&](const MergeResult &r) {
        result = r;
        app.quit();
    });
    // The signal only raises a flag; the stop request is made here.
    QTimer stopWatch;
    // The flag is polled every 50 ms, so a Ctrl+C reaches the job within about that time.
    QObject::connect(&stopWatch, &QTimer::timeout, &app, [&] {
        if (g_stop)
            job.Stop();
    });
    stopWatch.start(50);
    // The handlers are installed before the job starts, so a signal during the whole join only
    // raises the flag.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    job.Start();
    app.exec();
    line.end();
    return result;
}

// Prints the message and a hint on stderr, and returns exit status 2.
int usageError(const QString &message)
{
    printError(QStringLiteral("didezo join: ") + message);
    printError(QStringLiteral("Try 'didezo join --help'."));
    return Usage;
}

// What the join did, as the exit status and, where it says something, a line on stderr.
int reportJoin(const MergeResult &result, bool terminal, const CheckWords &words)
{
    switch (result.outcome) {
    case MergeOutcome::OpenFailed:
    case MergeOutcome::WriteFailed:
    case MergeOutcome::Exception:
        // A second line gives the reason, only when ReasonText has one.
        printError(QStringLiteral("didezo: ") + EnglishMergeError(result.error, result.errorPath));
        if (const QString reason = ReasonText(result.reason); !reason.isEmpty())
            printError(QStringLiteral("didezo: ") + reason);
        return Failed;
    case MergeOutcome::Written: {
        // A script sees the summary only when the checksums had something to say; a terminal
        // always sees it.
        if (terminal || !VerifiedText(result.verification, words).isEmpty())
            printError(JoinedText(result, ProgressWords(), words, QLocale::c()));
        if (!result.verification.unreadable.isEmpty())
            printError(QStringLiteral("didezo: ") + UnreadableChecksumsText(result.verification, words));
        // OUT already holds the join here, so the summary is printed first, and exit status 3
        // reports the durability error.
        if (result.notDurableError != 0) {
            printError(QStringLiteral("didezo: ") + NotDurableText(result));
            return NotDurable;
        }
        return Joined;
    }
    case MergeOutcome::ChecksumMismatch:
        if (result.verification.failure) {
            const bool part = result.verification.failedSource;
            QString text = ChecksumFailureText(*result.verification.failure, part, words);
            // "Nothing was written" is added only when the join failed its checksum, not when a
            // source part failed its own.
            if (!part)
                text += QStringLiteral("\nNothing was written.");
            printError(QStringLiteral("didezo: ") + text);
        }
        return Failed;
    case MergeOutcome::Stopped:
        printError(QStringLiteral("didezo: stopped; nothing was written."));
        return Failed;
    // Any other outcome fails with status 1 and prints nothing.
    default:
        return Failed;
    }
}

} // namespace

int RunJoinCommand(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Didezo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));

    QCommandLineParser parser;
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("OUT"));
    const QCommandLineOption yes({QStringLiteral("y"), QStringLiteral("yes")}, QString());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOptions({output, yes, help});
    // The names as the bytes the system gave: app.arguments() would change those that are no
    // valid UTF-8.
    QStringList arguments;
    // argv[0] is kept because the parser takes the first argument as the program name; argv[1] is
    // dropped so that the parser sees only options and files.
    for (int i = 0; i < argc; ++i)
        if (i != 1) // "join"
            arguments << platform::DecodePath(QByteArray(argv[i]));
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return Joined;
    }
    const QStringList outputs = parser.values(output);
    const QStringList files = parser.positionalArguments();
    // "-o a -o b" gives two values, and an empty -o gives an empty one; both are usage errors.
    if (outputs.size() != 1 || outputs.first().isEmpty())
        return usageError(QStringLiteral("give the joined file once, with -o OUT."));
    if (files.isEmpty())
        return usageError(QStringLiteral("give the files to join."));

    // Joins written in place that a crash or a power cut interrupted are finished first.
    for (const QString &text : platform::RecoveryTexts(platform::RecoverInterruptedWrites()))
        printError(QStringLiteral("didezo: ") + text);

    // A set that skips or repeats a number, or whose parts are not in number order, is joined
    // only with --yes, and then as listed.
    const CheckWords words;
    QStringList questions;
    // Gaps and disorder each add a question, and both may appear for one list.
    const PartSetFindings sets = CheckPartSetsAndOrder(files);
    if (!sets.gaps.isEmpty())
        questions << PartGapsQuestion(sets.gaps, words);
    if (!sets.disorders.isEmpty())
        questions << PartOrderReport(sets.disorders, words);
    if (!questions.isEmpty()) {
        // Without --yes the command exits with status 1 before anything touches OUT.
        if (!parser.isSet(yes)) {
            printError(questions.join(u'\n') + QStringLiteral(" Not without --yes: nothing was written."));
            return Failed;
        }
        // With --yes the questions are still printed, followed by the answer, so the log records
        // what was accepted.
        printError(questions.join(u'\n') + QStringLiteral(" Yes (--yes)."));
    }

    const MergeResult result = runJoin(app, files, outputs.first());
    // A fresh ProgressLine probes stderr again, to learn whether it is a terminal, for reportJoin.
    return reportJoin(result, ProgressLine().terminal(), words);
}
