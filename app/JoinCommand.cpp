#include "JoinCommand.h"

#include "CheckTexts.h"
#include "InterruptedWrites.h"
#include "Merge.h"
#include "NativePath.h"
#include "ProgressText.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

enum ExitStatus { Joined = 0, Failed = 1, Usage = 2, NotDurable = 3 };

const char kHelp[] = "Usage: didezo join -o OUT [--yes] FILE...\n"
                     "Joins the FILEs, in the order given, into OUT: byte for byte, without a window.\n"
                     "\n"
                     "  -o, --output OUT  the joined file; OUT changes only once the whole join is on the\n"
                     "                    disk, and stays as it was on any failure before that\n"
                     "  -y, --yes         answer yes to the questions: join a numbered set of parts\n"
                     "                    that skips or repeats a number as it is listed\n"
                     "  -h, --help        show this help\n"
                     "\n"
                     "A new OUT, and your own OUT with one name in a folder you may write, appear whole at\n"
                     "once. Any other OUT (hard links, another user's file, a folder you may not write) is\n"
                     "written in place, with signals held off; should the machine stop in the middle, the\n"
                     "whole join is kept on the disk and the next start of didezo writes it into OUT.\n"
                     "Numbered parts (name.001, name.ext.001, name.part1.ext, xaa xab ...) that skip or\n"
                     "repeat a number are a question: without --yes nothing is joined.\n"
                     "Checksum files beside the FILEs or OUT (*.md5, *.sha1, *.sha256, *.sha512,\n"
                     "MD5SUMS ... SHA512SUMS, *.sfv, *.crc) are checked while the bytes are joined: a\n"
                     "FILE or a join that does not match its checksum leaves OUT as it was.\n"
                     "A progress line shows on stderr when it is a terminal.\n"
                     "\n"
                     "Exit status: 0 joined; 1 failed, OUT as it was (unless the message says the disk\n"
                     "failed while OUT was written in place: the next start finishes it); 2 usage error;\n"
                     "3 OUT holds the join, but the disk reported an error making it durable.\n";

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

// The join's host: the files and OUT from the command line, progress and messages on stderr.
class CommandHost : public IMergeHost
{
public:
    CommandHost(const QStringList &sources, const QString &destination)
        : m_sources(sources), m_destination(destination), m_terminal(::isatty(STDERR_FILENO) == 1)
    {
        m_sinceLine.start();
    }

    int SourceCount() override { return int(m_sources.size()); }
    QString Source(int index) override { return m_sources.value(index); }
    quint64 SourcesRevision() override { return 0; }
    QString Destination() override { return m_destination; }
    bool StopRequested() override { return g_stop != 0; }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void ShowProgress(const MergeProgress &progress) override
    {
        // A few lines a second, and every change of phase.
        if (!m_terminal || (progress.phase == m_phase && m_sinceLine.elapsed() < 200))
            return;
        m_phase = progress.phase;
        m_sinceLine.restart();
        showLine(ProgressText(progress, ProgressWords(), QLocale::c()));
    }
    void ShowError(MergeError error, const QString &path) override
    {
        endLine();
        printError(QStringLiteral("didezo: ") + EnglishMergeError(error, path));
    }
    void AddSources() override {}
    void ChooseDestination() override {}

    bool terminal() const { return m_terminal; }
    // The progress line, written over the last one.
    void showLine(const QString &text)
    {
        std::fprintf(stderr, "\r%s\x1b[K", platform::EncodePath(text).constData());
        std::fflush(stderr);
        m_lineShown = true;
    }
    void endLine()
    {
        if (m_lineShown)
            std::fputc('\n', stderr);
        m_lineShown = false;
    }

private:
    QStringList m_sources;
    QString m_destination;
    bool m_terminal;
    bool m_lineShown = false;
    MergeProgress::Phase m_phase = MergeProgress::Phase::Measuring;
    QElapsedTimer m_sinceLine;
};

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
    case MergeOutcome::Written: {
        if (terminal || !VerifiedText(result.verification, words).isEmpty())
            printError(JoinedText(result, ProgressWords(), words, QLocale::c()));
        if (!result.verification.unreadable.isEmpty())
            printError(QStringLiteral("didezo: ") + UnreadableChecksumsText(result.verification, words));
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
            if (!part)
                text += QStringLiteral("\nNothing was written.");
            printError(QStringLiteral("didezo: ") + text);
        }
        return Failed;
    case MergeOutcome::Stopped:
        printError(QStringLiteral("didezo: stopped; nothing was written."));
        return Failed;
    default:
        return Failed; // the host has shown the error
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
    if (outputs.size() != 1 || outputs.first().isEmpty())
        return usageError(QStringLiteral("give the joined file once, with -o OUT."));
    if (files.isEmpty())
        return usageError(QStringLiteral("give the files to join."));

    // Joins written in place that a crash or a power cut interrupted are finished first.
    for (const QString &text : platform::RecoveryTexts(platform::RecoverInterruptedWrites()))
        printError(QStringLiteral("didezo: ") + text);

    const CheckWords words;
    const QList<PartSetGap> gaps = CheckPartSets(files);
    if (!gaps.isEmpty()) {
        const QString question = PartGapsQuestion(gaps, words);
        if (!parser.isSet(yes)) {
            printError(question + QStringLiteral(" Not without --yes: nothing was written."));
            return Failed;
        }
        printError(question + QStringLiteral(" Yes (--yes)."));
    }

    // Ctrl+C ends the join at its next pump, which throws the staged bytes away.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    CommandHost host(files, outputs.first());
    MergeOptions options;
    options.checksums = FindChecksums;
    // A script cannot judge a join that fails its checksum; it is thrown away.
    options.keepMismatchedJoin = false;
    const MergeResult result = MergeFiles(host, options);
    host.endLine();

    return reportJoin(result, host.terminal(), words);
}
