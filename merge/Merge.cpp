#include "Merge.h"

#include "JoinHasher.h"
#include "OutputFile.h"
#include "Worker.h"

#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Bytes per copy call: a stop request is noticed between two of them.
constexpr qint64 kPiece = qint64(8) << 20;
// The output is handed to the disk in segments of this size, and at most kLag segments may be
// on their way at once, so the output never runs far ahead of the disk and the final flush
// has little left to do.
constexpr qint64 kSegment = qint64(8) << 20;
constexpr qint64 kLag = 4;

// Keeps the output of one join close behind the disk. Worker thread only.
class Writeback
{
public:
    void reset(int fd)
    {
        m_fd = fd;
        m_written = m_started = 0;
    }
    void wrote(qint64 bytes)
    {
        m_written += bytes;
        while (m_written - m_started >= kSegment) {
            platform::StartWriteback(m_fd, m_started, kSegment);
            m_started += kSegment;
            const qint64 settled = m_started - kLag * kSegment;
            if (settled >= 0)
                platform::WaitWriteback(m_fd, settled, kSegment);
        }
    }

private:
    int m_fd = -1;
    qint64 m_written = 0;
    qint64 m_started = 0;
};

class MergeRun
{
public:
    MergeRun(IMergeHost &host, const MergeOptions &options)
        : m_host(host), m_options(options),
          m_copy(options.copy ? options.copy : std::function(platform::CopyBytes))
    {
    }
    ~MergeRun() { m_interrupt = true; } // a task still running returns at its next piece

    MergeResult run();

private:
    // How a task on the worker ended.
    enum class Step { Done, PumpPoint, Interrupted, OpenFailed, ReadFailed, WriteFailed };
    struct StepResult
    {
        Step step = Step::Done;
        QString path;
    };

    MergeResult end(MergeOutcome outcome);
    MergeResult fail(MergeOutcome outcome, MergeError error, const QString &path);

    // Runs task on the worker and pumps by time until it has ended. With interruptible set, a
    // stop request or a change of the sources makes the task return early.
    void await(const std::function<void()> &task, bool interruptible);
    void pump();
    MergeProgress progress() const;
    QStringList sourcesFrom(int first);
    bool sourcesChanged() { return m_host.SourcesRevision() != m_revision; }

    StepResult measure();
    bool stillJoinsTheList();
    std::optional<MergeResult> refuseWithoutFiles();
    void startCopying();
    StepResult copyAll();
    MergeResult finish();
    StepResult copyBatch(const QStringList &paths);
    StepResult copyOpenSource();
    StepResult sourceEnded();
    bool putInPlace(const QString &destination);
    bool planChecks(const QString &destination);
    JoinVerification checkSources() const;
    void checkWhole(JoinVerification &verification, const QString &destination) const;

    IMergeHost &m_host;
    const MergeOptions &m_options;
    const std::function<platform::CopyResult(int, int, qint64)> m_copy;

    MergeProgress::Phase m_phase = MergeProgress::Phase::Measuring;
    Clock::time_point m_lastPump;
    Clock::time_point m_copyStart;
    bool m_copyStarted = false;
    quint64 m_revision = 0;

    // Shared with the worker; the GUI thread touches the rest only while no task runs.
    std::atomic<bool> m_interrupt = false;
    std::atomic<qint64> m_done = 0;

    qint64 m_total = 0;
    qint64 m_interval = 0;         // pump every this many bytes of a source; 0: never
    qint64 m_counter = 0;          // bytes of the current source since its last pump
    qint64 m_left = 0;             // bytes of the current source still to copy; -1: to its end
    QStringList m_joined;          // the sources started so far, in order
    platform::SourceFile m_source; // the source being copied, open across pumps
    platform::OutputFile m_output;
    Writeback m_writeback;
    ChecksumPlan m_plan;                  // read by the worker only while it copies
    QString m_plannedDestination;         // the destination m_plan was made for
    std::unique_ptr<JoinHasher> m_hasher; // set when the plan has anything to check
    std::stop_source m_planStop;          // Stop during the planning of the checks
    platform::CommitResult m_commit;      // how the join was put in place

    Worker m_worker; // last: ends before anything its task uses
};

MergeResult MergeRun::end(MergeOutcome outcome)
{
    MergeResult result;
    result.outcome = outcome;
    result.bytes = m_done;
    if (m_copyStarted)
        result.elapsed = duration_cast<milliseconds>(Clock::now() - m_copyStart);
    if (outcome == MergeOutcome::Written)
        result.destination = m_output.destination();
    return result;
}

