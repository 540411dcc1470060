/*
 * Runs the join sub-command. It reads the options, then either joins every complete numbered set
 * of parts in one folder (--all) or one list of FILEs into -o OUT. Before any join it finishes
 * interrupted in-place writes, takes checksum files out of the FILEs, and asks the archive, gap
 * and order questions that --yes answers. A file output is made by the same MergeJob the window
 * uses, driven by a local Qt event loop until it finishes, with SIGINT and SIGTERM turned into a
 * queued Stop. -o - instead streams the bytes itself in StreamJoin, hashing them as they go out.
 * reportJoin turns each result into stderr lines and the exit status that kHelp lists, and joinOne
 * removes the parts afterwards when asked.
 */
#include "JoinCommand.h"

#include "ArchiveVolumes.h"
#include "CheckTexts.h"
#include "Checksums.h"
#include "CommandTools.h"
#include "FileIO.h"
#include "FolderSets.h"
#include "InterruptedWrites.h"
#include "JobProgress.h"
#include "Merge.h"
#include "MergeJob.h"
#include "NativePath.h"
#include "OpenedFiles.h"
#include "PartRemoval.h"
#include "Paths.h"
#include "ProgressText.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The statuses kHelp lists. 2 is CommandUsageStatus, and 128 plus a signal's number comes from
// StopOnSignal::exitStatus.
enum ExitStatus { Joined = 0, Failed = 1, NotDurable = 3, WrittenInPart = 4, PartsKept = 5 };

const char kHelp[] = "Usage: didezo join -o OUT [--yes] FILE...\n"
                     "       didezo join -o OUT [--yes] --remove-parts FILE...\n"
                     "       didezo join --all DIR [--yes] [--remove-parts]\n"
                     "Joins the FILEs, in the order given, into OUT: byte for byte, without a window.\n"
                     "\n"
                     "  -o, --output OUT  the joined file; OUT changes only once the whole join is on\n"
                     "                    the disk, and stays as it was on any failure before that;\n"
                     "                    -o - writes the join to standard output\n"
                     "  -y, --yes         answer yes to the questions: join a numbered set of parts\n"
                     "                    that skips or repeats a number, or is out of number order,\n"
                     "                    as it is listed, and archive volumes as they are\n"
                     "  --remove-parts    once OUT holds the join on the disk, checked against any\n"
                     "                    checksum file of the parts, remove the FILEs and the\n"
                     "                    checksum file of their set; only files the join read\n"
                     "                    whole and that are still the same, unchanged files go,\n"
                     "                    and one that must stay keeps them all\n"
                     "  --all DIR         join every complete numbered set of parts in DIR, each into\n"
                     "                    the name it was split from, beside its parts; a set that\n"
                     "                    lacks a part, or whose name is taken, is named and skipped\n"
                     "  -h, --help        show this help\n"
                     "\n"
                     "A new OUT, and your own OUT with one name in a folder you may write, appear\n"
                     "whole at once. Any other OUT (hard links, another user's file, a folder you may\n"
                     "not write) is written in place, with signals held off; should the machine stop\n"
                     "in the middle, the whole join is kept on the disk and the next start of didezo\n"
                     "writes it into OUT.\n"
                     "Numbered parts (name.001, name.ext.001, name.part1.ext, xaa xab ..., x00 x01\n"
                     "...) that skip or repeat a number, or that are not given in number order (a\n"
                     "shell lists part10 before part2), are a question: without --yes nothing is\n"
                     "joined.\n"
                     "Parts that look like archive volumes (name.part1.rar name.part2.rar ...,\n"
                     "name.rar name.r00 ..., name.zip name.z01 ...: each part after the first opens\n"
                     "with an archive header of its own) are read by an archiver as they are; joined,\n"
                     "they give no usable archive. That is a question too: without --yes nothing is\n"
                     "joined.\n"
                     "Checksum files beside the FILEs or OUT (*.md5, *.sha1, *.sha256, *.sha512,\n"
                     "MD5SUMS ... SHA512SUMS, *.sfv, *.crc) are checked while the bytes are joined: a\n"
                     "FILE or a join that does not match its checksum leaves OUT as it was. A checksum\n"
                     "file among the FILEs (as in PREFIX.* after a split) is not joined: it checks the\n"
                     "join, and its line for the file the parts were split from (or a split's\n"
                     "\"# whole: HASH  NAME\" comment line) checks OUT, unless that file gives every\n"
                     "part its own line of that kind: the join is the parts, each checked. A part that\n"
                     "a checksum file lists and that is not there is named, and nothing is joined.\n"
                     "Checksum files given alone stand for the files they name, in their order, as in\n"
                     "the window.\n"
                     "With -o - the join streams to standard output and is checked as it streams:\n"
                     "what went out cannot be taken back, so a FILE or a join that does not match is\n"
                     "an error line on stderr and exit status 1 (a FILE that fails ends the output\n"
                     "there).\n"
                     "A progress line shows on stderr when it is a terminal.\n"
                     "\n"
                     "Exit status: 0 joined; 1 failed, OUT as it was; 2 usage error; 3 OUT holds the\n"
                     "join, but the disk reported an error making it durable; 4 OUT was written in\n"
                     "place only in part (neither old nor new): the whole join is kept, and the next\n"
                     "start of didezo finishes it; 5 OUT holds the join, but --remove-parts kept\n"
                     "parts (each named with the reason); 130 stopped by Ctrl+C, OUT as it was (128\n"
                     "and the signal's number for another signal). With --all: 0 every set joined\n"
                     "(and its parts removed); 1 a set was skipped or failed, each named; 3 or 5 as\n"
                     "above for a set; 130 stopped: the set being joined is not written, those before\n"
                     "it are.\n";

