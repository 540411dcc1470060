// Background work on a thread of its own: the owner hears of it on its own thread, a stop reaches
// the work and silences its progress, and an owner gone or a request superseded hears nothing.
// Gates hold the work at known steps; every case is decided by what happened, not by the clock.

#include "FunctionJob.h"

#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Holds the work until the test opens it or a stop is asked.
class Gate
{
public:
    // From the work: says it is here, then waits. True when opened, false when stopped.
    bool pass(std::stop_token stop = {})
    {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_changed.notify_all();
        return m_changed.wait(lock, stop, [this] { return m_open; });
    }
    bool reached()
    {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    // Blocks the test until the work is at the gate.
    void waitReached()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reached; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_reached = false;
    bool m_open = false;
};

// A job whose work reports 1 and waits for its stop; once stopped it reports -1, waits at
// afterStop and ends with -1.
class CountJob : public Job
{
    Q_OBJECT

public:
    explicit CountJob(QObject *parent = nullptr) : Job(parent) {}
    void Start(Gate *afterStop) { begin(std::make_unique<Count>(afterStop)); }
    bool Stop() { return requestStop(); }

Q_SIGNALS:
    void Progressed(int n);
    void Finished(int last);

protected:
    void progressed(Run &run) override { Q_EMIT Progressed(static_cast<const Count &>(run).Latest()); }
    void ended(std::unique_ptr<Run> run) override
    {
        Q_EMIT Finished(static_cast<Count &>(*run).TakeResult());
    }

private:
    class Count : public JobRun<int, int>
    {
    public:
        explicit Count(Gate *afterStop) : m_afterStop(afterStop) {}

    private:
        int Compute() override
        {
            Report(1);
            std::mutex mutex;
            std::unique_lock lock(mutex);
            std::condition_variable_any stopped;
            stopped.wait(lock, StopToken(), [] { return false; }); // returns once stop is asked
            Report(-1);
            m_afterStop->pass();
            return -1;
        }
        Gate *m_afterStop;
    };
};

} // namespace

class tst_Job : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resultComesOnTheOwnersThread();
    void stopReachesTheWorkAndSilencesItsProgress();
    void ownerGoneWhileWorkRuns();
    void supersededRequestIsDropped_data();
    void supersededRequestIsDropped();
};

void tst_Job::resultComesOnTheOwnersThread()
{
    QObject owner;
    std::thread::id workThread;
    QThread *doneThread = nullptr;
    int delivered = 0;
    QPointer<FunctionJob> job = FunctionJob::Start(
        &owner,
        [&] {
            workThread = std::this_thread::get_id();
            return 42;
        },
        [&](int result) {
            delivered = result;
            doneThread = QThread::currentThread();
        });
    QVERIFY(job->Running());
    QSignalSpy destroyed(job, &QObject::destroyed);
    QVERIFY(destroyed.wait(20000)); // the job goes once its result is handed over
    QCOMPARE(delivered, 42);
    QCOMPARE(doneThread, QThread::currentThread());
    QVERIFY(workThread != std::this_thread::get_id());
}

// Progress is read on every pass of the event loop; once Stop is asked, what the work still
// reports shows nowhere, and the end still comes.
void tst_Job::stopReachesTheWorkAndSilencesItsProgress()
{
    Gate afterStop;
    CountJob job;
    const auto failed = qScopeGuard([&] { afterStop.open(); }); // the job's end never waits on a failure
    job.SetProgressInterval(0ms);
    QSignalSpy progressed(&job, &CountJob::Progressed), finished(&job, &CountJob::Finished);
    job.Start(&afterStop);
    QTRY_VERIFY(!progressed.isEmpty() && progressed.last().at(0).toInt() == 1);
    QVERIFY(job.Stop());
    QVERIFY(job.Stopping() && job.Running());
    const qsizetype reports = progressed.count();
    afterStop.waitReached(); // the work saw the stop and reported after it
    // A timer of the same interval beside the job's: both fire on every pass.
    int passes = 0;
    QTimer witness;
    witness.setInterval(0ms);
    connect(&witness, &QTimer::timeout, [&] { ++passes; });
    witness.start();
    QTRY_VERIFY(passes >= 5);
    QCOMPARE(progressed.count(), reports);
    afterStop.open();
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toInt(), -1);
    QCOMPARE(progressed.count(), reports);
    QVERIFY(!job.Running());
}

// Deleting the owner stops both kinds of job and waits for their work; nothing is handed over.
void tst_Job::ownerGoneWhileWorkRuns()
{
    auto owner = std::make_unique<QObject>();
    Gate function, afterStop;
    afterStop.open();
    std::atomic<bool> functionSawStop = false;
    bool delivered = false;
    FunctionJob::Start(
        owner.get(),
        [&](std::stop_token stop) {
            functionSawStop = !function.pass(stop);
            return 1;
        },
        [&](int) { delivered = true; });
    auto *count = new CountJob(owner.get());
    count->SetProgressInterval(0ms);
    QSignalSpy progressed(count, &CountJob::Progressed), finished(count, &CountJob::Finished);
    count->Start(&afterStop);
    function.waitReached();
    QTRY_VERIFY(!progressed.isEmpty());
    owner.reset(); // returns once both works have returned
    QVERIFY(functionSawStop);
    QVERIFY(afterStop.reached());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
    QVERIFY(finished.isEmpty());
}

void tst_Job::supersededRequestIsDropped_data()
{
    QTest::addColumn<bool>("whileRunning"); // else once its work has returned
    QTest::newRow("dropped while its work runs") << true;
    QTest::newRow("dropped with its result on the way") << false;
}

// A newer request replaces an older one: the older's result is never handed over, whenever it
// comes, and dropping it waits for nothing.
void tst_Job::supersededRequestIsDropped()
{
    QFETCH(bool, whileRunning);
    Gate held, returning;
    QObject owner;
    const auto failed = qScopeGuard([&] { held.open(); }); // the job's end never waits on a failure
    std::atomic<bool> askedToStop = false;
    QList<int> delivered;
    const auto deliver = [&](int result) { delivered << result; };
    QPointer<FunctionJob> older = FunctionJob::Start(
        &owner,
        [&](std::stop_token stop) {
            if (whileRunning)
                held.pass(); // deaf to the stop: dropping must not wait for it
            askedToStop = stop.stop_requested();
            returning.pass(stop); // already stopped when dropped while held
            return 1;
        },
        deliver);
    QSignalSpy olderGone(older, &QObject::destroyed);
    (whileRunning ? held : returning).waitReached();
    if (!whileRunning) {
        returning.open();
        // Its result is posted to this thread now or very soon; either way it must be dropped.
    }
    older->Drop();
    QPointer<FunctionJob> newer = FunctionJob::Start(
        &owner, [] { return 2; }, deliver);
    QSignalSpy newerGone(newer, &QObject::destroyed);
    QVERIFY(newerGone.wait(20000));
    QCOMPARE(delivered, QList<int>{2});
    held.open();
    QVERIFY(older.isNull() || olderGone.wait(20000));
    QCOMPARE(delivered, QList<int>{2});
    QCOMPARE(askedToStop.load(), whileRunning);
}

QTEST_GUILESS_MAIN(tst_Job)
#include "tst_job.moc"
