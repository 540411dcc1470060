#include "Merge.h"

#include "JoinSpace.h"
#include "NativePath.h"
#include "OutputFile.h"
#include "ProgressText.h"
#include "SegmentHasher.h"
#include "Verify.h"

#include <QHash>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Bytes per copy call: a stop request or an edit of the list is noticed between two of them.
constexpr qint64 kPiece = qint64(8) << 20;
// Sources this small are gathered in memory and written a quarter megabyte at a time: a join of
// many small files then costs a read per file and few writes, as cat does, not a copy call per
// file, and little memory.
constexpr qint64 kGatherLimit = qint64(64) << 10;
constexpr size_t kGatherBuffer = size_t(256) << 10;
// Bytes per clone call: a clone first writes out what the source still holds in memory only.
constexpr qint64 kClonePiece = qint64(128) << 20;

// The sizes of paths added up; false when one cannot be opened (failed names it, error says
// why) or the sum does not fit 64 bits (failed stays empty). A source that reports no size
// counts as 0. each, when given, gets what was found of every source, in order.
bool MeasureSources(const QStringList &paths, const std::stop_token &stop, qint64 &total, QString &failed,
                    int &error, std::vector<platform::SourceInfo> *each = nullptr)
{
    total = 0;
    if (each) {
        each->clear();
        each->reserve(size_t(paths.size()));
    }
    platform::FolderHandles folders;
    for (const QString &path : paths) {
        if (stop.stop_requested())
            return true;
        platform::SourceInfo info;
        if (!platform::MeasureSource(path, info, &folders)) {
            failed = path;
            error = info.error;
            return false;
        }
        info.size = std::max<qint64>(info.size, 0);
        if (__builtin_add_overflow(total, info.size, &total))
            return false;
        if (each)
            each->push_back(info);
    }
    return true;
}

class MergeRun
{
public:
    MergeRun(IMergeHost &host, const MergeOptions &options)
        : m_host(host), m_options(options),
          m_copy(options.copy ? options.copy : std::function(platform::CopyRange)),
          m_clone(options.clone ? options.clone : std::function(platform::CloneRange)),
          m_stop(host.StopToken())
    {
    }

    MergeResult run();

private:
    // How a step ended.
    enum class Step { Done, Stopped, OpenFailed, WriteFailed };
    struct StepResult
    {
        Step step = Step::Done;
        QString path;
        FailureReason reason;
    };

    MergeResult end(MergeOutcome outcome);
    MergeResult fail(MergeOutcome outcome, MergeError error, const QString &path,
                     const FailureReason &reason = {});
    MergeResult failed(const StepResult &step);
    bool stopped() const { return m_stop.stop_requested(); }
    FailureReason writeFailure(int error) const;
    // Since the copy began.
    milliseconds elapsed() const
    {
        return m_copyStarted ? duration_cast<milliseconds>(Clock::now() - m_copyStart) : milliseconds(0);
    }
    void report();

    StepResult measure();
    bool openOutput(const QString &destination);
    bool planChecks(const QString &destination);
    void startCopying();
    bool followEdits();
    StepResult copyAll();
    StepResult openNext();
    StepResult copyPiece();
    bool gathers() const;
    StepResult gatherPiece();
    StepResult flushGathered();
    bool clonePiece();
    void joined(qint64 bytes);
    void sourceEnded();
    bool shares(quint64 device, int source);
    qint64 spaceNeeded();
    MergeResult finish();
    bool putInPlace(const QString &destination);
    JoinVerification checkSources() const;
    void checkWhole(JoinVerification &verification, const QString &destination) const;

    IMergeHost &m_host;
    const MergeOptions &m_options;
    const std::function<platform::CopyResult(int, qint64, int, qint64, qint64)> m_copy;
    const std::function<bool(int, qint64, int, qint64, qint64)> m_clone;
    const std::stop_token m_stop;