// 16 << 20 bytes, 16 MiB; a larger file is not read whole and so counts as data.
constexpr qint64 kMaxChecksumFile = qint64(16) << 20;

// Whether path is a checksum file: named as one, and at least one entry can be read from it.
// Any other file is data, whatever its name.
bool isChecksumFile(const QString &path)
{
    // The name is tested first, so most data files are never opened.
    if (!IsChecksumFileName(platform::FileNameOf(path)))
        return false;
    QByteArray content;
    // A file that is named as a checksum file but cannot be read, is too large, or yields no entry
    // is joined like any other.
    return platform::ReadWholeFile(path, content, kMaxChecksumFile) &&
           !ParseChecksumFile(platform::FileNameOf(path), content).isEmpty();
}

// Runs the join as the window does, as a job, until it ends; Ctrl+C stops it. The checksum
// files given are read with those found beside the files.
MergeResult runJoin(QCoreApplication &app, const QStringList &files, const QString &destination,
                    const QStringList &checksumFiles, const std::stop_token &stop, bool newOnly)
{
    // The job, its options and the connections below are all set before Start, so no early signal
    // is lost.
    MergeJob job;
    MergeOptions options;
    // checksumFiles is copied into the callback, which the job calls with its own sources,
    // destination and stop token.
    options.checksums = [checksumFiles](const QStringList &sources, const QString &out,
                                        std::stop_token stop) {
        return FindChecksums(sources, out, std::move(stop), checksumFiles);
    };
    // A script cannot judge a join that fails its checksum; it is thrown away.
    options.keepMismatchedJoin = false;
    // Set for --all, where each set goes to a name that skipReason found free.
    options.newDestinationOnly = newOnly;
    job.SetOptions(options);
    job.SetSources(files);
    job.SetDestination(destination);

    // A few lines a second, and every change of phase.
    ProgressLine line;
    // Empty at first, so the first progress always differs from it and shows at once.
    std::optional<MergeProgress::Phase> phase;
    const auto show = [&](const MergeProgress &p) {
        // std::exchange stores the new phase and returns the old one; when they differ, now is
        // true and the 200 ms wait is skipped.
        line.show(ProgressText(p, ProgressWords(), QLocale::c()), p.phase != std::exchange(phase, p.phase));
    };
    MergeResult result;
    // An empty progress puts the line up before the first Progressed signal comes.
    QObject::connect(&job, &MergeJob::Started, &app, [&] { show({}); });
    QObject::connect(&job, &MergeJob::Progressed, &app, show);
    // Finished ends the loop that app.exec() runs, and runJoin returns the result it brought.
    QObject::connect(&job, &MergeJob::Finished, &app, [&](const MergeResult &r) {
        result = r;
        app.quit();
    });
    // Ctrl+C stops the join; the stop is handed to the thread the job lives on.
    const std::stop_callback onStop(stop, [&job] {
        QMetaObject::invokeMethod(
            &job, [&job] { job.Stop(); }, Qt::QueuedConnection);
    });
    job.Start();
    app.exec();
    line.end();
    return result;
}