MergeResult MergeRun::fail(MergeOutcome outcome, MergeError error, const QString &path)
{
    m_output.cancel();
    m_host.ShowError(error, path);
    return end(outcome);
}

void MergeRun::await(const std::function<void()> &task, bool interruptible)
{
    m_worker.start(task);
    for (;;) {
        const auto untilPump =
            std::max(Clock::duration::zero(), m_lastPump + m_options.pumpInterval - Clock::now());
        if (m_worker.wait(untilPump))
            return;
        pump();
        if (m_host.StopRequested())
            m_planStop.request_stop();
        if (interruptible && (m_host.StopRequested() || sourcesChanged()))
            m_interrupt = true;
    }
}

void MergeRun::pump()
{
    m_host.ProcessMessages();
    m_lastPump = Clock::now();
    m_host.ShowProgress(progress());
}

MergeProgress MergeRun::progress() const
{
    MergeProgress p;
    p.phase = m_phase;
    p.done = m_done;
    p.total = m_total;
    if (m_copyStarted)
        p.elapsed = duration_cast<milliseconds>(Clock::now() - m_copyStart);
    return p;
}

QStringList MergeRun::sourcesFrom(int first)
{
    QStringList paths;
    const int count = m_host.SourceCount();
    paths.reserve(std::max(0, count - first));
    for (int i = first; i < count; ++i)
        paths.append(m_host.Source(i));
    return paths;
}

// Pass 1: every source must open; their sizes make the total. A list changed meanwhile is
// measured again.
MergeRun::StepResult MergeRun::measure()
{
    for (;;) {
        m_revision = m_host.SourcesRevision();
        const QStringList paths = sourcesFrom(0);
        if (paths.isEmpty())
            return {Step::Interrupted, {}};
        StepResult result;
        qint64 total = 0;
        bool overflow = false;
        m_interrupt = false;
        await(
            [&] {
                for (const QString &path : paths) {
                    if (m_interrupt) {
                        result.step = Step::Interrupted;
                        return;
                    }
                    platform::SourceFile source;
                    if (!source.open(path)) {
                        result = {Step::OpenFailed, path};
                        return;
                    }
                    overflow = overflow || __builtin_add_overflow(
                                               total, std::max<qint64>(source.openedSize(), 0), &total);
                }
            },
            true);
        if (m_host.StopRequested())
            return {Step::Interrupted, {}};
        if (sourcesChanged())
            continue;
        if (result.step != Step::Done)
            return result;
        if (overflow)
            return {Step::WriteFailed, {}};
        m_total = total;
        return result;
    }
}

// The join so far must still be the start of the list: an edit that removed or moved a source
// already joined, or put another one before it, makes the join something nobody asked for.
bool MergeRun::stillJoinsTheList()
{
    const int count = m_host.SourceCount();
    if (count == 0 || count < m_joined.size())
        return false;
    for (int i = 0; i < m_joined.size(); ++i)
        if (m_host.Source(i) != m_joined.at(i))
            return false;
    return true;
}

// Pass 2: copies the sources in list order. Between pumps nothing can change the list, so the
// worker gets every source still to join at once and returns at a pump point of the copy, at
// the end, or when a time pump brought a stop request or a change of the list.
MergeRun::StepResult MergeRun::copyAll()
{
    m_revision = m_host.SourcesRevision();
    for (;;) {
        if (m_host.StopRequested())
            return {Step::Interrupted, {}};
        if (sourcesChanged()) {
            if (!stillJoinsTheList())
                return {Step::Interrupted, {}};
            m_revision = m_host.SourcesRevision();
        }
        const QStringList rest = sourcesFrom(int(m_joined.size()));
        if (rest.isEmpty() && !m_source.isOpen())
            return {Step::Done, {}};
        StepResult result;
        m_interrupt = false;
        await([&] { result = copyBatch(rest); }, true);
        if (result.step == Step::PumpPoint) {
            pump();
            continue;
        }
        if (result.step != Step::Done && result.step != Step::Interrupted)
            return result;
    }
}

