/*
 * Runs one Run's work on its own thread while a timer on the owner's thread reads progress. The
 * worker queues finish back to the owner's thread; finish joins the thread and hands the Run to
 * ended. One mutex guards both the stop request and the point of no return, so whichever comes
 * first shuts out the other.
 */
#include "Job.h"

#include <QTimer>

Job::Job(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(std::chrono::milliseconds(100));
    connect(m_timer, &QTimer::timeout, this, &Job::tick);
}

Job::~Job()
{
    if (!m_run)
        return;
    m_run->RequestStop();
    // Work past its point of no return ignores the stop, so this join may wait for it to finish.
    m_run->m_thread.join();
    // Its end, already posted or not, is dropped with this object.
}

bool Job::Stopping() const
{
    return m_run && m_run->StopRequested();
}

void Job::SetProgressInterval(std::chrono::milliseconds interval)
{
    m_timer->setInterval(interval);
}

void Job::begin(std::unique_ptr<Run> run)
{
    Q_ASSERT(!m_run);
    Run *started = run.get();
    m_run = std::move(run);
    // m_run is set before the thread starts, so finish sees started as the current run.
    started->m_thread = std::thread([this, started] {
        started->Work();
        // Removed unhandled when the job is destroyed first: its destructor waits for this thread.
        QMetaObject::invokeMethod(
            this, [this, started] { finish(started); }, Qt::QueuedConnection);
    });
    m_timer->start();
}

bool Job::requestStop()
{
    return m_run && m_run->RequestStop();
}

void Job::progressed(Run &) {}

void Job::finish(Run *run)
{
    // A queued end of a run that is no longer current is ignored.
    if (run != m_run.get())
        return;
    std::unique_ptr<Run> ended = std::move(m_run);
    ended->m_thread.join();
    m_timer->stop();
    // m_run is already empty here, so ended may begin another run.
    this->ended(std::move(ended));
}

void Job::tick()
{
    // Nothing paints over a stop.
    if (m_run && !m_run->StopRequested())
        progressed(*m_run);
}

Job::Run::~Run() = default;

bool Job::Run::RequestStop()
{
    std::lock_guard lock(m_mutex);
    if (m_pastPointOfNoReturn)
        return false;
    m_stop.request_stop();
    return true;
}

bool Job::Run::PassPointOfNoReturn()
{
    std::lock_guard lock(m_mutex);
    if (m_stop.stop_requested())
        return false;
    m_pastPointOfNoReturn = true;
    return true;
}

bool Job::Run::PastPointOfNoReturn() const
{
    std::lock_guard lock(m_mutex);
    return m_pastPointOfNoReturn;
}