    MergeProgress::Phase m_phase = MergeProgress::Phase::Measuring;
    Clock::time_point m_copyStart;
    bool m_copyStarted = false;
    quint64 m_revision = 0;

    qint64 m_done = 0;
    qint64 m_total = 0;
    qint64 m_left = 0;                            // bytes of the open source still to copy; -1: to its end
    qint64 m_sourceDone = 0;                      // bytes of the open source joined
    bool m_sourceShares = false;                  // whether the open source may still share its blocks
    qint64 m_shared = 0;                          // bytes joined by sharing blocks
    qint64 m_blockSize = 0;                       // of the output's file system
    std::vector<platform::SourceInfo> m_measured; // the sources of m_rest as pass 1 found them
    QHash<quint64, bool> m_sharingDevices;        // whether the output shares blocks with each device
    QStringList m_joined;                         // the sources started so far, in order
    QList<JoinedSource> m_sources;                // and how each was opened and joined
    QStringList m_rest;                           // the sources still to come, in order
    platform::SourceFile m_source;                // the source being copied
    platform::FolderHandles m_folders;            // where the sources are opened
    std::vector<char> m_gathered;                 // small sources read, to be written at m_done - size
    platform::OutputFile m_output;
    platform::Writeback m_writeback;
    ChecksumPlan m_plan;
    QString m_plannedDestination;            // the destination m_plan was made for
    std::unique_ptr<SegmentHasher> m_hasher; // set when the plan has anything to check
    platform::CommitResult m_commit;         // how the join was put in place
    bool m_newOnlyRefused = false;           // the destination was there, and only a new file may be made
    FailureReason m_placeReason;             // and why not, when it was not
};

MergeResult MergeRun::end(MergeOutcome outcome)
{
    MergeResult result;
    result.outcome = outcome;
    result.bytes = m_done;
    result.shared = m_shared;
    result.total = m_total;
    result.elapsed = elapsed();
    result.joinedSources = m_sources;
    return result;
}

MergeResult MergeRun::fail(MergeOutcome outcome, MergeError error, const QString &path,
                           const FailureReason &reason)
{
    m_source.close();
    m_output.cancel();
    MergeResult result = end(outcome);
    result.error = error;
    result.errorPath = path;
    result.reason = reason;
    return result;
}

MergeResult MergeRun::failed(const StepResult &step)
{
    switch (step.step) {
    case Step::OpenFailed:
        return fail(MergeOutcome::OpenFailed, MergeError::CannotOpen, step.path, step.reason);
    case Step::WriteFailed:
        return fail(MergeOutcome::WriteFailed, MergeError::CannotWrite, step.path, step.reason);
    default:
        m_source.close();
        m_output.cancel();
        return end(MergeOutcome::Stopped);
    }
}

// A write into the staged join that failed; a full disk says how much the join needs there and
// how much was free before it began. Shared blocks took no space; the rest, from here on
// copied, takes its size.
FailureReason MergeRun::writeFailure(int error) const
{
    FailureReason reason{.error = error, .destination = true};
    if ((error == ENOSPC || error == EDQUOT) && m_total > m_done) { // a size that is known
        const qint64 free = platform::FreeSpace(m_output.handle());
        const qint64 copied = m_done - m_shared;
        reason.needed = copied + (m_total - m_done);
        reason.free = free >= 0 ? free + copied : -1;
    }
    return reason;
}

void MergeRun::report()
{
    MergeProgress p;
    p.phase = m_phase;
    p.done = m_done;
    p.total = m_total;
    p.elapsed = elapsed();
    m_host.Progress(p);
}

