#pragma once

#include "vpn_service.h"

#include <QString>

#include <optional>

namespace kelvra::NMVPNState {

// The status of our connection while NetworkManager has it active. activeState is an
// NMActiveConnectionState, vpnState an NMVpnConnectionState (0, unknown, before the VPN part
// has started).
VPNStatus statusOf(unsigned activeState, unsigned vpnState);

// Why a tunnel failed, in words a user can act on. reason is NetworkManager's
// NMVpnConnectionStateReason; pluginFailure the NMVpnPluginFailure the VPN plugin reported
// before, if any: NetworkManager often gives only "unknown" when the plugin has said more.
QString failureReason(unsigned reason, std::optional<unsigned> pluginFailure);

} // namespace kelvra::NMVPNState