// A failed check of a join that went to standard output: what went out stays out.
void printStreamMismatch(const ChecksumFailure &failure, bool part)
{
    // part chooses the ending: a FILE that failed means the output stops after it, while the whole
    // join failing means all of it went out.
    PrintError(
        QStringLiteral("didezo: %1 does not match its checksum file %2: %3 expected %4, computed %5. %6")
            .arg(failure.file, failure.checksumFile, failure.what, failure.expected, failure.computed,
                 part ? QStringLiteral("The output ends after it and is not the join.")
                      : QStringLiteral("The output is not the join.")));
}

// Says that file cannot be read, with the reason where there is one, and what became of the
// output (an empty after: nothing went out yet).
int cannotRead(const QString &file, int error, const QString &after)
{
    PrintError(QStringLiteral("didezo: ") + EnglishMergeError(MergeError::CannotOpen, file));
    // An error of 0 (a file that shrank) gets no reason line.
    if (const QString reason = ReasonText(FailureReason{error}); error != 0 && !reason.isEmpty())
        PrintError(QStringLiteral("didezo: ") + reason);
    if (!after.isEmpty())
        PrintError(QStringLiteral("didezo: ") + after);
    return Failed;
}

// Adds the names of the kinds checked to names, once each.
void addKindNames(QStringList &names, const QList<ChecksumExpectation> &checked)
{
    // Several entries of one kind add its name once, so the summary names each hash once.
    for (const ChecksumExpectation &e : checked)
        if (!names.contains(HashName(e.kind)))
            names << HashName(e.kind);
}

// The join to standard output, checked as it streams against the checksum files beside the
// FILEs. Every FILE is looked at before the first byte goes out, so that a missing one writes
// nothing. Each is read as large as it was when opened. Ctrl+C ends it as it ends cat, at once
// (the shell sees 130): nothing is staged, and a write to a reader that no longer reads would
// only be restarted.
class StreamJoin
{
public:
    // Members are initialized in declaration order, so m_plan exists when m_whole takes its kinds
    // from it. The outcome is Written from the start and is only reported when run gets through.
    StreamJoin(const QStringList &checksumFiles, const QStringList &files)
        : m_files(files), m_plan(planFor(files, checksumFiles)), m_whole(m_plan.wholeKinds())
    {
        m_result.outcome = MergeOutcome::Written;
        m_result.verification.unreadable = m_plan.unreadable;
    }