// Worker thread: finishes the open source, then copies paths one after the other.
MergeRun::StepResult MergeRun::copyBatch(const QStringList &paths)
{
    for (qsizetype next = 0;;) {
        if (!m_source.isOpen()) {
            if (next == paths.size())
                return {Step::Done, {}};
            if (m_interrupt)
                return {Step::Interrupted, {}};
            const QString &path = paths.at(next++);
            if (!m_source.open(path))
                return {Step::OpenFailed, path};
            m_joined.append(path);
            m_counter = 0;
            // A source is joined as large as it was when opened, so one that a program keeps
            // writing still ends; one that says it holds nothing is read to its end.
            m_left = m_source.openedSize() > 0 ? m_source.openedSize() : -1;
            if (m_hasher)
                m_hasher->beginSource(m_plan.sourceKinds(path));
        }
        const StepResult result = copyOpenSource();
        if (result.step != Step::Done)
            return result;
    }
}

// Worker thread: copies the open source to its end (Done, the source closed) or to its next
// pump point.
MergeRun::StepResult MergeRun::copyOpenSource()
{
    for (;;) {
        if (m_interrupt)
            return {Step::Interrupted, {}};
        qint64 want = m_interval > 0 ? std::min(m_interval - m_counter, kPiece) : kPiece;
        if (m_left >= 0)
            want = std::min(want, m_left);
        if (want == 0)
            return sourceEnded();
        const platform::CopyResult copied = m_copy(m_source.handle(), m_output.handle(), want);
        if (m_left >= 0)
            m_left -= copied.copied;
        m_done += copied.copied;
        if (m_hasher)
            m_hasher->joined(copied.copied);
        m_writeback.wrote(copied.copied);
        if (copied.status == platform::CopyStatus::ReadError)
            return {Step::ReadFailed, m_joined.last()};
        if (copied.status == platform::CopyStatus::WriteError)
            return {Step::WriteFailed, m_output.destination()};
        m_counter += copied.copied;
        if (m_interval > 0 && m_counter == m_interval) {
            m_counter = 0;
            return {Step::PumpPoint, {}};
        }
        if (copied.copied < want)
            return sourceEnded();
    }
}

MergeRun::StepResult MergeRun::sourceEnded()
{
    m_source.close();
    if (m_hasher)
        m_hasher->endSource();
    return {Step::Done, {}};
}

// Worker thread: makes the staged join the destination's content. When Browse chose another
// file during the join, that file is checked as the first one was and the join moves there.
bool MergeRun::putInPlace(const QString &destination)
{
    if (destination == m_output.destination())
        return (m_commit = m_output.commit()).placed();
    platform::OutputFile moved;
    m_commit = {};
    if (moved.open(destination) && moved.hasRoomFor(m_done) &&
        platform::CopyFromStart(m_output.handle(), moved.handle()))
        m_commit = moved.commit();
    m_commit.error = m_commit.error ? m_commit.error : moved.error();
    m_output.cancel();
    return m_commit.placed();
}

// The destination, with the system's reason when there is one beyond a full disk.
QString withReason(const QString &path, int error)
{
    if (error == 0 || error == ENOSPC || error == EDQUOT)
        return path;
    return path + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) + u')';
}

// Finds the checksum files that concern the join, off the GUI thread. False when stopped.
bool MergeRun::planChecks(const QString &destination)
{
    const QStringList listed = sourcesFrom(0);
    const std::stop_token stop = m_planStop.get_token();
    await([&] { m_plan = m_options.checksums(listed, destination, stop); }, false);
    m_plannedDestination = destination;
    if (!m_plan.isEmpty())
        m_hasher = std::make_unique<JoinHasher>(m_output.handle(), m_plan.wholeKinds());
    return !m_planStop.stop_requested() && !m_host.StopRequested();
}

