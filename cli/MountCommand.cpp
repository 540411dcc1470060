/*
 * Mounts a set of parts as one read-only joined file by handing it to ServeMount, which runs until
 * the mount ends. parse turns the arguments into a Given: the mount point is the last argument,
 * checksum files are moved out of the parts, and the joined name comes from --name or from the
 * parts' names. RunMountCommand then checks, in order, that the mount point is a folder, that the
 * parts form an acceptable set, that each opens, and, with --verify, that some part has a
 * checksum. It reports each failure itself and returns Failed.
 */
#include "MountCommand.h"

#include "ArchiveVolumes.h"
#include "CheckTexts.h"
#include "Checksums.h"
#include "CommandTools.h"
#include "FileIO.h"
#include "FuseMount.h"
#include "JoinedParts.h"
#include "NativePath.h"
#include "PartSets.h"
#include "Paths.h"

#include <QCommandLineParser>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <variant>

#include <sys/stat.h>

namespace {

// Only the statuses this file returns itself; help and usage errors take theirs from SubCommand.
enum ExitStatus { Unmounted = 0, Failed = 1 };

const char kHelp[] =
    "Usage: didezo mount [--verify] [--name NAME] PART... MOUNTPOINT\n"
    "Shows the PARTs, joined in the order given, as one read-only file in the folder MOUNTPOINT,\n"
    "without writing it: film.mkv in MOUNTPOINT for film.mkv.001, film.mkv.002, ... Every read\n"
    "of it is served from the parts. Runs in the foreground until \"fusermount3 -u MOUNTPOINT\"\n"
    "or Ctrl+C unmounts it.\n"
    "\n"
    "      --verify     check each part against the checksum files beside the parts the first\n"
    "                   time it is read from start to end; a part that does not match fails\n"
    "                   every later read of it\n"
    "  -n, --name NAME  the joined file's name (default: the name the parts were split from)\n"
    "  -h, --help       show this help\n"
    "\n"
    "The parts are checked as \"didezo join\" checks them: a numbered set that skips or repeats\n"
    "a number, whose parts are listed out of number order, or archive volumes, are refused.\n"
    "Checksum files among the PARTs (a shell's film.mkv.* takes film.mkv.sha256 too) are not\n"
    "mounted. A part that changes, shrinks or is replaced while mounted fails the reads that\n"
    "need it with an input/output error (EIO): the file never gives bytes the parts no longer\n"
    "hold. The mount needs /dev/fuse (and fusermount3 for a user other than root).\n"
    "\n"
    "Exit status: 0 mounted, then unmounted (Ctrl+C too), 1 failed or refused, 2 usage error.\n";

// 16 MiB (16 << 20 = 16,777,216 bytes), the read limit given to ReadWholeFile for a checksum file
// candidate.
constexpr qint64 kMaxChecksumFile = qint64(16) << 20;

// The checksum files among files, taken out: they are never part of the mounted file.
QStringList takeChecksumFiles(QStringList &files)
{
    QStringList taken;
    // A file is taken only when all three hold: its name looks like a checksum file's, it reads
    // whole within kMaxChecksumFile, and parsing finds at least one entry. Otherwise it stays a
    // part, so an empty film.mkv.sha256 would be mounted as data.
    files.removeIf([&](const QString &file) {
        QByteArray content;
        const QString name = platform::FileNameOf(file);
        if (!IsChecksumFileName(name) || !platform::ReadWholeFile(file, content, kMaxChecksumFile) ||
            ParseChecksumFile(name, content).isEmpty())
            return false;
        taken << file;
        return true;
    });
    return taken;
}

// The name of the file the parts were split from, or empty when their names do not tell it.
QString wholeName(const QStringList &parts)
{
    // Every part's file name is passed as a sibling, but only the first part's name is parsed;
    // parse guarantees parts is not empty here.
    QSet<QString> siblings;
    for (const QString &part : parts)
        siblings.insert(platform::FileNameOf(part));
    const std::optional<PartName> name = ParsePartName(platform::FileNameOf(parts.first()), siblings);
    return name ? PartSetWholeName(*name) : QString();
}

// Archive volumes and numbered sets with gaps, repeats or parts out of number order are refused,
// as "didezo join" refuses them without --yes. False when the mount must not go on.
bool partsAreAcceptable(const QStringList &parts)
{
    // All three checks run and their findings are printed together in one message; unlike join,
    // nothing here lets the user go on past them.
    const CheckWords words;
    QStringList problems = ArchiveVolumesLines(FindArchiveVolumes(parts), words);
    const PartSetFindings sets = CheckPartSetsAndOrder(parts);
    problems << PartGapLines(sets.gaps, words);
    if (!sets.disorders.isEmpty())
        problems << PartOrderReport(sets.disorders, words);
    if (problems.isEmpty())
        return true;
    PrintError(problems.join(u'\n') + QStringLiteral(" Not mounted."));
    return false;
}

// Gives every part the checksums its checksum files list. False, with the reason said, when no
// part has any.
bool expectChecksums(JoinedParts &joined, const QStringList &parts, const QStringList &checksumFiles)
{
    // Unreadable checksum files are reported but do not stop the mount by themselves.
    const ChecksumPlan plan = FindChecksums(parts, {}, {}, checksumFiles);
    for (const QString &file : plan.unreadable)
        PrintError(QStringLiteral("didezo: ") + CheckWords().noChecksumRead.arg(file));
    QStringList unchecked;
    // Index i addresses both joined and parts, which holds because joined was opened from this
    // same list in this order. Every part is given its list, even an empty one.
    for (int i = 0; i < joined.PartCount(); ++i) {
        const QList<ChecksumExpectation> expected = plan.sources.value(parts.at(i));
        joined.ExpectChecksums(i, expected);
        if (expected.isEmpty())
            unchecked << parts.at(i);
    }
    // With 3 parts and none listed, the mount is refused; with 1 of 3 listed, the other 2 are
    // named and served unchecked.
    if (unchecked.size() == parts.size()) {
        PrintError(
            QStringLiteral("didezo: --verify: no checksum file beside the parts lists them. Not mounted."));
        return false;
    }
    if (!unchecked.isEmpty())
        PrintError(QStringLiteral("didezo: --verify: no checksum for %1; served unchecked.")
                       .arg(unchecked.join(QStringLiteral(", "))));
    return true;
}

// Given to ServeMount as request.mismatched, so it can be called while the mount is being served.
void sayMismatch(const ChecksumFailure &failure)
{
    PrintError(
        QStringLiteral("didezo: %1 does not match %2 (%3 expected %4, computed %5): its reads fail "
                       "from now on.")
            .arg(failure.file, failure.checksumFile, failure.what, failure.expected, failure.computed));
}

// The arguments after parsing and checking; RunMountCommand only reads it.
struct Given
{
    QStringList parts, checksumFiles;
    QString mountPoint, name;
    bool verify = false;
};

// What to mount, or the status the command ends with (help, usage error).
std::variant<Given, int> parse(SubCommand &command)
{
    QCommandLineParser parser;
    const QCommandLineOption verify(QStringLiteral("verify"), QString());
    const QCommandLineOption name({QStringLiteral("n"), QStringLiteral("name")}, QString(),
                                  QStringLiteral("NAME"));
    if (const std::optional<int> status = command.Parse(parser, {verify, name}))
        return *status;
    Given g;
    g.parts = parser.positionalArguments();
    if (g.parts.size() < 2)
        return command.UsageError(QStringLiteral("give the parts, then the folder to mount them at."));
    // Taken before the checksum files are removed, so the mount point is always the last argument,
    // even if its name looks like a checksum file.
    g.mountPoint = g.parts.takeLast();
    g.checksumFiles = takeChecksumFiles(g.parts);
    // Checked again because every part may have been a checksum file: "a.sha256 mnt" leaves no
    // part.
    if (g.parts.isEmpty())
        return command.UsageError(QStringLiteral("give the parts, then the folder to mount them at."));
    const QStringList names = parser.values(name);
    if (names.size() > 1)
        return command.UsageError(QStringLiteral("give the file's name at most once, with --name NAME."));
    g.name = names.isEmpty() ? wholeName(g.parts) : names.first();
    // Empty when wholeName cannot tell the name or when --name was given an empty value.
    if (g.name.isEmpty())
        return command.UsageError(
            QStringLiteral("the parts' names do not tell the joined file's: give it with --name NAME."));
    // The name becomes one entry in the mount folder, so a slash, "." or ".." is refused.
    if (g.name.contains(u'/') || g.name == u'.' || g.name == QStringLiteral(".."))
        return command.UsageError(QStringLiteral("'%1' is no file name.").arg(g.name));
    g.verify = parser.isSet(verify);
    return g;
}

} // namespace

