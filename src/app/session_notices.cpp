#include "session_notices.h"

#include "settings_store.h"

using namespace Qt::StringLiterals;

namespace kelvra {

namespace {

const QString vpnTopic = u"vpn"_s;
const QString updateTopic = u"update"_s;
const QString sessionTopic = u"session"_s;

bool isDown(VPNStatus status)
{
    return status == VPNStatus::disconnected || status == VPNStatus::invalid;
}

} // namespace

SessionNotices::SessionNotices(VPNController* vpn, AppViewModel* viewModel,
                               DesktopNotifications* notifications, QObject* parent)
    : QObject(parent)
    , m_vpn(vpn)
    , m_viewModel(viewModel)
    , m_notifications(notifications)
{
    m_grace.setSingleShot(true);
    m_grace.setInterval(reasonGraceMs);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        // Down with no reason: the user (here or in another tool) took it down. Still up: the
        // reason was about something else.
        m_phase = tunnelIsUp() ? Phase::up : Phase::idle;
        m_pendingReason.reset();
    });
    if (vpn) {
        connect(vpn, &VPNController::statusChanged, this, &SessionNotices::statusChanged);
        connect(vpn, &VPNController::lastErrorChanged, this, &SessionNotices::lastErrorChanged);
    }
    if (viewModel)
        connect(viewModel, &AppViewModel::updateChanged, this, &SessionNotices::updateChanged);
}

bool SessionNotices::tunnelIsUp() const
{
    return m_vpn &&
           (m_vpn->status() == VPNStatus::connected || m_vpn->status() == VPNStatus::reasserting);
}

void SessionNotices::statusChanged()
{
    const VPNStatus status = m_vpn->status();
    if (m_phase == Phase::unknown) {
        // What the app finds at start is how things are, not news.
        m_phase = tunnelIsUp() ? Phase::up : Phase::idle;
        return;
    }
    if (status == VPNStatus::connected) {
        m_grace.stop();
        m_pendingReason.reset();
        if (m_phase != Phase::up) {
            m_phase = Phase::up;
            notify(vpnTopic, tr("Connected"), m_vpn->config().server);
        }
        return;
    }
    if (status == VPNStatus::connecting && m_phase != Phase::up) {
        // Also a connect started elsewhere.
        m_phase = Phase::attempt;
        m_attemptReachedTunnel = true;
        m_grace.stop();
        return;
    }
    if (!isDown(status))
        return; // reasserting, disconnecting: not over yet
    if (m_phase == Phase::up && m_pendingReason) {
        notify(vpnTopic, tr("VPN disconnected"), *std::exchange(m_pendingReason, std::nullopt));
        m_phase = Phase::idle;
        m_grace.stop();
        return;
    }
    // The reason, if there is one, may still be on its way.
    if (m_phase == Phase::up || (m_phase == Phase::attempt && m_attemptReachedTunnel))
        m_grace.start();
}

void SessionNotices::lastErrorChanged()
{
    const std::optional<QString>& error = m_vpn->lastError();
    if (!error) {
        // A connect begins by clearing the error.
        if (!tunnelIsUp()) {
            m_phase = Phase::attempt;
            m_attemptReachedTunnel = false;
            m_pendingReason.reset();
            m_grace.stop();
        }
        return;
    }
    switch (m_phase) {
    case Phase::up:
        if (tunnelIsUp() || m_vpn->status() == VPNStatus::disconnecting) {
            // Told before the status: it counts once the tunnel is down. Should the tunnel stay
            // up (an error from saving the profile, say), it was no drop.
            m_pendingReason = *error;
            m_grace.start();
            return;
        }
        notify(vpnTopic, tr("VPN disconnected"), *error);
        break;
    case Phase::attempt:
        notify(vpnTopic, tr("Connection failed"), *error);
        break;
    case Phase::unknown:
    case Phase::idle:
        return;
    }
    m_phase = Phase::idle;
    m_grace.stop();
}

void SessionNotices::updateChanged()
{
    const std::optional<AppUpdate>& update = m_viewModel->update();
    if (!update || update->version.isEmpty())
        return;
    SettingsStore settings;
    const QString key = QString::fromLatin1(notifiedUpdateKey);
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
    if (!tunnelIsUp())
        return;
    notify(sessionTopic, tr("The VPN stays connected"),
           tr("Kelvra VPN has quit; the tunnel to %1 stays up. Open Kelvra VPN to disconnect.")
               .arg(m_vpn->config().server));
}

void SessionNotices::notify(const QString& topic, const QString& summary, const QString& body)
{
    if (m_notifications)
        m_notifications->show({summary, body, topic});
}

} // namespace kelvra
