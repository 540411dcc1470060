#include "MergeJob.h"

#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

// What the owner sets and a join reads, from either thread.
struct MergeJob::Shared
{
    std::mutex mutex;
    QStringList sources;
    QString destination;
    std::atomic<quint64> revision = 0;
};

// One join: the host MergeFiles talks to, and the thread it runs on.
class MergeJob::Run : public IMergeHost
{
public:
    Run(MergeJob &job, const MergeOptions &options) : m_shared(job.m_shared), m_options(options)
    {
        m_thread = std::thread([this, &job] {
            MergeResult result = MergeFiles(*this, m_options);
            {
                std::lock_guard lock(m_mutex);
                m_result = std::move(result);
            }
            // Dropped unharmed when the job is gone by then.
            QMetaObject::invokeMethod(
                &job, [&job, this] { job.ended(this); }, Qt::QueuedConnection);
        });
    }
    ~Run() override
    {
        if (m_thread.joinable())
            m_thread.join();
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
    std::stop_token StopToken() override { return m_stop.get_token(); }
    std::optional<QString> BeginPutInPlace() override
    {
        std::lock_guard lock(m_mutex);
        if (m_stop.stop_requested())
            return std::nullopt;
        m_puttingInPlace = true;
        return Destination();
    }
    void Progress(const MergeProgress &progress) override
    {
        std::lock_guard lock(m_mutex);
        m_progress = progress;
        m_reportedAt = Clock::now();
    }

    // The stop request and the start of the put-in-place exclude each other: whichever comes
    // first decides.
    bool requestStop()
    {
        std::lock_guard lock(m_mutex);
        if (m_puttingInPlace)
            return false;
        m_stop.request_stop();
        return true;
    }
    bool stopRequested() const { return m_stop.stop_requested(); }
    bool puttingInPlace()
    {
        std::lock_guard lock(m_mutex);
        return m_puttingInPlace;
    }
    // The last progress, its time brought up to now while bytes are being copied.
    MergeProgress progress()
    {
        std::lock_guard lock(m_mutex);
        MergeProgress p = m_progress;
        if (p.phase == MergeProgress::Phase::Copying)
            p.elapsed += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_reportedAt);
        return p;
    }
    MergeResult result()
    {
        m_thread.join();
        return m_result;
    }

private:
    std::shared_ptr<Shared> m_shared;
    const MergeOptions m_options;
    std::stop_source m_stop;
    std::mutex m_mutex;
    bool m_puttingInPlace = false;
    MergeProgress m_progress;
    Clock::time_point m_reportedAt = Clock::now();
    MergeResult m_result;
    std::thread m_thread; // last: starts once the members above exist
};

MergeJob::MergeJob(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_timer(new QTimer(this))
{
    m_options.checksums = FindChecksumsFor;
    m_timer->setInterval(std::chrono::milliseconds(100));
    connect(m_timer, &QTimer::timeout, this, &MergeJob::tick);
}

MergeJob::~MergeJob()
{
    if (m_run)
        m_run->requestStop();
    m_run.reset();
}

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
    if (!m_run) {
        begin();
        return;
    }
    m_queued = true;
    m_run->requestStop();
}

bool MergeJob::Stop()
{
    m_queued = false;
    return m_run && m_run->requestStop();
}

bool MergeJob::PuttingInPlace() const
{
    return m_run && m_run->puttingInPlace();
}

bool MergeJob::Stopping() const
{
    return m_run && m_run->stopRequested();
}

void MergeJob::SetProgressInterval(std::chrono::milliseconds interval)
{
    m_timer->setInterval(interval);
}

void MergeJob::begin()
{
    m_run = std::make_unique<Run>(*this, m_options);
    m_timer->start();
    Q_EMIT Started();
}

void MergeJob::ended(Run *run)
{
    if (run != m_run.get())
        return;
    MergeResult result = m_run->result();
    m_run.reset();
    m_timer->stop();
    result.superseded = std::exchange(m_queued, false);
    if (result.superseded)
        begin();
    Q_EMIT Finished(result);
}

void MergeJob::tick()
{
    if (m_run && !m_run->stopRequested())
        Q_EMIT Progressed(m_run->progress());
}
