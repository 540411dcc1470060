#pragma once
// A function run once on a thread of its own, its result handed to its owner on the owner's
// thread: work that has no progress to tell and that a newer request may make unwanted.

#include "Job.h"

#include <functional>
#include <optional>
#include <type_traits>

class FunctionJob : public Job
{
    Q_OBJECT

public:
    // Runs work, given the stop request when it takes one, and hands what it returns to done on
    // owner's thread. The job is owner's child and deletes itself once the result is handed
    // over; deleting owner first stops the work, waits for it and hands nothing over.
    template <class Fn, class Done> static FunctionJob *Start(QObject *owner, Fn work, Done done);

    // The result is no longer wanted (a newer request superseded this one, or none is wanted
    // any more): done is never called, even with the result already on its way, the work is
    // asked to stop, and the job deletes itself once the work returns, without waiting here.
    void Drop();

protected:
    void ended(std::unique_ptr<Run> run) override;

private:
    template <class Result, class Fn> class Call;

    explicit FunctionJob(QObject *owner) : Job(owner) {}

    std::function<void(Run &)> m_done;
};

// What a work function returns, whether or not it takes the stop request.
template <class Fn>
using FunctionJobResult = std::remove_cvref_t<
    typename std::conditional_t<std::is_invocable_v<Fn &, std::stop_token>,
                                std::invoke_result<Fn &, std::stop_token>, std::invoke_result<Fn &>>::type>;

template <class Result, class Fn> class FunctionJob::Call : public Job::Run
{
public:
    explicit Call(Fn work) : m_work(std::move(work)) {}
    std::optional<Result> result;

private:
    void Work() override
    {
        if constexpr (std::is_invocable_v<Fn &, std::stop_token>)
            result = m_work(StopToken());
        else
            result = m_work();
    }

    Fn m_work;
};

template <class Fn, class Done> FunctionJob *FunctionJob::Start(QObject *owner, Fn work, Done done)
{
    using Result = FunctionJobResult<Fn>;
    auto *job = new FunctionJob(owner);
    job->m_done = [done = std::move(done)](Run &run) mutable {
        done(std::move(*static_cast<Call<Result, Fn> &>(run).result));
    };
    job->begin(std::make_unique<Call<Result, Fn>>(std::move(work)));
    return job;
}