    int run(const CheckWords &words)
    {
        // Every FILE is measured before any byte goes out, and the sizes add up to the progress
        // total.
        for (const QString &file : m_files) {
            platform::SourceInfo info;
            if (!platform::MeasureSource(file, info))
                return cannotRead(file, info.error, QString());
            m_total += info.size;
        }
        for (const QString &file : m_files)
            if (const int status = stream(file); status != Joined)
                return status;
        // The progress line ends before any message, so messages start on a line of their own.
        m_line.end();
        // This check comes after every byte went out, so a mismatch can only be said, not undone.
        if (!m_plan.whole.isEmpty()) {
            const auto failure =
                FirstFailure(m_plan.whole, m_whole.finish(), m_result.bytes, QStringLiteral("the join"));
            if (failure) {
                printStreamMismatch(*failure, false);
                return Failed;
            }
            addKindNames(m_result.verification.whole, m_plan.whole);
        }
        m_result.elapsed = elapsed();
        // The summary shows on a terminal, or wherever something was checked.
        if (m_line.terminal() || !VerifiedText(m_result.verification, words).isEmpty())
            PrintError(JoinedText(m_result, ProgressWords(), words, QLocale::c()));
        if (!m_result.verification.unreadable.isEmpty())
            PrintError(QStringLiteral("didezo: ") + UnreadableChecksumsText(m_result.verification, words));
        return Joined;
    }

private:
    static ChecksumPlan planFor(const QStringList &files, const QStringList &checksumFiles)
    {
        // There is no OUT to look beside, and the token is empty, so finding the checksums for a
        // stream cannot be stopped.
        ChecksumPlan plan = FindChecksums(files, QString(), {}, checksumFiles);
        SkipWholeShownByParts(plan, files);
        return plan;
    }

    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     m_started);
    }

    // One FILE out, checked against its own entries.
    int stream(const QString &file)
    {
        // Opened only now, one FILE at a time, so at most one source is open while streaming.
        platform::SourceFile source;
        if (!source.open(file)) {
            m_line.end();
            return cannotRead(file, source.error(),
                              QStringLiteral("the output ends before it and is not the join."));
        }
        // The entries for this FILE alone; value gives an empty list for a FILE without any.
        const QList<ChecksumExpectation> expected = m_plan.sources.value(file);
        Hasher own(m_plan.sourceKinds(file));
        // Reads up to the size at opening, so bytes appended meanwhile are not joined.
        for (qint64 done = 0; done < source.openedSize();) {
            // At most the 1 MiB buffer, so a 2.5 MiB file is asked for as 1, 1 and 0.5 MiB.
            const size_t want = size_t(std::min<qint64>(qint64(m_buffer.size()), source.openedSize() - done));
            const ssize_t got =
                platform::RetryOnInterrupt([&] { return ::read(source.handle(), m_buffer.data(), want); });
            // 0 before the opened size means the file shrank, and it is reported with error 0, so
            // without a reason line.
            if (got <= 0) {
                const int error = got < 0 ? errno : 0; // 0: the file shrank while it was read
                m_line.end();
                return cannotRead(file, error,
                                  QStringLiteral("the output ends within it and is not the join."));
            }
            // A write error, a closed pipe included, ends the join with status 1 and nothing more
            // read.
            if (!platform::WriteAll(STDOUT_FILENO, m_buffer.data(), got)) {
                const int error = errno;
                m_line.end();
                PrintError(QStringLiteral("didezo: cannot write to standard output: ") +
                           ReasonText(FailureReason{error}));
                return Failed;
            }
            // The same bytes feed the join's hasher and this FILE's own.
            m_whole.add(m_buffer.data(), got);
            own.add(m_buffer.data(), got);
            done += got;
            m_result.bytes += got;
            m_line.showJob(JobProgress{m_result.bytes, m_total, file, elapsed()});
        }
        // A FILE without entries is not counted as verified.
        if (expected.isEmpty())
            return Joined;
        // Checked against the size at opening, which is the number of bytes that went out for it.
        if (const auto failure = FirstFailure(expected, own.finish(), source.openedSize(), file)) {
            m_line.end();
            printStreamMismatch(*failure, true);
            return Failed;
        }
        // Counted only after its check passed, so the summary's count holds only verified FILEs.
        ++m_result.verification.sources;
        addKindNames(m_result.verification.sourceKinds, expected);
        return Joined;
    }

    const QStringList m_files;
    const ChecksumPlan m_plan;
    const std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    Hasher m_whole;
    MergeResult m_result;
    ProgressLine m_line;
    qint64 m_total = 0;
    // 1 << 20 bytes, 1 MiB, reused for every FILE.
    std::vector<char> m_buffer = std::vector<char>(size_t(1) << 20);
};

