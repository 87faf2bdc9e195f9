#pragma once

#include "app_view_model.h"
#include "desktop_notifications.h"
#include "vpn_controller.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace kelvra {

// What the application tells the user through desktop notifications: the tunnel came up (with
// the server), it went down without the user asking (with the reason), a connect failed (with
// the last error), an update is on offer (once per version), the app keeps running in the tray
// (the first time only), and the tunnel stays up after Quit. The user's own Disconnect is no
// news, nor is the state the app finds when it starts.
class SessionNotices : public QObject
{
    Q_OBJECT

public:
    // How long after the tunnel went down the reason may still arrive.
    static constexpr int reasonGraceMs = 2000;
    // Settings keys.
    static constexpr const char* notifiedUpdateKey = "notifiedUpdateVersion";
    static constexpr const char* toldAboutTrayKey = "toldAboutTray";

    SessionNotices(VPNController* vpn, AppViewModel* viewModel, DesktopNotifications* notifications,
                   QObject* parent = nullptr);

    // The last window closed and the app stays in the tray.
    void keepsRunningInTray();
    // The app quits; when the tunnel is up it stays up, and the user is told.
    void quitting();

private:
    enum class Phase {
        unknown, // nothing heard yet
        idle,    // down, nothing under way
        attempt, // a connect is under way
        up,      // the tunnel is up
    };

    void statusChanged();
    void lastErrorChanged();
    void updateChanged();
    bool tunnelIsUp() const;
    void notify(const QString& topic, const QString& summary, const QString& body);

    QPointer<VPNController> m_vpn;
    QPointer<AppViewModel> m_viewModel;
    QPointer<DesktopNotifications> m_notifications;
    Phase m_phase = Phase::unknown;
    // The tunnel got as far as NetworkManager in this attempt.
    bool m_attemptReachedTunnel = false;
    // A reason that came while the tunnel still looked up.
    std::optional<QString> m_pendingReason;
    // Started when the tunnel went down: a reason until then means it dropped.
    QTimer m_grace;
};

} // namespace kelvra
