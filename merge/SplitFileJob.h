#pragma once
// A split as a job: SplitFile runs on a thread of its own and the owner hears of its progress and
// its end by signals, delivered on the owner's thread. One split runs at a time.

#include "Job.h"
#include "JobProgress.h"
#include "Split.h"

#include <functional>
#include <memory>

class SplitFileJob : public Job
{
    Q_OBJECT

public:
    explicit SplitFileJob(QObject *parent = nullptr);
    // Stops a running split and waits for its thread (which looks at the stop between pieces).
    ~SplitFileJob() override;

    // Starts the split job asks for; false (nothing started) while a split runs.
    bool Start(const SplitJob &job);
    // Ends the running split; Finished still comes, with the outcome Stopped. False when none
    // runs.
    bool Stop();
    using Job::Running;

    // How often Progressed comes while a split runs (by default ten times a second).
    using Job::SetProgressInterval;
    // What splits: SplitFile unless a test holds or replaces it.
    using Splitter = std::function<SplitResult(const SplitJob &, std::stop_token, const JobProgressFn &)>;
    void SetSplitter(Splitter splitter);

Q_SIGNALS:
    void Started();
    // How far the running split is. Nothing comes after Stop.
    void Progressed(const JobProgress &progress);
    void Finished(const SplitResult &result);

protected:
    void progressed(Job::Run &run) override;
    void ended(std::unique_ptr<Job::Run> run) override;

private:
    class Split;

    Splitter m_splitter;
};
