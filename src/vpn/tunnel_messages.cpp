/*
 * Turns the cause of a failed or dropped tunnel into one translated sentence for the user. The
 * public overload for TunnelReason first answers the causes that have a text of their own, and
 * passes the rest to a lookup that tries NetworkManager's code, then the plugin's failure, then a
 * generic text with the number. The overload for a bare code wraps it in a TunnelReason and takes
 * the same path. No state is kept between calls.
 */
#include "tunnel_messages.h"

#include "libnm.h"

#include <QCoreApplication>

namespace kelvra::TunnelMessages {

namespace {

// The texts of this file, under the one context that lupdate also records for them.
struct Texts
{
    Q_DECLARE_TR_FUNCTIONS(kelvra::TunnelMessages)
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

QString networkManagerReason(unsigned reason, std::optional<unsigned> pluginFailure)
{
    // Only codes without a case here reach the plugin's failure below. With CONNECT_TIMEOUT and a
    // plugin failure of LOGIN_FAILED, the user reads about the timeout.
    switch (reason) {
    case NM_ACTIVE_CONNECTION_STATE_REASON_LOGIN_FAILED:
        return loginRefused();
    case NM_ACTIVE_CONNECTION_STATE_REASON_NO_SECRETS:
        return Texts::tr(
            "No password was available for the VPN. Enter the password and connect again.");
    case NM_ACTIVE_CONNECTION_STATE_REASON_CONNECT_TIMEOUT:
        return Texts::tr("The VPN server did not answer in time.");
    // A plugin that is not installed fails the activation itself; these mean that the plugin
    // is there but still busy, typically with the end of an earlier tunnel.
    case NM_ACTIVE_CONNECTION_STATE_REASON_SERVICE_START_FAILED:
    case NM_ACTIVE_CONNECTION_STATE_REASON_SERVICE_START_TIMEOUT:
    case NM_ACTIVE_CONNECTION_STATE_REASON_SERVICE_STOPPED:
        return Texts::tr("NetworkManager's strongSwan VPN plugin is busy. Try again in a moment.");
    case NM_ACTIVE_CONNECTION_STATE_REASON_IP_CONFIG_INVALID:
        return badAddresses();
    case NM_ACTIVE_CONNECTION_STATE_REASON_DEVICE_DISCONNECTED:
        return Texts::tr("The network connection under the VPN went down.");
    case NM_ACTIVE_CONNECTION_STATE_REASON_CONNECTION_REMOVED:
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
    // Reached with an unlisted code and either no plugin failure or an unlisted one, so the text
    // is never empty; code 0 alone gives "reason 0".
    return Texts::tr("The VPN connection failed (NetworkManager gave reason %1).").arg(reason);
}

} // namespace

QString reasonText(const TunnelReason& reason)
{
    // There is no default label: a cause added to the enum without a case here would be worded as
    // a NetworkManager code.
    switch (reason.cause) {
    case TunnelReason::Cause::networkManager:
        break;
    case TunnelReason::Cause::previousTunnelClosing:
        return Texts::tr(
            "The previous VPN tunnel is still being closed. Try again in a few minutes.");
    case TunnelReason::Cause::keyringFailed:
        return Texts::tr("The keyring could not give the VPN password: %1").arg(reason.detail);
    case TunnelReason::Cause::activationRefused:
        // Shown unchanged, so whoever fills in detail must supply words fit for the user.
        return reason.detail;
    case TunnelReason::Cause::serverSilent:
        return Texts::tr("The VPN server stopped answering.");
    }
    return networkManagerReason(reason.code, reason.pluginFailure);
}

QString reasonText(unsigned networkManagerReason)
{
    // Without a plugin failure, an unlisted code goes straight to the numbered text.
    return reasonText(TunnelReason{TunnelReason::Cause::networkManager, networkManagerReason,
                                   std::nullopt, QString()});
}

} // namespace kelvra::TunnelMessages
