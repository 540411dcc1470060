#include "MergeJob.h"

#include <atomic>
#include <mutex>

using Clock = std::chrono::steady_clock;

// What the owner sets and a join reads, from either thread.
struct MergeJob::Shared
{
    std::mutex mutex;
    QStringList sources;
    QString destination;
    std::atomic<quint64> revision = 0;
};

namespace {

// How far a join is, and when it said so.
struct Stamped
{
    MergeProgress progress;
    Clock::time_point at = Clock::now();
};

} // namespace

// One join: the host MergeFiles talks to. Putting the join in place is its point of no return.
class MergeJob::Join : public JobRun<Stamped, MergeResult>, public IMergeHost
{
public:
    Join(std::shared_ptr<Shared> shared, const MergeOptions &options)
        : m_shared(std::move(shared)), m_options(options)
    {
    }

    SourceList Sources() override
    {
        std::lock_guard lock(m_shared->mutex);
        return {m_shared->sources, m_shared->revision};
    }
    quint64 SourcesRevision() override { return m_shared->revision; }
    QString Destination() override
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->destination;
    }
    std::stop_token StopToken() override { return Run::StopToken(); }
    std::optional<QString> BeginPutInPlace() override
    {
        if (!PassPointOfNoReturn())
            return std::nullopt;
        return Destination();
    }
    void Progress(const MergeProgress &progress) override { Report({progress, Clock::now()}); }

    // The last progress, its time brought up to now while bytes are being copied.
    MergeProgress progress() const
    {
        const Stamped last = Latest();
        MergeProgress p = last.progress;
        if (p.phase == MergeProgress::Phase::Copying)
            p.elapsed += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last.at);
        return p;
    }

private:
    MergeResult Compute() override { return MergeFiles(*this, m_options); }

    const std::shared_ptr<Shared> m_shared;
    const MergeOptions m_options;
};

MergeJob::MergeJob(QObject *parent) : Job(parent), m_shared(std::make_shared<Shared>())
{
    m_options.checksums = FindChecksumsFor;
}

// The scaffold stops the join (unless it is being put in place) and waits for it.
MergeJob::~MergeJob() = default;

void MergeJob::SetOptions(const MergeOptions &options)
{
    m_options = options;
}

void MergeJob::SetSources(const QStringList &paths)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->sources = paths;
    ++m_shared->revision;
}

void MergeJob::SetDestination(const QString &path)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->destination = path;
}

void MergeJob::Start()
{
    if (!Running()) {
        beginJoin();
        return;
    }
    m_queued = true;
    requestStop();
}

bool MergeJob::Stop()
{
    m_queued = false;
    return requestStop();
}

bool MergeJob::PuttingInPlace() const
{
    return current() && current()->PastPointOfNoReturn();
}

void MergeJob::beginJoin()
{
    begin(std::make_unique<Join>(m_shared, m_options));
    Q_EMIT Started();
}

void MergeJob::progressed(Job::Run &run)
{
    Q_EMIT Progressed(static_cast<const Join &>(run).progress());
}

void MergeJob::ended(std::unique_ptr<Job::Run> run)
{
    MergeResult result = static_cast<Join &>(*run).TakeResult();
    run.reset();
    result.superseded = std::exchange(m_queued, false);
    if (result.superseded)
        beginJoin();
    Q_EMIT Finished(result);
}
