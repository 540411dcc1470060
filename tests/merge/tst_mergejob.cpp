// The join as a job: it runs on a thread of its own while the test's event loop stays on top.
// A gate holds the join's copy (or its put-in-place) at a known step, the test acts there as a
// user would, and lets it go: every case is decided by what happened, not by the clock.

#include "CopyGate.h"
#include "MergeJob.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

#include <unistd.h>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(MergeProgress)
Q_DECLARE_METATYPE(MergeResult)

namespace {

// The file names of the sources each copy call read from, in order.
class CopyLog
{
public:
    using Copy = std::function<platform::CopyResult(int, qint64, int, qint64, qint64)>;
    Copy wrap(Copy copy)
    {
        return [this, copy](int in, qint64 from, int out, qint64 to, qint64 count) {
            {
                std::lock_guard lock(m_mutex);
                m_sources
                    << QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(in))).fileName();
            }
            return copy(in, from, out, to, count);
        };
    }
    QStringList sources()
    {
        std::lock_guard lock(m_mutex);
        return m_sources;
    }

private:
    std::mutex m_mutex;
    QStringList m_sources;
};

MergeResult resultOf(const QSignalSpy &spy, qsizetype i)
{
    return spy.at(i).at(0).value<MergeResult>();
}

} // namespace

class tst_MergeJob : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MergeJob> m_job;
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QStringList sources(const QList<QByteArray> &contents, const QString &name = QStringLiteral("s%1"))
    {
        return writeFiles(m_dir->path(), name, contents);
    }
    // A job with sources and a destination, which reports every 5 ms.
    MergeJob &job(const QStringList &sources, const QString &destination, const MergeOptions &options = {})
    {
        m_job = std::make_unique<MergeJob>();
        m_job->SetOptions(options);
        m_job->SetSources(sources);
        m_job->SetDestination(destination);
        m_job->SetProgressInterval(5ms);
        return *m_job;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<MergeProgress>();
        qRegisterMetaType<MergeResult>();
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_job.reset(); }

    void joinsAndTellsByItsSignals();
    void theOwnersThreadIsNeverHeld();
    void stopEndsTheJoinAndItsReports();
    void stopNoLongerAppliesOnceItIsPutInPlace();
    void stopWhileFlushingLeavesTheDestination();
    void secondStartWaitsForTheFirst_data();
    void secondStartWaitsForTheFirst();
    void browseDuringTheJoin_data();
    void browseDuringTheJoin();
    void rowsAddedDuringTheJoinAreJoined();
    void goingAwayEndsTheJoin();
};

void tst_MergeJob::joinsAndTellsByItsSignals()
{
    const QStringList files = sources({"abc", "", "12345"});
    MergeJob &j = job(files, path("out.bin"));
    QSignalSpy started(&j, &MergeJob::Started), finished(&j, &MergeJob::Finished);
    j.Start();
    QCOMPARE(started.count(), 1);
    QVERIFY(j.Running());
    QVERIFY(finished.wait(20000));
    QVERIFY(!j.Running());
    const MergeResult result = resultOf(finished, 0);
    QCOMPARE(result.outcome, MergeOutcome::Written);
    QCOMPARE(result.destination, path("out.bin"));
    QVERIFY(!result.superseded);
    QCOMPARE(readAll(path("out.bin")), QByteArray("abc12345"));
}

// While the copy is held, the job's reports keep coming: the thread that owns the job handles
// its events all along and never waits for the disk.
void tst_MergeJob::theOwnersThreadIsNeverHeld()
{
    CopyGate gate;
    MergeOptions options;
    options.copy = gate.copy(2, 1000);
    MergeJob &j = job(sources({pattern(5000, 1)}), path("out.bin"), options);
    QSignalSpy progressed(&j, &MergeJob::Progressed), finished(&j, &MergeJob::Finished);
    j.Start();
    QVERIFY(gate.waitHeld());
    const qsizetype before = progressed.count();
    QTRY_VERIFY(progressed.count() >= before + 3);
    const MergeProgress held = progressed.last().at(0).value<MergeProgress>();
    QCOMPARE(held.phase, MergeProgress::Phase::Copying);
    QCOMPARE(held.done, 1000);
    QCOMPARE(held.total, 5000);
    QVERIFY(finished.isEmpty());
    gate.release();
    QVERIFY(finished.wait(20000));
    QCOMPARE(resultOf(finished, 0).outcome, MergeOutcome::Written);
    QCOMPARE(readAll(path("out.bin")), pattern(5000, 1));
}

