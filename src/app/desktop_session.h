#pragma once

#include "app_view_model.h"
#include "application_id.h"
#include "application_service.h"
#include "desktop_notifications.h"
#include "failure_record.h"
#include "session_notices.h"
#include "tray_icon.h"
#include "vpn_controller.h"
#include "window_group.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QQmlEngine;

namespace kelvra {

// The application's life in the desktop session: one process per session, the tray icon, the
// notifications, and how it ends. Quit (the shortcut, the window's menu, the tray's menu) closes
// the windows and ends the process; closing the last window leaves the app running in the tray
// when a tray shows its icon, and ends it when none does.
class DesktopSession : public QObject
{
    Q_OBJECT

public:
    // The longest Quit waits for its last notice to reach the notification server.
    static constexpr int quitNoticeWaitMs = 1000;

    explicit DesktopSession(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~DesktopSession() override;

    // Before anything else is set up: nothing when this process runs the application;
    // otherwise the exit status of this launch, after asking the running process to show its
    // window (unless hidden).
    std::optional<int> claim(bool hidden);

    // Takes the shared objects and the windows over; opens the first window unless hidden.
    // false when the window cannot be built.
    bool start(QQmlEngine* engine, WindowGroup* windows, VPNController* vpn,
               AppViewModel* viewModel, bool hidden);

    // Shows the window used last, or opens one.
    // page: the screen to show, as the root view names it; empty: the one shown.
    void present(const QString& token = QString(), const QString& page = QString());
    // Closes the windows and ends the application; the tunnel stays as it is.
    void quit();

    TrayIcon* tray() const { return m_tray.get(); }
    DesktopNotifications* notifications() const { return m_notifications.get(); }

    // The desktop's icon name for the application: its own when the icon theme has it.
    static QString iconName();

Q_SIGNALS:
    // The process may end now.
    void finished();

private:
    void windowsChanged();
    void trayShownChanged();
    void loadVPNStatus();

    QDBusConnection m_bus;
    ApplicationService m_service;
    QPointer<WindowGroup> m_windows;
    QPointer<VPNController> m_vpn;
    std::unique_ptr<DesktopNotifications> m_notifications;
    std::unique_ptr<SessionNotices> m_notices;
    std::unique_ptr<FailureRecord> m_failures;
    std::unique_ptr<TrayIcon> m_tray;
    bool m_quitting = false;
    bool m_finished = false;
    bool m_loadedStatus = false;
};

} // namespace kelvra
