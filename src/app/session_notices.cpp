/*
 * Turns signals of the controller and the view model, and two direct calls from the session, into
 * desktop notifications. All of them pass through notify(), which attaches a topic so that a later
 * click can be told apart. Notices that should not repeat are checked against a marker in the
 * settings, and the marker is written before the notice is shown.
 */
#include "session_notices.h"

#include "settings_store.h"

using namespace Qt::StringLiterals;

namespace kelvra {

namespace {

const QString updateTopic = u"update"_s;
const QString sessionTopic = u"session"_s;

} // namespace

const QString SessionNotices::vpnTopic = u"vpn"_s;

SessionNotices::SessionNotices(VPNController* vpn, AppViewModel* viewModel,
                               DesktopNotifications* notifications, QObject* parent)
    : QObject(parent)
    , m_vpn(vpn)
    , m_viewModel(viewModel)
    , m_notifications(notifications)
{
    if (vpn) {
        // The lambda can use m_vpn unchecked because the sender of the signal is that same
        // controller.
        connect(vpn, &VPNController::tunnelConnected, this,
                [this] { notify(vpnTopic, tr("Connected"), m_vpn->config().server); });
        connect(vpn, &VPNController::tunnelDropped, this, [this](const QString& message) {
            notify(vpnTopic, tr("VPN disconnected"), message);
        });
        connect(vpn, &VPNController::connectFailed, this, [this](const QString& message) {
            notify(vpnTopic, tr("Connection failed"), message);
        });
    }
    if (viewModel)
        connect(viewModel, &AppViewModel::updateChanged, this, &SessionNotices::updateChanged);
}

bool SessionNotices::tunnelIsUp() const
{
    // Reconnecting counts as up, so quitting in the middle of a reconnect still tells the user
    // about the tunnel.
    return m_vpn && (m_vpn->status() == TunnelState::connected ||
                     m_vpn->status() == TunnelState::reconnecting);
}

void SessionNotices::updateChanged()
{
    const std::optional<AppUpdate>& update = m_viewModel->update();
    if (!update || update->version.isEmpty())
        return;
    SettingsStore settings;
    const QString key = QString::fromLatin1(notifiedUpdateKey);
    // Only the last announced version is remembered: after 1.2 has been told, another signal for
    // 1.2 ends here, while 1.3 is told and replaces it.
    if (settings.text(key) == update->version)
        return;
    // A marker that cannot be stored only means that the notice may come once more.
    static_cast<void>(settings.setText(key, update->version));
    notify(updateTopic, tr("Update available"),
           tr("Kelvra VPN %1 is available.").arg(update->version));
}

void SessionNotices::keepsRunningInTray()
{
    SettingsStore settings;
    const QString key = QString::fromLatin1(toldAboutTrayKey);
    if (settings.text(key) == u"true")
        return;
    static_cast<void>(settings.setText(key, u"true"_s));
    notify(sessionTopic, tr("Kelvra VPN is still running"),
           tr("It stays in the tray to keep the VPN working. Choose Quit in its menu to end "
              "it."));
}

void SessionNotices::quitting()
{
    // This also guards the read of the server name below, since tunnelIsUp() is false when the
    // controller is gone.
    if (!tunnelIsUp())
        return;
    // The app is gone by the time anyone clicks: the notice offers no Open.
    notify(sessionTopic, tr("The VPN stays connected"),
           tr("Kelvra VPN has quit; the tunnel to %1 stays up. Open Kelvra VPN to disconnect.")
               .arg(m_vpn->config().server),
           false);
}

void SessionNotices::notify(const QString& topic, const QString& summary, const QString& body,
                            bool opensApp)
{
    // The pointer is weak: once the notifications object is gone, a notice is dropped silently.
    if (m_notifications)
        m_notifications->show({summary, body, topic, opensApp});
}

} // namespace kelvra