// After a disk too full for the join: how much of it the parts themselves take, where they lie
// on the same file system as the join, since --remove-parts frees that room only afterwards.
void explainRoom(const MergeResult &result, const QStringList &files, const QString &destination)
{
    // Only for a full disk or quota, and only when the job measured both the room needed and the
    // room free.
    if ((result.reason.error != ENOSPC && result.reason.error != EDQUOT) || result.reason.needed < 0 ||
        result.reason.free < 0)
        return;
    struct stat there;
    const QString folder = platform::SplitPath(destination).folder;
    // A destination without a folder lies in the current one, and a part counts when its device
    // matches that folder's st_dev.
    if (::stat(platform::EncodePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), &there) !=
        0)
        return;
    qint64 beside = 0;
    for (const QString &file : files) {
        platform::SourceInfo info;
        if (platform::MeasureSource(file, info) && info.device == quint64(there.st_dev))
            beside += std::max<qint64>(info.size, 0);
    }
    // Said only when some part shares the disk; the size is written in the C locale like the other
    // numbers.
    if (beside > 0)
        PrintError(QStringLiteral("didezo: The parts take %1 of that disk themselves; --remove-parts removes "
                                  "them only once the join is in place.")
                       .arg(SizeText(beside, QLocale::c())));
}

// What the join did, as the exit status and, where it says something, a line on stderr; a
// label (the set, for --all) makes the line of a finished join always show, after the label.
int reportJoin(const MergeResult &result, bool terminal, const CheckWords &words,
               const QString &label = QString())
{
    switch (result.outcome) {
    case MergeOutcome::WriteFailed:
        // A write that left OUT neither old nor new is status 4 with its own text; any other write
        // failure falls through to the plain failure lines.
        if (result.writtenInPart) {
            const QString reason = ReasonText(result.reason);
            PrintError(
                QStringLiteral("didezo: ") +
                WrittenInPartText(result, reason.isEmpty() ? QStringLiteral("an unknown error.") : reason));
            return WrittenInPart;
        }
        [[fallthrough]];
    case MergeOutcome::OpenFailed:
    case MergeOutcome::Exception:
        // The error, then a reason and an exception text, each only where there is one.
        PrintError(QStringLiteral("didezo: ") + EnglishMergeError(result.error, result.errorPath));
        if (const QString reason = ReasonText(result.reason); !reason.isEmpty())
            PrintError(QStringLiteral("didezo: ") + reason);
        if (!result.exceptionText.isEmpty())
            PrintError(QStringLiteral("didezo: ") + result.exceptionText);
        return Failed;
    case MergeOutcome::MissingParts:
        PrintError(QStringLiteral("didezo: ") +
                   MissingPartsText(result.missingParts, result.missingListedIn, words));
        return Failed;
    case MergeOutcome::Written: {
        // With a label, as for --all, the line always shows and starts with the set's name.
        if (!label.isEmpty())
            PrintError(QStringLiteral("didezo: %1: ").arg(label) +
                       JoinedText(result, ProgressWords(), words, QLocale::c()));
        else if (terminal || !VerifiedText(result.verification, words).isEmpty())
            PrintError(JoinedText(result, ProgressWords(), words, QLocale::c()));
        if (!result.verification.unreadable.isEmpty())
            PrintError(QStringLiteral("didezo: ") + UnreadableChecksumsText(result.verification, words));
        // Reached only for Written, so status 3 means OUT holds the join.
        if (result.notDurableError != 0) {
            PrintError(QStringLiteral("didezo: ") + NotDurableText(result));
            return NotDurable;
        }
        return Joined;
    }
    // With no failure recorded, nothing is said, but the status is still 1.
    case MergeOutcome::ChecksumMismatch:
        if (result.verification.failure) {
            const bool part = result.verification.failedSource;
            QString text = ChecksumFailureText(*result.verification.failure, part, words);
            // The note is added only when the join as a whole failed its check, not one part.
            if (!part)
                text += QStringLiteral("\nNothing was written.");
            PrintError(QStringLiteral("didezo: ") + text);
        }
        return Failed;
    case MergeOutcome::Stopped:
        PrintError(QStringLiteral("didezo: stopped; nothing was written."));
        // 130 after Ctrl+C and 143 after SIGTERM; 1 when no signal was recorded.
        return StopOnSignal::exitStatus(Failed);
    default:
        // Any other outcome ends with status 1 and no line.
        return Failed;
    }
}