// Pass 1: every source must open; their sizes make the total. A list changed meanwhile is
// measured again.
MergeRun::StepResult MergeRun::measure()
{
    for (;;) {
        const SourceList list = m_host.Sources();
        m_revision = list.revision;
        if (list.paths.isEmpty())
            return {Step::Stopped, {}, {}};
        QString failedPath;
        int error = 0;
        const bool measured = MeasureSources(list.paths, m_stop, m_total, failedPath, error, &m_measured);
        if (stopped())
            return {Step::Stopped, {}, {}};
        if (m_host.SourcesRevision() != m_revision)
            continue;
        if (!measured) // a source that cannot be opened, or a total beyond 64 bits
            return failedPath.isEmpty() ? StepResult{Step::WriteFailed,
                                                     m_host.Destination(),
                                                     {.error = EFBIG, .destination = true}}
                                        : StepResult{Step::OpenFailed, failedPath, {.error = error}};
        m_rest = list.paths;
        return {};
    }
}

// A destination that cannot take the join, or a disk without room for it, is reported before
// anything is copied. A join that shares its sources' blocks needs room only for what it copies.
bool MergeRun::openOutput(const QString &destination)
{
    if (!m_output.open(destination))
        return false;
    // The kernel's open found a file, or a link (which may lead to a missing file): no new name.
    struct stat link;
    if (m_options.newDestinationOnly &&
        (m_output.mode() != platform::OutputFile::Mode::Create ||
         ::lstat(platform::EncodePath(destination).constData(), &link) == 0 || errno != ENOENT)) {
        m_output.cancel();
        m_newOnlyRefused = true;
        return false;
    }
    m_blockSize = platform::BlockSize(m_output.handle());
    return m_output.hasRoomFor(m_total, spaceNeeded());
}

// Whether the output shares blocks with the sources on device; source is one of them, open.
bool MergeRun::shares(quint64 device, int source)
{
    if (m_blockSize <= 0)
        return false;
    const auto known = m_sharingDevices.constFind(device);
    if (known != m_sharingDevices.cend())
        return *known;
    return *m_sharingDevices.insert(device, platform::CanShareBlocks(source, m_output.handle()));
}

// The new space the join of the measured sources takes where the output is staged.
qint64 MergeRun::spaceNeeded()
{
    std::vector<JoinPart> parts;
    parts.reserve(m_measured.size());
    for (size_t i = 0; i < m_measured.size(); ++i) {
        const platform::SourceInfo &m = m_measured[i];
        bool shareable = false;
        if (m_blockSize > 0 && m.size > 0) {
            if (const auto known = m_sharingDevices.constFind(m.device); known != m_sharingDevices.cend()) {
                shareable = *known;
            } else {
                platform::SourceFile probe;
                shareable = probe.open(m_rest.at(qsizetype(i))) && shares(probe.device(), probe.handle());
            }
        }
        parts.push_back({m.size, shareable});
    }
    return SpaceNeeded(parts, m_blockSize);
}

// Finds the checksum files that concern the join. False when stopped meanwhile.
bool MergeRun::planChecks(const QString &destination)
{
    if (!m_options.checksums)
        return true;
    m_plan = m_options.checksums(m_rest, destination, m_stop);
    SkipWholeShownByParts(m_plan, m_rest);
    m_plannedDestination = destination;
    if (!m_plan.isEmpty())
        m_hasher = std::make_unique<SegmentHasher>(m_plan.wholeKinds());
    return !stopped();
}

void MergeRun::startCopying()
{
    m_phase = MergeProgress::Phase::Copying;
    m_writeback.reset(m_output.handle());
    m_copyStart = Clock::now();
    m_copyStarted = true;
    report();
}

// The join so far must still be the start of the list: an edit that removed or moved a source
// already joined, or put another one before it, makes the join something nobody asked for.
// Otherwise the join goes on with the list as it is now, and its total follows.
bool MergeRun::followEdits()
{
    if (m_host.SourcesRevision() == m_revision)
        return true;
    const SourceList list = m_host.Sources();
    m_revision = list.revision;
    if (list.paths.size() < m_joined.size() || list.paths.isEmpty())
        return false;
    for (qsizetype i = 0; i < m_joined.size(); ++i)
        if (list.paths.at(i) != m_joined.at(i))
            return false;
    m_rest = list.paths.mid(m_joined.size());
    qint64 rest = 0;
    QString ignored; // a source that cannot be opened now is reported when its turn comes
    int ignoredError = 0;
    MeasureSources(m_rest, m_stop, rest, ignored, ignoredError);
    const qint64 current = m_source.isOpen() ? std::max<qint64>(m_left, 0) : 0;
    if (__builtin_add_overflow(m_done, current, &m_total) || __builtin_add_overflow(m_total, rest, &m_total))
        m_total = 0; // beyond 64 bits: shown as unknown
    return true;
}

