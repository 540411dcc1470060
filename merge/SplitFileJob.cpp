/*
 * Runs a split through the Job scaffold. Start wraps the job and the current splitter in a Split
 * run, whose Compute hands the splitter the run's stop token and reports each progress step.
 * progressed and ended cast the scaffold's run back to Split to emit the latest progress and the
 * result.
 */
#include "SplitFileJob.h"

// One split of the file it was started with.
class SplitFileJob::Split : public JobRun<JobProgress, SplitResult>
{
public:
    Split(const SplitJob &job, Splitter split) : m_job(job), m_split(std::move(split)) {}

private:
    SplitResult Compute() override
    {
        return m_split(m_job, StopToken(), [this](const JobProgress &p) { Report(p); });
    }

    const SplitJob m_job;
    const Splitter m_split;
};

SplitFileJob::SplitFileJob(QObject *parent) : Job(parent), m_splitter(SplitFile) {}

// The scaffold stops a running split and waits for it.
SplitFileJob::~SplitFileJob() = default;

bool SplitFileJob::Start(const SplitJob &job)
{
    if (Running())
        return false;
    // The run keeps its own copies of job and splitter, so a later SetSplitter leaves a running
    // split unchanged.
    begin(std::make_unique<Split>(job, m_splitter));
    Q_EMIT Started();
    return true;
}

bool SplitFileJob::Stop()
{
    return !Stopping() && requestStop();
}

void SplitFileJob::SetSplitter(Splitter splitter)
{
    // An empty splitter falls back to SplitFile, so a run never calls an empty function.
    m_splitter = splitter ? std::move(splitter) : Splitter(SplitFile);
}

void SplitFileJob::progressed(Job::Run &run)
{
    Q_EMIT Progressed(static_cast<const Split &>(run).Latest());
}

void SplitFileJob::ended(std::unique_ptr<Job::Run> run)
{
    const SplitResult result = static_cast<Split &>(*run).TakeResult();
    Q_EMIT Finished(result);
}