// The checksum files among files (a shell's big.bin.* takes big.bin.sha256 too), taken out:
// they are never joined, they check the join.
QStringList takeChecksumFiles(QStringList &files)
{
    QStringList checksumFiles;
    // removeIf keeps the order of both the remaining FILEs and the checksum files.
    files.removeIf([&](const QString &file) {
        if (!isChecksumFile(file))
            return false;
        checksumFiles << file;
        return true;
    });
    // Said once, naming them all, with "is" or "are" by their count.
    if (!checksumFiles.isEmpty())
        PrintError(
            QStringLiteral("didezo: ") +
            (checksumFiles.size() == 1
                 ? QStringLiteral("%1 is a checksum file: it is not joined, the join is checked against it.")
                 : QStringLiteral("%1 are checksum files: they are not joined, the join is checked "
                                  "against them."))
                .arg(checksumFiles.join(QStringLiteral(", "))));
    return checksumFiles;
}

// Archive volumes (joined, they give no usable archive) and a set that skips or repeats a number,
// or whose parts are not in number order, are joined only with --yes, and then as listed. False
// when the join must not go on.
bool answerQuestions(const QStringList &files, bool yes, const CheckWords &words)
{
    // Every question is gathered first and said in one message that ends with the yes or the
    // refusal; with --yes the join goes on as listed.
    QStringList questions = ArchiveVolumesLines(FindArchiveVolumes(files), words);
    const PartSetFindings sets = CheckPartSetsAndOrder(files);
    if (!sets.gaps.isEmpty())
        questions << PartGapsQuestion(sets.gaps, words);
    if (!sets.disorders.isEmpty())
        questions << PartOrderReport(sets.disorders, words);
    if (questions.isEmpty())
        return true;
    PrintError(questions.join(u'\n') + (yes ? QStringLiteral(" Yes (--yes).")
                                            : QStringLiteral(" Not without --yes: nothing was written.")));
    return yes;
}

// One join, and the parts removed after it when asked.
struct JoinRequest
{
    // The parts in the order they are joined, which is also the order removal looks at.
    QStringList files;
    QString destination;
    QStringList checksumFiles;
    bool removeParts = false;
    // True only for --all.
    bool newOnly = false;
    QString label; // the set, for --all
};

int joinOne(QCoreApplication &app, const JoinRequest &request, const std::stop_token &stop,
            const CheckWords &words)
{
    const MergeResult result =
        runJoin(app, request.files, request.destination, request.checksumFiles, stop, request.newOnly);
    // A fresh ProgressLine serves only to ask whether stderr is a terminal.
    int status = reportJoin(result, ProgressLine().terminal(), words, request.label);
    // After the report, so the note on the parts' own room follows the error lines.
    if (result.outcome == MergeOutcome::WriteFailed)
        explainRoom(result, request.files, request.destination);
    // Parts are removed only after a Written join, whatever its status.
    if (!request.removeParts || result.outcome != MergeOutcome::Written)
        return status;
    const PartRemoval removal = RemoveJoinedParts(result);
    for (const QString &line : PartRemovalLines(removal))
        PrintError(QStringLiteral("didezo: ") + line);
    // Only a clean join turns into 5; a NotDurable join stays 3 even when parts were kept.
    if (status == Joined && !removal.complete())
        status = PartsKept;
    return status;
}