// Pass 2: copies the sources in list order, a piece at a time.
MergeRun::StepResult MergeRun::copyAll()
{
    for (;;) {
        if (stopped() || !followEdits())
            return {Step::Stopped, {}, {}};
        StepResult result;
        if (m_source.isOpen())
            result = copyPiece();
        else if (m_rest.isEmpty())
            return flushGathered();
        else
            result = openNext();
        if (result.step != Step::Done)
            return result;
    }
}

MergeRun::StepResult MergeRun::openNext()
{
    const QString path = m_rest.takeFirst();
    if (!m_source.open(path, &m_folders))
        return {Step::OpenFailed, path, {.error = m_source.error()}};
    m_joined.append(path);
    m_sources.append({path, m_source.stamp(), false});
    // A source is joined as large as it was when opened, so one that a program keeps writing
    // still ends; one that says it holds nothing is read to its end.
    m_left = m_source.openedSize() > 0 ? m_source.openedSize() : -1;
    m_sourceDone = 0;
    m_sourceShares = m_left > 0 && shares(m_source.device(), m_source.handle());
    if (m_hasher)
        m_hasher->BeginSegment(m_source.handle(), m_plan.sourceKinds(path));
    return {};
}

// Copies the next piece of the open source, or closes it at its end.
MergeRun::StepResult MergeRun::copyPiece()
{
    const qint64 want = m_left >= 0 ? std::min(kPiece, m_left) : kPiece;
    if (want == 0) {
        sourceEnded();
        return {};
    }
    if (gathers())
        return gatherPiece();
    if (const StepResult flushed = flushGathered(); flushed.step != Step::Done)
        return flushed;
    if (clonePiece()) {
        report();
        return {};
    }
    const platform::CopyResult copied =
        m_copy(m_source.handle(), m_sourceDone, m_output.handle(), m_done, want);
    joined(copied.copied);
    m_writeback.wrote(copied.copied);
    if (copied.status == platform::CopyStatus::ReadError)
        return {Step::OpenFailed, m_joined.last(), {.error = copied.error}};
    if (copied.status == platform::CopyStatus::WriteError)
        return {Step::WriteFailed, m_output.destination(), writeFailure(copied.error)};
    if (copied.copied == 0)
        sourceEnded();
    report();
    return {};
}

// Whether the rest of the open source goes into the gathered bytes: a small source that the
// default copy would copy (a test's own copy sees every byte) and that shares no blocks here.
bool MergeRun::gathers() const
{
    return !m_options.copy && m_left > 0 && m_left <= kGatherLimit &&
           !(m_sourceShares && SharesAt(m_done, m_blockSize));
}

MergeRun::StepResult MergeRun::gatherPiece()
{
    if (m_gathered.size() + size_t(m_left) > kGatherBuffer)
        if (const StepResult flushed = flushGathered(); flushed.step != Step::Done)
            return flushed;
    m_gathered.reserve(kGatherBuffer);
    const size_t at = m_gathered.size();
    m_gathered.resize(at + size_t(m_left));
    const ssize_t got = platform::RetryOnInterrupt(
        [&] { return ::pread(m_source.handle(), m_gathered.data() + at, size_t(m_left), m_sourceDone); });
    const int error = errno;
    m_gathered.resize(at + size_t(std::max<ssize_t>(got, 0)));
    if (got < 0)
        return {Step::OpenFailed, m_joined.last(), {.error = error}};
    joined(got);
    if (got == 0)
        sourceEnded(); // it shrank since it was opened
    report();
    return {};
}