JoinVerification MergeRun::checkSources() const
{
    JoinVerification verification;
    HashKinds kinds;
    for (qsizetype i = 0; i < m_joined.size(); ++i) {
        const QList<ChecksumExpectation> expected = m_plan.sources.value(m_joined.at(i));
        if (expected.isEmpty())
            continue;
        verification.failure = FirstFailure(expected, m_hasher->sources().at(size_t(i)),
                                            m_hasher->sourceSizes().at(size_t(i)), m_joined.at(i));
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
    verification.failure = FirstFailure(m_plan.whole, m_hasher->whole(), m_done, destination);
    if (verification.failure)
        return;
    for (HashKind kind : AllHashKinds)
        if (m_plan.wholeKinds().testFlag(kind))
            verification.whole << HashName(kind);
}

// Without sources or a destination there is nothing to join: the user is asked for them.
std::optional<MergeResult> MergeRun::refuseWithoutFiles()
{
    if (m_host.SourceCount() == 0) {
        m_host.ShowError(MergeError::NoSources, {});
        m_host.AddSources();
        return end(MergeOutcome::MissingSources);
    }
    if (m_host.Destination().isEmpty()) {
        m_host.ShowError(MergeError::NoDestination, {});
        m_host.ChooseDestination();
        return end(MergeOutcome::MissingDestination);
    }
    return std::nullopt;
}

void MergeRun::startCopying()
{
    m_phase = MergeProgress::Phase::Copying;
    m_interval = m_total / 9;
    m_writeback.reset(m_output.handle());
    m_copyStart = Clock::now();
    m_copyStarted = true;
    m_host.ShowProgress(progress());
}

MergeResult MergeRun::run()
{
    if (std::optional<MergeResult> refused = refuseWithoutFiles())
        return *refused;
    m_lastPump = Clock::now();

    const StepResult measured = measure();
    if (measured.step == Step::Interrupted)
        return end(MergeOutcome::Stopped);
    if (measured.step == Step::OpenFailed)
        return fail(MergeOutcome::OpenFailed, MergeError::CannotOpen, measured.path);

    // A destination that cannot take the join, or a disk without room for it, is reported
    // before anything is copied. So is a total beyond 64 bits.
    const QString destination = m_host.Destination();
    bool ready = false;
    if (measured.step != Step::WriteFailed)
        await([&] { ready = m_output.open(destination) && m_output.hasRoomFor(m_total); }, false);
    if (!ready)
        return fail(MergeOutcome::WriteFailed, MergeError::CannotWrite,
                    withReason(destination, m_output.error()));

    if (m_options.checksums && !planChecks(destination)) {
        m_output.cancel();
        return end(MergeOutcome::Stopped);
    }

    startCopying();
    const StepResult copied = copyAll();
    m_source.close();
    switch (copied.step) {
    case Step::Done:
        return finish();
    case Step::OpenFailed:
    case Step::ReadFailed:
        return fail(MergeOutcome::OpenFailed, MergeError::CannotOpen, copied.path);
    case Step::WriteFailed:
        return fail(MergeOutcome::WriteFailed, MergeError::CannotWrite, copied.path);
    default:
        m_output.cancel();
        return end(MergeOutcome::Stopped);
    }
}

// Everything is copied: the disk takes the join, the checksums are judged, and the staged join
// becomes the destination.
MergeResult MergeRun::finish()
{
    m_phase = MergeProgress::Phase::Finishing;
    m_host.ShowProgress(progress());
    JoinVerification verification;
    verification.unreadable = m_plan.unreadable;
    if (m_hasher) {
        // The disk takes the join while the hashing thread catches up with the copy.
        bool hashed = false;
        await([&] { hashed = m_output.flushStaged() && m_hasher->finish(); }, false);
        if (!hashed)
            return fail(MergeOutcome::WriteFailed, MergeError::CannotWrite, m_output.destination());
    }
    const QString finalDestination = m_host.Destination();
    if (m_hasher) {
        // A source that is not what its checksum file says makes a join nobody wants.
        verification = checkSources();
        verification.unreadable = m_plan.unreadable;
        if (!verification.failure)
            checkWhole(verification, finalDestination);
        if (verification.failure && (verification.failedSource || !m_options.keepMismatchedJoin)) {
            m_output.cancel();
            MergeResult result = end(MergeOutcome::ChecksumMismatch);
            result.verification = verification;
            return result;
        }
    }
    bool placed = false;
    await([&] { placed = putInPlace(finalDestination); }, false);
    if (!placed)
        return fail(MergeOutcome::WriteFailed, MergeError::CannotWrite,
                    withReason(finalDestination, m_commit.error));
    MergeResult result = end(MergeOutcome::Written);
    result.destination = finalDestination;
    result.verification = verification;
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

QString EnglishMergeError(MergeError error, const QString &path)
{
    return MergeErrorText(error, path, MergeWords());
}

MergeResult MergeFiles(IMergeHost &host, const MergeOptions &options)
{
    try {
        return MergeRun(host, options).run();
    } catch (...) {
        host.ShowError(MergeError::Exception, {});
        MergeResult result;
        result.outcome = MergeOutcome::Exception;
        return result;
    }
}
