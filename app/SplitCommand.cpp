/*
 * Runs the split subcommand. parse turns the arguments into a SplitJob, a help request or a usage
 * error. SplitFile then runs synchronously on the job, with a stop token that SIGINT or SIGTERM
 * triggers and a callback that draws progress on stderr. The outcome becomes a message and an exit
 * status, and 130 is kept for a stop caused by a signal.
 */
#include "SplitCommand.h"

#include "CommandTools.h"
#include "ProgressText.h"
#include "Split.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// 130 is the shell's status for a process ended by SIGINT, 128 + 2.
enum ExitStatus { Split = 0, Failed = 1, Usage = 2, NotDurable = 3, Interrupted = 130 };

const char kHelp[] =
    "Usage: didezo split -b SIZE [-o PREFIX] [--checksum sha256|md5|sfv|none] FILE\n"
    "Splits FILE into parts of SIZE bytes, the last part the rest: FILE.001, FILE.002, ...\n"
    "(PREFIX.001, ... with -o), and writes a checksum file beside them that names every part\n"
    "and FILE.\n"
    "\n"
    "  -b, --bytes SIZE     the size of each part: bytes, or a number with K, M, G, T, P, E\n"
    "                       (powers of 1024, also written KiB, MiB, ...) or KB, MB, GB, ...\n"
    "                       (powers of 1000): 100M, 4G, 650MiB, 700MB\n"
    "  -o, --output PREFIX  the parts' names before .001 (default: FILE)\n"
    "      --checksum KIND  sha256 (the default: PREFIX.sha256, which \"sha256sum -c\" reads),\n"
    "                       md5 (PREFIX.md5), sfv (PREFIX.sfv, CRC32) or none\n"
    "  -h, --help           show this help\n"
    "\n"
    "A SIZE of whole blocks of the file system, such as 1G (a good choice where nothing else\n"
    "decides), lets a join of the parts share the file system's blocks on XFS or btrfs instead\n"
    "of copying them; there split itself shares blocks too. Parts past 999 are named .1000,\n"
    ".1001, ... An empty FILE gives one empty part.\n"
    "Each part is written aside and takes its name only when it is complete: an existing part is\n"
    "never half-replaced. A full disk or Ctrl+C removes the part being written, writes no\n"
    "checksum file and names the parts that are complete. \"didezo join -o FILE PREFIX.*\" joins\n"
    "them back; \"didezo verify PREFIX.*\" checks them.\n"
    "\n"
    "Exit status: 0 split, 1 failed (the complete parts are named), 2 usage error, 3 every\n"
    "part is written, but the disk reported an error making one durable (it is named),\n"
    "130 stopped by Ctrl+C (the complete parts are named).\n";

// Prints the message and a hint on stderr, and returns exit status 2.
int usageError(const QString &message)
{
    PrintError(QStringLiteral("didezo split: ") + message);
    PrintError(QStringLiteral("Try 'didezo split --help'."));
    return Usage;
}

// At most one of help, error and a filled job is meaningful; the other two keep their defaults.
struct Parsed
{
    SplitJob job;
    bool help = false;
    QString error; // a usage error
};

// The checks run in a fixed order, so a command line missing -b and naming two files reports only
// the part size.
Parsed parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption bytes({QStringLiteral("b"), QStringLiteral("bytes")}, QString(),
                                   QStringLiteral("SIZE"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("PREFIX"));
    const QCommandLineOption checksum(QStringLiteral("checksum"), QString(), QStringLiteral("KIND"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOptions({bytes, output, checksum, help});
    Parsed parsed;
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    parsed.help = parser.isSet(help);
    // Help wins over every other mistake: "-h" without -b prints the help.
    if (parsed.help)
        return parsed;
    const QStringList sizes = parser.values(bytes);
    const QStringList prefixes = parser.values(output);
    const QStringList kinds = parser.values(checksum);
    const QStringList files = parser.positionalArguments();
    // The size is parsed only when it is given exactly once; 833 tells a missing or repeated -b
    // apart from a value that cannot be parsed.
    const std::optional<qint64> size = sizes.size() == 1 ? ParsePartSize(sizes.first()) : std::nullopt;
    // No --checksum means sha256; a repeated --checksum yields nullopt and a usage error.
    const std::optional<SplitChecksum> kind =
        kinds.size() > 1 ? std::nullopt : ParseSplitChecksum(kinds.value(0, QStringLiteral("sha256")));
    // A prefix ending in '/' is refused because the first part would be "dir/.001".
    if (sizes.size() != 1)
        parsed.error = QStringLiteral("give the part size once, with -b SIZE.");
    else if (!size)
        parsed.error = QStringLiteral("invalid part size '%1': give a whole number above 0 of bytes, "
                                      "or with K, M, G, KiB, MiB, GiB, KB, MB, GB, ...")
                           .arg(sizes.first());
    else if (prefixes.size() > 1 || (prefixes.size() == 1 && prefixes.first().isEmpty()))
        parsed.error = QStringLiteral("give the parts' prefix at most once, with -o PREFIX.");
    else if (prefixes.size() == 1 && prefixes.first().endsWith(u'/'))
        parsed.error = QStringLiteral("the prefix '%1' ends in a folder; the parts are PREFIX.001, ...")
                           .arg(prefixes.first());
    else if (!kind)
        parsed.error = QStringLiteral("give the checksum once, as sha256, md5, sfv or none.");
    else if (files.size() != 1 || files.first().isEmpty())
        parsed.error = QStringLiteral("give one file to split.");
    else
        parsed.job =
            SplitJob{files.first(), size.value_or(0), prefixes.value(0), kind.value_or(SplitChecksum::None)};
    return parsed;
}

} // namespace

int RunSplitCommand(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Didezo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));

    const QStringList arguments = SubCommandArguments(argc, argv);
    const Parsed parsed = parse(arguments);
    if (!parsed.error.isEmpty())
        return usageError(parsed.error);
    if (parsed.help) {
        std::fputs(kHelp, stdout);
        return Split;
    }

    // The stop source is shared: StopOnSignal triggers it, and SplitFile watches its token. It
    // outlives the call because both are locals of this scope.
    std::stop_source stop;
    const StopOnSignal stopOnSignal(stop);
    ProgressLine line;
    const ProgressWords progressWords;
    // SplitFile returns only when the split ends, calling this lambda for each progress report
    // along the way.
    const SplitResult result = SplitFile(parsed.job, stop.get_token(), [&](const JobProgress &progress) {
        line.show(JobProgressText(progress, progressWords, QLocale::c()));
    });
    line.end();

    const QString text = SplitResultText(result, SplitWords(), QLocale::c());
    // A finished split prints its summary only on a terminal, and prints the not-durable part's
    // message with status 3 when there is one.
    if (result.outcome == SplitOutcome::Written) {
        if (line.terminal())
            PrintError(text);
        if (!result.notDurablePath.isEmpty()) {
            PrintError(QStringLiteral("didezo: ") + SplitNotDurableText(result, SplitWords()));
            return NotDurable;
        }
        return Split;
    }
    PrintError(QStringLiteral("didezo: ") + text);
    // A stop counts as 130 only when a signal caused it; any other failure is 1.
    return result.outcome == SplitOutcome::Stopped && StopOnSignal::signalled() ? Interrupted : Failed;
}