// Writes the gathered bytes where they belong in the output.
MergeRun::StepResult MergeRun::flushGathered()
{
    const qint64 size = qint64(m_gathered.size());
    if (!platform::WriteAllAt(m_output.handle(), m_gathered.data(), size, m_done - size))
        return {Step::WriteFailed, m_output.destination(), writeFailure(errno)};
    m_writeback.wrote(size);
    m_gathered.clear();
    return {};
}

// Shares the next stretch of the open source's blocks where the output ends at a whole number
// of blocks: in whole blocks, and to the source's end, whose last block may be partial. Once the
// kernel refuses, the rest of the source is copied.
bool MergeRun::clonePiece()
{
    if (!m_sourceShares || m_left <= 0 || !SharesAt(m_done, m_blockSize))
        return false;
    const qint64 whole = kClonePiece - kClonePiece % m_blockSize;
    const qint64 count = m_left > whole && whole > 0 ? whole : m_left;
    if (!m_clone(m_source.handle(), m_sourceDone, m_output.handle(), m_done, count)) {
        m_sourceShares = false;
        return false;
    }
    joined(count);
    m_shared += count;
    m_writeback.shared(count);
    return true;
}

void MergeRun::joined(qint64 bytes)
{
    if (m_left >= 0)
        m_left -= bytes;
    m_sourceDone += bytes;
    m_done += bytes;
    if (m_hasher)
        m_hasher->Added(bytes);
}

void MergeRun::sourceEnded()
{
    m_sources.last().whole = m_sourceDone == m_source.openedSize();
    m_source.close();
    if (m_hasher)
        m_hasher->EndSegment();
}

// Makes the staged join the destination's content. When Browse chose another file during the
// join, that file is checked as the first one was and the join moves there.
bool MergeRun::putInPlace(const QString &destination)
{
    if (destination == m_output.destination()) {
        m_commit = m_output.commit();
        m_placeReason = {.error = m_commit.error,
                         .needed = m_commit.room.needed,
                         .free = m_commit.room.free,
                         .destination = true};
        return m_commit.placed();
    }
    platform::OutputFile moved;
    m_commit = {};
    m_placeReason = {.destination = true};
    // The staged join shares its blocks with the new file where their file system can.
    if (!moved.open(destination)) {
        m_placeReason.error = moved.error();
    } else if (!moved.hasRoomFor(m_done,
                                 platform::CanShareBlocks(m_output.handle(), moved.handle()) ? 0 : -1)) {
        m_placeReason.error = moved.error() ? moved.error() : ENOSPC;
        m_placeReason.needed = moved.room().needed;
        m_placeReason.free = moved.room().free;
    } else if (!platform::CopyFromStart(m_output.handle(), moved.handle())) {
        m_placeReason.error = errno; // a disk that filled since the check: no sizes to tell
    } else {
        m_commit = moved.commit();
        m_placeReason.needed = m_commit.room.needed;
        m_placeReason.free = m_commit.room.free;
    }
    m_output.cancel();
    return m_commit.placed();
}

JoinVerification MergeRun::checkSources() const
{
    JoinVerification verification;
    HashKinds kinds;
    for (qsizetype i = 0; i < m_joined.size(); ++i) {
        const QList<ChecksumExpectation> expected = m_plan.sources.value(m_joined.at(i));
        if (expected.isEmpty())
            continue;
        const SegmentHasher::Segment &source = m_hasher->Segments().at(size_t(i));
        verification.failure = FirstFailure(expected, source.digests, source.size, m_joined.at(i));
        if (verification.failure) {
            verification.failedSource = true;
            return verification;
        }
        ++verification.sources;
        kinds |= m_plan.sourceKinds(m_joined.at(i));
    }
    for (HashKind kind : AllHashKinds)
        if (kinds.testFlag(kind))
            verification.sourceKinds << HashName(kind);
    return verification;
}