int RunMountCommand(int argc, char *argv[])
{
    SubCommand command(argc, argv, "mount", kHelp);
    const std::variant<Given, int> parsed = parse(command);
    if (const int *status = std::get_if<int>(&parsed))
        return *status;
    const Given &g = std::get<Given>(parsed);
    struct stat st
    {
    };
    // stat's errno when the path cannot be examined, ENOTDIR when it exists but is not a folder, 0
    // otherwise.
    const int problem = ::stat(platform::EncodePath(g.mountPoint).constData(), &st) != 0 ? errno
                        : S_ISDIR(st.st_mode)                                            ? 0
                                                                                         : ENOTDIR;
    if (problem != 0) {
        PrintError(QStringLiteral("didezo: cannot mount at %1: %2")
                       .arg(g.mountPoint, QString::fromLocal8Bit(std::strerror(problem))));
        return Failed;
    }
    if (!partsAreAcceptable(g.parts))
        return Failed;
    JoinedParts joined;
    JoinedParts::OpenError error;
    // An error number of 0 stands for a path that opened but is not a regular file, hence the
    // separate message.
    if (!joined.Open(g.parts, error)) {
        PrintError(QStringLiteral("didezo: cannot open %1: %2")
                       .arg(error.path, error.error == 0
                                            ? QStringLiteral("It is not a regular file.")
                                            : QString::fromLocal8Bit(std::strerror(error.error))));
        return Failed;
    }
    if (g.verify && !expectChecksums(joined, g.parts, g.checksumFiles))
        return Failed;
    MountRequest request;
    request.fileName = g.name;
    request.mountPoint = g.mountPoint;
    // Captures g and joined by reference; both outlive ServeMount, which calls this once the mount
    // is in place.
    request.mounted = [&] {
        PrintError(
            QStringLiteral("didezo: %1 mounted at %2 (%3 bytes from %4 parts); \"fusermount3 -u %2\" or "
                           "Ctrl+C unmounts it.")
                .arg(g.name, g.mountPoint)
                .arg(joined.Size())
                .arg(joined.PartCount()));
    };
    request.mismatched = sayMismatch;
    // Blocks until the mount is taken down; served false means it could not be served and
    // outcome.error says why.
    const MountOutcome outcome = ServeMount(joined, request);
    if (!outcome.served) {
        PrintError(QStringLiteral("didezo: ") + outcome.error);
        return Failed;
    }
    return Unmounted;
}
