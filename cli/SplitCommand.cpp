#include "SplitCommand.h"

#include "CommandTools.h"
#include "ProgressText.h"
#include "Split.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

enum ExitStatus { Split = 0, Failed = 1, Usage = 2, NotDurable = 3, Interrupted = 130 };

const char kHelp[] =
    "Usage: didezo split -b SIZE [-o PREFIX] [--checksum sha256|md5|sfv|none] [--force] FILE\n"
    "       didezo split -b SIZE -o PREFIX [options] -\n"
    "Splits FILE into parts of SIZE bytes, the last part the rest: FILE.001, FILE.002, ...\n"
    "(PREFIX.001, ... with -o), and writes a checksum file beside them. FILE - reads standard\n"
    "input to its end; -o PREFIX is needed then.\n"
    "\n"
    "  -b, --bytes SIZE     the size of each part: bytes, or a number with K, M, G, T, P, E\n"
    "                       (powers of 1024, also written KiB, MiB, ...) or KB, MB, GB, ...\n"
    "                       (powers of 1000): 100M, 4G, 650MiB, 700MB\n"
    "  -o, --output PREFIX  the parts' names before .001 (default: FILE)\n"
    "      --checksum KIND  sha256 (the default: PREFIX.sha256), md5 (PREFIX.md5),\n"
    "                       sfv (PREFIX.sfv, CRC32) or none\n"
    "  -f, --force          remove the parts of an earlier split beyond the new ones (and its\n"
    "                       checksum files of another kind) instead of refusing\n"
    "  -h, --help           show this help\n"
    "\n"
    "The checksum file lists every part, so \"sha256sum -c PREFIX.sha256\" (md5sum -c, an SFV\n"
    "checker) passes with just the parts. The whole file's checksum is in it too, on a comment\n"
    "line that those checkers skip: \"# whole: HASH  NAME\" (\"; whole: NAME CRC\" in an SFV),\n"
    "NAME being the set's (PREFIX's last name); \"didezo join\" and \"didezo verify\" check the\n"
    "joined parts against it. A checksum file of an earlier split of that name goes first.\n"
    "A SIZE of whole blocks of the file system, such as 1G (a good choice where nothing else\n"
    "decides), lets a join of the parts share the file system's blocks on XFS or btrfs instead\n"
    "of copying them; there split itself shares blocks too. Parts past 999 are named .1000,\n"
    ".1001, ... An empty FILE gives one empty part.\n"
    "Parts of the same name beyond the new ones, left by an earlier split, are refused and\n"
    "named before anything is written (for standard input, any part of the name), as are\n"
    "checksum files of the prefix of another kind; --force removes them once the new parts\n"
    "are in place.\n"
    "Each part is written aside and takes its name only when it is complete: an existing part is\n"
    "never half-replaced. A full disk or Ctrl+C removes the part being written, writes no\n"
    "checksum file and names the parts that are complete. \"didezo join -o FILE PREFIX.*\" joins\n"
    "them back; \"didezo verify PREFIX.*\" checks them.\n"
    "\n"
    "Exit status: 0 split, 1 failed (the complete parts are named), 2 usage error, 3 every\n"
    "part is written, but the disk reported an error making one durable (it is named),\n"
    "130 stopped by Ctrl+C (the complete parts are named; 128 and the signal's number for\n"
    "another signal).\n";

int usageError(const QString &message)
{
    PrintError(QStringLiteral("didezo split: ") + message);
    PrintError(QStringLiteral("Try 'didezo split --help'."));
    return Usage;
}

struct Parsed
{
    SplitJob job;
    bool help = false;
    QString error; // a usage error
};

Parsed parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption bytes({QStringLiteral("b"), QStringLiteral("bytes")}, QString(),
                                   QStringLiteral("SIZE"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("PREFIX"));
    const QCommandLineOption checksum(QStringLiteral("checksum"), QString(), QStringLiteral("KIND"));
    const QCommandLineOption force({QStringLiteral("f"), QStringLiteral("force")}, QString());
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    parser.addOptions({bytes, output, checksum, force, help});
    Parsed parsed;
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    parsed.help = parser.isSet(help);
    if (parsed.help)
        return parsed;
    const QStringList sizes = parser.values(bytes);
    const QStringList prefixes = parser.values(output);
    const QStringList kinds = parser.values(checksum);
    const QStringList files = parser.positionalArguments();
    const std::optional<qint64> size = sizes.size() == 1 ? ParsePartSize(sizes.first()) : std::nullopt;
    const std::optional<SplitChecksum> kind =
        kinds.size() > 1 ? std::nullopt : ParseSplitChecksum(kinds.value(0, QStringLiteral("sha256")));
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
    else if (kinds.size() > 1)
        parsed.error = QStringLiteral("give the checksum kind once: sha256, md5, sfv or none.");
    else if (!kind)
        parsed.error = QStringLiteral("unknown checksum kind '%1': the kinds are sha256, md5, sfv and none.")
                           .arg(kinds.first());
    else if (files.size() != 1 || files.first().isEmpty())
        parsed.error = QStringLiteral("give one file to split.");
    else if (files.first() == u'-' && prefixes.isEmpty())
        parsed.error = QStringLiteral("standard input has no name: give the parts' prefix with -o PREFIX.");
    else {
        parsed.job.file = files.first();
        parsed.job.partSize = size.value_or(0);
        parsed.job.prefix = prefixes.value(0);
        parsed.job.checksum = kind.value_or(SplitChecksum::None);
        parsed.job.standardInput = files.first() == u'-';
        parsed.job.stoppedBySignal = &StopOnSignal::signalled;
        parsed.job.force = parser.isSet(force);
    }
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

    std::stop_source stop;
    const StopOnSignal stopOnSignal(stop);
    ProgressLine line;
    const ProgressWords progressWords;
    const SplitResult result = SplitFile(parsed.job, stop.get_token(), [&](const JobProgress &progress) {
        line.show(JobProgressText(progress, progressWords, QLocale::c()));
    });
    line.end();

    const QString text = SplitResultText(result, SplitWords(), QLocale::c());
    if (result.outcome == SplitOutcome::Written) {
        if (line.terminal())
            PrintError(text);
        if (!result.staleFiles.isEmpty())
            PrintError(QStringLiteral("didezo: removed (--force): ") +
                       result.staleFiles.join(QStringLiteral(", ")));
        if (!result.notDurablePath.isEmpty()) {
            PrintError(QStringLiteral("didezo: ") + SplitNotDurableText(result, SplitWords()));
            return NotDurable;
        }
        return Split;
    }
    PrintError(QStringLiteral("didezo: ") + text);
    if (result.outcome == SplitOutcome::StaleFiles)
        PrintError(QStringLiteral("didezo: --force removes them once the new parts are in place."));
    return result.outcome == SplitOutcome::Stopped ? StopOnSignal::exitStatus(Failed) : Failed;
}