// Why a set of --all is not joined; empty when it is to be.
QString skipReason(const FolderPartSet &set, const QString &destination)
{
    // The first reason found is given: an unknown name, missing parts, symbolic links, then a
    // taken destination.
    if (set.wholeName.isEmpty())
        return QStringLiteral("the name it was split from is not known (join it with -o OUT)");
    if (!set.missing.isEmpty())
        return QStringLiteral("missing %1%2")
            .arg(set.missing.join(QStringLiteral(", ")),
                 set.missingListedIn.isEmpty() ? QString()
                                               : QStringLiteral(" (listed in %1)").arg(set.missingListedIn));
    if (!set.links.isEmpty())
        return QStringLiteral("%1 %2 a symbolic link (join it with -o OUT)")
            .arg(set.links.join(QStringLiteral(", ")),
                 set.links.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    struct stat st;
    // lstat, so a symbolic link at the destination counts as taken, even one that points nowhere.
    if (::lstat(platform::EncodePath(destination).constData(), &st) == 0)
        return QStringLiteral("%1 is there already").arg(destination);
    return {};
}

// The exit status of --all from that of each set: any skipped or failed one fails it.
int worstOf(int status, int other)
{
    // Joined ranks 0, PartsKept 1, NotDurable 2, anything else 3. Any other status becomes Failed
    // first, so worstOf(5, 3) is 3 and worstOf(3, 4) is 1.
    const auto rank = [](int s) { return s == Joined ? 0 : s == PartsKept ? 1 : s == NotDurable ? 2 : 3; };
    if (other != Joined && other != PartsKept && other != NotDurable)
        other = Failed;
    return rank(other) > rank(status) ? other : status;
}

// Joins every complete set of parts in folder beside its parts, one after the other; Ctrl+C stops
// the one being joined, which is then not written, and the sets after it.
int joinAll(QCoreApplication &app, const QString &folder, bool yes, bool removeParts)
{
    struct stat st;
    // stat follows a link, so a link to a folder is read as that folder.
    const bool found = ::stat(platform::EncodePath(folder).constData(), &st) == 0;
    if (!found || !S_ISDIR(st.st_mode)) {
        // A path that exists but is no folder is reported as ENOTDIR; otherwise stat's own errno
        // is used.
        const int error = found ? ENOTDIR : errno;
        PrintError(QStringLiteral("didezo: Cannot read the folder %1: %2")
                       .arg(folder, QString::fromLocal8Bit(std::strerror(error))));
        return Failed;
    }
    std::stop_source stop;
    // One StopOnSignal for the whole run, so one Ctrl+C stops the set being joined and the loop.
    const StopOnSignal stopOnSignal(stop);
    const QList<FolderPartSet> sets = FindPartSetsIn(folder, stop.get_token());
    // When a stop cuts the scan short, the empty list reaches the end, where the status is 128
    // plus the signal's number.
    if (sets.isEmpty() && !stop.stop_requested()) {
        PrintError(QStringLiteral("didezo: No numbered parts in %1.").arg(folder));
        return Failed;
    }
    const CheckWords words;
    // A slash is added once, so "dir" and "dir/" give the same destinations.
    const QString into = folder.endsWith(u'/') ? folder : folder + u'/';
    int status = Joined;
    for (const FolderPartSet &set : sets) {
        // Tested before each set, so no set starts after a stop.
        if (stop.stop_requested())
            break;
        const QString destination = into + set.wholeName;
        if (const QString why = skipReason(set, destination); !why.isEmpty()) {
            PrintError(QStringLiteral("didezo: %1: %2; not joined.").arg(set.pattern, why));
            // A skip sets Failed directly; worstOf keeps it against any later set, since Failed
            // ranks highest.
            status = Failed;
            continue;
        }
        // Each set is asked on its own, so one refused set does not keep the others from being
        // joined.
        if (!answerQuestions(set.members, yes, words)) {
            status = Failed;
            continue;
        }
        // No checksum files are given, so each set is checked against those found beside it;
        // newOnly is set, and the set's pattern labels its report line.
        const JoinRequest request{set.members, destination, {}, removeParts, true, set.pattern};
        status = worstOf(status, joinOne(app, request, stop.get_token(), words));
    }
    // A stop overrides every set's status.
    return stop.stop_requested() ? StopOnSignal::exitStatus(Failed) : status;
}

} // namespace

