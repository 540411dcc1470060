#include "CheckJob.h"

#include <QTimer>

#include <mutex>
#include <thread>

// One check and the thread it runs on.
class CheckJob::Run
{
public:
    Run(CheckJob &job, const QStringList &files)
    {
        m_thread = std::thread([this, &job, files, verify = job.m_verifier] {
            VerifyResult result = verify(files, m_stop.get_token(), [this](const JobProgress &p) {
                std::lock_guard lock(m_mutex);
                m_progress = p;
            });
            {
                std::lock_guard lock(m_mutex);
                m_result = std::move(result);
            }
            QMetaObject::invokeMethod(
                &job, [&job, this] { job.ended(this); }, Qt::QueuedConnection);
        });
    }
    ~Run()
    {
        m_stop.request_stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    void requestStop() { m_stop.request_stop(); }
    bool stopRequested() const { return m_stop.stop_requested(); }
    JobProgress progress()
    {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }
    VerifyResult result()
    {
        m_thread.join();
        return m_result;
    }

private:
    std::stop_source m_stop;
    std::mutex m_mutex;
    JobProgress m_progress;
    VerifyResult m_result;
    std::thread m_thread; // last: starts once the members above exist
};

CheckJob::CheckJob(QObject *parent) : QObject(parent), m_verifier(VerifyFiles), m_timer(new QTimer(this))
{
    m_timer->setInterval(std::chrono::milliseconds(100));
    connect(m_timer, &QTimer::timeout, this, &CheckJob::tick);
}

CheckJob::~CheckJob() = default;

bool CheckJob::Start(const QStringList &files)
{
    if (m_run)
        return false;
    m_run = std::make_unique<Run>(*this, files);
    m_timer->start();
    Q_EMIT Started();
    return true;
}

bool CheckJob::Stop()
{
    if (!m_run || m_run->stopRequested())
        return false;
    m_run->requestStop();
    return true;
}

void CheckJob::SetProgressInterval(std::chrono::milliseconds interval)
{
    m_timer->setInterval(interval);
}

void CheckJob::SetVerifier(Verifier verifier)
{
    m_verifier = verifier ? std::move(verifier) : Verifier(VerifyFiles);
}

void CheckJob::ended(Run *run)
{
    if (run != m_run.get())
        return;
    const VerifyResult result = m_run->result();
    m_run.reset();
    m_timer->stop();
    Q_EMIT Finished(result);
}

void CheckJob::tick()
{
    if (m_run && !m_run->stopRequested())
        Q_EMIT Progressed(m_run->progress());
}
