/*
 * Sends a job's progress and its end to the desktop over D-Bus as messages that nobody waits on.
 * ShowProgress and HideProgress both go through sendEntry, which emits one LauncherEntry Update
 * signal for the program's desktop entry. Notify picks the portal or the notification server by
 * the route in the options. Only the server's answer is awaited, asynchronously, to learn the id
 * that the next notification replaces; its watchers hang under m_calls, so they go when the object
 * does.
 */
#include "DesktopProgress.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>

#include <algorithm>

namespace platform {

namespace {

const QString kEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
// Docks listen on every path; this one is ours.
const QString kEntryPath = QStringLiteral("/example/corvane/Didezo/LauncherEntry");

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalNotification = QStringLiteral("org.freedesktop.portal.Notification");
// One id: a new notification replaces the last one in the portal's list.
const QString kPortalNotificationId = QStringLiteral("job-ended");

// A themed icon as the portal takes it: ("themed", <["name"]>).
QVariant themedIcon(const QString &name)
{
    // The structure's signature is (sv): the string "themed" and a variant holding the list of
    // names.
    QDBusArgument icon;
    icon.beginStructure();
    icon << QStringLiteral("themed") << QDBusVariant(QStringList{name});
    icon.endStructure();
    return QVariant::fromValue(icon);
}

} // namespace

DesktopProgress::DesktopProgress() : DesktopProgress(Options()) {}

DesktopProgress::DesktopProgress(Options options)
    : m_options(std::move(options)), m_calls(std::make_unique<QObject>())
{
}

DesktopProgress::~DesktopProgress() = default;

bool DesktopProgress::Sandboxed()
{
    // Either sign counts: the file Flatpak puts at the sandbox's root, or the variable it sets.
    return QFile::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("FLATPAK_ID");
}

// A connection only once something is sent: most runs of the program never need one.
static QDBusConnection busOf(const QString &connectionName)
{
    return connectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(connectionName);
}

void DesktopProgress::sendEntry(double fraction, bool visible)
{
    QDBusConnection bus = busOf(m_options.connectionName);
    // No bus means no message and no error; the job goes on as if the desktop had shown it.
    if (!bus.isConnected())
        return;
    QDBusMessage update = QDBusMessage::createSignal(kEntryPath, kEntryInterface, QStringLiteral("Update"));
    update << QString(QStringLiteral("application://") + m_options.desktopId + QStringLiteral(".desktop"))
           << QVariantMap{{QStringLiteral("progress"), std::clamp(fraction, 0.0, 1.0)},
                          {QStringLiteral("progress-visible"), visible}};
    bus.send(update);
}

void DesktopProgress::ShowProgress(double fraction)
{
    sendEntry(fraction, true);
}

void DesktopProgress::HideProgress()
{
    // With progress-visible false the bar is hidden, and the fraction sent with it does not
    // matter.
    sendEntry(0.0, false);
}

void DesktopProgress::Notify(const QString &title, const QString &body)
{
    QDBusConnection bus = busOf(m_options.connectionName);
    if (!bus.isConnected())
        return;
    // Route::Direct never takes the portal, even inside a sandbox.
    const bool portal = m_options.route == Route::Portal || (m_options.route == Route::Auto && Sandboxed());
    if (portal) {
        QDBusMessage add = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalNotification,
                                                          QStringLiteral("AddNotification"));
        add << kPortalNotificationId
            << QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("body"), body},
                           {QStringLiteral("icon"), themedIcon(m_options.iconName)}};
        bus.send(add); // no answer is awaited: the window never waits for the desktop
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                                         kNotificationsService, QStringLiteral("Notify"));
    // The arguments in the order the notification server's Notify takes them: the app name, the id
    // to replace (0 at first, meaning a new one), the icon, the summary, the body, no actions, the
    // hints, and -1 for the server's own timeout.
    notify << m_options.appName << m_lastNotification << m_options.iconName << title << body << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"), m_options.desktopId}} << qint32(-1);
    // The id comes back later; the next notification replaces this one. The answer's watcher
    // goes with this object.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), m_calls.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, watcher] {
        const QDBusPendingReply<uint> reply = *watcher;
        // An invalid answer leaves the old id in place.
        if (reply.isValid())
            m_lastNotification = reply.value();
        watcher->deleteLater();
    });
}

} // namespace platform