int RunJoinCommand(int argc, char *argv[])
{
    // argc goes by reference into the application that SubCommand builds.
    SubCommand command(argc, argv, "join", kHelp);
    QCommandLineParser parser;
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")}, QString(),
                                    QStringLiteral("OUT"));
    const QCommandLineOption yes({QStringLiteral("y"), QStringLiteral("yes")}, QString());
    const QCommandLineOption removeParts(QStringLiteral("remove-parts"), QString());
    const QCommandLineOption all(QStringLiteral("all"), QString(), QStringLiteral("DIR"));
    if (const std::optional<int> status = command.Parse(parser, {output, yes, removeParts, all}))
        return *status;
    // All values are read, so that giving -o twice is caught below rather than one of them
    // winning.
    const QStringList outputs = parser.values(output);
    QStringList files = parser.positionalArguments();
    const QStringList folders = parser.values(all);
    if (!folders.isEmpty()) {
        // --all is allowed once, with a folder, and with neither -o nor FILEs.
        if (folders.size() != 1 || folders.first().isEmpty() || !outputs.isEmpty() || !files.isEmpty())
            return command.UsageError(
                QStringLiteral("give one folder with --all DIR, and no -o OUT or FILE."));
        // Interrupted in-place writes are finished before the folder is scanned.
        for (const QString &text : platform::RecoveryTexts(platform::RecoverInterruptedWrites()))
            PrintError(QStringLiteral("didezo: ") + text);
        return joinAll(command.App(), folders.first(), parser.isSet(yes), parser.isSet(removeParts));
    }
    // Exactly one -o, and not an empty one.
    if (outputs.size() != 1 || outputs.first().isEmpty())
        return command.UsageError(QStringLiteral("give the joined file once, with -o OUT."));
    if (parser.isSet(removeParts) && outputs.first() == u'-')
        return command.UsageError(QStringLiteral("--remove-parts needs a joined file, not -o -."));
    // Taken out before the empty test, so "-o OUT sums.sha256" joins the files the checksum file
    // names.
    const QStringList checksumFiles = takeChecksumFiles(files);
    if (files.isEmpty()) // checksum files alone: the files they name, as the window opens them
        files = FilesToOpen(checksumFiles);
    if (files.isEmpty())
        return command.UsageError(QStringLiteral("give the files to join."));

    // Joins written in place that a crash or a power cut interrupted are finished first.
    for (const QString &text : platform::RecoveryTexts(platform::RecoverInterruptedWrites()))
        PrintError(QStringLiteral("didezo: ") + text);

    const CheckWords words;
    // The questions come before the stream too, so a refused set writes nothing to standard
    // output.
    if (!answerQuestions(files, parser.isSet(yes), words))
        return Failed;
    // No StopOnSignal here, so Ctrl+C keeps its default handling and ends the stream at once.
    if (outputs.first() == u'-')
        return StreamJoin(checksumFiles, files).run(words);
    // Created only for a file output, after every check that can end the command.
    std::stop_source stop;
    const StopOnSignal stopOnSignal(stop);
    // newOnly is false, so an OUT that is there already may be replaced.
    const JoinRequest request{files, outputs.first(), checksumFiles, parser.isSet(removeParts), false, {}};
    return joinOne(command.App(), request, stop.get_token(), words);
}
