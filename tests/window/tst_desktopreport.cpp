// What the desktop hears of a join: the taskbar entry's progress while it runs, and a
// notification when a long one ends while the window is in the background. The rules with a
// recording desktop and a clock of the test's own; then the window's joins on a real session
// bus (the test runs under dbus-run-session), heard by a listener.

#include "DesktopListener.h"
#include "DesktopReport.h"
#include "ProgressText.h"
#include "WindowFixture.h"

#include <QMenu>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace std::chrono;

namespace {

// The desktop as the report drives it: one line per call.
class RecordingDesktop : public platform::IDesktopProgress
{
public:
    explicit RecordingDesktop(QStringList &calls) : m_calls(calls) {}
    void ShowProgress(double fraction) override { m_calls << QString::number(fraction); }
    void HideProgress() override { m_calls << QStringLiteral("hidden"); }
    void Notify(const QString &title, const QString &body) override { m_calls << title + u'|' + body; }

private:
    QStringList &m_calls;
};

MergeProgress copying(qint64 done, qint64 total)
{
    return {MergeProgress::Phase::Copying, done, total, {}};
}

} // namespace

Q_DECLARE_METATYPE(MergeResult)

class tst_DesktopReport : public QObject, private WindowFixture
{
    Q_OBJECT

    QStringList m_calls;
    ProgressWords m_progressWords;
    CheckWords m_words;
    steady_clock::time_point m_now{};
    DesktopListener m_listener;

    std::unique_ptr<DesktopReport> report()
    {
        m_calls.clear();
        return std::make_unique<DesktopReport>(m_progressWords, m_words, nullptr,
                                               std::make_unique<RecordingDesktop>(m_calls),
                                               [this] { return m_now; });
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_listener.start()); }
    void init()
    {
        setUpWindow();
        m_listener.clear();
    }
    void cleanup() { tearDownWindow(); }

    void entryFollowsByWholePercents();
    void notification_data();
    void notification();
    void windowJoinOnTheBus_data();
    void windowJoinOnTheBus();
};

// Thousands of progress reports make one update per percent, rising, then the bar goes.
void tst_DesktopReport::entryFollowsByWholePercents()
{
    const auto r = report();
    r->Progress({}); // measuring
    const qint64 total = 3 * 4096;
    for (qint64 done = 0; done <= total; done += 3)
        r->Progress(copying(done, total));
    r->Progress({MergeProgress::Phase::Finishing, total, total, {}});
    r->Ended({}, true);

    QStringList expected;
    for (int percent = 0; percent <= 100; ++percent)
        expected << QString::number(percent / 100.0);
    QCOMPARE(m_calls, expected + QStringList{"hidden"});

    // A join refused before it began showed nothing and hides nothing.
    m_calls.clear();
    r->Ended({}, false);
    QVERIFY(m_calls.isEmpty());
}

void tst_DesktopReport::notification_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<MergeResult>("result");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected"); // the body, or nothing

    MergeResult written;
    written.outcome = MergeOutcome::Written;
    written.bytes = qint64(4) << 30;
    written.destination = QStringLiteral("/videos/film.mkv");
    const QString joined = QStringLiteral("Joined 4.0 GiB into film.mkv in 2:14");

    QTest::newRow("background, long") << false << 134 << written << QString() << joined;
    QTest::newRow("active: nothing") << true << 134 << written << QString() << QString();
    QTest::newRow("under 10 s: nothing") << false << 9 << written << QString() << QString();
    QTest::newRow("10 s on the dot") << false << 10 << written << QString()
                                     << QStringLiteral("Joined 4.0 GiB into film.mkv in 10 s");

    MergeResult verified = written;
    verified.verification.whole = {QStringLiteral("SHA-256")};
    QTest::newRow("verified") << false << 134 << verified << QString() << joined + u" · verified (SHA-256)";

    MergeResult percent = written;
    percent.destination = QStringLiteral("/v/%1 %2.mkv");
    QTest::newRow("a name with placeholders")
        << false << 134 << percent << QString() << QStringLiteral("Joined 4.0 GiB into %1 %2.mkv in 2:14");

    MergeResult failed;
    failed.outcome = MergeOutcome::OpenFailed;
    QTest::newRow("failure: its first line")
        << false << 60 << failed << QStringLiteral("Cannot open file: /a.001.\nmore")
        << "Cannot open file: /a.001.";
    QTest::newRow("failure without a text: nothing") << false << 60 << failed << QString() << QString();

    MergeResult mismatch;
    mismatch.outcome = MergeOutcome::ChecksumMismatch;
    mismatch.verification.failure = ChecksumFailure{"/a.001", "/SHA256SUMS", "SHA-256", "aa", "bb"};
    mismatch.verification.failedSource = true;
    QTest::newRow("a part failed its check")
        << false << 60 << mismatch << QString()
        << QStringLiteral("A part does not match its checksum file; nothing was written.");
    MergeResult kept = written;
    kept.verification.failure = mismatch.verification.failure;
    QTest::newRow("the join failed its check, kept")
        << false << 60 << kept << QString()
        << QStringLiteral("The joined file does not match its checksum file.");

    MergeResult stopped;
    stopped.outcome = MergeOutcome::Stopped;
    QTest::newRow("stopped: nothing") << false << 60 << stopped << QString() << QString();
}

