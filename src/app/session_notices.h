#pragma once

#include "app_view_model.h"
#include "desktop_notifications.h"
#include "vpn_controller.h"

#include <QObject>
#include <QPointer>

namespace kelvra {

// What the application tells the user through desktop notifications: the tunnel came up (with
// the server), it went down without the user asking (with the reason), a connect failed (with
// the last error), an update is on offer (once per version), the app keeps running in the tray
// (the first time only), and the tunnel stays up after Quit. The user's own Disconnect is no
// news, nor is the state the app finds when it starts. Each is told from the controller's
// events.
class SessionNotices : public QObject
{
    Q_OBJECT

public:
    // Settings keys.
    static constexpr const char* notifiedUpdateKey = "notifiedUpdateVersion";
    static constexpr const char* toldAboutTrayKey = "toldAboutTray";
    // The topic of the tunnel's notices: a click on one opens the Connection screen.
    static const QString vpnTopic;

    SessionNotices(VPNController* vpn, AppViewModel* viewModel, DesktopNotifications* notifications,
                   QObject* parent = nullptr);

    // The last window closed and the app stays in the tray.
    void keepsRunningInTray();
    // The app quits; when the tunnel is up it stays up, and the user is told.
    void quitting();

private:
    void updateChanged();
    bool tunnelIsUp() const;
    void notify(const QString& topic, const QString& summary, const QString& body,
                bool opensApp = true);

    QPointer<VPNController> m_vpn;
    QPointer<AppViewModel> m_viewModel;
    QPointer<DesktopNotifications> m_notifications;
};

} // namespace kelvra
