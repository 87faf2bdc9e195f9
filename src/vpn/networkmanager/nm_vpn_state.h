#pragma once

#include "tunnel_service.h"

#include <QString>

namespace kelvra::NMVPNState {

// The state of our connection while NetworkManager has it active. activeState is an
// NMActiveConnectionState, vpnState an NMVpnConnectionState (0, unknown, before the VPN part
// has started).
TunnelState stateOf(unsigned activeState, unsigned vpnState);

// The log's words for a state, and for NetworkManager's numbers with libnm's names for them:
// "10 (login-failed)". None of them is shown on screen.
QString stateName(TunnelState state);
QString activeStateName(unsigned state);
QString vpnStateName(unsigned state);
QString reasonName(unsigned reason);
QString pluginFailureName(unsigned failure);

// A reason as the log shows it: its cause, NetworkManager's reason and the plugin's failure,
// by number and name. The detail is a system's or keyring's message and holds no secret.
QString describe(const TunnelReason& reason);

} // namespace kelvra::NMVPNState