// The joined file's checksums were found for the destination chosen at the start; a join
// moved elsewhere meanwhile goes by another name and is not judged by them.
void MergeRun::checkWhole(JoinVerification &verification, const QString &destination) const
{
    if (m_plan.whole.isEmpty() || destination != m_plannedDestination)
        return;
    verification.failure = FirstFailure(m_plan.whole, m_hasher->Whole(), m_done, destination);
    if (verification.failure)
        return;
    for (HashKind kind : AllHashKinds)
        if (m_plan.wholeKinds().testFlag(kind))
            verification.whole << HashName(kind);
}

MergeResult MergeRun::run()
{
    if (m_options.started)
        m_options.started();
    if (m_host.Sources().paths.isEmpty())
        return end(MergeOutcome::MissingSources);
    if (m_host.Destination().isEmpty())
        return end(MergeOutcome::MissingDestination);
    report();

    const StepResult measured = measure();
    if (measured.step != Step::Done)
        return failed(measured);
    const QString destination = m_host.Destination();
    if (!openOutput(destination))
        return fail(MergeOutcome::WriteFailed, MergeError::CannotWrite, destination,
                    {.error = m_newOnlyRefused   ? EEXIST
                              : m_output.error() ? m_output.error()
                                                 : (m_output.room().needed >= 0 ? ENOSPC : 0),
                     .needed = m_output.room().needed,
                     .free = m_output.room().free,
                     .destination = true});
    if (!planChecks(destination))
        return failed({Step::Stopped, {}, {}});
    if (m_options.checksums) {
        // A part that a checksum file lists and that is not there: the join could never be
        // whole, and a mismatch later would blame the wrong thing.
        const QList<FileCheck> absent = ListedButAbsent(m_rest, m_stop);
        if (stopped())
            return failed({Step::Stopped, {}, {}});
        if (!absent.isEmpty()) {
            m_output.cancel();
            MergeResult result = end(MergeOutcome::MissingParts);
            for (const FileCheck &check : absent)
                result.missingParts << check.file;
            result.missingListedIn = absent.first().checksumFile;
            return result;
        }
    }

    startCopying();
    const StepResult copied = copyAll();
    if (copied.step != Step::Done)
        return failed(copied);
    return finish();
}

// Everything is copied: the disk takes the join, the checksums are judged, and the staged join
// becomes the destination.
MergeResult MergeRun::finish()
{
    m_phase = MergeProgress::Phase::Flushing;
    report();
    // The disk takes the join while the hashing thread catches up with the copy.
    if (!m_output.flushStaged())
        return fail(MergeOutcome::WriteFailed, MergeError::CannotWrite, m_output.destination(),
                    writeFailure(errno));
    if (m_hasher && !m_hasher->Finish()) // a source that cannot be read again, or shrank
        return fail(MergeOutcome::OpenFailed, MergeError::CannotOpen,
                    m_joined.value(m_hasher->FailedSegment()));
    JoinVerification verification;
    if (m_hasher) {
        // A source that is not what its checksum file says makes a join nobody wants.
        verification = checkSources();
        if (verification.failure) {
            m_output.cancel();
            MergeResult result = end(MergeOutcome::ChecksumMismatch);
            result.verification = verification;
            return result;
        }
    }
    verification.unreadable = m_plan.unreadable; // also beside checksum files that were read
    if (m_options.flushed)
        m_options.flushed();
    const std::optional<QString> destination = m_host.BeginPutInPlace();
    if (!destination)
        return failed({Step::Stopped, {}, {}});
    m_phase = MergeProgress::Phase::Finishing;
    report();
    if (m_options.puttingInPlace)
        m_options.puttingInPlace();
    if (m_hasher) {
        checkWhole(verification, *destination);
        if (verification.failure && !m_options.keepMismatchedJoin) {
            m_output.cancel();
            MergeResult result = end(MergeOutcome::ChecksumMismatch);
            result.verification = verification;
            return result;
        }
    }
    if (!putInPlace(*destination)) {
        if (m_commit.error && !m_placeReason.error)
            m_placeReason.error = m_commit.error;
        MergeResult result =
            fail(MergeOutcome::WriteFailed, MergeError::CannotWrite, *destination, m_placeReason);
        result.writtenInPart = m_commit.status == platform::CommitResult::Status::WrittenInPart;
        return result;
    }
    MergeResult result = end(MergeOutcome::Written);
    result.destination = *destination;
    result.verification = verification;
    result.checksumFiles = m_plan.checksumFiles();
    if (m_commit.status == platform::CommitResult::Status::NotDurable)
        result.notDurableError = m_commit.error;
    return result;
}

} // namespace

