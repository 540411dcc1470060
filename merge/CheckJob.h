#pragma once
// A check of files against their checksum files as a job: VerifyFiles runs on a thread of its
// own and the owner hears of its progress and its end by signals, delivered on the owner's
// thread. One check runs at a time.

#include "Job.h"
#include "JobProgress.h"
#include "Verify.h"

#include <QStringList>

#include <functional>
#include <memory>

class CheckJob : public Job
{
    Q_OBJECT

public:
    explicit CheckJob(QObject *parent = nullptr);
    // Stops a running check and waits for its thread (which looks at the stop between reads).
    ~CheckJob() override;

    // Starts checking files; false (nothing started) while a check runs.
    bool Start(const QStringList &files);
    // Ends the running check; Finished still comes, with result.stopped set. False when none runs.
    bool Stop();
    using Job::Running;

    // How often Progressed comes while a check runs (by default ten times a second).
    using Job::SetProgressInterval;
    // What checks the files: VerifyFiles unless a test holds or replaces it.
    using Verifier = std::function<VerifyResult(const QStringList &, std::stop_token, const JobProgressFn &)>;
    void SetVerifier(Verifier verifier);

Q_SIGNALS:
    void Started();
    // How far the running check is. Nothing comes after Stop.
    void Progressed(const JobProgress &progress);
    void Finished(const VerifyResult &result);

protected:
    void progressed(Job::Run &run) override;
    void ended(std::unique_ptr<Job::Run> run) override;

private:
    class Check;

    Verifier m_verifier;
};
