/*
 * Runs one check at a time on a job run: Start hands the files and a copy of the current verifier
 * to a new Check, whose Compute calls the verifier with the run's stop token and passes each
 * progress report on; the Job base then calls progressed and ended, which turn the run's latest
 * progress and its taken result into signals.
 */
#include "CheckJob.h"

// One check of the files it was started with.
class CheckJob::Check : public JobRun<JobProgress, VerifyResult>
{
public:
    Check(const QStringList &files, Verifier verify) : m_files(files), m_verify(std::move(verify)) {}

private:
    VerifyResult Compute() override
    {
        return m_verify(m_files, StopToken(), [this](const JobProgress &p) { Report(p); });
    }

    const QStringList m_files;
    const Verifier m_verify;
};

CheckJob::CheckJob(QObject *parent) : Job(parent), m_verifier(VerifyFiles) {}

// The scaffold stops a running check and waits for it.
CheckJob::~CheckJob() = default;

bool CheckJob::Start(const QStringList &files)
{
    if (Running())
        return false;
    // The run holds its own copy of the verifier, so SetVerifier during a check changes only the
    // next one.
    begin(std::make_unique<Check>(files, m_verifier));
    Q_EMIT Started();
    return true;
}

bool CheckJob::Stop()
{
    return !Stopping() && requestStop();
}

void CheckJob::SetVerifier(Verifier verifier)
{
    // An empty verifier falls back to VerifyFiles, so a check never calls an empty function.
    m_verifier = verifier ? std::move(verifier) : Verifier(VerifyFiles);
}

void CheckJob::progressed(Job::Run &run)
{
    // Start begins no run but a Check, so the cast holds.
    Q_EMIT Progressed(static_cast<const Check &>(run).Latest());
}

void CheckJob::ended(std::unique_ptr<Job::Run> run)
{
    const VerifyResult result = static_cast<Check &>(*run).TakeResult();
    Q_EMIT Finished(result);
}
