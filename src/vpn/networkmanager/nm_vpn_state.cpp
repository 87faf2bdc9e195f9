#include "nm_vpn_state.h"

#include "libnm.h"

#include <QCoreApplication>

namespace kelvra::NMVPNState {

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::NMVPNState)
};

QString loginRefused()
{
    return Texts::tr("The VPN server refused the login. Check the user name and the password.");
}

QString notReached()
{
    return Texts::tr("The VPN server could not be reached, or it could not be verified.");
}

QString badAddresses()
{
    return Texts::tr("The VPN server sent network settings that cannot be used.");
}

} // namespace

VPNStatus statusOf(unsigned activeState, unsigned vpnState)
{
    // The active connection's end decides, whatever its VPN part last said: NetworkManager
    // reports the VPN part's own end only after the connection's.
    if (activeState == NM_ACTIVE_CONNECTION_STATE_DEACTIVATING)
        return VPNStatus::disconnecting;
    if (activeState == NM_ACTIVE_CONNECTION_STATE_DEACTIVATED)
        return VPNStatus::disconnected;
    switch (vpnState) {
    case NM_VPN_CONNECTION_STATE_PREPARE:
    case NM_VPN_CONNECTION_STATE_NEED_AUTH:
    case NM_VPN_CONNECTION_STATE_CONNECT:
    case NM_VPN_CONNECTION_STATE_IP_CONFIG_GET:
        return VPNStatus::connecting;
    case NM_VPN_CONNECTION_STATE_ACTIVATED:
        return VPNStatus::connected;
    case NM_VPN_CONNECTION_STATE_FAILED:
    case NM_VPN_CONNECTION_STATE_DISCONNECTED:
        return VPNStatus::disconnected;
    default:
        break;
    }
    switch (activeState) {
    case NM_ACTIVE_CONNECTION_STATE_ACTIVATING:
        return VPNStatus::connecting;
    case NM_ACTIVE_CONNECTION_STATE_ACTIVATED:
        return VPNStatus::connected;
    default:
        return VPNStatus::disconnected;
    }
}

QString failureReason(unsigned reason, std::optional<unsigned> pluginFailure)
{
    switch (reason) {
    case NM_VPN_CONNECTION_STATE_REASON_LOGIN_FAILED:
        return loginRefused();
    case NM_VPN_CONNECTION_STATE_REASON_NO_SECRETS:
        return Texts::tr(
            "No password was available for the VPN. Enter the password and connect again.");
    case NM_VPN_CONNECTION_STATE_REASON_CONNECT_TIMEOUT:
        return Texts::tr("The VPN server did not answer in time.");
    // A plugin that is not installed fails the activation itself; these mean that the plugin
    // is there but still busy, typically with the end of an earlier tunnel.
    case NM_VPN_CONNECTION_STATE_REASON_SERVICE_START_FAILED:
    case NM_VPN_CONNECTION_STATE_REASON_SERVICE_START_TIMEOUT:
    case NM_VPN_CONNECTION_STATE_REASON_SERVICE_STOPPED:
        return Texts::tr("NetworkManager's strongSwan VPN plugin is busy. Try again in a moment.");
    case NM_VPN_CONNECTION_STATE_REASON_IP_CONFIG_INVALID:
        return badAddresses();
    case NM_VPN_CONNECTION_STATE_REASON_DEVICE_DISCONNECTED:
        return Texts::tr("The network connection under the VPN went down.");
    case NM_VPN_CONNECTION_STATE_REASON_CONNECTION_REMOVED:
        return Texts::tr("The VPN profile was removed from NetworkManager.");
    default:
        break;
    }
    if (pluginFailure) {
        switch (*pluginFailure) {
        case NM_VPN_PLUGIN_FAILURE_LOGIN_FAILED:
            return loginRefused();
        case NM_VPN_PLUGIN_FAILURE_CONNECT_FAILED:
            return notReached();
        case NM_VPN_PLUGIN_FAILURE_BAD_IP_CONFIG:
            return badAddresses();
        default:
            break;
        }
    }
    return Texts::tr("The VPN connection failed (NetworkManager gave reason %1).").arg(reason);
}

} // namespace kelvra::NMVPNState