QString MergeErrorText(MergeError error, const QString &path, const MergeWords &words)
{
    static const MergeWords english;
    const auto wording = [&](QString MergeWords::*text) {
        return (words.*text).isEmpty() ? english.*text : words.*text;
    };
    const auto naming = [&](const QString &text) { return text.contains(u"%1") ? text.arg(path) : text; };
    switch (error) {
    case MergeError::NoSources:
        return wording(&MergeWords::noSources);
    case MergeError::NoDestination:
        return wording(&MergeWords::noDestination);
    case MergeError::CannotOpen:
        return naming(wording(&MergeWords::cannotOpen));
    case MergeError::CannotWrite:
        return naming(wording(&MergeWords::cannotWrite));
    case MergeError::Exception:
        break;
    }
    return wording(&MergeWords::exception);
}

QString NotDurableText(const MergeResult &result, const QString &words)
{
    const QString text = words.isEmpty() ? QString::fromUtf8(NotDurableEnglish) : words;
    return text.arg(result.destination, QString::fromLocal8Bit(std::strerror(result.notDurableError)));
}

QString WrittenInPartText(const MergeResult &result, const QString &reason, const QString &words)
{
    const QString text = words.isEmpty() ? QString::fromUtf8(WrittenInPartEnglish) : words;
    return text.arg(result.errorPath, reason);
}

QString ReasonText(const FailureReason &reason, const ReasonWords &words)
{
    static const ReasonWords english;
    const auto wording = [&](QString ReasonWords::*text) {
        return (words.*text).isEmpty() ? english.*text : words.*text;
    };
    switch (reason.error) {
    case 0:
        return {};
    case ENOSPC:
    case EDQUOT:
        if (reason.needed >= 0 && reason.free >= 0)
            return wording(&ReasonWords::noSpace).arg(SizeText(reason.needed), SizeText(reason.free));
        return wording(&ReasonWords::diskFull);
    case ENOENT:
        return wording(reason.destination ? &ReasonWords::noFolder : &ReasonWords::noFile);
    case EACCES:
    case EPERM:
        return wording(&ReasonWords::noPermission);
    case platform::NotARegularFile:
    case EISDIR:
        return wording(&ReasonWords::notAFile);
    case EFBIG:
        return wording(&ReasonWords::tooLarge);
    default:
        return QString::fromLocal8Bit(std::strerror(reason.error)) + u'.';
    }
}

QString EnglishMergeError(MergeError error, const QString &path)
{
    return MergeErrorText(error, path, MergeWords());
}

ChecksumPlan FindChecksumsFor(const QStringList &sources, const QString &destination, std::stop_token stop)
{
    return FindChecksums(sources, destination, stop);
}

MergeResult MergeFiles(IMergeHost &host, const MergeOptions &options)
{
    try {
        return MergeRun(host, options).run();
    } catch (const std::exception &e) {
        MergeResult result;
        result.outcome = MergeOutcome::Exception;
        result.error = MergeError::Exception;
        result.exceptionText = QString::fromLocal8Bit(e.what());
        return result;
    } catch (...) {
        MergeResult result;
        result.outcome = MergeOutcome::Exception;
        result.error = MergeError::Exception;
        return result;
    }
}
