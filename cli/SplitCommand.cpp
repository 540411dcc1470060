/*
 * Runs a split from the command line. parse collects each option's raw values into a Given, fills
 * its typed fields, and has problemWith return the first usage error, if any. checkCount then
 * refuses a part count the file's size cannot give. The resulting SplitJob runs through
 * RunStoppable, which supplies a stop token and progress reporting to SplitFile. The SplitResult
 * is printed as text and mapped to an exit status.
 */
#include "SplitCommand.h"

#include "CommandTools.h"
#include "FileIO.h"
#include "ProgressText.h"
#include "Split.h"

#include <QCommandLineParser>

#include <cstdio>
#include <variant>

namespace {

// Usage errors and help take their status from SubCommand; a stopped split takes its status from
// StopOnSignal::exitStatus.
enum ExitStatus { Split = 0, Failed = 1, NotDurable = 3 };

const char kHelp[] =
    "Usage: didezo split -b SIZE [-o PREFIX] [--checksum sha256|md5|sfv|none] [--force] FILE\n"
    "       didezo split -n COUNT [options] FILE\n"
    "       didezo split -b SIZE -o PREFIX [options] -\n"
    "       didezo split -b SIZE --suffix 001|part|xaa [options] FILE\n"
    "Splits FILE into parts of SIZE bytes, the last part the rest: FILE.001, FILE.002, ...\n"
    "(PREFIX.001, ... with -o), and writes a checksum file beside them. FILE - reads standard\n"
    "input to its end; -o PREFIX is needed then.\n"
    "\n"
    "  -b, --bytes SIZE     the size of each part: bytes, or a number with K, M, G, T, P, E\n"
    "                       (powers of 1024, also written KiB, MiB, ...) or KB, MB, GB, ...\n"
    "                       (powers of 1000): 100M, 4G, 650MiB, 700MB\n"
    "  -n, --number COUNT   COUNT parts of one size instead, the last the rest: whole blocks of\n"
    "                       4 KiB each wherever that still gives COUNT parts (not for -)\n"
    "  -o, --output PREFIX  the parts' names before .001 (default: FILE)\n"
    "      --suffix NAMING  001 (the default: PREFIX.001, PREFIX.002, ...), part\n"
    "                       (PREFIX.part1, ...; PREFIX.part01 ... .part12 for 12 parts: the\n"
    "                       digits of the count) or xaa (PREFIXaa, PREFIXab, ..., yz, zaaa, ...\n"
    "                       as split(1) names them; FILE.aa, ... without -o)\n"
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

// The options as given, before they are judged.
struct Given
{
    // Raw lists are kept so a repeated option can be reported. A typed field is filled only when
    // its list holds exactly one value (size, count) or at most one (kind, suffix, which have
    // defaults).
    QStringList sizes, counts, prefixes, kinds, suffixes, files;
    std::optional<qint64> size;
    std::optional<qint64> count;
    std::optional<SplitChecksum> kind;
    std::optional<SplitSuffix> suffix;
};

// What is wrong with the options, as a usage error; empty when nothing is.
QString problemWith(const Given &g)
{
    // Exactly one of -b and -n overall: "-b 1G -n 3" gives 2 and "-b 1G -b 2G" gives 2, both
    // refused, as is giving neither.
    if (g.sizes.size() + g.counts.size() != 1)
        return QStringLiteral(
            "give the part size once, with -b SIZE, or the number of parts, with -n COUNT.");
    // The count stays unset for "0", "-3" or "abc", so the raw text is quoted back.
    if (!g.counts.isEmpty() && !g.count)
        return QStringLiteral("invalid number of parts '%1': give a whole number above 0.")
            .arg(g.counts.first());
    if (!g.sizes.isEmpty() && !g.size)
        return QStringLiteral("invalid part size '%1': give a whole number above 0 of bytes, "
                              "or with K, M, G, KiB, MiB, GiB, KB, MB, GB, ...")
            .arg(g.sizes.first());
    // An empty -o value is refused as well as a repeated one.
    if (g.prefixes.size() > 1 || (g.prefixes.size() == 1 && g.prefixes.first().isEmpty()))
        return QStringLiteral("give the parts' prefix at most once, with -o PREFIX.");
    // A prefix such as "out/" would leave the parts with nothing before .001.
    if (g.prefixes.size() == 1 && g.prefixes.first().endsWith(u'/'))
        return QStringLiteral("the prefix '%1' ends in a folder; the parts are PREFIX.001, ...")
            .arg(g.prefixes.first());
    if (g.kinds.size() > 1)
        return QStringLiteral("give the checksum kind once: sha256, md5, sfv or none.");
    // When several kinds were given, kind stays unset, but the check above has already returned.
    if (!g.kind)
        return QStringLiteral("unknown checksum kind '%1': the kinds are sha256, md5, sfv and none.")
            .arg(g.kinds.first());
    if (g.suffixes.size() > 1)
        return QStringLiteral("give the parts' naming once: 001, part or xaa.");
    if (!g.suffix)
        return QStringLiteral("unknown naming '%1': the namings are 001, part and xaa.")
            .arg(g.suffixes.first());
    // Exactly one non-empty positional argument; "-" stands for standard input.
    if (g.files.size() != 1 || g.files.first().isEmpty())
        return QStringLiteral("give one file to split.");
    // Only the exact string "-" matches; standard input cannot be measured, so -n is refused for
    // it.
    if (g.files.first() == u'-' && g.count)
        return QStringLiteral("standard input has no size to share out: give the part size with -b SIZE.");
    if (g.files.first() == u'-' && g.prefixes.isEmpty())
        return QStringLiteral("standard input has no name: give the parts' prefix with -o PREFIX.");
    return {};
}

// A number of parts that no one part size gives the file (5 bytes in 4 parts) is a usage error,
// said before anything is written; a file that cannot be measured is left to the split to name.
std::optional<int> checkCount(const SubCommand &command, const SplitJob &job)
{
    // Goes on (nullopt) when -b is used instead, when the file cannot be measured (the split will
    // report that), or when PartSizeForCount finds a size. Because problemWith refuses -n with
    // "-", standard input is never measured here.
    platform::SourceInfo info;
    if (job.partCount <= 0 || !platform::MeasureSource(job.file, info) ||
        PartSizeForCount(info.size, job.partCount))
        return std::nullopt;
    return command.UsageError(
        QStringLiteral("%1 holds %2 bytes: it cannot be split into %3 parts of one size.")
            .arg(job.file)
            .arg(info.size)
            .arg(job.partCount));
}

// The split the arguments ask for, or the status the command ends with (help, usage error).
std::variant<SplitJob, int> parse(SubCommand &command)
{
    QCommandLineParser parser;
    const QCommandLineOption bytes({QStringLiteral("b"), QStringLiteral("bytes")}, QString(),
                                   QStringLiteral("SIZE"));
    const QCommandLineOption number({QStringLiteral("n"), QStringLiteral("number")}, QString(),
                                    QStringLiteral("COUNT"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("PREFIX"));
    const QCommandLineOption checksum(QStringLiteral("checksum"), QString(), QStringLiteral("KIND"));
    const QCommandLineOption suffix(QStringLiteral("suffix"), QString(), QStringLiteral("NAMING"));
    const QCommandLineOption force({QStringLiteral("f"), QStringLiteral("force")}, QString());
    if (const std::optional<int> status =
            command.Parse(parser, {bytes, number, output, checksum, suffix, force}))
        return *status;
    Given g;
    g.sizes = parser.values(bytes);
    g.counts = parser.values(number);
    g.prefixes = parser.values(output);
    g.kinds = parser.values(checksum);
    g.suffixes = parser.values(suffix);
    g.files = parser.positionalArguments();
    if (g.sizes.size() == 1)
        g.size = ParsePartSize(g.sizes.first());
    bool isNumber = false;
    // isNumber is set by the first toLongLong call before it is tested, so "12x" leaves the count
    // unset and problemWith reports it.
    if (g.counts.size() == 1 && g.counts.first().toLongLong(&isNumber) > 0 && isNumber)
        g.count = g.counts.first().toLongLong();
    // A missing --checksum defaults to sha256 and a missing --suffix to 001; a repeated one leaves
    // the field unset for problemWith to report.
    if (g.kinds.size() <= 1)
        g.kind = ParseSplitChecksum(g.kinds.value(0, QStringLiteral("sha256")));
    if (g.suffixes.size() <= 1)
        g.suffix = ParseSplitSuffix(g.suffixes.value(0, QStringLiteral("001")));
    if (const QString problem = problemWith(g); !problem.isEmpty())
        return command.UsageError(problem);
    SplitJob job;
    job.file = g.files.first();
    // Exactly one of these is non-zero after problemWith: partSize for -b, partCount for -n.
    // checkCount relies on partCount being 0 under -b.
    job.partSize = g.size.value_or(0);
    job.partCount = g.count.value_or(0);
    if (const std::optional<int> status = checkCount(command, job))
        return *status;
    // Empty when -o is not given.
    job.prefix = g.prefixes.value(0);
    job.checksum = *g.kind;
    job.suffix = *g.suffix;
    job.standardInput = job.file == u'-';
    job.stoppedBySignal = &StopOnSignal::signalled;
    job.force = parser.isSet(force);
    return job;
}

} // namespace

int RunSplitCommand(int argc, char *argv[])
{
    SubCommand command(argc, argv, "split", kHelp);
    const std::variant<SplitJob, int> parsed = parse(command);
    if (const int *status = std::get_if<int>(&parsed))
        return *status;
    const SplitJob &job = std::get<SplitJob>(parsed);
    // job is captured by reference; it lives until the split returns. The stop token and progress
    // function from RunStoppable are passed straight on to SplitFile.
    const SplitResult result = RunStoppable([&](std::stop_token stop, const JobProgressFn &progress) {
        return SplitFile(job, std::move(stop), progress);
    });

    // Built once in the C locale so the message does not change with the user's locale; used for
    // both the success and the failure reports.
    const QString text = SplitResultText(result, SplitWords(), QLocale::c());
    if (result.outcome == SplitOutcome::Written) {
        // On success the summary appears only on a terminal, but removals made by --force and a
        // durability error are printed in every case.
        if (ProgressLine().terminal())
            PrintError(text);
        if (!result.staleFiles.isEmpty())
            PrintError(QStringLiteral("didezo: removed (--force): ") +
                       result.staleFiles.join(QStringLiteral(", ")));
        // Every part was written, yet a durability error takes precedence and turns success into
        // status 3.
        if (!result.notDurablePath.isEmpty()) {
            PrintError(QStringLiteral("didezo: ") + SplitNotDurableText(result, SplitWords()));
            return NotDurable;
        }
        return Split;
    }
    PrintError(QStringLiteral("didezo: ") + text);
    // For StaleFiles, a hint to use --force follows the text naming the files.
    if (result.outcome == SplitOutcome::StaleFiles)
        PrintError(QStringLiteral("didezo: --force removes them once the new parts are in place."));
    // A stop gets its status from StopOnSignal; every other failed outcome gives 1.
    return result.outcome == SplitOutcome::Stopped ? StopOnSignal::exitStatus(Failed) : Failed;
}
