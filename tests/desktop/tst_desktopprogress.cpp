// The taskbar entry's progress and the notifications, as they cross a real session bus.

#include "DesktopListener.h"
#include "DesktopProgress.h"

#include <QTest>

using platform::DesktopProgress;

class tst_DesktopProgress : public QObject
{
    Q_OBJECT

    DesktopListener m_listener;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_listener.start()); }
    void init() { m_listener.clear(); }

    void entryShowsProgressThenNone();
    void notificationToTheServer();
    void notificationThroughThePortal();
    void withoutABusNothingHappens();
};

// Each step is an Update signal for the program's desktop entry; the last one hides the bar.
void tst_DesktopProgress::entryShowsProgressThenNone()
{
    DesktopProgress desktop;
    for (double fraction : {0.0, 0.25, 0.5, 1.0, 1.5})
        desktop.ShowProgress(fraction);
    desktop.HideProgress();

    QTRY_COMPARE(m_listener.updates.size(), 6);
    QCOMPARE(m_listener.progressSteps(), (QStringList{"0", "0.25", "0.5", "1", "1", "hidden"}));
    for (const EntryUpdate &update : std::as_const(m_listener.updates))
        QCOMPARE(update.app, QStringLiteral("application://didezo.desktop"));
}

// Title, body, the program's icon and entry; a second notification replaces the first.
void tst_DesktopProgress::notificationToTheServer()
{
    DesktopProgress::Options options;
    options.route = DesktopProgress::Route::Direct;
    DesktopProgress desktop(options);
    desktop.Notify(QStringLiteral("Corvane Didezo"), QStringLiteral("Joined 4.0 GiB into film.mkv in 2:14"));
    QTRY_COMPARE(m_listener.server.received.size(), 1);
    const Notification first = m_listener.server.received[0];
    QCOMPARE(first.appName, QStringLiteral("Corvane Didezo"));
    QCOMPARE(first.title, QStringLiteral("Corvane Didezo"));
    QCOMPARE(first.body, QStringLiteral("Joined 4.0 GiB into film.mkv in 2:14"));
    QCOMPARE(first.icon, QStringLiteral("didezo"));
    QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("didezo"));
    QCOMPARE(first.replaces, 0u);

    // The server answered 101 for it, and the next one replaces it.
    QTRY_COMPARE(desktop.LastNotificationId(), 101u);
    desktop.Notify(QStringLiteral("Corvane Didezo"), QStringLiteral("Joined 1.0 GiB into b.iso in 12 s"));
    QTRY_COMPARE(m_listener.server.received.size(), 2);
    QCOMPARE(m_listener.server.received[1].replaces, 101u);
    QVERIFY(m_listener.portal.received.isEmpty());
}

// Inside a sandbox, the portal: title, body and the themed icon, serialised as the portal reads
// it.
void tst_DesktopProgress::notificationThroughThePortal()
{
    DesktopProgress::Options options;
    options.route = DesktopProgress::Route::Portal;
    DesktopProgress desktop(options);
    desktop.Notify(QStringLiteral("Corvane Didezo"), QStringLiteral("Cannot open file: /a."));
    QTRY_COMPARE(m_listener.portal.received.size(), 1);
    const Notification n = m_listener.portal.received[0];
    QCOMPARE(n.title, QStringLiteral("Corvane Didezo"));
    QCOMPARE(n.body, QStringLiteral("Cannot open file: /a."));
    QCOMPARE(m_listener.portal.iconSignature, QStringLiteral("(sv)"));
    QCOMPARE(n.icon, QStringLiteral("themed:didezo"));
    QVERIFY(m_listener.server.received.isEmpty());
}

// A connection that is not there: every call returns quietly, and nothing arrives.
void tst_DesktopProgress::withoutABusNothingHappens()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    DesktopProgress::Options options;
    options.connectionName = QStringLiteral("no-such-connection");
    for (DesktopProgress::Route route : {DesktopProgress::Route::Direct, DesktopProgress::Route::Portal}) {
        options.route = route;
        DesktopProgress desktop(options);
        desktop.ShowProgress(0.5);
        desktop.Notify(QStringLiteral("t"), QStringLiteral("b"));
        desktop.HideProgress();
    }
    // A marker sent the ordinary way after them arrives alone.
    DesktopProgress().HideProgress();
    QTRY_VERIFY(!m_listener.updates.isEmpty() && !m_listener.updates.last().visible);
    QCOMPARE(m_listener.progressSteps(), QStringList{"hidden"});
    QVERIFY(m_listener.server.received.isEmpty() && m_listener.portal.received.isEmpty());
}

QTEST_GUILESS_MAIN(tst_DesktopProgress)
#include "tst_desktopprogress.moc"
