#pragma once
// A join as a job: it runs MergeFiles on a thread of its own and tells its owner of its progress
// and its end by signals, delivered on the owner's thread. The owner's event loop stays on top
// throughout; nothing waits for the disk but the job's own thread.
//
// The owner keeps the job up to date with the sources and the destination as the user edits
// them; a join reads them as they are when it needs them. One join runs at a time, so one
// destination never has two writers: a join asked for while another runs begins only once the
// other has ended.

#include "Job.h"
#include "Merge.h"

#include <memory>

class MergeJob : public Job
{
    Q_OBJECT

public:
    explicit MergeJob(QObject *parent = nullptr);
    // Stops a running join and waits for its thread; a join being put in place is finished
    // first, so the destination is never left half-written.
    ~MergeJob() override;

    // How the next joins copy and what they check.
    void SetOptions(const MergeOptions &options);
    // The sources in join order. A running join follows: rows after the part already joined are
    // joined too, and an edit of that part ends the join, leaving the destination as it was.
    void SetSources(const QStringList &paths);
    // Where joins go. A running join that is not yet being put in place goes there instead.
    void SetDestination(const QString &path);

    // Starts a join of the sources into the destination as they are then. A join already
    // running is stopped first (or, when it is being put in place, left to finish), and the new
    // one begins once it has ended.
    void Start();
    // Ends the running join, which leaves the destination as it was, and drops a join asked for
    // after it. False when no join runs or the running one is being put in place: that one ends
    // by itself, with the destination holding it.
    bool Stop();
    // Whether a join runs or waits to run.
    using Job::Running;
    // Whether the running join is being put in place (Stop no longer applies).
    bool PuttingInPlace() const;
    // Whether Stop was asked of the running join: it ends without writing, whatever comes next.
    using Job::Stopping;

    // How often Progressed comes while a join runs (by default ten times a second).
    using Job::SetProgressInterval;

Q_SIGNALS:
    // A join began.
    void Started();
    // How far the running join is. Nothing comes after Stop.
    void Progressed(const MergeProgress &progress);
    // A join ended. When another was asked for meanwhile, that one has already begun and
    // result.superseded is set.
    void Finished(const MergeResult &result);

protected:
    void progressed(Job::Run &run) override;
    void ended(std::unique_ptr<Job::Run> run) override;

private:
    struct Shared;
    class Join;
    void beginJoin();

    std::shared_ptr<Shared> m_shared;
    MergeOptions m_options;
    bool m_queued = false;
};
