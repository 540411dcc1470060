#pragma once
// What the desktop hears over the session bus, heard by the test: the taskbar entry's Update
// signals, and the calls a notification server and the notification portal receive. It listens
// on a connection of its own, so what it hears has crossed the bus. The test runs under
// dbus-run-session (package dbus).

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QTest>
#include <QVariantMap>

// One taskbar entry update.
struct EntryUpdate
{
    QString app;
    double progress = -1;
    bool visible = false;
};

// One notification, as a server or the portal received it.
struct Notification
{
    QString appName;
    uint replaces = 0;
    QString icon; // the icon's name; for the portal, the first name of its themed icon
    QString title;
    QString body;
    QVariantMap hints; // the server's hints, or the portal's other fields
};

class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QList<Notification> received;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        received << Notification{appName, replaces, icon, summary, body, hints};
        return uint(received.size()) + 100;
    }
};

class NotificationPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Notification")

public:
    QList<Notification> received;
    QString iconSignature; // of the icon field: "(sv)" for a serialised icon

public Q_SLOTS:
    void AddNotification(const QString &, const QVariantMap &notification)
    {
        Notification n;
        n.title = notification.value(QStringLiteral("title")).toString();
        n.body = notification.value(QStringLiteral("body")).toString();
        n.hints = notification;
        const QVariant icon = notification.value(QStringLiteral("icon"));
        if (icon.canConvert<QDBusArgument>()) {
            const QDBusArgument argument = icon.value<QDBusArgument>();
            iconSignature = argument.currentSignature();
            QString kind;
            QDBusVariant names;
            argument.beginStructure();
            argument >> kind >> names;
            argument.endStructure();
            n.icon = kind + u':' + names.variant().toStringList().value(0);
        }
        received << n;
    }
};

class DesktopListener : public QObject
{
    Q_OBJECT

public:
    QList<EntryUpdate> updates;
    NotificationServer server;
    NotificationPortal portal;

    // Connected and serving, or a failed check.
    bool start()
    {
        if (!m_bus.isConnected()) {
            qWarning("No session bus: run the test under dbus-run-session (package dbus)");
            return false;
        }
        return m_bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), this, SLOT(onUpdate(QString, QVariantMap))) &&
               m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.Notifications")) &&
               m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                    QDBusConnection::ExportAllSlots) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    void clear()
    {
        updates.clear();
        server.received.clear();
        portal.received.clear();
    }
    // The progress of each update while shown, and "hidden" for an update that hides the bar.
    QStringList progressSteps() const
    {
        QStringList steps;
        for (const EntryUpdate &u : updates)
            steps << (u.visible ? QString::number(u.progress) : QStringLiteral("hidden"));
        return steps;
    }

private Q_SLOTS:
    void onUpdate(const QString &app, const QVariantMap &properties)
    {
        updates << EntryUpdate{app, properties.value(QStringLiteral("progress"), -1).toDouble(),
                               properties.value(QStringLiteral("progress-visible")).toBool()};
    }

private:
    QDBusConnection m_bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("listener"));
};
