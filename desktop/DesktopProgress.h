#pragma once
// What a long job shows outside its window: progress on the program's taskbar or dock entry
// (the LauncherEntry signal that docks and task managers listen to) and a notification when it
// ends. Both go over the session's D-Bus; without a session bus nothing is sent and nothing
// complains.

#include <QObject>
#include <QString>

#include <memory>

namespace platform {

// The desktop as a job reports to it; tests put a recorder in its place.
class IDesktopProgress
{
public:
    virtual ~IDesktopProgress() = default;
    // The entry shows a bar at fraction (0 to 1) of its width.
    virtual void ShowProgress(double fraction) = 0;
    // The entry shows no bar.
    virtual void HideProgress() = 0;
    // A notification with the program's icon.
    virtual void Notify(const QString &title, const QString &body) = 0;
};

class DesktopProgress : public IDesktopProgress
{
public:
    // How notifications are sent: straight to the notification server, or through the desktop
    // portal, which is the way out of a sandbox (Flatpak). Auto picks the portal inside one.
    enum class Route { Auto, Direct, Portal };

    struct Options
    {
        QString desktopId = QStringLiteral("didezo"); // the desktop entry, without ".desktop"
        QString iconName = QStringLiteral("didezo");  // in the icon theme
        QString appName = QStringLiteral("Corvane Didezo");
        Route route = Route::Auto;
        // The name of a connection opened with QDBusConnection::connectToBus; empty means the
        // session bus, connected at the first message.
        QString connectionName;
    };

    DesktopProgress();
    explicit DesktopProgress(Options options);
    ~DesktopProgress() override;

    void ShowProgress(double fraction) override;
    void HideProgress() override;
    void Notify(const QString &title, const QString &body) override;

    // The notification server's id of the last notification, once its answer is back; the next
    // one replaces it. 0 before.
    uint LastNotificationId() const { return m_lastNotification; }

    // Whether the program runs inside a sandbox whose way out is the portal.
    static bool Sandboxed();

private:
    void sendEntry(double fraction, bool visible);

    Options m_options;
    uint m_lastNotification = 0;      // the server's id of the last one, which the next replaces
    std::unique_ptr<QObject> m_calls; // the calls awaiting an answer
};

} // namespace platform