void tst_DesktopReport::notification()
{
    QFETCH(bool, active);
    QFETCH(int, seconds);
    QFETCH(MergeResult, result);
    QFETCH(QString, failure);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale::c());
    const auto r = report();
    r->Progress({});
    m_now += std::chrono::seconds(seconds);
    r->Ended(result, active, failure);

    const QStringList notified = m_calls.filter(QStringLiteral("|"));
    QCOMPARE(notified,
             expected.isEmpty() ? QStringList() : QStringList{QStringLiteral("Corvane Didezo|") + expected});
    QCOMPARE(m_calls.last(), QStringLiteral("hidden"));
}

void tst_DesktopReport::windowJoinOnTheBus_data()
{
    QTest::addColumn<bool>("background");
    QTest::addColumn<bool>("lasting");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected"); // %1 the size; empty: no notification

    QTest::newRow("background, long") << true << true << "English"
                                      << "Joined %1 into out.bin in 12 s";
    QTest::newRow("background, long, in German") << true << true << "Deutsch"
                                                 << "%1 in 12 s zu out.bin verbunden";
    QTest::newRow("background, short") << true << false << "English" << QString();
    QTest::newRow("active, long") << false << true << "English" << QString();
}

// A join in the window: its progress rises on the taskbar entry and goes at the end; the
// notification comes only from a long join in the background. What the listener has heard by
// the time the bar goes is all there is: the notification is sent before it.
void tst_DesktopReport::windowJoinOnTheBus()
{
    QFETCH(bool, background);
    QFETCH(bool, lasting);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale::c());
    for (const char *name : {"Languages.ini", "English.txt", "Deutsch.txt"})
        QVERIFY(QFile::copy(QStringLiteral(DIDEZO_LANGUAGES_DIR) + QLatin1String(name),
                            path(QLatin1String(name))));
    TFrmDidezo &w = activeWindow();
    for (QAction *item : child<QMenu>(w, "MenLanguage")->actions())
        if (item->isVisible() && item->text() == language)
            item->trigger();
    // Nine sources, each copied only once the window has heard how far the join is: a step
    // for each.
    QList<QByteArray> contents;
    for (int i = 0; i < 9; ++i)
        contents << pattern(64 * 1024, i);
    choose(w, sources(contents), path("out.bin"));
    // The join's first reading of the clock starts it; every later one is 12 s on.
    int readings = 0;
    if (lasting) {
        w.findChild<DesktopReport *>(QStringLiteral("DesktopReport"))->SetClock([&readings] {
            return steady_clock::time_point() + std::chrono::seconds(readings++ ? 12 : 0);
        });
    }
    QWidget other;
    if (background) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!w.isActiveWindow());
    }

    std::mutex mutex;
    std::condition_variable told;
    bool heard = false;
    QObject::connect(w.Job(), &MergeJob::Progressed, &w, [&] {
        std::lock_guard lock(mutex);
        heard = true;
        told.notify_all();
    });
    const auto waitTillTold = [&](bool fresh) {
        std::unique_lock lock(mutex);
        if (fresh)
            heard = false;
        told.wait(lock, [&] { return heard; });
        heard = false;
    };
    MergeOptions options;
    options.copy = [&](int in, qint64 from, int out, qint64 to, qint64 count) {
        waitTillTold(false);
        return platform::CopyRange(in, from, out, to, count);
    };
    // And the window hears that the join is being put in place.
    options.puttingInPlace = [&] { waitTillTold(true); };
    w.SetMergeOptions(options);
    w.Job()->SetProgressInterval(std::chrono::milliseconds(1));
    merge(w);
    QCOMPARE(readAll(path("out.bin")).size(), 9 * 64 * 1024);
    QTRY_VERIFY(!m_listener.updates.isEmpty() && !m_listener.updates.last().visible);

    const QStringList steps = m_listener.progressSteps();
    QVERIFY2(steps.size() >= 5, qPrintable(steps.join(u' ')));
    for (qsizetype i = 1; i + 1 < steps.size(); ++i)
        QVERIFY2(steps[i].toDouble() > steps[i - 1].toDouble(), qPrintable(steps.join(u' ')));
    QCOMPARE(steps[steps.size() - 2], QStringLiteral("1"));
    QCOMPARE(steps.filter(QStringLiteral("hidden")).size(), 1);

    const QList<Notification> &received = m_listener.server.received;
    if (expected.isEmpty()) {
        QCOMPARE(received.size(), 0);
        return;
    }
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].title, QStringLiteral("Corvane Didezo"));
    QCOMPARE(received[0].body, expected.arg(SizeText(9 * 64 * 1024)));
    QCOMPARE(received[0].icon, QStringLiteral("didezo"));
}

QTEST_MAIN(tst_DesktopReport)
#include "tst_desktopreport.moc"
