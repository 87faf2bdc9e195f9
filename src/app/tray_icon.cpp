/*
 * Shows the tunnel's state as a tray icon with tooltip and menu, and turns menu clicks into
 * actions. refresh() rebuilds all three from the controller and the connection form whenever
 * either reports a change. Clicks come back as entry ids: toggling and lifting the block are done
 * here, while open and quit leave as signals for the session.
 */
#include "tray_icon.h"

#include "application_id.h"

using namespace Qt::StringLiterals;

namespace kelvra {

TrayIcon::TrayIcon(VPNController* vpn, const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_vpn(vpn)
    , m_item(QString::fromLatin1(applicationId), tr("Kelvra VPN"), bus)
{
    // The form tells of every change of the status, the profile and the last error.
    m_form.setController(vpn);
    connect(&m_form, &ConnectionForm::stateChanged, this, &TrayIcon::refresh);
    connect(m_item.menu(), &DBusMenu::triggered, this, &TrayIcon::triggered);
    connect(&m_item, &StatusNotifierItem::activated, this, &TrayIcon::openRequested);
    connect(&m_item, &StatusNotifierItem::shownChanged, this, &TrayIcon::shownChanged);
    if (vpn)
        connect(vpn, &VPNController::blockChanged, this, &TrayIcon::refresh);
    // Fills the icon and menu once by hand, so that show() has something to present before the
    // first change is signalled.
    refresh();
}

bool TrayIcon::show()
{
    return m_item.show();
}

TrayIcon::State TrayIcon::state() const
{
    if (!m_vpn)
        return State::disconnected;
    // The order decides: a connect in progress shows as connecting even if an earlier failure is
    // still recorded, because tunnelFailed() is asked last.
    if (m_vpn->status() == TunnelState::connected)
        return State::connected;
    if (m_vpn->isBusy())
        return State::connecting;
    // Red for a connect that failed or a tunnel that dropped, not for any error message.
    return m_vpn->tunnelFailed() ? State::failed : State::disconnected;
}

QString TrayIcon::iconSource(State state)
{
    switch (state) {
    case State::connecting:
        return u":/kelvra/tray/connecting.svg"_s;
    case State::connected:
        return u":/kelvra/tray/connected.svg"_s;
    case State::failed:
        return u":/kelvra/tray/failed.svg"_s;
    case State::disconnected:
        break;
    }
    return u":/kelvra/tray/disconnected.svg"_s;
}

void TrayIcon::refresh()
{
    const QString status = m_vpn ? m_vpn->statusText() : QString();
    const bool blocked = m_vpn && m_vpn->trafficBlocked();
    m_item.setIconSource(iconSource(state()));
    m_item.setToolTip(
        tr("Kelvra VPN"),
        blocked ? QStringList{status, tr("Traffic is blocked until the VPN is back.")}.join(u'\n')
                : status);
    // The menu is built anew each time: six entries normally, up to eight when both block entries
    // are added after the toggle.
    QList<DBusMenu::Entry> entries{
        {statusItem, status, false, false},
        {toggleItem, m_form.offersDisconnect() ? tr("Disconnect") : tr("Connect"),
         m_form.canToggle(), false},
    };
    if (blocked)
        entries.append(
            {blockedItem, tr("Traffic is blocked until the VPN is back."), false, false});
    // Asked separately from trafficBlocked(), so the way to lift a block does not depend on the
    // line above being shown.
    if (m_vpn && m_vpn->trafficBlockPresent())
        entries.append({liftBlockItem, tr("Lift the traffic block"), true, false});
    entries.append({
        {firstSeparator, {}, true, true},
        {openItem, tr("Open Kelvra VPN"), true, false},
        {secondSeparator, {}, true, true},
        {quitItem, tr("Quit"), true, false},
    });
    m_item.menu()->setEntries(entries);
}

void TrayIcon::triggered(int id)
{
    // Matching by id rather than position keeps clicks right when the block entries shift the
    // rest.
    switch (id) {
    case toggleItem:
        m_form.toggle();
        break;
    case openItem:
        Q_EMIT openRequested(QString());
        break;
    case quitItem:
        Q_EMIT quitRequested();
        break;
    case liftBlockItem:
        // The menu can outlive the controller, so a late click must find it still there.
        if (m_vpn)
            m_vpn->liftTrafficBlock();
        break;
    default:
        break;
    }
}

} // namespace kelvra