void tst_MergeJob::stopEndsTheJoinAndItsReports()
{
    CopyGate gate;
    MergeOptions options;
    options.copy = gate.copy(2, 100);
    MergeJob &j = job(sources({pattern(900, 1), pattern(900, 2)}), path("out.bin"), options);
    write(path("out.bin"), "precious");
    QSignalSpy progressed(&j, &MergeJob::Progressed), finished(&j, &MergeJob::Finished);
    j.Start();
    QVERIFY(gate.waitHeld());
    QVERIFY(!j.Stopping());
    QVERIFY(j.Stop());
    QVERIFY(j.Stopping()); // running still, but lost whatever comes next
    QVERIFY(j.Running());
    const qsizetype reports = progressed.count();
    gate.release();
    QVERIFY(finished.wait(20000));
    QCOMPARE(resultOf(finished, 0).outcome, MergeOutcome::Stopped);
    QCOMPARE(progressed.count(), reports); // nothing paints over the stop
    QCOMPARE(gate.calls(), 2);             // the held piece was the last
    QCOMPARE(readAll(path("out.bin")), QByteArray("precious"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
    QVERIFY(!j.Stop()); // nothing runs any more
}

void tst_MergeJob::stopNoLongerAppliesOnceItIsPutInPlace()
{
    CopyGate gate;
    MergeOptions options;
    options.puttingInPlace = gate.hold();
    MergeJob &j = job(sources({pattern(900, 1)}), path("out.bin"), options);
    write(path("out.bin"), "old");
    QSignalSpy finished(&j, &MergeJob::Finished);
    j.Start();
    QVERIFY(gate.waitHeld());
    QVERIFY(j.PuttingInPlace());
    QVERIFY(!j.Stop());
    QVERIFY(!j.Stopping());
    gate.release();
    QVERIFY(finished.wait(20000));
    QCOMPARE(resultOf(finished, 0).outcome, MergeOutcome::Written);
    QCOMPARE(readAll(path("out.bin")), pattern(900, 1));
}

void tst_MergeJob::stopWhileFlushingLeavesTheDestination()
{
    // The copy is complete and on its way to the disk, nothing is put in place yet: Stop still
    // wins, and the destination stays as it was.
    CopyGate gate;
    MergeOptions options;
    options.flushed = gate.hold();
    MergeJob &j = job(sources({pattern(900, 1)}), path("out.bin"), options);
    write(path("out.bin"), "precious");
    QSignalSpy finished(&j, &MergeJob::Finished);
    j.Start();
    QVERIFY(gate.waitHeld());
    QVERIFY(!j.PuttingInPlace());
    QVERIFY(j.Stop());
    gate.release();
    QVERIFY(finished.wait(20000));
    QCOMPARE(resultOf(finished, 0).outcome, MergeOutcome::Stopped);
    QCOMPARE(readAll(path("out.bin")), QByteArray("precious"));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

void tst_MergeJob::secondStartWaitsForTheFirst_data()
{
    QTest::addColumn<bool>("whileCopying"); // else while the first is being put in place
    QTest::addColumn<MergeOutcome>("first");
    QTest::newRow("while copying: the first is stopped") << true << MergeOutcome::Stopped;
    QTest::newRow("while put in place: the first finishes") << false << MergeOutcome::Written;
}

// A destination with a second hard link is written in place, the case where two writers would
// mix their bytes. The second join waits: the file holds one whole join, the last.
void tst_MergeJob::secondStartWaitsForTheFirst()
{
    QFETCH(bool, whileCopying);
    QFETCH(MergeOutcome, first);
    const QString out = path("out.bin");
    write(out, "old");
    QCOMPARE(::link(QFile::encodeName(out).constData(), QFile::encodeName(path("other-name")).constData()),
             0);

    CopyGate gate;
    CopyLog log;
    MergeOptions options;
    options.copy = log.wrap(gate.copy(whileCopying ? 2 : 0, 64 * 1024));
    if (!whileCopying)
        options.puttingInPlace = gate.hold();
    const QStringList big = sources({pattern(300000, 1), pattern(300000, 2)});
    const QStringList small = sources({pattern(1000, 3)}, QStringLiteral("t%1"));
    MergeJob &j = job(big, out, options);
    QSignalSpy started(&j, &MergeJob::Started), finished(&j, &MergeJob::Finished);
    j.Start();
    QVERIFY(gate.waitHeld());

    j.SetSources(small);
    j.Start();
    QCOMPARE(started.count(), 1); // not before the first has ended
    gate.release();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);

    QCOMPARE(resultOf(finished, 0).outcome, first);
    QVERIFY(resultOf(finished, 0).superseded);
    QCOMPARE(resultOf(finished, 1).outcome, MergeOutcome::Written);
    QCOMPARE(started.count(), 2);
    // The first join's copying ended before the second's began.
    const QStringList copied = log.sources();
    QVERIFY(copied.contains("t0"));
    QCOMPARE(copied.mid(copied.indexOf("t0")), QStringList(copied.size() - copied.indexOf("t0"), "t0"));
    QCOMPARE(readAll(out), pattern(1000, 3));
    QCOMPARE(readAll(path("other-name")), pattern(1000, 3));
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

void tst_MergeJob::browseDuringTheJoin_data()
{
    QTest::addColumn<bool>("whileCopying");
    QTest::newRow("while copying: the join goes there") << true;
    QTest::newRow("while put in place: the next join goes there") << false;
}

void tst_MergeJob::browseDuringTheJoin()
{
    QFETCH(bool, whileCopying);
    CopyGate gate;
    MergeOptions options;
    if (whileCopying)
        options.copy = gate.copy(1);
    else
        options.puttingInPlace = gate.hold();
    MergeJob &j = job(sources({pattern(500, 1), pattern(400, 2)}), path("first.bin"), options);
    QSignalSpy finished(&j, &MergeJob::Finished);
    j.Start();
    QVERIFY(gate.waitHeld());
    j.SetDestination(path("second.bin"));
    gate.release();
    QVERIFY(finished.wait(20000));
    const QString written = path(whileCopying ? "second.bin" : "first.bin");
    QCOMPARE(resultOf(finished, 0).destination, written);
    QCOMPARE(readAll(written), pattern(500, 1) + pattern(400, 2));
    QVERIFY(!QFile::exists(path(whileCopying ? "first.bin" : "second.bin")));
}

void tst_MergeJob::rowsAddedDuringTheJoinAreJoined()
{
    CopyGate gate;
    MergeOptions options;
    options.copy = gate.copy(1);
    const QStringList files = sources({pattern(500, 1), pattern(400, 2), pattern(300, 3)});
    MergeJob &j = job(files.mid(0, 2), path("out.bin"), options);
    QSignalSpy progressed(&j, &MergeJob::Progressed), finished(&j, &MergeJob::Finished);
    j.Start();
    QVERIFY(gate.waitHeld());
    j.SetSources(files);
    gate.release();
    QVERIFY(finished.wait(20000));
    QCOMPARE(resultOf(finished, 0).outcome, MergeOutcome::Written);
    QCOMPARE(readAll(path("out.bin")), pattern(500, 1) + pattern(400, 2) + pattern(300, 3));
}

void tst_MergeJob::goingAwayEndsTheJoin()
{
    // A million pieces to go when the job goes away (a sparse source costs no disk).
    QFile source(path("sparse"));
    QVERIFY(source.open(QIODevice::WriteOnly) && source.resize(100'000'000));
    source.close();
    write(path("out.bin"), "precious");
    CopyGate gate;
    MergeOptions options;
    options.copy = gate.copy(1, 100);
    job({path("sparse")}, path("out.bin"), options).Start();
    QVERIFY(gate.waitHeld());
    gate.release();
    m_job.reset(); // returns once the join has ended
    QCOMPARE(readAll(path("out.bin")), QByteArray("precious"));
    QVERIFY(gate.calls() < 1'000'000);
    QVERIFY(stagedLeftovers(m_dir->path()).isEmpty());
}

QTEST_GUILESS_MAIN(tst_MergeJob)
#include "tst_mergejob.moc"
