/*
 * Turns the numbers libnm reports for a tunnel into the application's TunnelState and into text
 * for people to read. stateOf merges the state of the active connection with that of its VPN part,
 * while describe joins cause, reason, plugin failure and detail into one line. The functions keep
 * no state between calls, so they can be called in any order, and a number or cause they do not
 * know still yields a result.
 */
#include "nm_vpn_state.h"

#include "libnm.h"

namespace kelvra::NMVPNState {

namespace {

// The number with the nick of libnm's enumeration type for it, or "unknown value".
QString named(GType type, unsigned value)
{
    // The reference keeps the enumeration's class loaded while found points into it; the nick is
    // copied into a QString before the reference is dropped.
    auto* values = static_cast<GEnumClass*>(g_type_class_ref(type));
    const GEnumValue* found = g_enum_get_value(values, int(value));
    // The lookup gives null for a number this libnm does not define.
    const QString name =
        found ? QString::fromUtf8(found->value_nick) : QStringLiteral("unknown value");
    g_type_class_unref(values);
    // VPN state 5 reads "5 (activated)".
    return QStringLiteral("%1 (%2)").arg(value).arg(name);
}

QString causeName(TunnelReason::Cause cause)
{
    switch (cause) {
    // Has no words of its own: describe leaves the cause out in this case and lets the reason
    // number speak.
    case TunnelReason::Cause::networkManager:
        break;
    case TunnelReason::Cause::previousTunnelClosing:
        return QStringLiteral("previous tunnel still closing, no request reached our agent");
    case TunnelReason::Cause::keyringFailed:
        return QStringLiteral("the keyring could not give the password");
    case TunnelReason::Cause::activationRefused:
        return QStringLiteral("the activation was refused");
    case TunnelReason::Cause::serverSilent:
        return QStringLiteral("the server stopped answering our probes through the tunnel");
    }
    return QStringLiteral("unknown");
}

} // namespace

TunnelState stateOf(unsigned activeState, unsigned vpnState)
{
    // The active connection's end decides, whatever its VPN part last said: NetworkManager
    // reports the VPN part's own end only after the connection's.
    if (activeState == NM_ACTIVE_CONNECTION_STATE_DEACTIVATING)
        return TunnelState::disconnecting;
    if (activeState == NM_ACTIVE_CONNECTION_STATE_DEACTIVATED)
        return TunnelState::disconnected;
    // While the connection is not ending, the VPN part outranks it: an activated connection whose
    // VPN part is at NEED_AUTH still counts as connecting.
    switch (vpnState) {
    case NM_VPN_CONNECTION_STATE_PREPARE:
    case NM_VPN_CONNECTION_STATE_NEED_AUTH:
    case NM_VPN_CONNECTION_STATE_CONNECT:
    case NM_VPN_CONNECTION_STATE_IP_CONFIG_GET:
        return TunnelState::connecting;
    case NM_VPN_CONNECTION_STATE_ACTIVATED:
        return TunnelState::connected;
    case NM_VPN_CONNECTION_STATE_FAILED:
    case NM_VPN_CONNECTION_STATE_DISCONNECTED:
        return TunnelState::disconnected;
    // The VPN part's state is unknown, so the active connection's own state decides below.
    default:
        break;
    }
    switch (activeState) {
    case NM_ACTIVE_CONNECTION_STATE_ACTIVATING:
        return TunnelState::connecting;
    case NM_ACTIVE_CONNECTION_STATE_ACTIVATED:
        return TunnelState::connected;
    default:
        return TunnelState::disconnected;
    }
}

QString stateName(TunnelState state)
{
    switch (state) {
    case TunnelState::notSaved:
        return QStringLiteral("no connection saved");
    case TunnelState::disconnected:
        return QStringLiteral("disconnected");
    case TunnelState::connecting:
        return QStringLiteral("connecting");
    case TunnelState::connected:
        return QStringLiteral("connected");
    case TunnelState::reconnecting:
        return QStringLiteral("reconnecting");
    case TunnelState::disconnecting:
        return QStringLiteral("disconnecting");
    }
    return QStringLiteral("unknown");
}

QString activeStateName(unsigned state)
{
    return named(NM_TYPE_ACTIVE_CONNECTION_STATE, state);
}

QString vpnStateName(unsigned state)
{
    return named(NM_TYPE_VPN_CONNECTION_STATE, state);
}

QString reasonName(unsigned reason)
{
    return named(NM_TYPE_ACTIVE_CONNECTION_STATE_REASON, reason);
}

QString pluginFailureName(unsigned failure)
{
    return named(NM_TYPE_VPN_PLUGIN_FAILURE, failure);
}

// With cause keyringFailed and code 9 the text is "the keyring could not give the password,
// NetworkManager's reason 9 (no-secrets)".
QString describe(const TunnelReason& reason)
{
    QString text = QStringLiteral("NetworkManager's reason %1").arg(reasonName(reason.code));
    if (reason.cause != TunnelReason::Cause::networkManager)
        text = causeName(reason.cause) + QStringLiteral(", ") + text;
    // Tests for presence, not for a non-zero value: plugin failure 0 is a real one, login-failed.
    if (reason.pluginFailure)
        text += QStringLiteral(", plugin failure %1").arg(pluginFailureName(*reason.pluginFailure));
    if (!reason.detail.isEmpty())
        text += QStringLiteral(": ") + reason.detail;
    return text;
}

} // namespace kelvra::NMVPNState
