#pragma once
// Background work as a job: the work runs on a thread of its own while the owner's event loop
// stays on top, and the owner hears of its progress and its end on its own thread. A kind of
// work is a Job::Run (usually a JobRun) that a Job subclass begins and turns into its signals;
// a function run once is a FunctionJob.

#include <QObject>

#include <chrono>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class QTimer;

class Job : public QObject
{
    Q_OBJECT

public:
    class Run;

    // Stops the running work and waits for its thread. Work past its point of no return is let
    // finish first.
    ~Job() override;

    // Whether work runs, or has ended and its end is not yet handled on the owner's thread.
    bool Running() const { return bool(m_run); }
    // Whether Stop was asked of the running work: it ends early, and no progress comes any more.
    bool Stopping() const;
    // How often the running work's progress is read (by default ten times a second).
    void SetProgressInterval(std::chrono::milliseconds interval);

protected:
    explicit Job(QObject *parent = nullptr);

    // Starts run's work on a thread of its own; no other may be running.
    void begin(std::unique_ptr<Run> run);
    // Asks the running work to stop. False when none runs or it is past its point of no return.
    bool requestStop();
    Run *current() const { return m_run.get(); }

    // On the owner's thread, every progress interval while the work runs and no stop was asked.
    virtual void progressed(Run &run);
    // On the owner's thread, once run's work has returned and its thread has ended. Running() is
    // false by then, so another run may begin here.
    virtual void ended(std::unique_ptr<Run> run) = 0;

private:
    void finish(Run *run);
    void tick();

    std::unique_ptr<Run> m_run;
    QTimer *m_timer;
};

// One run of a job's work. Work runs on the job's thread; the rest may be called from any thread.
class Job::Run
{
public:
    Run() = default;
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;
    virtual ~Run();

    // The stop the work looks at between its steps.
    std::stop_token StopToken() const { return m_stop.get_token(); }
    bool StopRequested() const { return m_stop.stop_requested(); }
    // Asks the work to stop; false, and nothing asked, once it is past its point of no return.
    bool RequestStop();
    // Called by the work where stopping would do more harm than finishing (a file being put in
    // place): from then on a stop no longer applies. False, and nothing changes, when a stop was
    // asked first; the two exclude each other.
    bool PassPointOfNoReturn();
    bool PastPointOfNoReturn() const;

protected:
    // The work itself, on the job's thread.
    virtual void Work() = 0;

private:
    friend class Job;
    std::stop_source m_stop;
    mutable std::mutex m_mutex; // orders a stop request and the point of no return
    bool m_pastPointOfNoReturn = false;
    std::thread m_thread;
};

// A run that reports progress of one type and ends with a result of another.
template <class Progress, class Result> class JobRun : public Job::Run
{
public:
    // From the work: how far it is now.
    void Report(const Progress &progress)
    {
        std::lock_guard lock(m_progressMutex);
        m_progress = progress;
    }
    // The last progress reported.
    Progress Latest() const
    {
        std::lock_guard lock(m_progressMutex);
        return m_progress;
    }
    // On the owner's thread, once the run has ended.
    Result TakeResult() { return std::move(m_result); }

protected:
    // The work, on the job's thread; what it returns is the run's result.
    virtual Result Compute() = 0;

private:
    // The thread's end is joined before the result is read: no lock needed for it.
    void Work() final { m_result = Compute(); }

    mutable std::mutex m_progressMutex;
    Progress m_progress{};
    Result m_result{};
};
